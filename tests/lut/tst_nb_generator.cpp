/*
 * Tests the mobile calibration pattern writer, the desktop lookup writer, file-name building and
 * the 289x17 preview lookup. The pattern tests save PNGs into the shared temporary folder and
 * check them in two ways: by reading the PNG's pixels against tile positions from nb_filter's
 * layout helpers, and by running nb_filter::interpolate_mobile on the PNG and comparing its output
 * at each node with steps17. Each tile is drawn as 8x8 blocks whose column and row pick the levels
 * of two channels, while the tile's index picks the level of the third. The preview tests build
 * the preview either from a lookup or from a hand-filled image whose words give away which node
 * was read.
 */
#include <lut/nb_filter.h>
#include <lut/nb_preview_filter.h>

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <support/lut_fixtures.h>
#include <support/pattern.h>

namespace {

// The generator's levels of a 17-step pattern.
int const steps17[17] = {0, 16, 32, 48, 64, 80, 96, 112, 128, 143, 159, 175, 191, 207, 223, 239, 255};

// True when the 8x8 block at (x, y) is one colour, and that colour is rgb.
bool block_is(QImage const& img, int x, int y, QRgb rgb)
{
    // Alpha is masked off on both sides, so only RGB is compared; every pixel in x..x+7 and y..y+7
    // is read.
    for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < 8; ++dx)
            if ((img.pixel(x + dx, y + dy) & 0xFFFFFFu) != (rgb & 0xFFFFFFu))
                return false;
    return true;
}

QString rgb_text(QRgb c)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// A lookup image whose every pixel differs from its neighbours.
nb_filter scrambled_lookup()
{
    // Alpha is forced to 0xFF and the upper 24 bits of the 32-bit product become RGB, so
    // neighbouring indices get unrelated colours and any off-by-one read shows.
    return nb_filter(test_lut::paint_lookup([](std::uint32_t i) { return 0xFF000000u | ((i * 2654435761u) >> 8); }),
                     QStringLiteral("scrambled"));
}

} // namespace

class tst_nb_generator : public QObject
{
    Q_OBJECT

private slots:
    void template_geometry();
    void template_is_what_the_sampler_reads();
    void modes_data();
    void modes();
    void tile_count_data();
    void tile_count();
    void degenerate_steps();
    void file_name_data();
    void file_name();
    void desktop_is_identity();
    void preview_holds_nodes();
    void preview_lookup_data();
    void preview_lookup();
    void preview_validity_data();
    void preview_validity();

private:
    // One folder for all slots, removed with the test object; rows of one data-driven slot
    // overwrite the same file name.
    QTemporaryDir m_dir;
};

void tst_nb_generator::template_geometry()
{
    QString const path = m_dir.filePath(QStringLiteral("pattern.png"));
    // With 17 steps, arguments 0, 0, -1 give the same size as 4 rows, 5 columns and a margin of 3n
    // blocks: 8*(5*17+2*51) = 1496 wide and 8*(4*17+2*51) = 1360 high.
    QVERIFY(nb_base_filter::generate_mobile(path, 17, nb_base_filter::blue_per_tile, 0, 0, -1));
    QImage const img(path);
    QCOMPARE(img.size(), QSize(1496, 1360));
    QCOMPARE(img.pixel(0, 0) & 0xFFFFFFu, 0x7F7F7Fu);
    // The layout the conversion samples, from the generator's own parameters.
    int const o = nb_filter::pattern_origin, tile = nb_filter::tile_size, block = nb_filter::block_size;
    QVERIFY(block_is(img, o - block, o - block, qRgb(127, 127, 127)));
    QVERIFY(block_is(img, o, o, qRgb(0, 0, 0)));
    // Tile 0, block column 16, block row 0: red s(16) = 255, green s(0), blue s(0).
    QVERIFY(block_is(img, o + 16 * block, o, qRgb(255, 0, 0)));
    // Column 9 sets red to s(9) = 143 and row 3 sets green to s(3) = 48.
    QVERIFY(block_is(img, o + 9 * block, o + 3 * block, qRgb(143, 48, 0)));
    QVERIFY(block_is(img, nb_filter::tile_x(16), nb_filter::tile_y(16), qRgb(0, 0, 255)));
    // Tile 16 is row 16/5 = 3 and column 16%5 = 1, so x = 8*(51+17) = 544 and y = 8*(51+3*17) =
    // 816.
    QCOMPARE(QPoint(nb_filter::tile_x(16), nb_filter::tile_y(16)), QPoint(544, 816));
    QVERIFY(
        block_is(img, nb_filter::tile_x(16) + tile, nb_filter::tile_y(16), qRgb(127, 127, 127))); // right of tile 16
    // The image's last block, at 1496-8 by 1360-8, lies in the grey margin.
    QVERIFY(block_is(img, 1488, 1352, qRgb(127, 127, 127)));
    // Tile 7 (row 1, column 2), block (5, 11): red s(5), green s(11), blue s(7).
    QVERIFY(block_is(img, nb_filter::tile_x(7) + 5 * block, nb_filter::tile_y(7) + 11 * block, qRgb(80, 175, 112)));
}

