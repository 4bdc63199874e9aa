/*
 * Checks interpolation over the 17-point node table, and the nb_filter pattern and lookup images
 * built from it. interpolate_color is compared with an integer reference that truncates after each
 * linear step. interpolate_mobile turns a 1496 x 1360 pattern into a 4096 x 4096 lookup; it is
 * checked at the nodes, against an oracle that averages 8 x 8 blocks and then blends every input,
 * and with its allocations made to fail. Memory slots install an out-of-memory reporter around one
 * call and remove it on every path, skips included.
 */
#include <lut/nb_filter.h>

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <support/address_space_limit.h>
#include <support/failing_new.h>
#include <support/pattern.h>

#include <memory>
#include <new>

namespace {

// Keeps a node table on the heap behind a unique_ptr, indexed [red][green][blue] as identity_table
// and reference_color use it.
struct table_holder
{
    nb_node_table nodes;
};
using table_ptr = std::unique_ptr<table_holder>;

table_ptr make_table(kv::pixel_argb fill)
{
    table_ptr t(new table_holder);
    // Every node gets the fill word, alpha included; alpha_is_always_opaque relies on this to fill
    // with alpha 0.
    for (auto& plane : t->nodes)
        for (auto& row : plane)
            for (auto& node : row)
                node = fill;
    return t;
}

table_ptr identity_table()
{
    table_ptr t = make_table(0xFF000000u);
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b)
                t->nodes[r][g][b] = test_pattern::neutral(r, g, b);
    return t;
}

// The interpolation worked out in integers, apart from the library's own
// arithmetic. Every float step there is exact (integers below 256 times
// multiples of 1/16), so truncating it is this floor of a sixteenth.
quint32 reference_color(nb_node_table const& t, int R, int G, int B)
{
    // Each input splits into a cell index (value >> 4) and a weight from 0 to 15 (value & 15). For
    // example, R = 250 is cell 15 with weight 10, so it blends nodes 15 and 16.
    int const ri = R >> 4, gi = G >> 4, bi = B >> 4, kr = R & 15, kg = G & 15, kb = B & 15;
    // One linear blend, truncated by integer division; step(0, 15, 8) = 120 / 16 = 7.
    auto const step = [](int a, int b, int k) { return (a * (16 - k) + b * k) / 16; };
    quint32 word = 0xFF000000u;
    for (int shift : {16, 8, 0}) {
        // Shifts 16, 8 and 0 pick red, green and blue out of the ARGB word. The result's alpha
        // stays 0xFF from the starting word, whatever the nodes hold.
        auto const c = [&](int dr, int dg, int db) { return int(t[ri + dr][gi + dg][bi + db].word() >> shift & 0xFF); };
        // Red is blended first along four edges, then green on each blue face, then blue,
        // truncating after every blend. Truncating only at the end would give 1 instead of 0 in
        // the second truncation row.
        int const y0 = step(step(c(0, 0, 0), c(1, 0, 0), kr), step(c(0, 1, 0), c(1, 1, 0), kr), kg);
        int const y1 = step(step(c(0, 0, 1), c(1, 0, 1), kr), step(c(0, 1, 1), c(1, 1, 1), kr), kg);
        word |= quint32(step(y0, y1, kb)) << shift;
    }
    return word;
}

kv::pixel_argb distinct_node(int j, int i, int t)
{
    // Red is 15 * j (0 to 240), green 255 - 13 * i (255 down to 47) and blue 7 * t + 3 (3 to 115).
    // Every value is in range, and each channel is one-to-one with its index, so a swapped axis or
    // a misplaced node shows up.
    return kv::pixel_argb(std::uint8_t(j * 15), std::uint8_t(255 - i * 13), std::uint8_t(t * 7 + 3), 255);
}

} // namespace

class tst_nb_filter : public QObject
{
    Q_OBJECT

private slots:
    void interpolate_identity_data();
    void interpolate_identity();
    void interpolate_truncates_each_step_data();
    void interpolate_truncates_each_step();
    void alpha_is_always_opaque();
    void proposed_name_data();
    void proposed_name();
    void validity_data();
    void validity();
    void lookup_holds_nodes_exactly();
    void lookup_matches_pixel_by_pixel_loop_data();
    void lookup_matches_pixel_by_pixel_loop();
    void block_mean_rounds_down();
    void uniform_pattern_gives_uniform_lookup();
    void only_tiles_are_read();
    void lookup_without_memory_is_reported_data();
    void lookup_without_memory_is_reported();
    void memory_short_around_the_lookup_data();
    void memory_short_around_the_lookup();
    void path_constructor_and_save();
};

