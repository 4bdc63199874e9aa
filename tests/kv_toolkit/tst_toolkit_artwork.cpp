/*
 * Checks the toolkit's bundled button, checkbox and combo-box images once the resources are
 * registered. Every image must load at its stated size with an alpha channel, the 3×3 centre of
 * each 9×9 button frame must be one colour, and the dark frames' centre, outline, top edge and
 * corner must hold their stated values. initTestCase runs before any test, so the ":/gui/..."
 * paths resolve when each test loads them.
 */
#include <kv/init_resources.h>

#include <QImage>
#include <QtTest>

// Style sheets name these images by path and slice the frames 3 pixels from
// each edge, so a missing file or a wrong size silently breaks every button.
class tst_toolkit_artwork : public QObject
{
    Q_OBJECT
private slots:
    // Without this registration every QImage below would be null and each row would fail on
    // isNull.
    void initTestCase() { kv_toolkit_init_resources(); }

    void image_has_its_size_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        // Six button rows, three types times two states, all 9×9: the 3-pixel edge slices on each
        // side leave a 3×3 centre.
        for (const char* type : {"dark", "header", "blank"})
            for (const char* state : {"normal", "pressed"})
                QTest::addRow("%s_%s", type, state)
                    << QStringLiteral(":/gui/button/%1_%2.png").arg(QLatin1String(type), QLatin1String(state))
                    << QSize(9, 9);
        for (const char* name : {"unchecked", "checked", "disabled_unchecked", "disabled_checked"})
            QTest::addRow("checkbox %s", name)
                << QStringLiteral(":/gui/checkbox/%1.png").arg(QLatin1String(name)) << QSize(16, 16);
        QTest::addRow("combo arrow") << QStringLiteral(":/gui/combobox/arrow.png") << QSize(24, 24);
    }
    void image_has_its_size()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        // The path is the failure message, so a missing resource names itself before the size is
        // compared.
        const QImage img(path);
        QVERIFY2(!img.isNull(), qPrintable(path));
        QCOMPARE(img.size(), size);
        QVERIFY(img.hasAlphaChannel());
    }

    // The centre slice is stretched over the whole face: it must be uniform
    // or the face shows streaks.
    void frame_centre_is_uniform_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* type : {"dark", "header", "blank"})
            for (const char* state : {"normal", "pressed"})
                QTest::addRow("%s_%s", type, state)
                    << QStringLiteral(":/gui/button/%1_%2.png").arg(QLatin1String(type), QLatin1String(state));
    }
    void frame_centre_is_uniform()
    {
        QFETCH(QString, path);
        // Converting to ARGB32 makes pixel() return one packed form whatever format the PNG
        // decoded to.
        const QImage img = QImage(path).convertToFormat(QImage::Format_ARGB32);
        const QRgb centre = img.pixel(4, 4);
        // In a 9-pixel image, 3-pixel borders leave columns and rows 3 to 5 for the stretched
        // centre.
        for (int y = 3; y <= 5; ++y)
            for (int x = 3; x <= 5; ++x)
                QCOMPARE(img.pixel(x, y), centre);
    }

    void dark_frames_match_their_description()
    {
        const QImage normal = QImage(":/gui/button/dark_normal.png").convertToFormat(QImage::Format_ARGB32);
        const QImage pressed = QImage(":/gui/button/dark_pressed.png").convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(normal.pixelColor(4, 4), QColor(36, 36, 36));
        QCOMPARE(pressed.pixelColor(4, 4), QColor(15, 15, 15));
        QCOMPARE(normal.pixelColor(4, 0), QColor(0, 0, 0)); // outline
        // value() is the largest of the three channels, so the top edge must have one channel
        // above the face's 36.
        QVERIFY(normal.pixelColor(4, 1).value() > 36); // lighter top edge
        QVERIFY(pressed.pixelColor(0, 0).alpha() < 255); // softened corner
    }
};

QTEST_MAIN(tst_toolkit_artwork)
#include "tst_toolkit_artwork.moc"
