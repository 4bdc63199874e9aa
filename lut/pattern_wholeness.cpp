#include <lut/pattern_wholeness.h>
#include <system_io/descriptor.h>

#include <QtGlobal>

#include <algorithm>
#include <cctype>
#include <cstring>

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

    // Where the next byte lies in the file.
    qint64 position() const { return qint64(offset) - size + at; }

    // Up to `max` bytes, to the first newline and with it, into `line`, NUL
    // after them, as QIODevice::readLine(line, max + 1) reads them; how many.
    int read_line(char* line, int max)
    {
        int n = 0;
        while (n < max) {
            int const c = get();
            if (c < 0)
                break;
            line[n++] = char(c);
            if (c == '\n')
                break;
        }
        line[n] = '\0';
        return n;
    }

private:
    bool fill()
    {
        ssize_t const n = retried([this] { return ::pread(fd, buffer, sizeof buffer, offset); });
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

// Where the fields Qt's reader takes lie in a BMP file: the 14-byte file
// header, then an info header of the size it gives first.
namespace bmp {
constexpr int file_header_size = 14;
constexpr int data_offset_at = 10;
constexpr int info_size_at = 14;
// OS/2's first info header, 12 bytes of 16-bit fields.
constexpr quint32 core_size = 12;
constexpr int core_width_at = 18;
constexpr int core_height_at = 20;
constexpr int core_depth_at = 24;
// The 40-byte Windows info header, which the larger ones extend.
constexpr int width_at = 18;
constexpr int height_at = 22;
constexpr int depth_at = 28;
constexpr int compression_at = 30;
constexpr int colours_used_at = 46;
constexpr int fields_end = colours_used_at + 4;

enum compression : quint32
{
    rle8 = 1,
    rle4 = 2,
    bit_fields = 3,
};
constexpr int bit_masks_size = 12; // red, green and blue
} // namespace bmp

// Run-length codes walked as Qt's reader walks them, into an image of 8-bit
// rows, whatever the header gives as the data's size (0 is common). Qt's
// reader stops at the end-of-bitmap code, at the end of the line after the
// last row, or at the end of the file, and leaves what it has not written
// as it was: the file lacks data when it ends before its last row is done,
// or inside a run. A run is clamped only where it would leave the image's
// memory, which is at the end of its row in the first row alone; the bytes
// it no longer takes are read as codes.
bool run_length_whole(int fd, qint64 data_offset, off_t file_size, bool four_bits, qint64 width, qint64 height)
{
    file_bytes in(fd);
    in.skip(data_offset);
    qint64 const stride = (width + 3) & ~qint64(3);
    qint64 x = 0;
    qint64 y = 0;
    auto const last_row_done = [&] { return y == height - 1 && x >= width; };
    // Pixels from the start of the current row to the end of the image's
    // memory, which the first row ends.
    auto const clamped = [&](int count) { return std::min<qint64>(count, y * stride + width - x); };
    while (y < height) {
        int const count = in.get();
        if (count < 0)
            return last_row_done();
        int const code = in.get();
        if (count > 0) { // a run of one colour, or of two alternating ones
            qint64 const pixels = clamped(count);
            if (code < 0)
                return pixels == 0 && last_row_done();
            x += pixels;
            continue;
        }
        switch (code) {
        case -1: // taken for the end of the bitmap
            return last_row_done();
        case 0: // end of line
            x = 0;
            ++y;
            break;
        case 1: // end of bitmap
            return true;
        case 2: { // a jump: columns, then rows, kept inside the image
            int const right = in.get();
            int const up = in.get();
            if (up < 0)
                return last_row_done();
            x = std::min(x + right, width - 1);
            y = std::min(y + up, height - 1);
            break;
        }
        default: { // `code` pixels as they are, padded to 16 bits
            qint64 const pixels = clamped(code);
            qint64 const bytes = four_bits ? (pixels + 1) / 2 : pixels;
            if (in.position() + bytes > qint64(file_size))
                return false;
            in.skip((bytes + 1) & ~qint64(1));
            x += pixels;
        }
        }
    }
    return true;
}

// The pixel data the header claims fits in the file; uncompressed rows are
// padded to four bytes. A top-down file (negative height) cannot be run-length
// coded, and which way up such a file's rows go is anyone's guess.
//
// The data starts where Qt's reader starts it: past the header, the palette
// and the bit masks that a 40- or 64-byte header leaves out, or further on
// where the file's offset points there. An offset into the headers (0 is
// common) is passed by, as is one Qt reads as negative. Qt takes the fields
// of a header of any size but the Windows ones as those of OS/2's first,
// 12-byte header, with 16-bit signed sizes and no compression.
bool bmp_whole(int fd, off_t file_size)
{
    unsigned char h[bmp::fields_end] = {};
    if (retried([&] { return ::pread(fd, h, sizeof h, 0); }) < bmp::file_header_size + qint64(bmp::core_size))
        return false;
    qint32 const offset = qint32(little_endian(h + bmp::data_offset_at, 4));
    quint32 const header = little_endian(h + bmp::info_size_at, 4);
    // The 40-byte layout, which the 108- and 124-byte Windows headers and
    // OS/2's 64-byte second one extend.
    bool const info_layout = header == 40 || header == 64 || header == 108 || header == 124;
    qint64 const width =
        info_layout ? qint32(little_endian(h + bmp::width_at, 4)) : qint16(little_endian(h + bmp::core_width_at, 2));
    qint64 const stored_height =
        info_layout ? qint32(little_endian(h + bmp::height_at, 4)) : qint16(little_endian(h + bmp::core_height_at, 2));
    qint64 const depth = little_endian(h + (info_layout ? bmp::depth_at : bmp::core_depth_at), 2);
    quint32 const compression = info_layout ? little_endian(h + bmp::compression_at, 4) : 0;
    quint32 const colours = info_layout ? little_endian(h + bmp::colours_used_at, 4) : 0;
    if (width <= 0 || stored_height == 0)
        return false;

    qint64 start = bmp::file_header_size + qint64(header);
    if (depth <= 8) // a palette, of 3-byte entries after OS/2's first header
        start += (colours ? qint64(colours) : qint64(1) << depth) * (header == bmp::core_size ? 3 : 4);
    if (compression == bmp::bit_fields && (header == 40 || header == 64)) // bit masks after the header
        start += bmp::bit_masks_size;
    if (offset > start)
        start = offset;

    if (compression == bmp::rle8 || compression == bmp::rle4)
        return stored_height > 0
            && run_length_whole(fd, start, file_size, compression == bmp::rle4, width, stored_height);
    // Below 2^47 bytes a row: the product with the row count is not formed.
    qint64 const row = (width * depth + 31) / 32 * 4;
    qint64 const room = qint64(file_size) - start;
    return room >= 0 && row <= room / qAbs(stored_height);
}

namespace gif {
constexpr int signature_and_screen_size = 10; // "GIF89a", width, height
constexpr int background_and_aspect = 2;
constexpr int image_place_and_size = 8; // left, top, width, height
constexpr int extension = 0x21;
constexpr int image = 0x2C;
constexpr int trailer = 0x3B;
constexpr int graphic_control = 0xF9;
constexpr int application = 0xFF;
constexpr int colour_table = 0x80; // a flag, beside the table's size
} // namespace gif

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
    auto const colours = [&in](int flags) {
        if (flags & gif::colour_table)
            in.skip(3 << ((flags & 7) + 1));
    };
    in.skip(gif::signature_and_screen_size);
    int const screen = in.get();
    if (screen < 0)
        return false;
    in.skip(gif::background_and_aspect);
    colours(screen);
    bool image = false;
    for (;;) {
        switch (in.get()) {
        case gif::extension: { // its label, then its data
            int const label = in.get();
            if (label < 0)
                return false;
            // Qt's reader takes the first size byte of these for that of a
            // first block, even when it is 0, and sub-blocks after it.
            if (label == gif::graphic_control || label == gif::application) {
                int const first = in.get();
                if (first < 0)
                    return false;
                in.skip(first);
            }
            if (!sub_blocks())
                return false;
            break;
        }
        case gif::image: { // its place and size, colours, then its data
            in.skip(gif::image_place_and_size);
            int const flags = in.get();
            if (flags < 0)
                return false;
            colours(flags);
            if (in.get() < 0 || !sub_blocks())
                return false;
            image = true;
            break;
        }
        case gif::trailer:
            return image;
        default: // the end of the file, or bytes that start no block
            return false;
        }
    }
}

