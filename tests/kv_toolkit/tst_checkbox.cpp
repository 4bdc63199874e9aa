/*
 * Checks the style sheet that kv::checkbox builds, and how kv::checkbox_flat places and chooses
 * its state images. A new checkbox gets a fixed sheet: a base part followed by rules for the
 * toolkit's own indicator images. init() rebuilds that sheet from a spacing, an indicator colour,
 * two image paths and a text colour, and the data rows pin down each branch. checkbox_flat's
 * static image_rect() gives the drawing rectangle, and the paint tests grab the widget to confirm
 * which image lands there.
 */
#include <kv/checkbox.h>
#include <kv/init_resources.h>

#include <QtTest>

namespace {
// Base rules that every composed sheet starts with when the spacing is 4 and the text colour is
// 198,213,210; the image or colour rules are appended after it.
const QString main_part = "QCheckBox{spacing:4px;color:rgb(198,213,210);margin: 2px 0px 2px 2px;}"
                          "QToolTip{border:1px solid rgb(99,99,99);background-image:none;"
                          "background-color:rgb(47,47,47);}";
// Indicator rules that point at the toolkit's bundled images; those paths only resolve after
// initTestCase has registered the resources.
const QString toolkit_part =
    "QCheckBox::indicator:enabled:unchecked{image:url(:/gui/checkbox/unchecked.png);}"
    "QCheckBox::indicator:enabled:checked{image:url(:/gui/checkbox/checked.png);}"
    "QCheckBox::indicator:!enabled:unchecked{image:url(:/gui/checkbox/disabled_unchecked.png);}"
    "QCheckBox::indicator:!enabled:checked{image:url(:/gui/checkbox/disabled_checked.png);}";

// Builds a single-colour image so that one grabbed pixel shows which of the three state images was
// painted.
QImage solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}
} // namespace

