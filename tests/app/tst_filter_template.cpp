/*
 * Checks the JPEG template that users edit into filters. The file must be a baseline frame with no
 * chroma subsampling. Every 8x8 block of its decoded image must be one flat colour within one
 * level of the exact painted pattern. Converting the unedited template must give a lookup close to
 * identity. distance, the largest per-channel difference of two pixels with alpha ignored, is the
 * tolerance measure in both the image and the lookup checks.
 */
#include <app/init_resources.h>
#include <lut/nb_exporter.h>
#include <lut/nb_filter.h>

#include <QFile>
#include <QtTest>

#include <support/pattern.h>

#include <algorithm>
#include <cstdlib>

namespace {

QString const template_path = QStringLiteral(":/images/filter_mobile_template.jpg");

int distance(kv::pixel_argb const& a, kv::pixel_argb const& b)
{
    // The Chebyshev distance over r, g and b: for example (10,20,30) against (12,19,30) gives 2.
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

} // namespace

class tst_filter_template : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void is_baseline_at_full_resolution();
    void blocks_are_flat_and_on_level();
    void lookup_is_identity();
};

void tst_filter_template::initTestCase()
{
    huemill_init_resources();
    QVERIFY(QFile::exists(template_path));
}

// SOF0 (baseline) with three components, each sampled 1x1.
void tst_filter_template::is_baseline_at_full_resolution()
{
    QFile f(template_path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray const jpeg = f.readAll();
    int sof = -1;
    // Scanning starts at 2 to skip the start-of-image marker. Each segment advances by its two
    // marker bytes plus its big-endian length, which counts the length bytes themselves.
    for (int i = 2; i + 3 < jpeg.size();) {
        QCOMPARE(quint8(jpeg[i]), quint8(0xFF));
        quint8 const marker = quint8(jpeg[i + 1]);
        // In the C0-CF range the JPEG markers C4, C8 and CC are not frame headers. Any other
        // marker there is a start-of-frame and must be C0.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            QCOMPARE(marker, quint8(0xC0));
            sof = i;
            break;
        }
        i += 2 + (quint8(jpeg[i + 2]) << 8 | quint8(jpeg[i + 3]));
    }
    QVERIFY(sof > 0);
    // sof+4 skips the marker and the length, so frame holds precision, height, width, component
    // count, then three bytes per component (id, sampling, table).
    QByteArray const frame = jpeg.mid(sof + 4, 15);
    QCOMPARE(quint8(frame[0]), quint8(8)); // bits per sample
    QCOMPARE((quint8(frame[1]) << 8) | quint8(frame[2]), 1360);
    QCOMPARE((quint8(frame[3]) << 8) | quint8(frame[4]), 1496);
    QCOMPARE(quint8(frame[5]), quint8(3));
    // The sampling byte 0x11 means one horizontal and one vertical sample, so no channel is
    // subsampled.
    for (int c = 0; c < 3; ++c)
        QCOMPARE(quint8(frame[6 + 3 * c + 1]), quint8(0x11));
}

void tst_filter_template::blocks_are_flat_and_on_level()
{
    nb_filter pattern(template_path);
    QCOMPARE(pattern.title, QStringLiteral("filter mobile template"));
    QVERIFY(pattern.image_is_valid());
    QVERIFY(!pattern.is_high_resolution());
    kv::image const& img = pattern.image;
    std::uint32_t const* w = img.words();
    int const width = img.width();
    kv::image const exact = test_pattern::paint_neutral();
    // The exact pattern is indexed with the template's width, so the two images must have the same
    // size.
    auto const intended = [&](int x, int y) { return kv::pixel_argb(exact.words()[y * width + x]); };
    for (int by = 0; by < img.height(); by += 8)
        for (int bx = 0; bx < width; bx += 8) {
            kv::pixel_argb const want = intended(bx, by);
            kv::pixel_argb const first = w[by * width + bx];
            // Only the block's first pixel is measured against the pattern; the loop below then
            // requires every pixel of the block to equal that word.
            if (distance(first, want) > 1)
                QFAIL(qPrintable(QStringLiteral("block at %1, %2 is off").arg(bx).arg(by)));
            for (int y = by; y < by + 8; ++y)
                for (int x = bx; x < bx + 8; ++x)
                    if (w[y * width + x] != first.word())
                        QFAIL(qPrintable(QStringLiteral("block at %1, %2 is not flat").arg(bx).arg(by)));
        }
}

// Converting the unedited template gives the lookup of the exact pattern
// within one level at every grid colour of the four formats. JPEG's colour
// conversion moves many blocks by one level, and no input gets all of them
// back exactly; the identity itself is met within one level up to 240 and
// within two in the top cell, where even the exact pattern gives 254 for 255.
void tst_filter_template::lookup_is_identity()
{
    std::shared_ptr<nb_filter> const got = nb_filter::interpolate_mobile(nb_filter(template_path));
    std::shared_ptr<nb_filter> const exact =
        nb_filter::interpolate_mobile(nb_filter(test_pattern::paint_neutral(), QString()));
    auto const check = [&](int r, int g, int b) {
        kv::pixel_argb const in(r, g, b, 255);
        kv::pixel_argb const out = got->get_replacement_color(in);
        // For example, input (255,0,0) may land up to 2 levels off, and (240,240,240) only 1.
        int const allowed = std::max({r, g, b}) <= 240 ? 1 : 2;
        // Both bounds must hold: within one level of the exact pattern's lookup, and within the
        // allowed distance of the input.
        return distance(out, exact->get_replacement_color(in)) <= 1 && distance(out, in) <= allowed;
    };
    // The 17-point grid uses the filter's own node levels, and the 32-point grid below uses the
    // exporter's levels.
    for (int a = 0; a < 17; ++a)
        for (int b = 0; b < 17; ++b)
            for (int c = 0; c < 17; ++c)
                if (!check(nb_filter::node_level(a), nb_filter::node_level(b), nb_filter::node_level(c)))
                    QFAIL(qPrintable(QStringLiteral("17-point grid %1 %2 %3").arg(a).arg(b).arg(c)));
    for (int a = 0; a < 32; ++a)
        for (int b = 0; b < 32; ++b)
            for (int c = 0; c < 32; ++c)
                if (!check(nb_exporter::level32(a), nb_exporter::level32(b), nb_exporter::level32(c)))
                    QFAIL(qPrintable(QStringLiteral("32-point grid %1 %2 %3").arg(a).arg(b).arg(c)));
}

QTEST_GUILESS_MAIN(tst_filter_template)
#include "tst_filter_template.moc"
