#include <lut/pattern_bytes.h>
#include <lut/pattern_wholeness.h>

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace {

// A walk through the kept bytes from the file's start.
class byte_walk
{
public:
    explicit byte_walk(pattern_bytes& bytes)
        : bytes(bytes)
    {
    }

    // The next byte, -1 past the end of the bytes.
    int get()
    {
        if (next == end && !refill())
            return -1;
        ++at;
        return *next++;
    }

    // The next two bytes as a little-endian number, -1 past the end.
    int get_u16()
    {
        int const low = get();
        int const high = get();
        return low < 0 || high < 0 ? -1 : low | high << 8;
    }

    void skip(qint64 count)
    {
        at += count;
        if (count <= end - next)
            next += count;
        else
            next = end = nullptr;
    }

    // Where the next byte lies in the file.
    qint64 position() const { return at; }

    // Whether the `count` bytes from here are in the file.
    bool holds(qint64 count) { return count <= 0 || bytes.at(at + count - 1).size > 0; }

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
    bool refill()
    {
        pattern_bytes::span const s = bytes.at(at);
        if (s.size == 0)
            return false;
        next = s.data;
        end = s.data + s.size;
        return true;
    }

    pattern_bytes& bytes;
    qint64 at = 0;
    unsigned char const* next = nullptr;
    unsigned char const* end = nullptr;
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
// The Windows info header, which OS/2's second one and the later Windows
// ones extend; those from version 4 on hold the bit masks themselves.
constexpr quint32 info_size = 40;
constexpr quint32 os2_v2_size = 64;
constexpr quint32 v4_size = 108;
constexpr quint32 v5_size = 124;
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
bool run_length_whole(pattern_bytes& bytes, qint64 data_offset, bool four_bits, qint64 width, qint64 height)
{
    byte_walk in(bytes);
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
            qint64 const taken = four_bits ? (pixels + 1) / 2 : pixels;
            if (!in.holds(taken))
                return false;
            in.skip((taken + 1) & ~qint64(1));
            x += pixels;
        }
        }
    }
    return true;
}

// The pixel data the header claims is in the file; uncompressed rows are
// padded to four bytes. A top-down file (negative height) cannot be run-length
// coded, and which way up such a file's rows go is anyone's guess.
//
// The data starts where Qt's reader starts it: past the header, the palette
// and the bit masks that a Windows or OS/2 header of 40 or 64 bytes leaves
// out, or further on where the file's offset points there. An offset into
// the headers (0 is common) is passed by, as is one Qt reads as negative. Qt
// takes the fields of a header of any size but the Windows ones as those of
// OS/2's first, 12-byte header, with 16-bit signed sizes and no compression.
bool bmp_whole(pattern_bytes& bytes)
{
    unsigned char h[bmp::fields_end] = {};
    if (bytes.copy(0, h, sizeof h) < bmp::file_header_size + qint64(bmp::core_size))
        return false;
    qint32 const offset = qint32(little_endian(h + bmp::data_offset_at, 4));
    quint32 const header = little_endian(h + bmp::info_size_at, 4);
    bool const masks_after = header == bmp::info_size || header == bmp::os2_v2_size;
    bool const info_layout = masks_after || header == bmp::v4_size || header == bmp::v5_size;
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
    if (compression == bmp::bit_fields && masks_after)
        start += bmp::bit_masks_size;
    if (offset > start)
        start = offset;

    if (compression == bmp::rle8 || compression == bmp::rle4)
        return stored_height > 0 && run_length_whole(bytes, start, compression == bmp::rle4, width, stored_height);
    // Below 2^47 bytes a row: the product with the row count is formed only
    // once the file's size shows it is not larger than the file.
    qint64 const row = (width * depth + 31) / 32 * 4;
    qint64 const room = bytes.file_size() - start;
    if (room < 0 || row > room / qAbs(stored_height))
        return false;
    byte_walk data(bytes);
    data.skip(start);
    return data.holds(row * qAbs(stored_height));
}

namespace gif {
constexpr int signature_and_screen_size = 10; // "GIF89a", width, height
constexpr int background_and_aspect = 2;
constexpr int image_place = 4; // left, top
constexpr int extension = 0x21;
constexpr int image = 0x2C;
constexpr int trailer = 0x3B;
constexpr int graphic_control = 0xF9;
constexpr int application = 0xFF;
constexpr int colour_table = 0x80; // a flag, beside the table's size
// A table of 2^(n + 1) colours of 3 bytes, n the flags' last 3 bits.
constexpr qint64 colour_table_bytes(int flags)
{
    return 3 * (qint64(2) << (flags & 7));
}
// The widest LZW code; it numbers the strings of the table.
constexpr int max_code_bits = 12;
constexpr int table_size = 1 << max_code_bits;
// Qt's decoder gives up on a string longer than its stack holds.
constexpr int stack_size = 2 * table_size;
} // namespace gif