class tst_checkbox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { kv_toolkit_init_resources(); }

    void new_box_uses_toolkit_images()
    {
        // The two-argument constructor must leave the box unchecked; the optional third argument
        // sets the initial checked state.
        kv::checkbox unchecked("3DL", nullptr);
        QCOMPARE(unchecked.styleSheet(), main_part + toolkit_part);
        QCOMPARE(unchecked.text(), QString("3DL"));
        QVERIFY(!unchecked.isChecked());
        kv::checkbox checked("3DL", nullptr, true);
        QVERIFY(checked.isChecked());
    }

    void init_composes_sheet_data()
    {
        QTest::addColumn<int>("spacing");
        QTest::addColumn<QColor>("indicator");
        QTest::addColumn<QString>("checked_image");
        QTest::addColumn<QString>("unchecked_image");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QString>("expected");
        // A fully transparent indicator colour makes init() fall back to image rules; the rows
        // below show that any other alpha gives plain colour boxes instead.
        const QColor clear(0, 0, 0, 0);
        const QString main7 = "QCheckBox{spacing:7px;color:rgb(1,2,3);margin: 2px 0px 2px 2px;}"
                              "QToolTip{border:1px solid rgb(99,99,99);background-image:none;"
                              "background-color:rgb(47,47,47);}";
        // With a checked image, each indicator state gets a border and a size: a 1px border and
        // 14x14 when unchecked, a 3px border and 10x10 when checked. The rules repeat for the
        // enabled and disabled states.
        QTest::addRow("both images") << 7 << clear << ":/on.png"
                                     << ":/off.png" << QColor(1, 2, 3)
                                     << main7
                + "QCheckBox::indicator:enabled:unchecked{image:url(:/off.png);border:1px solid rgb(99,99,99);"
                  "width:14px;height:14px;}"
                  "QCheckBox::indicator:enabled:checked{image:url(:/on.png);border:3px solid rgb(255,255,255);"
                  "width:10px;height:10px;}"
                  "QCheckBox::indicator:!enabled:unchecked{image:url(:/off.png);border:1px solid rgb(99,99,99);"
                  "width:14px;height:14px;}"
                  "QCheckBox::indicator:!enabled:checked{image:url(:/on.png);border:3px solid rgb(255,255,255);"
                  "width:10px;height:10px;}";
        // An empty unchecked path keeps the toolkit's own unchecked images, while the checked
        // rules still use the given path.
        QTest::addRow("checked image only") << 7 << clear << ":/on.png"
                                            << "" << QColor(1, 2, 3)
                                            << main7
                + "QCheckBox::indicator:enabled:unchecked{image:url(:/gui/checkbox/unchecked.png);}"
                  "QCheckBox::indicator:enabled:checked{image:url(:/on.png);border:3px solid rgb(255,255,255);"
                  "width:10px;height:10px;}"
                  "QCheckBox::indicator:!enabled:unchecked{image:url(:/gui/checkbox/disabled_unchecked.png);}"
                  "QCheckBox::indicator:!enabled:checked{image:url(:/on.png);border:3px solid rgb(255,255,255);"
                  "width:10px;height:10px;}";
        // Without a checked image the unchecked path is dropped, and the result equals the default
        // sheet of a new box.
        QTest::addRow("unchecked image alone is ignored")
            << 4 << clear << ""
            << ":/off.png" << QColor(198, 213, 210) << main_part + toolkit_part;
        QTest::addRow("colour boxes") << 4 << QColor(255, 0, 0, 128) << ""
                                      << "" << QColor(198, 213, 210)
                                      << main_part
                + "QCheckBox::indicator:unchecked{background-color:rgba(255,0,0,128);border:1px solid rgb(99,99,99);"
                  "width:14px;height:14px;}"
                  "QCheckBox::indicator:checked{background-color:rgba(255,0,0,128);border:3px solid rgb(255,255,255);"
                  "width:10px;height:10px;}";
        // Opaque black must still produce colour rules; only the fully transparent value selects
        // images.
        QTest::addRow("opaque black is a colour") << 4 << QColor(0, 0, 0) << ""
                                                  << "" << QColor(198, 213, 210)
                                                  << main_part
                + "QCheckBox::indicator:unchecked{background-color:rgba(0,0,0,255);border:1px solid rgb(99,99,99);"
                  "width:14px;height:14px;}"
                  "QCheckBox::indicator:checked{background-color:rgba(0,0,0,255);border:3px solid rgb(255,255,255);"
                  "width:10px;height:10px;}";
        // Paths are copied verbatim, so a percent sequence in a file name reaches the sheet
        // unchanged.
        QTest::addRow("percent in a path stays") << 4 << clear << "/a%3b.png"
                                                 << "/c.png" << QColor(198, 213, 210)
                                                 << main_part
                + "QCheckBox::indicator:enabled:unchecked{image:url(/c.png);border:1px solid rgb(99,99,99);"
                  "width:14px;height:14px;}"
                  "QCheckBox::indicator:enabled:checked{image:url(/a%3b.png);border:3px solid rgb(255,255,255);"
                  "width:10px;height:10px;}"
                  "QCheckBox::indicator:!enabled:unchecked{image:url(/c.png);border:1px solid rgb(99,99,99);"
                  "width:14px;height:14px;}"
                  "QCheckBox::indicator:!enabled:checked{image:url(/a%3b.png);border:3px solid rgb(255,255,255);"
                  "width:10px;height:10px;}";
    }
    void init_composes_sheet()
    {
        QFETCH(int, spacing);
        QFETCH(QColor, indicator);
        QFETCH(QString, checked_image);
        QFETCH(QString, unchecked_image);
        QFETCH(QColor, text);
        QFETCH(QString, expected);
        // Each row starts from a fresh box, so an earlier init() call cannot leak into the sheet.
        kv::checkbox box("x", nullptr);
        box.init(spacing, indicator, checked_image, unchecked_image, text);
        QCOMPARE(box.styleSheet(), expected);
    }

    void flat_image_rect_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<int>("height");
        QTest::addColumn<QRect>("expected");
        // Images are drawn 14 pixels high at x 0 and centred vertically: (24 - 14) / 2 = 5.
        QTest::addRow("square") << QSize(16, 16) << 24 << QRect(0, 5, 14, 14);
        // The width keeps the aspect ratio: 30 * 14 / 10 = 42.
        QTest::addRow("wide keeps aspect") << QSize(30, 10) << 24 << QRect(0, 5, 42, 14);
        // (21 - 14) / 2 = 3.5, which drops to 3.
        QTest::addRow("odd height truncates") << QSize(16, 16) << 21 << QRect(0, 3, 14, 14);
        // A widget shorter than 14 gives a negative top; the expected -3 is (9 - 14) / 2 rounded
        // down.
        QTest::addRow("taller than the widget") << QSize(16, 16) << 9 << QRect(0, -3, 14, 14);
        // The width is capped at 9999, and the resulting height of 0 sits at half the widget
        // height, which is 12.
        QTest::addRow("extremely wide is capped") << QSize(20000, 1) << 24 << QRect(0, 12, 9999, 0);
        // An empty image yields an empty QRect rather than a 14-pixel box.
        QTest::addRow("no image") << QSize(0, 0) << 24 << QRect();
    }
    void flat_image_rect()
    {
        QFETCH(QSize, image);
        QFETCH(int, height);
        QFETCH(QRect, expected);
        QCOMPARE(kv::checkbox_flat::image_rect(image, height), expected);
    }

    void flat_paints_image_of_its_state()
    {
        const QColor on(250, 0, 0), off(0, 250, 0), disabled(0, 0, 250);
        kv::checkbox_flat box("Flat", solid(16, 16, on), solid(16, 16, off), solid(16, 16, disabled));
        box.resize(80, 24);
        // Pixel (7, 12) lies inside the 14x14 rectangle, which covers rows 5 to 18 in a widget 24
        // pixels high.
        auto centre = [&] { return box.grab().toImage().pixelColor(7, 12); };
        QCOMPARE(centre(), off);
        box.setChecked(true);
        QCOMPARE(centre(), on);
        // Disabling takes precedence over the checked state: the disabled image is shown whether
        // or not the box is checked.
        box.setEnabled(false);
        QCOMPARE(centre(), disabled);
        // drawn 14 pixels high, vertically centred: rows 5 to 18
        const QImage img = box.grab().toImage();
        QCOMPARE(img.pixelColor(7, 5), disabled);
        QCOMPARE(img.pixelColor(7, 18), disabled);
        QVERIFY(img.pixelColor(7, 4) != disabled);
        QVERIFY(img.pixelColor(7, 19) != disabled);
    }

    void flat_without_images_does_not_crash()
    {
        // Null images for every state must still paint; the grab only checks that rendering
        // produced a pixmap.
        kv::checkbox_flat box("Flat", QImage(), QImage(), QImage());
        box.resize(80, 24);
        QVERIFY(!box.grab().isNull());
    }
};

QTEST_MAIN(tst_checkbox)
#include "tst_checkbox.moc"