void tst_nb_filter::interpolate_identity_data()
{
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");
    QTest::addColumn<quint32>("expected");
    // A value of 241 is cell 15 with weight 1: (240 * 15 + 255) / 16 = 240.9, truncated to 240 =
    // 0xF0. In the same way 250 gives 249.4, truncated to 249 = 0xF9, and 255 gives 254, so the
    // top is never reached.
    QTest::addRow("on nodes") << 16 << 32 << 48 << 0xFF102030u;
    QTest::addRow("half step") << 8 << 8 << 8 << 0xFF080808u;
    QTest::addRow("last cell truncates") << 241 << 241 << 241 << 0xFFF0F0F0u;
    QTest::addRow("mixed") << 250 << 5 << 128 << 0xFFF90580u;
    QTest::addRow("white is not reached") << 255 << 255 << 255 << 0xFFFEFEFEu;
    QTest::addRow("black") << 0 << 0 << 0 << 0xFF000000u;
}

void tst_nb_filter::interpolate_identity()
{
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    QFETCH(quint32, expected);
    table_ptr t = identity_table();
    QCOMPARE(interpolate_color(t->nodes, kv::pixel_argb(r, g, b, 255)).word(), expected);
}

void tst_nb_filter::interpolate_truncates_each_step_data()
{
    QTest::addColumn<QVector<int>>("nodes"); // triples r, g, b of nodes with red set, then the red value
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("expected_red");
    // First row: R = 8 halfway between red 0 and 15 gives 7.5, truncated to 7. Second row: the red
    // blends give 0 (between 0 and 1) and 1 (between 1 and 2), and green at weight 8 then gives 0;
    // without truncation between steps they would be 0.5 and 1.5, which blend to 1.
    QTest::addRow("7.5 truncates to 7") << QVector<int>{1, 0, 0, 15} << 8 << 0 << 7;
    QTest::addRow("truncated before green step") << QVector<int>{1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 2} << 8 << 8 << 0;
}

void tst_nb_filter::interpolate_truncates_each_step()
{
    QFETCH(QVector<int>, nodes);
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, expected_red);
    table_ptr t = make_table(0xFF000000u);
    // Reads the row four numbers at a time: three node indices, then the red value placed at that
    // node.
    for (int k = 0; k + 3 < nodes.size() + 1; k += 4)
        t->nodes[nodes[k]][nodes[k + 1]][nodes[k + 2]] = kv::pixel_argb(std::uint8_t(nodes[k + 3]), 0, 0, 255);
    kv::pixel_argb const out = interpolate_color(t->nodes, kv::pixel_argb(r, g, 0, 255));
    QCOMPARE(int(out.r), expected_red);
}

void tst_nb_filter::alpha_is_always_opaque()
{
    table_ptr t = make_table(0x00405060u);
    // All nodes hold 0x405060, so any blend returns that colour. The check is therefore only that
    // alpha comes out as 0xFF, even though the nodes and the input both have alpha 0.
    kv::pixel_argb const out = interpolate_color(t->nodes, kv::pixel_argb(77, 130, 201, 0));
    QCOMPARE(out.word(), 0xFF405060u);
}

void tst_nb_filter::proposed_name_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    // The suffix after the last dot is removed and underscores become spaces. Other dots, blanks
    // and accented letters stay, and a name that is only a suffix gives an empty title.
    QTest::addRow("underscores") << "cool_tone_final.jpg"
                                 << "cool tone final";
    QTest::addRow("several dots") << "sunset.final.jpg"
                                  << "sunset.final";
    QTest::addRow("no dot") << "plain"
                            << "plain";
    QTest::addRow("only suffix") << ".jpg"
                                 << "";
    QTest::addRow("accents and blanks") << QString::fromUtf8("été 2_b.jpeg") << QString::fromUtf8("été 2 b");
}

