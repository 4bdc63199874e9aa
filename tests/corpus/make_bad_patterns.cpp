// Writes the corpus of awkward pattern files into the folder given as the only
// argument: right-sized patterns in unusual encodings and under unusual names,
// wrongly sized images, broken files and a header that claims a huge image.
//
// JPEGs are written with libjpeg directly: Qt cannot write CMYK and gives no
// say over chroma sampling, which must stay full so that 8x8 blocks keep
// their colour.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

enum class jpeg_kind { rgb, grey, cmyk };

int level(int k)
{
    return k * 16 > 255 ? 255 : k * 16;
}

// The neutral layout: tile t at (408 + 136 (t % 5), 408 + 136 (t / 5)), in it
// block (j, i) of 8x8 pixels with red level j, green level i and blue level t.
QImage identity_pattern()
{
    QImage img(1496, 1360, QImage::Format_RGB32);
    img.fill(qRgb(127, 127, 127));
    for (int t = 0; t < 17; ++t) {
        int const left = 408 + 136 * (t % 5), top = 408 + 136 * (t / 5);
        for (int i = 0; i < 17; ++i)
            for (int j = 0; j < 17; ++j)
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        img.setPixel(left + 8 * j + x, top + 8 * i + y, qRgb(level(j), level(i), level(t)));
    }
    return img;
}

QImage flat(int width, int height, QRgb colour)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

QByteArray encode_jpeg(QImage const& source, jpeg_kind kind, bool progressive, int quality)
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
    jpeg_set_quality(&info, quality, TRUE);
    // Full chroma resolution, so that 8x8 blocks keep their colour.
    for (int c = 0; c < info.num_components; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    if (progressive)
        jpeg_simple_progression(&info);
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
                out[3] = 255;
            } else {
                out[0] = static_cast<unsigned char>(r);
                out[1] = static_cast<unsigned char>(g);
                out[2] = static_cast<unsigned char>(b);
            }
        }
        JSAMPROW rows[1] = { row.data() };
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
    QByteArray const baseline = encode_jpeg(pattern, jpeg_kind::rgb, false, 100);

    // Right size, converted.
    put(dir, QStringLiteral("baseline.jpg"), baseline);
    put(dir, QStringLiteral("progressive.jpg"), encode_jpeg(pattern, jpeg_kind::rgb, true, 100));
    put(dir, QStringLiteral("greyscale.jpg"), encode_jpeg(pattern, jpeg_kind::grey, false, 100));
    put(dir, QStringLiteral("cmyk.jpg"), encode_jpeg(pattern, jpeg_kind::cmyk, false, 100));
    put(dir, QStringLiteral("warm tone.jpg"), baseline);
    put(dir, QString::fromUtf8("café crème.jpg"), baseline);
    put(dir, QStringLiteral("cool_tone_final.jpg"), baseline);
    put(dir, QStringLiteral("sunset.final.v2.jpeg"), baseline);
    if (!pattern.save(dir.filePath(QStringLiteral("png inside.jpg")), "PNG"))
        return 1;

    // Wrong size, refused.
    put(dir, QStringLiteral("narrow 1495x1360.jpg"), encode_jpeg(flat(1495, 1360, qRgb(127, 127, 127)), jpeg_kind::rgb, false, 75));
    put(dir, QString::fromUtf8("gedreht_1360x1496.jpg"), encode_jpeg(flat(1360, 1496, qRgb(127, 127, 127)), jpeg_kind::rgb, false, 75));
    put(dir, QStringLiteral("lookup.size.4096.jpg"), encode_jpeg(flat(4096, 4096, qRgb(127, 127, 127)), jpeg_kind::rgb, false, 75));
    if (!flat(64, 48, qRgb(200, 10, 10)).save(dir.filePath(QStringLiteral("small png.jpg")), "PNG"))
        return 1;
    put(dir, QStringLiteral("huge header.jpg"), claim_size(encode_jpeg(flat(16, 16, qRgb(127, 127, 127)), jpeg_kind::rgb, false, 75), 60000, 60000));

    // Broken.
    put(dir, QStringLiteral("cut in half.jpg"), baseline.left(baseline.size() / 2));
    put(dir, QStringLiteral("cut in header.jpg"), baseline.left(100));
    put(dir, QStringLiteral("empty.jpg"), QByteArray());
    put(dir, QStringLiteral("text.jpg"), QByteArrayLiteral("This is a note, not a picture.\n"));
    return 0;
}
