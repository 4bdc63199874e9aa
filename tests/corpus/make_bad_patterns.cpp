// Writes the corpus of awkward pattern files into the folder given as the only
// argument: right-sized patterns in unusual encodings and under unusual names,
// wrongly sized images, broken files, a header that claims a huge image,
// right-sized files whose data ends early, another look of the pattern to save
// over one, and a pipe and a folder named .jpg.
//
// JPEGs are written with libjpeg directly: Qt cannot write CMYK and gives no
// say over chroma sampling, which must stay full so that 8x8 blocks keep
// their colour.

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include <lut/nb_pattern_reader.h>

#include <support/pattern.h>

#include <sys/stat.h>

namespace {

enum class jpeg_kind
{
    rgb,
    grey,
    cmyk
};

// The neutral pattern, as the user saves it.
QImage identity_pattern()
{
    return test_pattern::paint_neutral().qimage();
}

QImage flat(int width, int height, QRgb colour)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

struct jpeg_options
{
    bool progressive = false;
    int quality = 100;
    bool subsampled = false; // 4:2:0 instead of full chroma
    int restart_rows = 0;
    bool arithmetic = false;
    bool separate_scans = false; // one sequential scan for each component
    std::vector<jpeg_scan_info> script; // a scan script of its own, when not empty
    bool ycck = false; // CMYK stored as YCCK (Adobe transform 2)
    int black = 255; // stored (inverted) black of CMYK
};

jpeg_scan_info scan_of(std::initializer_list<int> components, int ss, int se, int ah, int al)
{
    jpeg_scan_info s{};
    for (int c : components)
        s.component_index[s.comps_in_scan++] = c;
    s.Ss = ss;
    s.Se = se;
    s.Ah = ah;
    s.Al = al;
    return s;
}

// Every AC coefficient of each component in a scan of its own, first to all
// but its last bit, then refined: 380 scans, a whole file nonetheless.
std::vector<jpeg_scan_info> long_script()
{
    std::vector<jpeg_scan_info> script{scan_of({0, 1, 2}, 0, 0, 0, 1)};
    for (int c = 0; c < 3; ++c)
        for (int k = 1; k < DCTSIZE2; ++k)
            script.push_back(scan_of({c}, k, k, 0, 1));
    script.push_back(scan_of({0, 1, 2}, 0, 0, 1, 0));
    for (int c = 0; c < 3; ++c)
        for (int k = 1; k < DCTSIZE2; ++k)
            script.push_back(scan_of({c}, k, k, 1, 0));
    return script;
}

// Whole, but in an order no encoder picks by default: DC of each component on
// its own, last component first; bands of uneven width; refinements in
// reverse band order, and one that covers two earlier bands at once.
std::vector<jpeg_scan_info> odd_script()
{
    return {
        scan_of({2}, 0, 0, 0, 2),  scan_of({0}, 0, 0, 0, 2),  scan_of({1}, 0, 0, 0, 2),
        scan_of({0}, 1, 5, 0, 2),  scan_of({0}, 6, 63, 0, 2), scan_of({0, 1, 2}, 0, 0, 2, 1),
        scan_of({1}, 1, 63, 0, 0), scan_of({2}, 1, 2, 0, 1),  scan_of({2}, 3, 63, 0, 1),
        scan_of({2}, 3, 63, 1, 0), scan_of({2}, 1, 2, 1, 0),  scan_of({0}, 6, 63, 2, 1),
        scan_of({0}, 1, 5, 2, 1),  scan_of({0}, 1, 63, 1, 0), scan_of({0, 1, 2}, 0, 0, 1, 0),
    };
}

QByteArray encode_jpeg(QImage const& source, jpeg_kind kind, jpeg_options const& options)
{
    QImage const img = source.convertToFormat(QImage::Format_RGB32);
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(img.width());
    info.image_height = JDIMENSION(img.height());
    int components = 3;
    switch (kind) {
    case jpeg_kind::rgb:
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        break;
    case jpeg_kind::grey:
        components = 1;
        info.input_components = 1;
        info.in_color_space = JCS_GRAYSCALE;
        break;
    case jpeg_kind::cmyk:
        components = 4;
        info.input_components = 4;
        info.in_color_space = JCS_CMYK;
        break;
    }
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    if (options.ycck)
        jpeg_set_colorspace(&info, JCS_YCCK);
    // Full chroma resolution, so that 8x8 blocks keep their colour.
    if (!options.subsampled) {
        for (int c = 0; c < info.num_components; ++c) {
            info.comp_info[c].h_samp_factor = 1;
            info.comp_info[c].v_samp_factor = 1;
        }
    }
    info.restart_in_rows = options.restart_rows;
    info.arith_code = options.arithmetic ? TRUE : FALSE;
    if (options.progressive)
        jpeg_simple_progression(&info);
    std::vector<jpeg_scan_info> scans;
    if (options.separate_scans) {
        for (int c = 0; c < info.num_components; ++c) {
            jpeg_scan_info scan{};
            scan.comps_in_scan = 1;
            scan.component_index[0] = c;
            scan.Se = DCTSIZE2 - 1;
            scans.push_back(scan);
        }
        info.scan_info = scans.data();
        info.num_scans = int(scans.size());
    }
    if (!options.script.empty()) {
        info.scan_info = options.script.data();
        info.num_scans = int(options.script.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(img.width()) * size_t(components));
    while (info.next_scanline < info.image_height) {
        QRgb const* px = reinterpret_cast<QRgb const*>(img.constScanLine(int(info.next_scanline)));
        for (int x = 0; x < img.width(); ++x) {
            int const r = qRed(px[x]), g = qGreen(px[x]), b = qBlue(px[x]);
            unsigned char* out = &row[size_t(x) * size_t(components)];
            if (kind == jpeg_kind::grey) {
                out[0] = static_cast<unsigned char>(qGray(r, g, b));
            } else if (kind == jpeg_kind::cmyk) {
                // Stored inverted with full black, as Adobe applications do.
                out[0] = static_cast<unsigned char>(r);
                out[1] = static_cast<unsigned char>(g);
                out[2] = static_cast<unsigned char>(b);
                out[3] = static_cast<unsigned char>(options.black);
            } else {
                out[0] = static_cast<unsigned char>(r);
                out[1] = static_cast<unsigned char>(g);
                out[2] = static_cast<unsigned char>(b);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    QByteArray const bytes(reinterpret_cast<char const*>(buffer), int(size));
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

// Overwrites the frame size of the first start-of-frame marker.
QByteArray claim_size(QByteArray jpeg, int width, int height)
{
    for (int i = 2; i + 9 < jpeg.size(); ++i) {
        auto const marker = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    std::fprintf(stderr, "no frame marker found\n");
    std::exit(1);
}

// Offset of the first entropy-coded byte: just past the first start-of-scan header.
int scan_data(QByteArray const& jpeg)
{
    for (int i = 2; i + 3 < jpeg.size(); ++i)
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && static_cast<unsigned char>(jpeg[i + 1]) == 0xDA)
            return i + 2 + ((static_cast<unsigned char>(jpeg[i + 2]) << 8) | static_cast<unsigned char>(jpeg[i + 3]));
    std::fprintf(stderr, "no scan found\n");
    std::exit(1);
}

// Offset of the marker FF `code` at or after `from`.
int find_marker(QByteArray const& jpeg, int from, unsigned char code)
{
    for (int i = from; i + 1 < jpeg.size(); ++i)
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && static_cast<unsigned char>(jpeg[i + 1]) == code)
            return i;
    std::fprintf(stderr, "marker %02x not found\n", code);
    std::exit(1);
}

// An Exif block that asks for a quarter turn, as a camera held upright writes.
QByteArray with_exif(QByteArray jpeg)
{
    static char const block[] = "\xFF\xE1\x00\x22"
                                "Exif\0\0"
                                "II*\0\x08\0\0\0"
                                "\x01\0"
                                "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0"
                                "\0\0\0\0";
    return jpeg.insert(2, QByteArray(block, int(sizeof block) - 1));
}

// Stray bytes between the JFIF block and the next marker; some cameras and
// editors write such files, and decoders only warn about them.
QByteArray with_extraneous_bytes(QByteArray jpeg)
{
    if (static_cast<unsigned char>(jpeg[3]) != 0xE0) {
        std::fprintf(stderr, "no JFIF block\n");
        std::exit(1);
    }
    int const next = 4 + ((static_cast<unsigned char>(jpeg[4]) << 8) | static_cast<unsigned char>(jpeg[5]));
    return jpeg.insert(next, QByteArrayLiteral("stray"));
}

// Takes out the data and marker of the second restart interval.
QByteArray without_restart_interval(QByteArray jpeg)
{
    int const first = find_marker(jpeg, scan_data(jpeg), 0xD0);
    int const second = find_marker(jpeg, first + 2, 0xD1);
    return jpeg.remove(first + 2, second - first);
}

// Where the entropy-coded data of each scan begins and ends: from just past
// its start-of-scan header to the next marker other than a restart marker.
std::vector<std::pair<int, int>> scan_spans(QByteArray const& jpeg)
{
    std::vector<std::pair<int, int>> spans;
    auto const byte = [&jpeg](int i) { return static_cast<unsigned char>(jpeg[i]); };
    for (int i = 2; i + 3 < jpeg.size(); ++i) {
        if (byte(i) != 0xFF || byte(i + 1) != 0xDA)
            continue;
        int const begin = i + 2 + ((byte(i + 2) << 8) | byte(i + 3));
        int end = begin;
        while (end + 1 < jpeg.size()
               && !(byte(end) == 0xFF && byte(end + 1) != 0x00 && byte(end + 1) != 0xFF
                    && (byte(end + 1) < 0xD0 || byte(end + 1) > 0xD7)))
            ++end;
        spans.emplace_back(begin, end);
        i = end - 1;
    }
    return spans;
}

// The file without its scan number `index` (from 0): header and data.
QByteArray without_scan(QByteArray jpeg, int index)
{
    auto const spans = scan_spans(jpeg);
    int const header = jpeg.lastIndexOf(QByteArrayLiteral("\xFF\xDA"), spans.at(size_t(index)).first);
    return jpeg.remove(header, spans.at(size_t(index)).second - header);
}

struct gif_options
{
    // LZW strings as an encoder makes them, in codes that widen as the table
    // grows and a clear code when it is full; else one 9-bit code a pixel.
    bool compressed = false;
    bool interlaced = false; // rows in four passes: every 8th, then the 4th, 2nd and odd ones
    int end_code_at = -1; // when not -1, the end code after this many pixels, the rest after it
    int blocks_percent = 100; // the data's sub-blocks kept, then its terminator and the trailer
};

// The codes of the pixels, LZW-coded with 8-bit roots as a GIF encoder does:
// the longest string in the table, then that string and the next pixel as a
// new one; codes widen one bit once the table reaches the next power of two.
void lzw_codes(std::vector<int> const& pixels, gif_options const& options, std::vector<std::pair<int, int>>& codes)
{
    int const clear = 256;
    int const end = 257;
    int size = 9;
    int next = 258;
    std::vector<qint16> table(size_t(4096) * 256, -1);
    auto const put = [&](int code) { codes.emplace_back(code, size); };
    // What the decoder does with each code it reads: one more string, and a
    // wider code once the table fills this width.
    auto const added = [&] {
        if (next < 4096 && ++next > (1 << size) && size < 12)
            ++size;
    };
    put(clear);
    int prefix = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        int const k = pixels[i];
        if (int(i) == options.end_code_at) {
            put(prefix);
            added();
            put(end);
            prefix = k;
            continue;
        }
        qint16& entry = table[size_t(prefix) * 256 + size_t(k)];
        if (entry >= 0) {
            prefix = entry;
            continue;
        }
        put(prefix);
        if (next < 4096) {
            entry = qint16(next);
            added();
        } else {
            put(clear);
            std::fill(table.begin(), table.end(), qint16(-1));
            size = 9;
            next = 258;
        }
        prefix = k;
    }
    put(prefix);
    added();
    put(end);
}

// A GIF of the image in 256 colours (3 bits of red and green, 2 of blue). Not
// compressed, a clear code before every 254 pixels keeps each code at 9
// bits, one pixel each.
QByteArray encode_gif(QImage const& source, gif_options const& options = gif_options())
{
    QImage const img = source.convertToFormat(QImage::Format_RGB32);
    auto const u16 = [](QByteArray& out, int v) {
        out += char(v & 0xFF);
        out += char(v >> 8);
    };
    QByteArray gif("GIF89a");
    u16(gif, img.width());
    u16(gif, img.height());
    gif += char(0xF7); // a global table of 256 colours, 8 bits each
    gif += char(0);
    gif += char(0);
    for (int i = 0; i < 256; ++i) {
        gif += char(((i >> 5) & 7) * 255 / 7);
        gif += char(((i >> 2) & 7) * 255 / 7);
        gif += char((i & 3) * 255 / 3);
    }
    gif += char(0x2C);
    u16(gif, 0);
    u16(gif, 0);
    u16(gif, img.width());
    u16(gif, img.height());
    gif += char(options.interlaced ? 0x40 : 0);
    gif += char(8); // LZW minimum code size

    std::vector<int> rows;
    if (options.interlaced) {
        for (auto const& pass :
             {std::make_pair(0, 8), std::make_pair(4, 8), std::make_pair(2, 4), std::make_pair(1, 2)})
            for (int y = pass.first; y < img.height(); y += pass.second)
                rows.push_back(y);
    } else {
        for (int y = 0; y < img.height(); ++y)
            rows.push_back(y);
    }
    std::vector<int> pixels;
    pixels.reserve(size_t(img.width()) * size_t(img.height()));
    for (int y : rows) {
        QRgb const* px = reinterpret_cast<QRgb const*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            pixels.push_back(((qRed(px[x]) >> 5) << 5) | ((qGreen(px[x]) >> 5) << 2) | (qBlue(px[x]) >> 6));
    }
    std::vector<std::pair<int, int>> codes;
    if (options.compressed) {
        lzw_codes(pixels, options, codes);
    } else {
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (int(i) == options.end_code_at)
                codes.emplace_back(257, 9);
            if (i % 254 == 0)
                codes.emplace_back(256, 9);
            codes.emplace_back(pixels[i], 9);
        }
        codes.emplace_back(257, 9);
    }

    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    for (auto const& code : codes) {
        bits |= quint32(code.first) << count;
        count += code.second;
        while (count >= 8) {
            data += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0)
        data += char(bits & 0xFF);
    int const blocks = (data.size() + 254) / 255;
    int const kept = blocks * options.blocks_percent / 100;
    for (int b = 0; b < kept; ++b) {
        QByteArray const block = data.mid(b * 255, 255);
        gif += char(block.size());
        gif += block;
    }
    gif += char(0);
    gif += char(0x3B);
    return gif;
}

// An SVG of the pattern's size: the grey field with a row of coloured bars.
QByteArray pattern_svg()
{
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1496\" height=\"1360\">\n"
                     "<rect width=\"1496\" height=\"1360\" fill=\"#808080\"/>\n";
    for (int i = 0; i < 170; ++i)
        svg += QStringLiteral("<rect x=\"%1\" y=\"408\" width=\"8\" height=\"544\" fill=\"#%2\"/>\n")
                   .arg(8 * i + 68)
                   .arg(quint32(0x10101 * (i + 40)), 6, 16, QLatin1Char('0'))
                   .toLatin1();
    return svg + "</svg>\n";
}

// An SVG of the pattern's size whose only content is an image from `href`.
QByteArray svg_image(QString const& href)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"1496\" height=\"1360\"><image width=\"1496\" height=\"1360\" xlink:href=\""
        + href.toUtf8() + "\"/></svg>\n";
}

quint32 crc32(QByteArray const& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// gzip around the deflate data of qCompress (which adds a length and a zlib
// header and check of its own).
QByteArray gzip(QByteArray const& bytes)
{
    QByteArray const zlib = qCompress(bytes, 9);
    QByteArray gz("\x1F\x8B\x08\0\0\0\0\0\0\x03", 10);
    gz += zlib.mid(6, zlib.size() - 10);
    auto const u32 = [&gz](quint32 v) {
        for (int i = 0; i < 4; ++i)
            gz += char((v >> (8 * i)) & 0xFF);
    };
    u32(crc32(bytes));
    u32(quint32(bytes.size()));
    return gz;
}

// The image in one of the formats Qt writes.
QByteArray encode_qt(QImage const& img, char const* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !img.save(&buffer, format)) {
        std::fprintf(stderr, "cannot write %s\n", format);
        std::exit(1);
    }
    return bytes;
}

void put_u16(QByteArray& out, int v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

void put_u32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

// The BMP Qt writes of the image, stored top-down: a negative height and the
// rows from the top, as several tools write it.
QByteArray top_down_bmp(QImage const& img)
{
    QByteArray bmp = encode_qt(img, "BMP");
    auto const u32 = [&bmp](int at) {
        return quint32(quint8(bmp[at])) | quint32(quint8(bmp[at + 1])) << 8 | quint32(quint8(bmp[at + 2])) << 16
            | quint32(quint8(bmp[at + 3])) << 24;
    };
    int const offset = int(u32(10));
    int const height = int(u32(22));
    int const row = (int(u32(18)) * int(u32(28) & 0xFFFF) + 31) / 32 * 4;
    if (height <= 0 || offset + row * height > bmp.size()) {
        std::fprintf(stderr, "unexpected BMP from Qt\n");
        std::exit(1);
    }
    QByteArray flipped = bmp.left(offset);
    for (int y = height - 1; y >= 0; --y)
        flipped += bmp.mid(offset + y * row, row);
    quint32 const negative = quint32(-height);
    for (int i = 0; i < 4; ++i)
        flipped[22 + i] = char((negative >> (8 * i)) & 0xFF);
    return flipped;
}

// The image in a palette of 256 colours (3 bits of red and green, 2 of blue)
// or of 16 (1 bit of red and blue, 2 of green): the colour index of each pixel.
int palette_index(QRgb c, int bits)
{
    if (bits == 8)
        return ((qRed(c) >> 5) << 5) | ((qGreen(c) >> 5) << 2) | (qBlue(c) >> 6);
    return ((qRed(c) >> 7) << 3) | ((qGreen(c) >> 6) << 1) | (qBlue(c) >> 7);
}

QRgb palette_colour(int i, int bits)
{
    if (bits == 8)
        return qRgb(((i >> 5) & 7) * 255 / 7, ((i >> 2) & 7) * 255 / 7, (i & 3) * 255 / 3);
    return qRgb(((i >> 3) & 1) * 255, ((i >> 1) & 3) * 255 / 3, (i & 1) * 255);
}

struct rle_options
{
    int bits = 8; // 8: RLE8, 4: RLE4
    bool size_field = true; // the data's size in the header, else 0 there
    bool offset_field = true; // the data's offset in the file header, else 0 there
    bool end_of_bitmap = true;
    // Every row in absolute runs of 3, 4, 5 and 6 pixels in turn, odd and even
    // byte counts, and the 7 to 12 left at its end, instead of five pixels as
    // they are and runs of one colour.
    bool absolute = false;
    int rows = -1; // when not -1, the file is cut where this row's codes begin
    // Codes that leave pixels out, as an encoder may: each row's end of line
    // after this many pixels, and a jump over `jump` columns at `jump_from`.
    int row_end = -1;
    int jump_from = -1;
    int jump = 0;
};

// A run-length BMP of the image in the palette above. The first five pixels
// of each row are written in absolute mode, which pads to a 16-bit boundary;
// the rest as runs of one colour. Rows end with an end-of-line code, and the
// data with the end-of-bitmap code.
QByteArray encode_bmp_rle(QImage const& source, rle_options const& options)
{
    QImage const img = source.convertToFormat(QImage::Format_RGB32);
    int const bits = options.bits;
    int const colours = 1 << bits;
    QByteArray data;
    // `count` pixels from `px` as they are, two to a byte in RLE4.
    auto const absolute = [&data, bits](QRgb const* px, int count) {
        data += char(0);
        data += char(count);
        int bytes = 0;
        for (int x = 0; x < count; x += 8 / bits, ++bytes) {
            int const next = x + 1 < count ? palette_index(px[x + 1], bits) : 0;
            data += char(bits == 8 ? palette_index(px[x], 8) : palette_index(px[x], 4) << 4 | next);
        }
        if (bytes % 2)
            data += char(0);
    };
    int cut = -1;
    for (int y = img.height() - 1; y >= 0; --y) {
        if (img.height() - 1 - y == options.rows)
            cut = data.size();
        QRgb const* px = reinterpret_cast<QRgb const*>(img.constScanLine(y));
        int const width = options.row_end >= 0 ? options.row_end : img.width();
        int x = 0;
        if (options.absolute) {
            for (int turn = 0; width - x > 12; ++turn) {
                absolute(px + x, 3 + turn % 4);
                x += 3 + turn % 4;
            }
            absolute(px + x, width - x);
            x = width;
        } else {
            absolute(px, 5);
            x = 5;
        }
        while (x < width) {
            if (x == options.jump_from) {
                data += QByteArray("\0\x02", 2) + char(options.jump) + char(0);
                x += options.jump;
                continue;
            }
            int const stop = options.jump_from > x ? std::min(width, options.jump_from) : width;
            int const index = palette_index(px[x], bits);
            int run = 1;
            while (x + run < stop && run < 255 && palette_index(px[x + run], bits) == index)
                ++run;
            data += char(run);
            data += char(bits == 8 ? index : index << 4 | index);
            x += run;
        }
        data += char(0);
        data += char(0);
    }
    if (options.end_of_bitmap) {
        data += char(0);
        data += char(1);
    }

    int const offset = 14 + 40 + 4 * colours;
    QByteArray bmp("BM");
    put_u32(bmp, quint32(offset + data.size()));
    put_u32(bmp, 0);
    put_u32(bmp, options.offset_field ? quint32(offset) : 0);
    put_u32(bmp, 40);
    put_u32(bmp, quint32(img.width()));
    put_u32(bmp, quint32(img.height()));
    put_u16(bmp, 1);
    put_u16(bmp, bits);
    put_u32(bmp, bits == 8 ? 1 : 2);
    put_u32(bmp, options.size_field ? quint32(data.size()) : 0);
    put_u32(bmp, 2835);
    put_u32(bmp, 2835);
    put_u32(bmp, quint32(colours));
    put_u32(bmp, 0);
    for (int i = 0; i < colours; ++i) {
        QRgb const c = palette_colour(i, bits);
        bmp += char(qBlue(c));
        bmp += char(qGreen(c));
        bmp += char(qRed(c));
        bmp += char(0);
    }
    return cut < 0 ? bmp + data : bmp + data.left(cut);
}

struct bmp_options
{
    int bits = 8; // 8: the palette above, or 16: 5-6-5 in bit masks
    int header = 40; // 12: OS/2's first header; 124: a Windows V5 one, which holds the bit masks
    bool top_down = false;
    bool offset_field = true; // the data's offset in the file header, else 0 there
};

// An uncompressed BMP of the image, in the layouts that other tools write.
QByteArray encode_bmp(QImage const& source, bmp_options const& options)
{
    QImage const img = source.convertToFormat(QImage::Format_RGB32);
    int const bits = options.bits;
    bool const core = options.header == 12;
    bool const masks = bits == 16;
    int const palette = bits == 8 ? 256 * (core ? 3 : 4) : 0;
    int const offset = 14 + options.header + palette + (masks && options.header == 40 ? 12 : 0);
    int const row = (img.width() * bits + 31) / 32 * 4;
    QByteArray bmp("BM");
    put_u32(bmp, quint32(offset + row * img.height()));
    put_u32(bmp, 0);
    put_u32(bmp, options.offset_field ? quint32(offset) : 0);
    put_u32(bmp, quint32(options.header));
    int const height = options.top_down ? -img.height() : img.height();
    if (core) {
        put_u16(bmp, img.width());
        put_u16(bmp, height);
    } else {
        put_u32(bmp, quint32(img.width()));
        put_u32(bmp, quint32(height));
    }
    put_u16(bmp, 1);
    put_u16(bmp, bits);
    if (!core) {
        put_u32(bmp, masks ? 3 : 0);
        put_u32(bmp, quint32(row * img.height()));
        put_u32(bmp, 2835);
        put_u32(bmp, 2835);
        put_u32(bmp, 0); // all colours of the depth
        put_u32(bmp, 0);
    }
    quint32 const mask[] = {0xF800, 0x07E0, 0x001F};
    if (masks) {
        for (quint32 m : mask)
            put_u32(bmp, m);
    }
    if (options.header == 124) {
        put_u32(bmp, 0); // no alpha
        put_u32(bmp, 0x73524742); // sRGB
        bmp += QByteArray(124 - 40 - 16 - 4, 0);
    }
    for (int i = 0; i < palette / (core ? 3 : 4); ++i) {
        QRgb const c = palette_colour(i, 8);
        bmp += char(qBlue(c));
        bmp += char(qGreen(c));
        bmp += char(qRed(c));
        if (!core)
            bmp += char(0);
    }
    if (bmp.size() != offset) {
        std::fprintf(stderr, "BMP header of %d bytes, %d meant\n", bmp.size(), offset);
        std::exit(1);
    }
    for (int i = 0; i < img.height(); ++i) {
        QRgb const* px = reinterpret_cast<QRgb const*>(img.constScanLine(options.top_down ? i : img.height() - 1 - i));
        QByteArray line;
        for (int x = 0; x < img.width(); ++x) {
            if (bits == 8)
                line += char(palette_index(px[x], 8));
            else
                put_u16(line, (qRed(px[x]) >> 3) << 11 | (qGreen(px[x]) >> 2) << 5 | qBlue(px[x]) >> 3);
        }
        bmp += line.leftJustified(row, char(0));
    }
    return bmp;
}

// An FF D0 written over the middle of the largest scan's data, as a stray
// write or a bad copy leaves it.
QByteArray with_stray_marker(QByteArray jpeg)
{
    std::pair<int, int> largest(0, 0);
    for (auto const& span : scan_spans(jpeg))
        if (span.second - span.first > largest.second - largest.first)
            largest = span;
    int const at = (largest.first + largest.second) / 2;
    jpeg[at] = char(0xFF);
    jpeg[at + 1] = char(0xD0);
    return jpeg;
}

// Scans that change nothing, put before the end marker of a whole progressive
// file: each codes the last coefficient of the first component, with one run
// of empty blocks over the whole image (an end-of-band run of 32767 blocks,
// code 0 of a table that holds that symbol alone). `total` counts every scan
// of the file.
QByteArray with_empty_scans(QByteArray jpeg, int total)
{
    int const existing = int(scan_spans(jpeg).size());
    int const eoi = jpeg.lastIndexOf(QByteArrayLiteral("\xFF\xD9"));
    if (existing > total || eoi < 0) {
        std::fprintf(stderr, "cannot add empty scans\n");
        std::exit(1);
    }
    static char const table[] = "\xFF\xC4\x00\x14\x10"
                                "\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                "\xE0";
    static char const scan[] = "\xFF\xDA\x00\x08\x01\x01\x00\x3F\x3F\x00"
                               "\x7F\xFF\x00";
    QByteArray extra(table, int(sizeof table) - 1);
    QByteArray const one(scan, int(sizeof scan) - 1);
    extra.reserve(extra.size() + one.size() * (total - existing));
    for (int i = existing; i < total; ++i)
        extra += one;
    return jpeg.insert(eoi, extra);
}

// A run of set bits in the middle of the scan: the decoder loses its step and
// runs into the end marker before the last row.
QByteArray scrambled(QByteArray jpeg)
{
    int at = scan_data(jpeg) + (jpeg.size() - scan_data(jpeg)) / 2;
    while (static_cast<unsigned char>(jpeg[at - 1]) == 0xFF)
        ++at;
    for (int i = 0; i < 64; i += 2) {
        jpeg[at + i] = char(0xFF);
        jpeg[at + i + 1] = char(0x00);
    }
    return jpeg;
}

void put(QDir const& dir, QString const& name, QByteArray const& bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_bad_patterns <folder>\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    QImage const pattern = identity_pattern();
    jpeg_options const best;
    jpeg_options progressive;
    progressive.progressive = true;
    jpeg_options subsampled;
    subsampled.subsampled = true;
    jpeg_options restarts;
    restarts.restart_rows = 1;
    jpeg_options arithmetic;
    arithmetic.arithmetic = true;
    jpeg_options arithmetic_progressive = progressive;
    arithmetic_progressive.arithmetic = true;
    jpeg_options separate;
    separate.separate_scans = true;
    jpeg_options ycck;
    ycck.ycck = true;
    jpeg_options grey_black;
    grey_black.black = 200;
    jpeg_options small;
    small.quality = 75;
    QByteArray const baseline = encode_jpeg(pattern, jpeg_kind::rgb, best);
    QByteArray const progressive_jpeg = encode_jpeg(pattern, jpeg_kind::rgb, progressive);
    QByteArray const restart_jpeg = encode_jpeg(pattern, jpeg_kind::rgb, restarts);
    QByteArray const arithmetic_jpeg = encode_jpeg(pattern, jpeg_kind::rgb, arithmetic);
    QByteArray const arithmetic_progressive_jpeg = encode_jpeg(pattern, jpeg_kind::rgb, arithmetic_progressive);
    QByteArray const separate_jpeg = encode_jpeg(pattern, jpeg_kind::rgb, separate);
    jpeg_options long_scans;
    long_scans.script = long_script();
    jpeg_options odd_scans;
    odd_scans.script = odd_script();
    jpeg_options arithmetic_odd_scans = odd_scans;
    arithmetic_odd_scans.arithmetic = true;
    QByteArray const odd_jpeg = encode_jpeg(pattern, jpeg_kind::rgb, odd_scans);
    // Cut where a scan begins: what a copy that stopped between scans leaves.
    QByteArray const progressive_first_scan =
        progressive_jpeg.left(progressive_jpeg.indexOf(QByteArrayLiteral("\xFF\xDA"), scan_data(progressive_jpeg)));
    QByteArray const progressive_but_last_scan =
        progressive_jpeg.left(progressive_jpeg.lastIndexOf(QByteArrayLiteral("\xFF\xDA")));
    QByteArray png;
    {
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !pattern.save(&buffer, "PNG"))
            return 1;
    }
    auto cut = [](QByteArray const& bytes, int percent) {
        return bytes.left(int(qint64(bytes.size()) * percent / 100));
    };

    // Right size, converted.
    put(dir, QStringLiteral("baseline.jpg"), baseline);
    // Another look, as an editor may save it over a pattern while it is read.
    QImage const another_look = test_pattern::paint_treated([](kv::pixel_argb c) {
                                    return kv::pixel_argb(std::uint8_t(255 - c.r), c.g, c.b, 255);
                                }).qimage();
    put(dir, QStringLiteral("another look.jpg"), encode_jpeg(another_look, jpeg_kind::rgb, best));
    put(dir, QStringLiteral("bmp, another look.jpg"), encode_qt(another_look, "BMP"));
    put(dir, QStringLiteral("progressive.jpg"), progressive_jpeg);
    put(dir, QStringLiteral("greyscale.jpg"), encode_jpeg(pattern, jpeg_kind::grey, best));
    put(dir, QStringLiteral("cmyk.jpg"), encode_jpeg(pattern, jpeg_kind::cmyk, best));
    put(dir, QStringLiteral("ycck.jpg"), encode_jpeg(pattern, jpeg_kind::cmyk, ycck));
    put(dir, QStringLiteral("cmyk, some black.jpg"), encode_jpeg(pattern, jpeg_kind::cmyk, grey_black));
    put(dir, QStringLiteral("chroma 420.jpg"), encode_jpeg(pattern, jpeg_kind::rgb, subsampled));
    put(dir, QStringLiteral("restart markers.jpg"), restart_jpeg);
    put(dir, QStringLiteral("arithmetic.jpg"), arithmetic_jpeg);
    put(dir, QStringLiteral("separate scans.jpg"), separate_jpeg);
    put(dir, QStringLiteral("arithmetic, progressive.jpg"), arithmetic_progressive_jpeg);
    put(dir, QStringLiteral("arithmetic, extraneous bytes.jpg"), with_extraneous_bytes(arithmetic_progressive_jpeg));
    put(dir, QStringLiteral("trailing bytes.jpg"),
        baseline + QByteArrayLiteral("\0\0 trailing bytes after the end \xFF\xD8"));
    put(dir, QStringLiteral("extraneous bytes.jpg"), with_extraneous_bytes(baseline));
    // Huffman data tells its own end: stray bytes after it are no loss.
    put(dir, QStringLiteral("progressive, extraneous bytes after a scan.jpg"),
        QByteArray(progressive_jpeg).insert(scan_spans(progressive_jpeg).front().second, "stray"));
    put(dir, QStringLiteral("exif.jpg"), with_exif(baseline));
    // Every row is decoded before the missing end marker would be read.
    put(dir, QStringLiteral("no end marker.jpg"), baseline.left(baseline.size() - 2));
    // Every scan is there, so every coefficient is whole.
    put(dir, QStringLiteral("progressive, no end marker.jpg"), progressive_jpeg.left(progressive_jpeg.size() - 2));
    put(dir, QStringLiteral("separate scans, no end marker.jpg"), separate_jpeg.left(separate_jpeg.size() - 2));
    put(dir, QStringLiteral("progressive, most scans allowed.jpg"),
        with_empty_scans(progressive_jpeg, nb_pattern_reader::max_scans));
    put(dir, QStringLiteral("warm tone.jpg"), baseline);
    put(dir, QString::fromUtf8("café crème.jpg"), baseline);
    put(dir, QStringLiteral("cool_tone_final.jpg"), baseline);
    put(dir, QStringLiteral("sunset.final.v2.jpeg"), baseline);
    put(dir, QStringLiteral("png inside.jpg"), png);
    put(dir, QStringLiteral("progressive, long scan script.jpg"), encode_jpeg(pattern, jpeg_kind::rgb, long_scans));
    put(dir, QStringLiteral("progressive, odd scan script.jpg"), odd_jpeg);
    put(dir, QStringLiteral("arithmetic, odd scan script.jpg"),
        encode_jpeg(pattern, jpeg_kind::rgb, arithmetic_odd_scans));

    // Wrong size, refused.
    put(dir, QStringLiteral("narrow 1495x1360.jpg"),
        encode_jpeg(flat(1495, 1360, qRgb(127, 127, 127)), jpeg_kind::rgb, small));
    put(dir, QString::fromUtf8("gedreht_1360x1496.jpg"),
        encode_jpeg(flat(1360, 1496, qRgb(127, 127, 127)), jpeg_kind::rgb, small));
    put(dir, QStringLiteral("lookup.size.4096.jpg"),
        encode_jpeg(flat(4096, 4096, qRgb(127, 127, 127)), jpeg_kind::rgb, small));
    if (!flat(64, 48, qRgb(200, 10, 10)).save(dir.filePath(QStringLiteral("small png.jpg")), "PNG"))
        return 1;
    QByteArray const tiny = encode_jpeg(flat(16, 16, qRgb(127, 127, 127)), jpeg_kind::rgb, small);
    put(dir, QStringLiteral("huge header.jpg"), claim_size(tiny, 60000, 60000));

    // Broken.
    put(dir, QStringLiteral("cut in header.jpg"), baseline.left(100));
    put(dir, QStringLiteral("empty.jpg"), QByteArray());
    put(dir, QStringLiteral("text.jpg"), QByteArrayLiteral("This is a note, not a picture.\n"));

    // Right size in the header, but the image data ends before the last row.
    put(dir, QStringLiteral("cut in half.jpg"), cut(baseline, 50));
    put(dir, QStringLiteral("cut at 60 %.jpg"), cut(baseline, 60));
    put(dir, QStringLiteral("cut, then end marker.jpg"), cut(baseline, 60) + QByteArrayLiteral("\xFF\xD9"));
    put(dir, QStringLiteral("16x16 claims 1496x1360.jpg"), claim_size(tiny, 1496, 1360));
    put(dir, QStringLiteral("progressive cut.jpg"), cut(progressive_jpeg, 60));
    // libjpeg gives up on a later scan's table: a fatal error after rows were decoded.
    QByteArray bad_table = progressive_jpeg;
    bad_table[bad_table.lastIndexOf(QByteArrayLiteral("\xFF\xC4")) + 4] = char(0x17);
    put(dir, QStringLiteral("progressive, bad table.jpg"), bad_table);
    put(dir, QStringLiteral("progressive, last scan missing.jpg"), progressive_but_last_scan);
    // Nothing tells these from whole files but coefficients left unrefined.
    put(dir, QStringLiteral("progressive, last scan missing, end marker.jpg"),
        progressive_but_last_scan + QByteArrayLiteral("\xFF\xD9"));
    put(dir, QStringLiteral("progressive, first scan only, end marker.jpg"),
        progressive_first_scan + QByteArrayLiteral("\xFF\xD9"));
    put(dir, QStringLiteral("separate scans, last scan missing, end marker.jpg"),
        separate_jpeg.left(separate_jpeg.lastIndexOf(QByteArrayLiteral("\xFF\xDA"))) + QByteArrayLiteral("\xFF\xD9"));
    put(dir, QStringLiteral("progressive, a scan too many.jpg"),
        with_empty_scans(progressive_jpeg, nb_pattern_reader::max_scans + 1));
    put(dir, QStringLiteral("progressive, 20000 empty scans.jpg"), with_empty_scans(progressive_jpeg, 20000));
    put(dir, QStringLiteral("arithmetic cut.jpg"), cut(arithmetic_jpeg, 60));
    // Arithmetic decoding takes a marker for the end of the data and goes on
    // with zero bits; the rest of the scan is then skipped as stray bytes.
    put(dir, QStringLiteral("arithmetic, stray marker.jpg"), with_stray_marker(arithmetic_jpeg));
    put(dir, QStringLiteral("arithmetic, progressive, stray marker.jpg"),
        with_stray_marker(arithmetic_progressive_jpeg));
    put(dir, QStringLiteral("restart interval lost.jpg"), without_restart_interval(restart_jpeg));
    put(dir, QStringLiteral("scrambled scan.jpg"), scrambled(baseline));
    // The data is all there, but a restart marker out of turn means intervals may be lost.
    QByteArray wrong_restart = restart_jpeg;
    wrong_restart[find_marker(wrong_restart, scan_data(wrong_restart), 0xD1) + 1] = char(0xD5);
    put(dir, QStringLiteral("restart out of turn.jpg"), wrong_restart);
    put(dir, QStringLiteral("png cut short.jpg"), cut(png, 60));
    // Later scans refine what the lost one would have sent: every coefficient
    // ends at bit 0, as in a whole file.
    put(dir, QStringLiteral("progressive, first scan lost, end marker.jpg"), without_scan(progressive_jpeg, 0));
    put(dir, QStringLiteral("arithmetic, progressive, first scan lost, end marker.jpg"),
        without_scan(arithmetic_progressive_jpeg, 0));
    put(dir, QStringLiteral("odd scan script, a first pass lost, end marker.jpg"), without_scan(odd_jpeg, 7));

    // The other formats Qt reads, whole and cut short.
    QByteArray const gif = encode_gif(pattern);
    QByteArray const svg = pattern_svg();
    std::pair<char const*, QByteArray> const others[] = {
        {"bmp", encode_qt(pattern, "BMP")},
        {"gif", gif},
        {"pbm", encode_qt(pattern, "PBM")},
        {"pgm", encode_qt(pattern, "PGM")},
        {"ppm", encode_qt(pattern, "PPM")},
        {"svg", svg},
        {"svgz", gzip(svg)},
        {"xbm", encode_qt(pattern, "XBM")},
        {"xpm", encode_qt(pattern, "XPM")},
    };
    for (auto const& other : others) {
        put(dir, QStringLiteral("%1 inside.jpg").arg(QLatin1String(other.first)), other.second);
        put(dir, QStringLiteral("%1 cut short.jpg").arg(QLatin1String(other.first)), cut(other.second, 60));
    }
    put(dir, QStringLiteral("gif without trailer.jpg"), gif.left(gif.size() - 1));
    // LZW strings as editors write them, and rows in interlaced order. Cut
    // short inside whole blocks: half of the data's sub-blocks, then their
    // terminator and the trailer, or an end code halfway; Qt's reader leaves
    // the rest as its canvas, or as copies of the rows above.
    {
        gif_options compressed;
        compressed.compressed = true;
        put(dir, QStringLiteral("gif, compressed inside.jpg"), encode_gif(pattern, compressed));
        compressed.end_code_at = pattern.width() * pattern.height() / 2;
        put(dir, QStringLiteral("gif, end code halfway.jpg"), encode_gif(pattern, compressed));
        compressed.end_code_at = -1;
        compressed.blocks_percent = 50;
        put(dir, QStringLiteral("gif, data ends early.jpg"), encode_gif(pattern, compressed));
        gif_options interlaced;
        interlaced.interlaced = true;
        put(dir, QStringLiteral("gif, interlaced inside.jpg"), encode_gif(pattern, interlaced));
        interlaced.blocks_percent = 60;
        put(dir, QStringLiteral("gif, interlaced, data ends early.jpg"), encode_gif(pattern, interlaced));
    }
    // A graphic control extension written as 21 F9 00: Qt's reader takes the
    // 0 for an empty first block, and the next byte for the length of another.
    // Followed by a 0, the file reads whole. Followed by a comment, 33 of the
    // comment's bytes are that block; the 0 after them ends the extension,
    // and an image of the pattern's size but of a few pixels comes next.
    {
        int const image = gif.indexOf(char(0x2C), 6 + 7 + 768);
        QByteArray const head = gif.left(image);
        put(dir, QStringLiteral("gif, control block of size 0.jpg"),
            head + QByteArray("\x21\xF9\0\0", 4) + gif.mid(image));
        QByteArray hidden(31, 'x');
        hidden += char(0); // the end of the extension's blocks
        hidden += gif.mid(image, 10); // the image's place, size and flags
        hidden += char(8); // LZW minimum code size
        hidden += char(10) + gif.mid(image + 12, 10) + char(0); // ten bytes of its first block
        hidden = hidden.leftJustified(255, 'x');
        put(dir, QStringLiteral("gif, control block of size 0, an image in a comment.jpg"),
            head + QByteArray("\x21\xF9\0\x21\xFE\xFF", 6) + hidden + char(0) + gif.mid(image));
    }
    // Every value on one line, which Qt's reader takes in pieces of 299 bytes:
    // a value across the edge of two is lost, and the rows it misses filled.
    {
        QByteArray const xbm = encode_qt(pattern, "XBM");
        int const values = xbm.indexOf('{') + 1;
        put(dir, QStringLiteral("xbm on one line.jpg"), xbm.left(values) + xbm.mid(values).replace('\n', ' '));
    }

    // BMP as other tools write it: top-down, and run-length coded with 256
    // and 16 colours, the data's size in the header or 0 there; and a
    // run-length file stored top-down, which the format does not allow.
    QByteArray const top_down = top_down_bmp(pattern);
    put(dir, QStringLiteral("top-down bmp.jpg"), top_down);
    put(dir, QStringLiteral("top-down bmp cut short.jpg"), cut(top_down, 60));
    for (int bits : {8, 4}) {
        for (bool size_field : {true, false}) {
            rle_options options;
            options.bits = bits;
            options.size_field = size_field;
            QString const name = QStringLiteral("rle%1 bmp, %2").arg(bits).arg(size_field ? "size given" : "size 0");
            put(dir, name + QStringLiteral(".jpg"), encode_bmp_rle(pattern, options));
            // Between two codes: a cut inside literal pixels fails Qt's reader.
            options.rows = pattern.height() / 2;
            put(dir, name + QStringLiteral(", cut in half.jpg"), encode_bmp_rle(pattern, options));
        }
        QByteArray top_down_rle = encode_bmp_rle(pattern, rle_options{bits});
        for (int i = 0; i < 4; ++i)
            top_down_rle[22 + i] = char(((0u - quint32(pattern.height())) >> (8 * i)) & 0xFF);
        put(dir, QStringLiteral("rle%1 bmp, top-down.jpg").arg(bits), top_down_rle);
        rle_options open_end;
        open_end.bits = bits;
        open_end.end_of_bitmap = false;
        put(dir, QStringLiteral("rle%1 bmp, no end of bitmap.jpg").arg(bits), encode_bmp_rle(pattern, open_end));
    }

    // Codes that leave pixels unwritten, which a cleared bitmap shows in
    // colour 0 (black here): an end of bitmap at once, each row's end of line
    // after 1000 of its pixels, and a jump over 200 columns of the tiles;
    // and the same pixels with every one written.
    {
        QImage black(pattern.size(), QImage::Format_RGB32);
        black.fill(Qt::black);
        rle_options none;
        none.size_field = false;
        none.rows = 0;
        put(dir, QStringLiteral("rle8 bmp, end of bitmap at once.jpg"),
            encode_bmp_rle(pattern, none) + QByteArray("\0\x01", 2));
        put(dir, QStringLiteral("rle8 bmp, black.jpg"), encode_bmp_rle(black, rle_options{}));
        auto const blacked = [&pattern](QRect const& part) {
            QImage whole = pattern.convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < whole.height(); ++y)
                for (int x = part.left(); x <= part.right(); ++x)
                    whole.setPixel(x, y, qRgb(0, 0, 0));
            return whole;
        };
        QImage const early_black = blacked(QRect(1000, 0, pattern.width() - 1000, pattern.height()));
        for (int bits : {8, 4}) {
            rle_options early;
            early.bits = bits;
            early.row_end = 1000;
            put(dir, QStringLiteral("rle%1 bmp, rows end early.jpg").arg(bits), encode_bmp_rle(pattern, early));
            rle_options whole;
            whole.bits = bits;
            put(dir, QStringLiteral("rle%1 bmp, black from column 1000.jpg").arg(bits),
                encode_bmp_rle(early_black, whole));
        }
        rle_options jump;
        jump.jump_from = 408;
        jump.jump = 200;
        put(dir, QStringLiteral("rle8 bmp, a jump over 200 columns.jpg"), encode_bmp_rle(pattern, jump));
        put(dir, QStringLiteral("rle8 bmp, black in 200 columns.jpg"),
            encode_bmp_rle(blacked(QRect(408, 0, 200, pattern.height())), rle_options{}));
    }

    // Absolute runs of odd and even length in every row. A file cut short
    // inside one, or right after a whole one, whose first pixels read as an
    // end-of-bitmap code; Qt's RLE8 reader fails on the first, and its RLE4
    // reader takes both for whole, as it does a cut between codes.
    for (int bits : {8, 4}) {
        rle_options absolute;
        absolute.bits = bits;
        absolute.absolute = true;
        QString const name = QStringLiteral("rle%1 bmp, absolute runs").arg(bits);
        put(dir, name + QStringLiteral(".jpg"), encode_bmp_rle(pattern, absolute));
        absolute.rows = pattern.height() / 2;
        QByteArray const half = encode_bmp_rle(pattern, absolute);
        if (bits == 4)
            put(dir, name + QStringLiteral(", cut inside one.jpg"), half + QByteArray("\0\x08\0\x01", 4));
        // Four pixels of colours 0 and 1, in two bytes or four.
        put(dir, name + QStringLiteral(", cut after one.jpg"),
            half + (bits == 8 ? QByteArray("\0\x04\0\x01\0\x01", 6) : QByteArray("\0\x04\0\x01", 4)));
    }

    // An absolute run in the first row that is longer than what is left of
    // it: Qt's reader takes the pixels up to the row's end and the rest of
    // the run as codes, here an end of line and a run of four pixels as they
    // are, which read as an end-of-bitmap code when the whole run is
    // skipped. The file ends in the second row.
    for (int bits : {8, 4}) {
        rle_options header_only;
        header_only.bits = bits;
        header_only.rows = 0;
        QByteArray run_past = encode_bmp_rle(pattern, header_only);
        for (int left = pattern.width() - 2; left > 0; left -= 255)
            run_past += QByteArray(1, char(qMin(left, 255))) + char(0x11);
        // Two pixels, padded to 16 bits, of a run of 6 or 12, then the codes.
        run_past += bits == 8 ? QByteArray("\0\x06\x11\x11", 4) : QByteArray("\0\x0C\x11\0", 4);
        run_past += QByteArray("\0\0\0\x04\0\x01", 6) + (bits == 8 ? QByteArray("\x11\x11") : QByteArray());
        put(dir, QStringLiteral("rle%1 bmp, a run past the first row, cut.jpg").arg(bits), run_past);
    }

    // Where the pixel data starts: right after the headers, palette and bit
    // masks when the file header's offset is 0 (or points into them), and
    // OS/2's first header with its 3-byte palette entries and signed height.
    QByteArray const bmp = encode_qt(pattern, "BMP");
    QByteArray bmp_offset_0 = bmp;
    bmp_offset_0.replace(10, 4, QByteArray(4, 0));
    put(dir, QStringLiteral("bmp, offset 0, cut by 54 bytes.jpg"), bmp_offset_0.left(bmp_offset_0.size() - 54));
    rle_options rle8_offset_0;
    rle8_offset_0.offset_field = false;
    QByteArray const rle8_at_0 = encode_bmp_rle(pattern, rle8_offset_0);
    put(dir, QStringLiteral("rle8 bmp, offset 0.jpg"), rle8_at_0);
    // Read from the file's start, the header's colour count 256 is an end of bitmap.
    rle8_offset_0.rows = 40;
    put(dir, QStringLiteral("rle8 bmp, offset 0, 40 rows.jpg"), encode_bmp_rle(pattern, rle8_offset_0));
    bmp_options palette;
    palette.offset_field = false;
    QByteArray const palette_bmp = encode_bmp(pattern, palette);
    put(dir, QStringLiteral("palette bmp, offset 0.jpg"), palette_bmp);
    put(dir, QStringLiteral("palette bmp, offset 0, cut by 1 KiB.jpg"), palette_bmp.left(palette_bmp.size() - 1024));
    bmp_options os2;
    os2.header = 12;
    put(dir, QStringLiteral("os2 bmp.jpg"), encode_bmp(pattern, os2));
    os2.top_down = true;
    put(dir, QStringLiteral("os2 bmp, top-down.jpg"), encode_bmp(pattern, os2));
    os2.top_down = false;
    os2.offset_field = false;
    put(dir, QStringLiteral("os2 bmp, offset 0.jpg"), encode_bmp(pattern, os2));
    bmp_options fields;
    fields.bits = 16;
    put(dir, QStringLiteral("bit masks bmp.jpg"), encode_bmp(pattern, fields));
    fields.offset_field = false;
    QByteArray const fields_at_0 = encode_bmp(pattern, fields);
    put(dir, QStringLiteral("bit masks bmp, offset 0, cut by 12 bytes.jpg"), fields_at_0.left(fields_at_0.size() - 12));
    fields.header = 124;
    put(dir, QStringLiteral("bit masks v5 bmp, offset 0.jpg"), encode_bmp(pattern, fields));

    // Vector drawings of the pattern's size, as Qt's reader takes them for SVG:
    // after a byte order mark, comments, a declaration and a document type, or
    // in UTF-16; and ones that refer to themselves, to each other, to a pipe
    // or to another file.
    QByteArray const bare = svg.mid(svg.indexOf("<svg"));
    put(dir, QStringLiteral("svg after a byte order mark.jpg"), "\xEF\xBB\xBF" + bare);
    put(dir, QStringLiteral("svg after comments.jpg"), "\n  <!-- a pattern -->\n<!--\n- drawn - -->\n" + bare);
    put(dir, QStringLiteral("svg after a doctype.jpg"),
        "<?xml version=\"1.0\" standalone=\"no\"?>\n<?xml-stylesheet href=\"a.css\"?>\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" "
        "[ <!ENTITY grey \"#808080\"> <!-- > --> ]>\n"
            + bare);
    {
        QString const text = QString::fromUtf8(bare);
        QByteArray utf16("\xFF\xFE");
        for (QChar c : text) {
            utf16 += char(c.unicode() & 0xFF);
            utf16 += char(c.unicode() >> 8);
        }
        put(dir, QStringLiteral("svg in utf-16.jpg"), utf16);
    }
    // Its root 100 KB in, past any look at the first bytes.
    put(dir, QStringLiteral("svg after a long comment, refers to itself.jpg"),
        "<!-- " + QByteArray(100000, 'x') + " -->\n"
            + svg_image(dir.absoluteFilePath(QStringLiteral("svg after a long comment, refers to itself.jpg"))));
    put(dir, QStringLiteral("svg, refers to itself.jpg"),
        svg_image(dir.absoluteFilePath(QStringLiteral("svg, refers to itself.jpg"))));
    put(dir, QStringLiteral("svg a, refers to b.jpg"),
        svg_image(dir.absoluteFilePath(QStringLiteral("svg b, refers to a.jpg"))));
    put(dir, QStringLiteral("svg b, refers to a.jpg"),
        svg_image(dir.absoluteFilePath(QStringLiteral("svg a, refers to b.jpg"))));
    put(dir, QStringLiteral("svg, refers to a pipe.jpg"),
        svg_image(dir.absoluteFilePath(QStringLiteral("image pipe"))));
    put(dir, QStringLiteral("svg, refers to a pattern.jpg"),
        svg_image(dir.absoluteFilePath(QStringLiteral("png inside.jpg"))));
    put(dir, QStringLiteral("svgz, refers to itself.jpg"),
        gzip(svg_image(dir.absoluteFilePath(QStringLiteral("svgz, refers to itself.jpg")))));

    // The format of the tests' own image plug-in, whose reader throws
    // std::bad_alloc.
    put(dir, QStringLiteral("plug-in out of memory in size.jpg"), QByteArrayLiteral("huemill bad_alloc in size()\n"));
    put(dir, QStringLiteral("plug-in out of memory in read.jpg"), QByteArrayLiteral("huemill bad_alloc in read()\n"));

    // Not files: opening a pipe blocks until someone writes to it.
    QByteArray const pipe = QFile::encodeName(dir.filePath(QStringLiteral("pipe.jpg")));
    if (::mkfifo(pipe.constData(), 0600) != 0 && errno != EEXIST) {
        std::perror("mkfifo");
        return 1;
    }
    QByteArray const image_pipe = QFile::encodeName(dir.filePath(QStringLiteral("image pipe")));
    if (::mkfifo(image_pipe.constData(), 0600) != 0 && errno != EEXIST) {
        std::perror("mkfifo");
        return 1;
    }
    if (!dir.mkpath(QStringLiteral("x.jpg")))
        return 1;
    QFile::link(QStringLiteral("pipe.jpg"), dir.filePath(QStringLiteral("link to pipe.jpg")));
    QFile::link(QStringLiteral("baseline.jpg"), dir.filePath(QStringLiteral("link to baseline.jpg")));
    return 0;
}