void tst_nb_filter::proposed_name()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QCOMPARE(nb_base_filter::get_proposed_name(file), title);
}

void tst_nb_filter::validity_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("high");
    // Only the exact pattern size 1496 x 1360 and the lookup size 4096 x 4096 are valid. The
    // pattern turned on its side, or one pixel narrower, is not valid, and only the lookup counts
    // as high resolution.
    QTest::addRow("pattern") << QSize(1496, 1360) << true << false;
    QTest::addRow("lookup") << QSize(4096, 4096) << true << true;
    QTest::addRow("turned") << QSize(1360, 1496) << false << false;
    QTest::addRow("one short") << QSize(1495, 1360) << false << false;
    QTest::addRow("empty") << QSize(0, 0) << false << false;
}

void tst_nb_filter::validity()
{
    QFETCH(QSize, size);
    QFETCH(bool, valid);
    QFETCH(bool, high);
    nb_filter f(kv::image(size, QImage::Format_RGB32), QStringLiteral("x"));
    QCOMPARE(f.image_is_valid(), valid);
    QCOMPARE(f.is_high_resolution(), high);
}

void tst_nb_filter::lookup_holds_nodes_exactly()
{
    // The lookup keeps the title and is RGB32. At inputs that are multiples of 16 it must return
    // the node's colour exactly, with input alpha 0 making no difference.
    nb_filter const pattern(test_pattern::paint_nodes(distinct_node), QStringLiteral("distinct"));
    std::shared_ptr<nb_filter> lookup = nb_filter::interpolate_mobile(pattern);
    QVERIFY(lookup->is_high_resolution());
    QCOMPARE(lookup->title, QStringLiteral("distinct"));
    QCOMPARE(lookup->image.qimage().format(), QImage::Format_RGB32);
    for (int k = 0; k <= 15; ++k)
        for (int m = 0; m <= 15; ++m)
            for (int n = 0; n <= 15; ++n)
                QCOMPARE(lookup->get_replacement_color(kv::pixel_argb(16 * k, 16 * m, 16 * n, 0)).word(),
                         distinct_node(k, m, n).word());

    // Between nodes the lookup equals interpolate_color of the sampled table.
    table_ptr t = make_table(0xFF000000u);
    for (int j = 0; j < 17; ++j)
        for (int i = 0; i < 17; ++i)
            for (int n = 0; n < 17; ++n)
                t->nodes[j][i][n] = distinct_node(j, i, n);
    // Points off the nodes, including 255, which falls in the last cell: the lookup must agree
    // with interpolate_color on a table filled with the same colours.
    for (kv::pixel_argb c : {kv::pixel_argb(255, 255, 255), kv::pixel_argb(3, 250, 129), kv::pixel_argb(100, 7, 255)})
        QCOMPARE(lookup->get_replacement_color(c).word(), interpolate_color(t->nodes, c).word());
}

void tst_nb_filter::lookup_matches_pixel_by_pixel_loop_data()
{
    QTest::addColumn<int>("seed");
    QTest::addRow("distinct nodes") << -1;
    QTest::addRow("random edit 1") << 1;
    QTest::addRow("random edit 2") << 2;
}

