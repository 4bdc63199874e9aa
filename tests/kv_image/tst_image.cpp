/*
 * Tests for kv::image, a shared handle around a QImage whose 32-bit pixel words are read and
 * written directly through words() and word_count(). The cases check the byte layout of a word,
 * that copies share one pixel store, and that new images start zeroed. They also check that the
 * out-of-memory reporter is called only on a real failure, and that big RGB32 images get a
 * separately counted buffer that is freed with the last handle. Each test that installs a reporter
 * resets it with an empty function, so later tests run with none installed.
 */
#include <kv/image.h>

#include <QTemporaryDir>
#include <QtTest>

#include <support/address_space_limit.h>

#include <cstdint>

class tst_image : public QObject
{
    Q_OBJECT

private slots:
    void pixel_word_layout();
    void default_handle_is_empty_and_shared();
    void copies_share_pixels();
    void new_image_is_cleared();
    void zero_size_reports_nothing();
    void out_of_memory_is_reported();
    void uncleared_reports_as_constructor_data();
    void uncleared_reports_as_constructor();
    void large_allocation_failure_is_reported();
    void large_buffer_is_shared_and_freed_once();
    void small_and_other_formats_stay_with_qt();
    void prefault_keeps_words();
    void fill_rect_clips_data();
    void fill_rect_clips();
    void fill_grey();
    void scaled_empty_handle();
    void loads_non_word_formats_as_words();
};

void tst_image::pixel_word_layout()
{
    // The byte checks expect little-endian storage: 0x80112233 lies in memory as 33, 22, 11, 80,
    // so blue comes first and alpha last.
    kv::pixel_argb const p(0x80112233u);
    auto const* bytes = reinterpret_cast<unsigned char const*>(&p);
    QCOMPARE(int(bytes[0]), 0x33);
    QCOMPARE(int(bytes[1]), 0x22);
    QCOMPARE(int(bytes[2]), 0x11);
    QCOMPARE(int(bytes[3]), 0x80);
    QCOMPARE(p.word(), 0x80112233u);
    // A default pixel is opaque black, and the three-argument form packs red, green and blue below
    // an alpha of 0xFF: (1, 2, 3) gives 0xFF010203.
    QCOMPARE(kv::pixel_argb().word(), 0xFF000000u);
    QCOMPARE(kv::pixel_argb(1, 2, 3).word(), 0xFF010203u);
    // The word equals the QRgb that Qt builds from the same channels, so words and QImage pixels
    // read alike.
    QCOMPARE(QRgb(p.word()), qRgba(0x11, 0x22, 0x33, 0x80));
}

void tst_image::default_handle_is_empty_and_shared()
{
    kv::image empty;
    QCOMPARE(empty.size(), QSize(0, 0));
    QCOMPARE(empty.width(), 0);
    QCOMPARE(empty.height(), 0);
    kv::image copy = empty;
    // Both handles return the same QImage object, so even the empty default is shared rather than
    // owned per copy.
    QCOMPARE(&copy.qimage(), &empty.qimage());
}

void tst_image::copies_share_pixels()
{
    kv::image a(QSize(4, 3), QImage::Format_RGB32);
    kv::image b = a;
    // Index 5 in a 4-wide image is row 1, column 1, which is why the QImage is read back at (1,
    // 1).
    a.words()[5] = 0xFF123456u;
    QCOMPARE(b.words()[5], 0xFF123456u);
    QCOMPARE(b.qimage().pixel(1, 1), 0xFF123456u);
}

void tst_image::new_image_is_cleared()
{
    {
        // Freed just before: the new image gets this block back, not fresh zeroed memory.
        QImage probe(17, 1, QImage::Format_RGB32);
        probe.fill(0xFFFFFFFFu);
    }
    // The words are compared with 0, not opaque black, so clearing must zero the alpha byte too.
    kv::image img(QSize(17, 1), QImage::Format_RGB32);
    QCOMPARE(img.word_count(), qint64(17));
    for (int x = 0; x < 17; ++x)
        QCOMPARE(img.words()[x], 0x00000000u);

    // 301x299 gives 89999 words, and every one must be zero.
    kv::image big(QSize(301, 299), QImage::Format_ARGB32);
    QVERIFY(std::all_of(big.words(), big.words() + big.word_count(), [](quint32 w) { return w == 0; }));
}