// The saved pattern lands on the blocks that the conversion samples.
void tst_nb_generator::template_is_what_the_sampler_reads()
{
    QString const path = m_dir.filePath(QStringLiteral("sampled.png"));
    QVERIFY(nb_base_filter::generate_mobile(path, 17, nb_base_filter::blue_per_tile, 4, 5, 3));
    nb_filter const pattern(path);
    // Node k sits at input 16*k, so k, m and n below 16 reach every node but the last, and each
    // must come back as exactly s(k), s(m), s(n) with full alpha.
    std::shared_ptr<nb_filter> const lookup = nb_filter::interpolate_mobile(pattern);
    for (int k = 0; k < 16; ++k)
        for (int m = 0; m < 16; ++m)
            for (int n = 0; n < 16; ++n) {
                kv::pixel_argb const got = lookup->get_replacement_color(kv::pixel_argb(16 * k, 16 * m, 16 * n));
                if (got != kv::pixel_argb(steps17[k], steps17[m], steps17[n], 255))
                    QFAIL(
                        qPrintable(QStringLiteral("node %1 %2 %3: %4").arg(k).arg(m).arg(n).arg(rgb_text(got.word()))));
            }
}

void tst_nb_generator::modes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("tile");
    QTest::addColumn<int>("j"); // block column
    QTest::addColumn<int>("i"); // block row
    QTest::addColumn<QRgb>("colour");
    // In blue_per_tile mode, block column j gives red s(j), row i gives green s(i) and the tile
    // gives blue s(t); tile 3, block (1, 2) is (16, 32, 48).
    QTest::addRow("blue per tile, tile 16") << 0 << 16 << 0 << 0 << qRgb(0, 0, 255);
    QTest::addRow("blue per tile, inside") << 0 << 3 << 1 << 2 << qRgb(16, 32, 48);
    // Green per tile moves the tile's level to green, the row's to red and the column's to blue:
    // (32, 48, 16).
    QTest::addRow("green per tile, tile 16") << 1 << 16 << 0 << 0 << qRgb(0, 255, 0);
    QTest::addRow("green per tile, inside") << 1 << 3 << 1 << 2 << qRgb(32, 48, 16);
    // Red per tile gives red s(t), green s(j) and blue s(i): (48, 16, 32).
    QTest::addRow("red per tile, tile 16") << 2 << 16 << 0 << 0 << qRgb(255, 0, 0);
    QTest::addRow("red per tile, inside") << 2 << 3 << 1 << 2 << qRgb(48, 16, 32);
    // Mode 3 and mode -1 draw every checked block black, and the field outside the tiles stays
    // grey.
    QTest::addRow("other mode, tile 16") << 3 << 16 << 0 << 0 << qRgb(0, 0, 0);
    QTest::addRow("other mode, inside") << 3 << 5 << 16 << 16 << qRgb(0, 0, 0);
    QTest::addRow("negative mode") << -1 << 0 << 16 << 16 << qRgb(0, 0, 0);
}

void tst_nb_generator::modes()
{
    QFETCH(int, mode);
    QFETCH(int, tile);
    QFETCH(int, j);
    QFETCH(int, i);
    QFETCH(QRgb, colour);
    QString const path = m_dir.filePath(QStringLiteral("mode.png"));
    QVERIFY(nb_base_filter::generate_mobile(path, 17, nb_base_filter::mobile_filter_mode(mode), 4, 5, 3));
    QImage const img(path);
    int const x = nb_filter::tile_x(tile) + nb_filter::block_size * j;
    int const y = nb_filter::tile_y(tile) + nb_filter::block_size * i;
    QVERIFY2(block_is(img, x, y, colour), qPrintable(rgb_text(img.pixel(x, y))));
    QVERIFY(block_is(img, 0, 0, qRgb(127, 127, 127)));
}