// The fast build must be bit for bit the straightforward per-pixel loop, and
// both the worked-out interpolation.
void tst_nb_filter::lookup_matches_pixel_by_pixel_loop()
{
    QFETCH(int, seed);
    kv::image img;
    if (seed < 0) {
        img = test_pattern::paint_nodes(distinct_node);
    } else {
        QRandomGenerator rng{quint32(seed)};
        // Node colours are random but opaque. Then every seventh word has the low three bits of
        // each byte flipped, alpha included, so a block's mean differs from its pixels.
        img = test_pattern::paint_nodes([&](int, int, int) { return kv::pixel_argb(rng.generate() | 0xFF000000u); });
        // Noise inside the blocks, so that the means are not the pixels.
        for (qint64 i = 0; i < img.word_count(); i += 7)
            img.words()[i] ^= rng.generate() & 0x07070707u;
    }
    nb_filter const pattern(img, QString());
    std::shared_ptr<nb_filter> lookup = nb_filter::interpolate_mobile(pattern);

    // The oracle: sample exactly as the pattern layout says, then pixel by pixel.
    table_ptr t = make_table(0xFF000000u);
    // Node [j][i][tile] is the mean of the 8 x 8 block at column j and row i of that tile, in an
    // image 1496 words wide. So j selects red, i green and tile blue.
    for (int tile = 0; tile < 17; ++tile)
        for (int i = 0; i < 17; ++i)
            for (int j = 0; j < 17; ++j) {
                float s[4] = {0, 0, 0, 0};
                int const x0 = nb_filter::tile_x(tile) + nb_filter::block_size * j;
                int const y0 = nb_filter::tile_y(tile) + nb_filter::block_size * i;
                for (int y = y0; y < y0 + 8; ++y)
                    for (int x = x0; x < x0 + 8; ++x) {
                        quint32 const w = img.words()[y * 1496 + x];
                        for (int c = 0; c < 4; ++c)
                            s[c] += float((w >> (8 * c)) & 0xFF);
                    }
                quint32 word = 0;
                for (int c = 0; c < 4; ++c)
                    word |= quint32(s[c] * 0.015625f) << (8 * c);
                t->nodes[j][i][tile] = word;
            }
    quint32 const* out = lookup->image.words();
    for (int R = 0; R < 256; ++R)
        for (int G = 0; G < 256; ++G)
            for (int B = 0; B < 256; ++B) {
                // Covers all 256^3 inputs. The lookup word sits at R * 65536 + G * 256 + B, and
                // it, interpolate_color and the integer reference must all agree; the first
                // disagreement fails with all three shown in hex.
                quint32 const expected = reference_color(t->nodes, R, G, B);
                quint32 const single = interpolate_color(t->nodes, kv::pixel_argb(R, G, B, 255)).word();
                quint32 const got = out[R * 65536 + G * 256 + B];
                if (got != expected || single != expected)
                    QFAIL(qPrintable(QStringLiteral("(%1, %2, %3): lookup %4, interpolate_color %5 instead of %6")
                                         .arg(R)
                                         .arg(G)
                                         .arg(B)
                                         .arg(got, 8, 16)
                                         .arg(single, 8, 16)
                                         .arg(expected, 8, 16)));
            }
}

void tst_nb_filter::block_mean_rounds_down()
{
    kv::image img = test_pattern::paint_nodes([](int, int, int) { return kv::pixel_argb(0, 0, 0, 255); });
    // Block (0, 0) of tile 0: 63 pixels red 0 and one red 63 -> mean 63/64 -> 0;
    // block (1, 0): every pixel red 1 except one 0 -> 63/64 -> 0 as well;
    // block (2, 0): 32 pixels 3 and 32 pixels 4 -> 3.5 -> 3.
    int const o = nb_filter::pattern_origin;
    img.fill_rect(QRect(o, o, 1, 1), kv::pixel_argb(63, 0, 0, 255));
    img.fill_rect(QRect(o + 8, o, 8, 8), kv::pixel_argb(1, 0, 0, 255));
    img.fill_rect(QRect(o + 8, o, 1, 1), kv::pixel_argb(0, 0, 0, 255));
    img.fill_rect(QRect(o + 16, o, 8, 4), kv::pixel_argb(3, 0, 0, 255));
    img.fill_rect(QRect(o + 16, o + 4, 8, 4), kv::pixel_argb(4, 0, 0, 255));
    std::shared_ptr<nb_filter> lookup = nb_filter::interpolate_mobile(nb_filter(img, QString()));
    // At node inputs the lookup returns the block mean unblended, so R = 0, 16 and 32 read blocks
    // 0, 1 and 2 of tile 0.
    QCOMPARE(lookup->get_replacement_color(kv::pixel_argb(0, 0, 0)).word(), 0xFF000000u);
    QCOMPARE(lookup->get_replacement_color(kv::pixel_argb(16, 0, 0)).word(), 0xFF000000u);
    QCOMPARE(lookup->get_replacement_color(kv::pixel_argb(32, 0, 0)).word(), 0xFF030000u);
}