void tst_image::zero_size_reports_nothing()
{
    int reports = 0;
    kv::image::set_out_of_memory_reporter([&](QSize) { ++reports; });
    // An empty size yields a null QImage but does not count as a failure, so the counter stays 0.
    kv::image img(QSize(0, 0), QImage::Format_RGB32);
    QVERIFY(img.qimage().isNull());
    QCOMPARE(reports, 0);
    kv::image::set_out_of_memory_reporter({});
}

void tst_image::out_of_memory_is_reported()
{
    QSize reported;
    kv::image::set_out_of_memory_reporter([&](QSize s) { reported = s; });
    // A scan line longer than QImage can address: creation fails, the image stays null.
    kv::image img(QSize(1 << 30, 2), QImage::Format_RGB32);
    kv::image::set_out_of_memory_reporter({});
    QVERIFY(img.qimage().isNull());
    // The reporter receives the requested size, not the size of the null result.
    QCOMPARE(reported, QSize(1 << 30, 2));
    img.fill_rect(QRect(0, 0, 10, 10), 0xFFFFFFFFu); // writes nothing, must not crash
    // A failed image reports 0 words, not the requested 2^31.
    QCOMPARE(img.word_count(), qint64(0));
}

void tst_image::uncleared_reports_as_constructor_data()
{
    // The constructor and uncleared() must agree on size, word count and reporting for every row.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("fails");
    QTest::addRow("0x0") << QSize(0, 0) << false;
    QTest::addRow("17x1") << QSize(17, 1) << false;
    // 4096x4096 is the size that later tests expect to take a large buffer on Linux, so
    // uncleared() is compared with the constructor on that path too.
    QTest::addRow("lookup") << QSize(4096, 4096) << false;
    // Only the over-long scan line must fail.
    QTest::addRow("line beyond QImage") << QSize(1 << 30, 2) << true;
}

void tst_image::uncleared_reports_as_constructor()
{
    QFETCH(QSize, size);
    QFETCH(bool, fails);
    QList<QSize> reported;
    kv::image::set_out_of_memory_reporter([&](QSize s) { reported << s; });
    kv::image const cleared(size, QImage::Format_RGB32);
    kv::image const uncleared = kv::image::uncleared(size, QImage::Format_RGB32);
    kv::image::set_out_of_memory_reporter({});
    // A failure is reported twice, once per construction and in creation order, while success
    // reports nothing.
    QCOMPARE(reported, fails ? (QList<QSize>{size, size}) : QList<QSize>());
    QCOMPARE(uncleared.size(), cleared.size());
    // An uncleared image has no format when creation failed or the size is empty; otherwise it
    // keeps RGB32.
    QCOMPARE(uncleared.qimage().format(), fails || size.isEmpty() ? QImage::Format_Invalid : QImage::Format_RGB32);
    // The width is widened to 64 bits before the multiply so a large size cannot overflow int, and
    // a failure gives 0 words.
    QCOMPARE(uncleared.word_count(), std::int64_t(fails ? 0 : size.width()) * size.height());
}

void tst_image::large_allocation_failure_is_reported()
{
    kv::image::large_buffer_counts const before = kv::image::large_buffers();
    QList<QSize> reported;
    kv::image::set_out_of_memory_reporter([&](QSize s) { reported << s; });
    {
        address_space_limit const limit;
        if (!limit.active()) {
            kv::image::set_out_of_memory_reporter({});
            // The reporter is cleared first because QSKIP returns from the function at once.
            QSKIP("no address space limit here (or a sanitizer reserves it)");
        }
        // Under the limit, the 64 MiB buffer of a 4096x4096 RGB32 image is expected not to fit, so
        // both constructions must fail.
        kv::image const cleared(QSize(4096, 4096), QImage::Format_RGB32);
        kv::image const uncleared = kv::image::uncleared(QSize(4096, 4096), QImage::Format_RGB32);
        QVERIFY(cleared.qimage().isNull());
        QVERIFY(uncleared.qimage().isNull());
    }
    kv::image::set_out_of_memory_reporter({});
    QCOMPARE(reported, (QList<QSize>{QSize(4096, 4096), QSize(4096, 4096)}));
    // The failed allocations must leave the live large-buffer count as it was.
    QCOMPARE(kv::image::large_buffers().alive, before.alive);
}