// Qt's reader takes the header's lines, then the values in what it reads as
// lines: at most 299 bytes each, so that a value across the edge of two is
// lost. It stops at the last value the rows need and fills in the rows the
// file ends before.
bool xbm_whole(int fd, QSize const& size)
{
    file_bytes in(fd);
    constexpr int line_max = 299;
    constexpr int header_max = 4096;
    char line[line_max + 1];
    int n = 0;
    qint64 header = 0;
    line[0] = '\0';
    while (line[0] != '#') { // any comment, then the width
        n = in.read_line(line, line_max);
        header += n;
        if (n <= 0 || n >= line_max || header >= header_max)
            return false;
    }
    if (in.read_line(line, line_max) <= 0) // the height
        return false;

    char const* p = nullptr;
    while (!p) {
        n = in.read_line(line, line_max);
        if (n <= 0)
            return false;
        p = std::strstr(line, "0x");
    }
    qint64 const needed = qint64((size.width() + 7) / 8) * size.height();
    for (qint64 values = 0; values < needed;) {
        if (p && p < line + n - 3) {
            if (!std::isxdigit(static_cast<unsigned char>(p[2])) || !std::isxdigit(static_cast<unsigned char>(p[3])))
                return false;
            ++values;
            p = std::strstr(p + 2, "0x");
        } else {
            n = in.read_line(line, line_max);
            if (n <= 0)
                return false;
            p = std::strstr(line, "0x");
        }
    }
    return true;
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