void tst_nb_filter::uniform_pattern_gives_uniform_lookup()
{
    kv::image img(QSize(1496, 1360), QImage::Format_RGB32);
    // The same grey everywhere, borders included: every block mean is 127 and every blend of equal
    // nodes is 127, so all 4096 * 4096 words must be 0xFF7F7F7F.
    img.fill(127, 127, 127, 255);
    std::shared_ptr<nb_filter> lookup = nb_filter::interpolate_mobile(nb_filter(img, QString()));
    kv::image const& out = lookup->image;
    QCOMPARE(out.word_count(), qint64(4096) * 4096);
    QVERIFY(std::all_of(out.words(), out.words() + out.word_count(), [](quint32 w) { return w == 0xFF7F7F7Fu; }));
}

void tst_nb_filter::only_tiles_are_read()
{
    kv::image base = test_pattern::paint_nodes(distinct_node);
    std::shared_ptr<nb_filter> a = nb_filter::interpolate_mobile(nb_filter(base, QString()));

    kv::image changed = test_pattern::paint_nodes(distinct_node);
    // The 17 tiles start at pattern_origin in rows of five, four rows high, which leaves three
    // empty slots after tiles 15 and 16. Every region painted below lies outside the tiles, so the
    // two lookups must match word for word.
    int const o = nb_filter::pattern_origin, tile = nb_filter::tile_size;
    changed.fill_rect(QRect(0, 0, 1496, o), 0xFFFF0000u); // border above
    changed.fill_rect(QRect(0, 0, o, 1360), 0xFF00FF00u); // border left
    changed.fill_rect(QRect(o + 2 * tile, o + 3 * tile, 3 * tile, tile), 0xFF0000FFu); // right of tiles 15, 16
    changed.fill_rect(QRect(o + 5 * tile, 0, 1496, 1360), 0xFFFFFFFFu); // border right
    changed.fill_rect(QRect(0, o + 4 * tile, 1496, 1360), 0xFF123456u); // border below
    std::shared_ptr<nb_filter> b = nb_filter::interpolate_mobile(nb_filter(changed, QString()));
    QVERIFY(std::equal(a->image.words(), a->image.words() + a->image.word_count(), b->image.words()));
}

void tst_nb_filter::lookup_without_memory_is_reported_data()
{
    QTest::addColumn<bool>("report_short"); // the report itself finds no memory
    QTest::addRow("reported") << false;
    QTest::addRow("the report short of memory too") << true;
}

// The worker tells a lookup that could not be allocated by its size.
void tst_nb_filter::lookup_without_memory_is_reported()
{
    QFETCH(bool, report_short);
    nb_filter const pattern(test_pattern::paint_nodes(distinct_node), QStringLiteral("distinct"));
    QList<QSize> reported;
    // The reporter is set for the whole process, which is why it is removed on the skip path as
    // well as after the call.
    kv::image::set_out_of_memory_reporter([&](QSize s) {
        reported << s;
        if (report_short)
            throw std::bad_alloc();
    });
    std::shared_ptr<nb_filter> lookup;
    {
        // With the default limit the 4096 x 4096 buffer is expected to be refused. The reporter
        // must get that size exactly once, and even a reporter that throws must not stop
        // interpolate_mobile from returning a lookup.
        address_space_limit const limit;
        if (!limit.active()) {
            kv::image::set_out_of_memory_reporter({});
            QSKIP("no address space limit here (or a sanitizer reserves it)");
        }
        lookup = nb_filter::interpolate_mobile(pattern);
    }
    kv::image::set_out_of_memory_reporter({});
    QCOMPARE(reported, QList<QSize>{QSize(4096, 4096)});
    QVERIFY(lookup);
    // The refused lookup keeps the pattern's title but has an empty image, and it answers every
    // colour with a default-constructed pixel.
    QCOMPARE(lookup->image.size(), QSize(0, 0));
    QCOMPARE(lookup->title, QStringLiteral("distinct"));
    QCOMPARE(lookup->get_replacement_color(kv::pixel_argb(255, 255, 255)).word(), kv::pixel_argb().word());
}

