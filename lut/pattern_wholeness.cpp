#include <lut/pattern_wholeness.h>

#include <QtGlobal>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file read from its start through a buffer, whatever the descriptor's
// offset: Qt's reader has its own.
class file_bytes
{
public:
    explicit file_bytes(int fd)
        : fd(fd)
    {
    }

    // The next byte, -1 at the end of the file or on a read error.
    int get()
    {
        if (at == size && !fill())
            return -1;
        return buffer[at++];
    }

    void skip(qint64 count)
    {
        qint64 const here = size - at;
        if (count <= here) {
            at += int(count);
            return;
        }
        offset += count - here;
        at = size = 0;
    }

private:
    bool fill()
    {
        ssize_t n;
        do
            n = ::pread(fd, buffer, sizeof buffer, offset);
        while (n < 0 && errno == EINTR);
        if (n <= 0)
            return false;
        offset += n;
        at = 0;
        size = int(n);
        return true;
    }

    int const fd;
    off_t offset = 0;
    unsigned char buffer[65536];
    int size = 0;
    int at = 0;
};

quint32 little_endian(unsigned char const* p, int bytes)
{
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

// The pixel data the header claims fits in the file. Uncompressed rows are
// padded to four bytes; run-length data is as long as the header says.
bool bmp_whole(int fd, off_t file_size)
{
    unsigned char h[38] = {};
    if (::pread(fd, h, sizeof h, 0) < 30)
        return false;
    quint32 const data_offset = little_endian(h + 10, 4);
    bool const core = little_endian(h + 14, 4) == 12; // OS/2's header
    qint64 const width = core ? little_endian(h + 18, 2) : qAbs(qint64(qint32(little_endian(h + 18, 4))));
    qint64 const height = core ? little_endian(h + 20, 2) : qAbs(qint64(qint32(little_endian(h + 22, 4))));
    qint64 const depth = little_endian(h + (core ? 24 : 28), 2);
    quint32 const compression = core ? 0 : little_endian(h + 30, 4);
    bool const run_length = compression == 1 || compression == 2;
    qint64 const data = run_length ? qint64(little_endian(h + 34, 4)) : (width * depth + 31) / 32 * 4 * height;
    return qint64(data_offset) + data <= qint64(file_size);
}

// Every block is there, up to the trailer byte, and an image among them.
bool gif_whole(int fd)
{
    file_bytes in(fd);
    auto const sub_blocks = [&in] {
        for (int n = in.get(); n != 0; n = in.get()) {
            if (n < 0)
                return false;
            in.skip(n);
        }
        return true;
    };
    in.skip(10);
    int const screen = in.get();
    if (screen < 0)
        return false;
    in.skip(2);
    if (screen & 0x80)
        in.skip(3 << ((screen & 7) + 1));
    bool image = false;
    for (;;) {
        switch (in.get()) {
        case 0x21: // an extension: its label, then its data
            if (in.get() < 0 || !sub_blocks())
                return false;
            break;
        case 0x2C: { // an image: its place and size, colours, then its data
            in.skip(8);
            int const flags = in.get();
            if (flags < 0)
                return false;
            if (flags & 0x80)
                in.skip(3 << ((flags & 7) + 1));
            if (in.get() < 0 || !sub_blocks())
                return false;
            image = true;
            break;
        }
        case 0x3B:
            return image;
        default: // the end of the file, or bytes that start no block
            return false;
        }
    }
}

// The bits array holds a value for every eight pixels of every row, and its
// closing brace.
bool xbm_whole(int fd, QSize const& size)
{
    file_bytes in(fd);
    int c;
    while ((c = in.get()) >= 0 && c != '{') {}
    qint64 const needed = qint64((size.width() + 7) / 8) * size.height();
    qint64 values = 0;
    int previous = 0;
    while (c >= 0 && (c = in.get()) >= 0 && c != '}') {
        if ((c == 'x' || c == 'X') && previous == '0')
            ++values;
        previous = c;
    }
    return c == '}' && values >= needed;
}

} // namespace

bool image_data_whole(int fd, QByteArray const& format, QSize const& size)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    if (format == "bmp")
        return bmp_whole(fd, st.st_size);
    if (format == "gif")
        return gif_whole(fd);
    if (format == "xbm")
        return xbm_whole(fd, size);
    return true;
}