// A large image's pixels are memory of the handle's own: every copy of the
// handle must reach the same words, and the memory is freed with the last.
void tst_image::large_buffer_is_shared_and_freed_once()
{
    std::int64_t const alive = kv::image::large_buffers().alive;
    // The clearing constructor and uncleared() go through the same checks.
    for (bool clear : {true, false}) {
        kv::image a = clear ? kv::image(QSize(4096, 4096), QImage::Format_RGB32)
                            : kv::image::uncleared(QSize(4096, 4096), QImage::Format_RGB32);
#if defined(__linux__)
        QCOMPARE(kv::image::large_buffers().alive, alive + 1);
        // On Linux the large buffer is counted and its start lies on a 2 MiB boundary (2 << 20
        // bytes).
        QCOMPARE(reinterpret_cast<std::uintptr_t>(a.words()) % (std::uintptr_t(2) << 20), std::uintptr_t(0));
#endif
        // Rows are packed with no padding: 4096 pixels times 4 bytes.
        QCOMPARE(a.qimage().bytesPerLine(), 4 * 4096);
        QCOMPARE(a.word_count(), std::int64_t(4096) * 4096);
        if (clear)
            QCOMPARE(a.words()[a.word_count() - 1], 0u);
        std::uint32_t* const words = a.words();
        {
            kv::image b = a;
            // Index 4096*4096-1 is pixel (4095, 4095), the last one, and it is read back through
            // QImage after the original is dropped.
            b.words()[4096 * 4096 - 1] = 0xFF123456u;
            b.fill_rect(QRect(1, 0, 1, 1), kv::pixel_argb(0xFF654321u));
            QCOMPARE(b.words(), words);
            QCOMPARE(b.qimage().bits(), reinterpret_cast<uchar*>(words));
            a = kv::image(); // the copy outlives the original
            QCOMPARE(b.qimage().pixel(4095, 4095), 0xFF123456u);
            QCOMPARE(b.words()[1], 0xFF654321u);
#if defined(__linux__)
            // Dropping a's share must not free the buffer while b still holds it.
            QCOMPARE(kv::image::large_buffers().alive, alive + 1);
#endif
        }
        // Leaving the block destroys b, the last handle, and the count returns to its starting
        // value.
        QCOMPARE(kv::image::large_buffers().alive, alive);
    }
}

void tst_image::small_and_other_formats_stay_with_qt()
{
    std::int64_t const alive = kv::image::large_buffers().alive;
    // An RGB32 image of 1496x1360 (about 8 MB) and an 8192x8192 grey image must both stay in
    // ordinary QImage storage, so the count does not change.
    kv::image const pattern(QSize(1496, 1360), QImage::Format_RGB32);
    kv::image const grey(QSize(8192, 8192), QImage::Format_Grayscale8);
    QCOMPARE(kv::image::large_buffers().alive, alive);
    // The grey image keeps its own format instead of being turned into 32-bit words.
    QCOMPARE(grey.qimage().format(), QImage::Format_Grayscale8);
}