void tst_nb_generator::tile_count_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("drawn");
    // A 4 x 5 grid holds 20 tiles, so a 21st step is not drawn.
    QTest::addRow("20 steps fill 4 x 5") << 20 << 20;
    QTest::addRow("21 steps, one tile too many") << 21 << 20;
    QTest::addRow("7 steps") << 7 << 7;
}

void tst_nb_generator::tile_count()
{
    QFETCH(int, steps);
    QFETCH(int, drawn);
    QString const path = m_dir.filePath(QStringLiteral("tiles.png"));
    QVERIFY(nb_base_filter::generate_mobile(path, steps, nb_base_filter::blue_per_tile, 4, 5, 3));
    QImage const img(path);
    int const n = steps, margin = 3 * n;
    QCOMPARE(img.size(), QSize(8 * (5 * n + 2 * margin), 8 * (4 * n + 2 * margin)));
    int drawn_tiles = 0;
    // The loop runs over all 25 positions of a 5 x 5 grid, so tiles past the 20th would land in
    // the lower margin, which has to stay grey.
    for (int t = 0; t < 25; ++t) {
        int const x = 8 * (margin + (t % 5) * n), y = 8 * (margin + (t / 5) * n);
        // Block (0, 0) of tile t is (0, 0, s(t)), never the grey of the field.
        if (x < img.width() && y < img.height() && !block_is(img, x, y, qRgb(127, 127, 127)))
            ++drawn_tiles;
    }
    QCOMPARE(drawn_tiles, drawn);
}

void tst_nb_generator::degenerate_steps()
{
    // One step: a single black pixel per tile, no division by zero.
    QString const one = m_dir.filePath(QStringLiteral("one.png"));
    QVERIFY(nb_base_filter::generate_mobile(one, 1, nb_base_filter::blue_per_tile, 0, 0, -1));
    QImage const img(one);
    // One step gives an 11 x 10 block image, with the single tile at block (3, 3), that is pixel
    // (24, 24).
    QCOMPARE(img.size(), QSize(8 * 11, 8 * 10));
    QVERIFY(block_is(img, 24, 24, qRgb(0, 0, 0)));
    // With n = 1, tile 1 would start at pixel 32; only one tile is drawn per step, so it stays
    // grey.
    QVERIFY(block_is(img, 32, 24, qRgb(127, 127, 127)));
    QVERIFY(block_is(img, 16, 16, qRgb(127, 127, 127)));

    // A margin factor of 0 stays 0.
    QString const bare = m_dir.filePath(QStringLiteral("bare.png"));
    // Two steps use the levels 0 and 255; rows 1, columns 2 and margin 0 give 8*2*2 = 32 by 8*1*2
    // = 16.
    QVERIFY(nb_base_filter::generate_mobile(bare, 2, nb_base_filter::blue_per_tile, 1, 2, 0));
    QImage const b(bare);
    QCOMPARE(b.size(), QSize(32, 16));
    QVERIFY(block_is(b, 0, 0, qRgb(0, 0, 0)));
    // Block (1, 1) of tile 0 gets red s(1) and green s(1), both 255, with blue s(0).
    QVERIFY(block_is(b, 8, 8, qRgb(255, 255, 0)));
    QVERIFY(block_is(b, 16, 0, qRgb(0, 0, 255)));

    for (int steps : {0, -3}) {
        QString const none = m_dir.filePath(QStringLiteral("none%1.png").arg(steps));
        // A step count of zero or less is refused, and no file is written.
        QVERIFY(!nb_base_filter::generate_mobile(none, steps, nb_base_filter::blue_per_tile, 4, 5, 3));
        QVERIFY(!QFile::exists(none));
    }
}

void tst_nb_generator::file_name_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("name");
    // Each single space becomes an underscore, while other whitespace such as a tab is kept.
    QTest::addRow("blank") << "warm tone"
                           << "cube"
                           << "warm_tone.cube";
    QTest::addRow("two blanks") << "a  b"
                                << "3dl"
                                << "a__b.3dl";
    // An empty title leaves only the dot and the extension.
    QTest::addRow("empty title") << ""
                                 << "mga"
                                 << ".mga";
    QTest::addRow("tab stays") << "a\tb"
                               << "cube"
                               << "a\tb.cube";
}