// The pixels Qt's GIF decoder makes of an image's LZW data, its codes
// walked as Qt walks them but each string counted, not written: the table
// keeps only each string's prefix, which is all it takes to find a string's
// length and the faults on which Qt gives up. Qt stops at the end code, or at
// such a fault, and leaves the pixels not decoded as its canvas shows them.
class lzw_count
{
public:
    // `minimum`: the code size byte before the image's data.
    explicit lzw_count(int minimum)
        : minimum(minimum)
        , failed(minimum > gif::max_code_bits)
    {
        if (failed)
            return;
        clear = 1 << minimum;
        end = clear + 1;
        restart();
    }

    void take(int byte)
    {
        if (failed || stopped)
            return;
        bits |= byte << held;
        held += 8;
        while (held >= code_size && !failed && !stopped) {
            int const code = bits & ((1 << code_size) - 1);
            held -= code_size;
            bits >>= code_size;
            decode(code);
        }
    }

    qint64 pixels() const { return count; }

private:
    void restart()
    {
        code_size = minimum + 1;
        max_code_size = 2 * clear;
        max_code = clear + 2;
    }

    void decode(int code)
    {
        if (code == clear) {
            // A clear right after one changes nothing.
            if (!need_first)
                restart();
            need_first = true;
            return;
        }
        if (code == end) {
            stopped = true;
            return;
        }
        if (need_first) {
            old_code = code;
            need_first = false;
            ++count;
            return;
        }
        int const in_code = code;
        qint64 length = 0;
        if (code >= max_code) { // a string not in the table yet: the last one, and its first pixel
            ++length;
            code = old_code;
        }
        while (code >= clear + 2) {
            ++length;
            if (code >= max_code || code == prefix[size_t(code)] || length >= gif::stack_size) {
                failed = true;
                return;
            }
            code = prefix[size_t(code)];
        }
        ++length;
        if (max_code < gif::table_size) {
            prefix[size_t(max_code)] = short(old_code);
            ++max_code;
            if (max_code >= max_code_size && max_code_size < gif::table_size) {
                max_code_size *= 2;
                ++code_size;
            }
        }
        old_code = in_code;
        count += length;
    }

    int const minimum;
    int clear = 0;
    int end = 0;
    int code_size = 0;
    int max_code_size = 0;
    int max_code = 0;
    int old_code = 0;
    bool need_first = true;
    bool failed;
    bool stopped = false;
    int bits = 0;
    int held = 0;
    qint64 count = 0;
    std::array<short, gif::table_size> prefix{};
};

// Every block is there, up to the trailer byte, and an image among them.
// Qt's reader decodes the first image alone: its data must give a pixel for
// each of the image's own, or the rest would be Qt's canvas (transparent
// black, or copies of the rows above in an interlaced image).
bool gif_whole(pattern_bytes& bytes)
{
    byte_walk in(bytes);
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
            in.skip(gif::colour_table_bytes(flags));
    };
    // The first image's pixels, as its data decodes to; -1 when the data is
    // cut short.
    auto const decoded_pixels = [&in](int code_size) -> qint64 {
        lzw_count lzw(code_size);
        for (int n = in.get(); n != 0; n = in.get()) {
            if (n < 0)
                return -1;
            for (int i = 0; i < n; ++i) {
                int const byte = in.get();
                if (byte < 0)
                    return -1;
                lzw.take(byte);
            }
        }
        return lzw.pixels();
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
            in.skip(gif::image_place);
            int const width = in.get_u16();
            int const height = in.get_u16();
            int const flags = in.get();
            if (height < 0 || flags < 0)
                return false;
            colours(flags);
            int const code_size = in.get();
            if (code_size < 0)
                return false;
            if (image) {
                if (!sub_blocks())
                    return false;
            } else if (decoded_pixels(code_size) < qint64(width) * height) {
                return false;
            }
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

namespace xbm {
// Qt's reader takes a line of at most this many bytes, to the newline or not.
constexpr int line_max = 299;
// It looks for the header in the file's first 4 KiB only, so as not to read
// through a file of another kind in search of it.
constexpr int header_max = 4096;
} // namespace xbm

// Qt's reader takes the header's lines, then the values in what it reads as
// lines, so that a value across the edge of two is lost. It stops at the
// last value the rows need and fills in the rows the file ends before.
bool xbm_whole(pattern_bytes& bytes, QSize const& size)
{
    byte_walk in(bytes);
    char line[xbm::line_max + 1];
    int n = 0;
    qint64 header = 0;
    line[0] = '\0';
    while (line[0] != '#') { // any comment, then the width
        n = in.read_line(line, xbm::line_max);
        header += n;
        if (n <= 0 || n >= xbm::line_max || header >= xbm::header_max)
            return false;
    }
    if (in.read_line(line, xbm::line_max) <= 0) // the height
        return false;

    char const* p = nullptr;
    while (!p) {
        n = in.read_line(line, xbm::line_max);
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
            n = in.read_line(line, xbm::line_max);
            if (n <= 0)
                return false;
            p = std::strstr(line, "0x");
        }
    }
    return true;
}

} // namespace

bool image_data_whole(pattern_bytes& bytes, QByteArray const& format, QSize const& size)
{
    if (format == "bmp")
        return bmp_whole(bytes);
    if (format == "gif")
        return gif_whole(bytes);
    if (format == "xbm")
        return xbm_whole(bytes, size);
    return true;
}