void tst_nb_filter::memory_short_around_the_lookup_data()
{
    QTest::addColumn<int>("failing");
    // When operator new is not the test's own, no allocation can be made to fail, so a single row
    // lets the slot run and skip.
    if (!failing_new::new_is_ours) {
        QTest::addRow("none") << 0;
        return;
    }
    nb_filter const pattern(test_pattern::paint_nodes(distinct_node), QString());
    int made = 0;
    {
        // A counting run with no fault: made is the number of operator new calls one
        // interpolate_mobile makes, and one row is added per call.
        failing_new::scope const count;
        std::shared_ptr<nb_filter> const lookup = nb_filter::interpolate_mobile(pattern);
        made = count.made();
    }
    for (int k = 1; k <= made; ++k)
        QTest::addRow("allocation %d of %d", k, made) << k;
}

// Each allocation the lookup takes besides its pixels (handles, Qt's record
// of the image, threads) made to fail in turn: the lookup is then made all
// the same, or it is reported once as the lookup that could not be had, with
// no buffer left behind. Nothing is thrown.
void tst_nb_filter::memory_short_around_the_lookup()
{
    QFETCH(int, failing);
    if (!failing_new::new_is_ours)
        QSKIP("operator new is the sanitizer's here");
    nb_filter const pattern(test_pattern::paint_nodes(distinct_node), QStringLiteral("distinct"));
    // good is built first so that its buffer is part of the baseline count. After lookup is reset,
    // the number of live large buffers must fall back to that baseline.
    std::shared_ptr<nb_filter> const good = nb_filter::interpolate_mobile(pattern);
    std::int64_t const buffers = kv::image::large_buffers().alive;

    QList<QSize> reported;
    kv::image::set_out_of_memory_reporter([&](QSize s) { reported << s; });
    std::shared_ptr<nb_filter> lookup;
    bool thrown = false;
    {
        // Within this scope, the allocation numbered failing is made to fail.
        failing_new::scope const fail(failing);
        try {
            lookup = nb_filter::interpolate_mobile(pattern);
        } catch (std::bad_alloc const&) {
            thrown = true;
        }
    }
    kv::image::set_out_of_memory_reporter({});
    QVERIFY(!thrown);

    // Two outcomes pass. Either a full-size lookup equal to good with nothing reported, or exactly
    // one report of 4096 x 4096 with no lookup or an empty one.
    if (lookup && lookup->image.size() == QSize(4096, 4096)) {
        QCOMPARE(reported, QList<QSize>());
        QCOMPARE(lookup->title, QStringLiteral("distinct"));
        QVERIFY(std::equal(good->image.words(), good->image.words() + good->image.word_count(), lookup->image.words()));
    } else {
        QCOMPARE(reported, QList<QSize>{QSize(4096, 4096)});
        QVERIFY(!lookup || lookup->image.size() == QSize(0, 0));
    }
    lookup.reset();
    QCOMPARE(kv::image::large_buffers().alive, buffers);
}

void tst_nb_filter::path_constructor_and_save()
{
    QTemporaryDir dir;
    QString const path = dir.filePath(QStringLiteral("cool_tone_final.png"));
    // A 3 x 2 image of one colour; word 5 is its last pixel, at x = 2, y = 1.
    kv::image img(QSize(3, 2), QImage::Format_RGB32);
    img.fill(1, 2, 3, 255);
    nb_filter f(img, QStringLiteral("t"));
    QVERIFY(f.save(path));
    // Loading by path takes the title from the file name through the proposed-name rules, so
    // cool_tone_final.png gives cool tone final.
    nb_filter loaded(path);
    QCOMPARE(loaded.title, QStringLiteral("cool tone final"));
    QCOMPARE(loaded.image.size(), QSize(3, 2));
    QCOMPARE(loaded.image.words()[5], 0xFF010203u);

    // A missing file gives an empty title and a 0 x 0 image, which is not valid. Saving into a
    // folder that does not exist fails.
    nb_filter missing(dir.filePath(QStringLiteral("gone_file.jpg")));
    QVERIFY(missing.title.isEmpty());
    QCOMPARE(missing.image.size(), QSize(0, 0));
    QVERIFY(!missing.image_is_valid());
    QVERIFY(!f.save(dir.filePath(QStringLiteral("no/such/folder/x.png"))));
}

QTEST_GUILESS_MAIN(tst_nb_filter)
#include "tst_nb_filter.moc"