void tst_nb_generator::file_name()
{
    QFETCH(QString, title);
    QFETCH(QString, extension);
    QFETCH(QString, name);
    QCOMPARE(nb_base_filter::get_file_name(title, extension), name);
}

void tst_nb_generator::desktop_is_identity()
{
    QString const path = m_dir.filePath(QStringLiteral("desktop.bmp"));
    QVERIFY(nb_base_filter::generate_desktop(path));
    nb_filter lookup(path);
    QVERIFY(lookup.image_is_valid());
    QVERIFY(lookup.is_high_resolution());
    // Blue is stepped by 5, so the loop reaches 255 and covers about 3.4 million colours rather
    // than 16.7 million.
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; b += 5) {
                kv::pixel_argb const c(r, g, b, 255);
                if (lookup.get_replacement_color(c) != c)
                    QFAIL(qPrintable(rgb_text(c.word())));
            }
    QCOMPARE(lookup.get_replacement_color(kv::pixel_argb(255, 255, 255)).word(), 0xFFFFFFFFu);
}

void tst_nb_generator::preview_holds_nodes()
{
    nb_filter const lookup = scrambled_lookup();
    std::shared_ptr<nb_preview_filter> const preview = nb_filter::generate_preview(lookup);
    QCOMPARE(preview->title, QStringLiteral("scrambled"));
    // The preview has 17 rows and 289 = 17*17 columns, so the word at a*289 + b*17 + c holds node
    // (a, b, c).
    QCOMPARE(preview->image.size(), QSize(289, 17));
    QCOMPARE(preview->image.qimage().format(), QImage::Format_RGB32);
    QVERIFY(preview->image_is_valid());
    std::uint32_t const* w = preview->image.words();
    for (int a = 0; a < 17; ++a)
        for (int b = 0; b < 17; ++b)
            for (int c = 0; c < 17; ++c)
                QCOMPARE(w[a * 289 + b * 17 + c], lookup.get_replacement_color(test_pattern::neutral(a, b, c)).word());
}

void tst_nb_generator::preview_lookup_data()
{
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("node_r");
    QTest::addColumn<int>("node_g");
    QTest::addColumn<int>("node_b");
    QTest::addRow("below the colour") << 15 << 200 << 255 << 0 << 12 << 15;
    QTest::addRow("white, node 16 never") << 255 << 255 << 255 << 15 << 15 << 15;
    QTest::addRow("on a node") << 16 << 32 << 48 << 1 << 2 << 3;
    QTest::addRow("black") << 0 << 0 << 0 << 0 << 0 << 0;
}

void tst_nb_generator::preview_lookup()
{
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    QFETCH(int, node_r);
    QFETCH(int, node_g);
    QFETCH(int, node_b);
    kv::image img(QSize(289, 17), QImage::Format_RGB32);
    for (int i = 0; i < 289 * 17; ++i)
        img.words()[i] = 0xFF000000u | std::uint32_t(i);
    nb_preview_filter const preview(img, QStringLiteral("p"));
    kv::pixel_argb const got = preview.get_replacement_color(kv::pixel_argb(r, g, b, 0));
    // The node is the channel divided by 16, so 255 lands on node 15 and node 16 is never read;
    // 200/16 gives 12. The input alpha is 0, but the result carries the 0xFF of the stored word.
    QCOMPARE(got.word(), 0xFF000000u | std::uint32_t(node_r * 289 + node_g * 17 + node_b));
}

void tst_nb_generator::preview_validity_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("valid");
    // Only 289x17 is valid, and the transposed 17x289 is rejected even though it has the same
    // number of pixels.
    QTest::addRow("preview") << QSize(289, 17) << true;
    QTest::addRow("turned") << QSize(17, 289) << false;
    QTest::addRow("one wider") << QSize(290, 17) << false;
    QTest::addRow("empty") << QSize(0, 0) << false;
}

void tst_nb_generator::preview_validity()
{
    QFETCH(QSize, size);
    QFETCH(bool, valid);
    nb_preview_filter preview(kv::image(size, QImage::Format_RGB32), QString());
    QCOMPARE(preview.image_is_valid(), valid);
    // A preview without pixels answers black instead of reading past them.
    if (size.isEmpty())
        QCOMPARE(preview.get_replacement_color(kv::pixel_argb(255, 255, 255)).word(), 0xFF000000u);
}

// The test runs with a QCoreApplication, so it needs no display.
QTEST_GUILESS_MAIN(tst_nb_generator)
#include "tst_nb_generator.moc"
