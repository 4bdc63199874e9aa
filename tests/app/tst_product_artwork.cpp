/*
 * Checks the bundled images and font against fixed expectations: sizes, colour and alpha rules,
 * how the two borders differ, and the font's family name. Each test slot with a matching _data
 * slot runs once per row, reading that row through QFETCH. initTestCase runs before every other
 * slot.
 */
#include <app/init_resources.h>

#include <QFontDatabase>
#include <QImage>
#include <QtTest>

class tst_product_artwork : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before any other slot, so this set-up call comes before every resource load below.
    void initTestCase() { huemill_init_resources(); }

    void image_has_its_size_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::addRow("about icon") << ":/images/icon_about.png" << QSize(5, 11);
        QTest::addRow("help icon") << ":/images/icon_help.png" << QSize(7, 11);
        QTest::addRow("open icon") << ":/images/icon_open.png" << QSize(13, 12);
        QTest::addRow("pattern face") << ":/images/neutral_filter.png" << QSize(90, 60);
        QTest::addRow("convert face") << ":/images/filter_to_lut.png" << QSize(90, 60);
        QTest::addRow("logo") << ":/images/logo.png" << QSize(229, 70);
        QTest::addRow("head") << ":/images/Head.png" << QSize(800, 97);
        QTest::addRow("head dark") << ":/images/Head_Dark.png" << QSize(800, 79);
        QTest::addRow("border") << ":/images/border.png" << QSize(9, 9);
        QTest::addRow("border topless") << ":/images/border_topless.png" << QSize(9, 9);
        // the start-up code names the icon without the slash after the colon
        QTest::addRow("window icon") << ":images/icon.png" << QSize(256, 256);
    }
    void image_has_its_size()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QImage img(path);
        // A missing or unreadable file gives a null image of size 0×0. Naming the path makes the
        // failing row clear, rather than showing only a bare size mismatch.
        QVERIFY2(!img.isNull(), qPrintable(path));
        QCOMPARE(img.size(), size);
    }

    // Tinting recolours the icons from their alpha alone: any colour other
    // than white, or an opaque ground, would show through.
    void tinted_icon_is_white_on_transparent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addRow("about") << ":/images/icon_about.png";
        QTest::addRow("help") << ":/images/icon_help.png";
        QTest::addRow("open") << ":/images/icon_open.png";
    }
    void tinted_icon_is_white_on_transparent()
    {
        QFETCH(QString, path);
        // Converting to ARGB32 makes pixel() carry alpha whatever format the file is stored in, so
        // one check fits every icon.
        const QImage img = QImage(path).convertToFormat(QImage::Format_ARGB32);
        int clear = 0, opaque = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                // Fully clear pixels may hold any colour. Every pixel with some alpha, partly
                // clear edge pixels included, must be pure white.
                if (qAlpha(p) == 0) {
                    ++clear;
                    continue;
                }
                if (qAlpha(p) == 255)
                    ++opaque;
                QCOMPARE(qRed(p), 255);
                QCOMPARE(qGreen(p), 255);
                QCOMPARE(qBlue(p), 255);
            }
        // Both counts must be above zero, so an icon that is all clear or all opaque fails even if
        // every visible pixel is white.
        QVERIFY(clear > 0);
        QVERIFY(opaque > 0);
    }

    void faces_and_borders_are_opaque_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addRow("pattern face") << ":/images/neutral_filter.png";
        QTest::addRow("convert face") << ":/images/filter_to_lut.png";
        QTest::addRow("border") << ":/images/border.png";
        QTest::addRow("border topless") << ":/images/border_topless.png";
        QTest::addRow("head") << ":/images/Head.png";
        QTest::addRow("head dark") << ":/images/Head_Dark.png";
    }
    void faces_and_borders_are_opaque()
    {
        QFETCH(QString, path);
        const QImage img = QImage(path).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                QCOMPARE(qAlpha(img.pixel(x, y)), 255);
    }

    void borders_differ_only_in_the_top_edge()
    {
        const QImage full = QImage(":/images/border.png").convertToFormat(QImage::Format_ARGB32);
        const QImage topless = QImage(":/images/border_topless.png").convertToFormat(QImage::Format_ARGB32);
        // In the 9×9 full border, the centre (4,4) is grey 47, the bottom row 8 is black, and the
        // top row 0 is brighter than that grey.
        QCOMPARE(full.pixelColor(4, 4), QColor(47, 47, 47));
        QCOMPARE(full.pixelColor(4, 8), QColor(0, 0, 0));
        QVERIFY(full.pixelColor(4, 0).value() > 47);
        // The topless border's top row is the fill grey instead. Rows 1 to 8 must match the full
        // border pixel for pixel.
        QCOMPARE(topless.pixelColor(4, 0), QColor(47, 47, 47));
        for (int y = 1; y < 9; ++y)
            for (int x = 0; x < 9; ++x)
                QCOMPARE(topless.pixel(x, y), full.pixel(x, y));
    }

    void embedded_font_is_free_sans()
    {
        const int id = QFontDatabase::addApplicationFont(":/images/FreeSans.ttf");
        // addApplicationFont returns -1 when the font can't be loaded.
        QVERIFY(id >= 0);
        QVERIFY(QFontDatabase::applicationFontFamilies(id).contains("FreeSans"));
    }
};

QTEST_MAIN(tst_product_artwork)
#include "tst_product_artwork.moc"