// Prefaulting works on whole pages, so it reaches words before and after the
// range; none of them may change, whether written already or not.
void tst_image::prefault_keeps_words()
{
    // One size that takes the large buffer and one small odd size, so both storage paths are
    // covered.
    for (QSize size : {QSize(4096, 4096), QSize(1000, 7)}) {
        kv::image img(size, QImage::Format_RGB32);
        std::int64_t const count = img.word_count();
        // Every 97th word gets a distinct opaque value, and the rest stay zero from construction.
        for (std::int64_t i = 0; i < count; i += 97)
            img.words()[i] = std::uint32_t(i) | 0xFF000000u;
        // The ranges start unaligned at word 3 and overlap near the midpoint, and a null pointer
        // must be accepted as well.
        kv::image::prefault(img.words() + 3, count / 2);
        kv::image::prefault(img.words() + count / 2, count - count / 2);
        kv::image::prefault(nullptr, 10);
        for (std::int64_t i = 0; i < count; ++i)
            QCOMPARE(img.words()[i], i % 97 ? 0u : (std::uint32_t(i) | 0xFF000000u));
    }
}

void tst_image::fill_rect_clips_data()
{
    // Rects are in the pixel coordinates of a 5x4 image, and any part outside it must be dropped.
    QTest::addColumn<QRect>("rect");
    QTest::addRow("inside") << QRect(1, 1, 2, 2);
    QTest::addRow("beyond right and bottom") << QRect(3, 2, 10, 10);
    QTest::addRow("beyond left and top") << QRect(-3, -2, 5, 4);
    QTest::addRow("covers all") << QRect(-5, -5, 50, 50);
    QTest::addRow("entirely outside") << QRect(10, 10, 3, 3);
    QTest::addRow("single pixel") << QRect(4, 3, 1, 1);
}

void tst_image::fill_rect_clips()
{
    QFETCH(QRect, rect);
    kv::image img(QSize(5, 4), QImage::Format_RGB32);
    img.fill_rect(rect, kv::pixel_argb(0xFFABCDEFu));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            QCOMPARE(img.words()[y * 5 + x], rect.contains(x, y) ? 0xFFABCDEFu : 0u);
}

void tst_image::fill_grey()
{
    kv::image img(QSize(9, 7), QImage::Format_RGB32);
    // fill takes red, green, blue and alpha, and 127 is 0x7F, so every word becomes 0xFF7F7F7F.
    img.fill(127, 127, 127, 255);
    for (qint64 i = 0; i < img.word_count(); ++i)
        QCOMPARE(img.words()[i], 0xFF7F7F7Fu);
}

void tst_image::scaled_empty_handle()
{
    kv::image empty;
    // Scaling an empty handle gives the requested size, and the test expects the empty handle
    // itself to report 8x6 afterwards.
    kv::image const s = empty.scaled(8, 6, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QCOMPARE(s.size(), QSize(8, 6));
    QCOMPARE(empty.size(), QSize(8, 6));

    kv::image src(QSize(2, 2), QImage::Format_RGB32);
    src.fill(10, 20, 30, 255);
    kv::image const big = src.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QCOMPARE(big.size(), QSize(16, 16));
    // Fast scaling copies source pixels, so the corner keeps the fill colour.
    QCOMPARE(big.qimage().pixel(15, 15), qRgb(10, 20, 30));
    // The scaled result is a separate QImage from its source.
    QVERIFY(&big.qimage() != &src.qimage());
}

void tst_image::loads_non_word_formats_as_words()
{
    QTemporaryDir dir;
    QImage grey(6, 5, QImage::Format_Grayscale8);
    grey.fill(200);
    QString const path = dir.filePath(QStringLiteral("grey.png"));
    QVERIFY(grey.save(path));
    // An 8-bit grey file loads as 32-bit words: 6x5 gives 30 words, and grey 200 becomes 0xC8 in
    // each of red, green and blue.
    kv::image img(path);
    QCOMPARE(img.size(), QSize(6, 5));
    QCOMPARE(img.word_count(), qint64(30));
    QCOMPARE(img.words()[29] & 0xFFFFFFu, 0xC8C8C8u);

    // A path that cannot be loaded leaves an empty 0x0 image.
    kv::image missing(dir.filePath(QStringLiteral("nothing.jpg")));
    QCOMPARE(missing.size(), QSize(0, 0));
}

QTEST_GUILESS_MAIN(tst_image)
#include "tst_image.moc"
