/*
 * Tests kv::button_dark: its style sheet built from setters, the flat and round variants with
 * fixed sheets, and img_highlighter, which tints an icon file into normal, highlight and disabled
 * images. It also covers the icon painter's placement, scaling and per-state image choice, and
 * mouse and drop handling. Icons are written as PNG files into a temporary directory owned by the
 * test object. paint_icon runs only icon_paint on a transparent canvas, so pixels can be compared
 * exactly. set_icon takes the path, position, highlight colour and then normal colour, as
 * image_choice shows.
 */
#include <kv/button_dark.h>

#include <QButtonGroup>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <string>
#include <vector>

using setup_fn = std::function<void(kv::button_dark&)>;
// Registering std::function as a metatype lets it serve as a data column, so each style_sheet row
// carries its own setup.
Q_DECLARE_METATYPE(setup_fn)

namespace {

QString const tooltip_rule =
    "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}";
QString const grey_disabled = "QPushButton::disabled{color:rgba(129,136,133,50%);}";

// Type goes into the border-image file name and align into text-align. Extra follows text-align's
// semicolon and has its own ';' added, so an empty extra leaves ";;", as the header row spells
// out.
QString main_rule(QString const& type, QString const& align, QString const& extra)
{
    return "QPushButton{color:rgb(198,213,210);border-style:none;border-width:3px;border-image:url(:/gui/button/" + type
        + "_normal.png) 3 stretch;text-align:" + align + ";" + extra
        + ";background:transparent;padding: 0.25em 1em;}QPushButton::hover{color:#f0f0f0;}" + tooltip_rule;
}

// Both the checked and pressed rules use the type's _pressed image and differ only in the
// pseudo-state.
QString checked_rule(QString const& type)
{
    return "QPushButton::checked{border-style:none;border-width:3px;border-image:url(:/gui/button/" + type
        + "_pressed.png) 3 stretch;}";
}

QString pressed_rule(QString const& type)
{
    return "QPushButton::pressed{border-style:none;border-width:3px;border-image:url(:/gui/button/" + type
        + "_pressed.png) 3 stretch;}";
}

// Writes a w x h 32-bit PNG with the given straight-alpha pixels (row by row).
QString write_icon(QTemporaryDir const& dir, QString const& name, int w, int h, std::vector<QRgb> const& pixels)
{
    // Format_ARGB32 stores straight alpha, so the given values survive setPixel and the PNG round
    // trip unchanged.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, pixels.at(std::size_t(y * w + x)));
    QString const path = dir.filePath(name);
    // Every caller needs the file, so a failed write stops the whole run rather than one row.
    if (!image.save(path, "PNG"))
        qFatal("cannot write test icon");
    return path;
}

QString solid_icon(QTemporaryDir const& dir, QString const& name, int w, int h)
{
    // An opaque white square: once tinted, every pixel shows the chosen colour with full alpha.
    return write_icon(dir, name, w, h, std::vector<QRgb>(std::size_t(w * h), qRgba(255, 255, 255, 255)));
}

// Runs the button's icon painter alone on a transparent canvas of the button's size.
QImage paint_icon(kv::button_dark& button)
{
    // The canvas matches the button's size, so canvas coordinates are widget coordinates. Starting
    // transparent makes every untouched pixel read as 0.
    QImage canvas(button.size(), QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // icon_paint is empty on a fresh button, as defaults checks, and then the canvas stays
    // transparent.
    if (button.icon_paint)
        button.icon_paint(painter, &button);
    // The painter is ended before the image is returned, so all drawing has reached the canvas.
    painter.end();
    return canvas;
}

// Row-major, the same order write_icon reads, so the vectors compare pixel for pixel.
std::vector<QRgb> pixels_of(QImage const& image)
{
    std::vector<QRgb> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.push_back(image.pixel(x, y));
    return out;
}

} // namespace

class tst_button_dark : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // Every icon test writes into this directory, so an unusable one fails here first.
    void initTestCase() { QVERIFY(dir.isValid()); }

    void style_sheet_data()
    {
        QTest::addColumn<setup_fn>("setup");
        QTest::addColumn<QString>("expected");

        // The defaults give type "dark", centred text and no extra declarations.
        QTest::addRow("new button") << setup_fn([](kv::button_dark&) {
        }) << main_rule("dark", "center", "") + checked_rule("dark") + pressed_rule("dark") + grey_disabled;
        QTest::addRow("header type")
            << setup_fn([](kv::button_dark& b) { b.set_type("header"); })
            << QString("QPushButton{color:rgb(198,213,210);border-style:none;border-width:3px;"
                       "border-image:url(:/gui/button/header_normal.png) 3 stretch;text-align:center;;"
                       "background:transparent;padding: 0.25em 1em;}QPushButton::hover{color:#f0f0f0;}"
                       "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}"
                       "QPushButton::checked{border-style:none;border-width:3px;"
                       "border-image:url(:/gui/button/header_pressed.png) 3 stretch;}"
                       "QPushButton::pressed{border-style:none;border-width:3px;"
                       "border-image:url(:/gui/button/header_pressed.png) 3 stretch;}"
                       "QPushButton::disabled{color:rgba(129,136,133,50%);}");
        QTest::addRow("text align left") << setup_fn([](kv::button_dark& b) {
            b.set_text_align("left");
        }) << main_rule("dark", "left", "") + checked_rule("dark") + pressed_rule("dark") + grey_disabled;
        // A non-zero padding adds padding-left and padding-right of that many pixels. Setting 0
        // removes them, and a negative value is written as it stands.
        QTest::addRow("extra padding 5") << setup_fn([](kv::button_dark& b) { b.set_extra_padding(5); })
                                         << main_rule("dark", "center", "padding-left: 5px; padding-right: 5px;")
                + checked_rule("dark") + pressed_rule("dark") + grey_disabled;
        QTest::addRow("extra padding back to 0") << setup_fn([](kv::button_dark& b) {
            b.set_extra_padding(5);
            b.set_extra_padding(0);
        }) << main_rule("dark", "center", "") + checked_rule("dark") + pressed_rule("dark") + grey_disabled;
        QTest::addRow("negative extra padding")
            << setup_fn([](kv::button_dark& b) { b.set_extra_padding(-2); })
            << main_rule("dark", "center", "padding-left: -2px; padding-right: -2px;") + checked_rule("dark")
                + pressed_rule("dark") + grey_disabled;
        // A text colour adds a color declaration to the main rule. The disabled rule takes the
        // same RGB with 50% alpha, replacing the grey.
        QTest::addRow("text colour") << setup_fn(
            [](kv::button_dark& b) { b.set_text_color(kv::pixel_argb(255, 0, 0, 128)); })
                                     << main_rule("dark", "center", "color:rgba(255,0,0,128);") + checked_rule("dark")
                + pressed_rule("dark") + "QPushButton::disabled{color:rgba(255,0,0,50%);}";
        QTest::addRow("text colour reset") << setup_fn([](kv::button_dark& b) {
            b.set_text_color(kv::pixel_argb(255, 0, 0, 128));
            b.reset_text_color();
        }) << main_rule("dark", "center", "") + checked_rule("dark") + pressed_rule("dark") + grey_disabled;
        // The setters can come in any order. The sheet always places padding before the colour,
        // and the type set last still renders into every rule.
        QTest::addRow("padding then colour")
            << setup_fn([](kv::button_dark& b) {
                   b.set_text_color(0xFF0A141E);
                   b.set_extra_padding(7);
                   b.set_type("blank");
               })
            << main_rule("blank", "center", "padding-left: 7px; padding-right: 7px;color:rgba(10,20,30,255);")
                + checked_rule("blank") + pressed_rule("blank") + "QPushButton::disabled{color:rgba(10,20,30,50%);}";
        // This set_style call drops both the checked and pressed rules. The one below keeps only
        // the pressed rule.
        QTest::addRow("no checked or pressed rule")
            << setup_fn([](kv::button_dark& b) { b.set_style(true, false, true, false); })
            << main_rule("dark", "center", "") + grey_disabled;
        QTest::addRow("pressed rule only")
            << setup_fn([](kv::button_dark& b) { b.set_style(false, false, false, true); })
            << main_rule("dark", "center", "") + pressed_rule("dark") + grey_disabled;
        // Type and alignment are filled in one pass: a %2 inside the type stays.
        QTest::addRow("placeholder inside type")
            << setup_fn([](kv::button_dark& b) { b.set_type("a%2b"); })
            << main_rule("a%2b", "center", "") + checked_rule("a%2b") + pressed_rule("a%2b") + grey_disabled;
        // Giving the button a checked icon removes the checked rule from the sheet.
        // checked_and_pressed_icons shows that checked_style then stays false.
        QTest::addRow("checked icon drops checked rule") << setup_fn([this](kv::button_dark& b) {
            b.set_checked_icon(solid_icon(dir, "sheet.png", 3, 3), -1, -1, 0xFFFFFFFF, 0xFF000000);
        }) << main_rule("dark", "center", "") + pressed_rule("dark") + grey_disabled;
    }

    void style_sheet()
    {
        QFETCH(setup_fn, setup);
        QFETCH(QString, expected);
        // Each row builds a fresh parentless button, runs its setup and compares the whole sheet.
        kv::button_dark button(nullptr);
        setup(button);
        QCOMPARE(button.styleSheet(), expected);
    }

    void defaults()
    {
        kv::button_dark button("Go", nullptr);
        QCOMPARE(button.text(), QString("Go"));
        QCOMPARE(button.type, QString("dark"));
        QCOMPARE(button.text_align, QString("center"));
        QCOMPARE(button.focusPolicy(), Qt::NoFocus);
        QVERIFY(!button.checked_frame);
        QVERIFY(button.checked_icon_highlight);
        QVERIFY(button.checked_style);
        QVERIFY(button.pressed_style);
        QVERIFY(button.paint_button_first);
        QCOMPARE(button.text_color.word(), 0xFF000000u);
        QCOMPARE(button.icon.width, 0);
        QVERIFY(!button.icon.normal);
        QVERIFY(!button.icon_paint);
        QCOMPARE(button.modifiers(), Qt::KeyboardModifiers());
    }

    void padding_switch_applies_to_later_buttons()
    {
        kv::button_dark before(nullptr);
        // enable_padding is static and read when a button is built: the earlier button keeps its
        // padding and the later one has none. It is set back to true so later tests see the
        // default.
        kv::button_dark::enable_padding = false;
        kv::button_dark after(nullptr);
        kv::button_dark::enable_padding = true;

        QString expected =
            main_rule("dark", "center", "") + checked_rule("dark") + pressed_rule("dark") + grey_disabled;
        QCOMPARE(before.styleSheet(), expected);
        // Removing the padding declaration is the only difference between the two sheets.
        expected.remove("padding: 0.25em 1em;");
        QCOMPARE(after.styleSheet(), expected);
    }

    void variants_data()
    {
        QTest::addColumn<bool>("round");
        QTest::addColumn<QString>("expected");
        QString const flat_tooltip = "QToolTip{border:1px solid rgb(99,99,99);background-image:none;"
                                     "background-color:rgb(47,47,47);color:rgb(228,228,228);font-size:10px;}";
        // The checked rule appears twice, word for word. The comparison is on the exact string, so
        // both copies are expected.
        QString const tail = "QPushButton::checked      {color:rgb(228,228,228);}"
                             "QPushButton::checked:hover{color:rgb(255,255,255);}"
                             "QPushButton::checked      {color:rgb(228,228,228);}"
                             "QPushButton::disabled{color:rgba(129,136,133,50%);}";
        QTest::addRow("flat") << false
                              << "QPushButton{color:rgb(146,152,148);border-style:none;border-width:3px;"
                                 "border-image:url(:/gui/button/blank_normal.png) 3 stretch;font-size:12px;}"
                                 "QPushButton::hover{color:#d0d0d0;}"
                + flat_tooltip + tail;
        QTest::addRow("round") << true
                               << "QPushButton{color:rgb(146,152,148);border:1px solid rgb(75,75,75);"
                                  "background-color:rgb(68,68,68);border-radius:5px;font-size:12px;}"
                                  "QPushButton::checked{color:#d0d0d0;border:1px solid rgb(120,120,120);"
                                  "background-color:rgb(113,113,113);}"
                                  "QPushButton::hover{color:#d0d0d0;border:1px solid rgb(120,120,120);"
                                  "background-color:rgb(133,133,133);}"
                + flat_tooltip + tail;
    }

    // The variants' templates have no placeholders: type, padding and the
    // colour declaration never reach their sheets, the disabled rule does.
    void variants()
    {
        QFETCH(bool, round);
        QFETCH(QString, expected);
        std::unique_ptr<kv::button_dark> button;
        if (round)
            button = std::make_unique<kv::button_dark_round>("R", nullptr);
        else
            button = std::make_unique<kv::button_dark_flat>("F", nullptr);
        QCOMPARE(button->styleSheet(), expected);
        // Both variants set all four contents margins to zero.
        QCOMPARE(button->contentsMargins(), QMargins(0, 0, 0, 0));

        button->set_type("header");
        button->set_extra_padding(4);
        QCOMPARE(button->styleSheet(), expected);

        button->set_text_color(kv::pixel_argb(1, 2, 3, 4));
        // Only the disabled rule's RGB follows the text colour. Here 1,2,3 replaces the grey and
        // the 50% stays.
        expected.replace("rgba(129,136,133,50%)", "rgba(1,2,3,50%)");
        QCOMPARE(button->styleSheet(), expected);
    }

    void monochrome_tinting()
    {
        QString const path =
            write_icon(dir, "mono.png", 3, 1, {qRgba(10, 20, 30, 255), qRgba(200, 100, 50, 128), qRgba(0, 0, 0, 1)});
        kv::button_dark::img_highlighter h;
        h.normal_color = 0xFF818885;
        h.highlight_color = 0xFFF0F0F0;
        h.set_image(path);

        QCOMPARE(h.width, 3);
        QVERIFY(h.normal && h.highlight && h.disabled);
        // In monochrome mode each pixel takes the tint's RGB and keeps its own alpha. Disabled
        // uses the normal tint at half the alpha, truncated: 255→127, 128→64, 1→0.
        std::vector<QRgb> const normal{qRgba(129, 136, 133, 255), qRgba(129, 136, 133, 128), qRgba(129, 136, 133, 1)};
        std::vector<QRgb> const highlight{qRgba(240, 240, 240, 255), qRgba(240, 240, 240, 128),
                                          qRgba(240, 240, 240, 1)};
        std::vector<QRgb> const disabled{qRgba(129, 136, 133, 127), qRgba(129, 136, 133, 64), qRgba(129, 136, 133, 0)};
        QCOMPARE(pixels_of(*h.normal), normal);
        QCOMPARE(pixels_of(*h.highlight), highlight);
        QCOMPARE(pixels_of(*h.disabled), disabled);

        // Each rebuild starts from the file's colours, not from the last tint.
        h.normal_color = 0xFF010203;
        // update rebuilds all three images from the loaded file. Red becomes 1 from 0xFF010203,
        // and pixel (1,0)'s disabled alpha is again 128/2 = 64, not half of the previous 64.
        h.update();
        QCOMPARE(qRed(h.normal->pixel(0, 0)), 1);
        QCOMPARE(qAlpha(h.disabled->pixel(1, 0)), 64);
    }

    void multicolour_tinting_data()
    {
        QTest::addColumn<std::vector<QRgb>>("icon");
        QTest::addColumn<QRgb>("key");
        QTest::addColumn<QRgb>("target");
        QTest::addColumn<std::vector<QRgb>>("highlight");

        // In multicolour mode the highlight shifts every pixel by target minus reference. Here the
        // reference is the exact key (100,100,100), so the shift is (+20,−20,0). (250,10,128)
        // clamps to (255,0,128), (90,90,90) becomes (110,70,90), and alpha is kept.
        QTest::addRow("key present, clamped")
            << std::vector<QRgb>{qRgba(100, 100, 100, 255), qRgba(250, 10, 128, 255), qRgba(90, 90, 90, 128)}
            << qRgb(100, 100, 100) << qRgb(120, 80, 100)
            << std::vector<QRgb>{qRgba(120, 80, 100, 255), qRgba(255, 0, 128, 255), qRgba(110, 70, 90, 128)};
        // (10,0,0) and (0,10,0) are equally near black, and the first one becomes the reference.
        // The shift is (+40,+50,+50), giving (0,10,0)→(40,60,50), and the alpha-0 pixel is shifted
        // too: (0,0,20)→(40,50,70).
        QTest::addRow("first nearest pixel wins")
            << std::vector<QRgb>{qRgba(10, 0, 0, 255), qRgba(0, 10, 0, 255), qRgba(0, 0, 20, 0)} << qRgb(0, 0, 0)
            << qRgb(50, 50, 50)
            << std::vector<QRgb>{qRgba(50, 50, 50, 255), qRgba(40, 60, 50, 255), qRgba(40, 50, 70, 0)};
        // With a black reference the shift is (+10,+20,+30). Every channel is already 255 and
        // clamps back to 255, so the highlight equals the icon.
        QTest::addRow("nothing near the key: black reference")
            << std::vector<QRgb>{qRgba(255, 255, 255, 255), qRgba(255, 255, 255, 9), qRgba(255, 255, 255, 0)}
            << qRgb(0, 0, 0) << qRgb(10, 20, 30)
            << std::vector<QRgb>{qRgba(255, 255, 255, 255), qRgba(255, 255, 255, 9), qRgba(255, 255, 255, 0)};
    }

    void multicolour_tinting()
    {
        QFETCH(std::vector<QRgb>, icon);
        QFETCH(QRgb, key);
        QFETCH(QRgb, target);
        QFETCH(std::vector<QRgb>, highlight);

        kv::button_dark::img_highlighter h;
        h.multicolor = true;
        h.normal_color = key;
        h.highlight_color = target;
        h.set_image(write_icon(dir, QString("multi_%1.png").arg(QTest::currentDataTag()), 3, 1, icon));

        // The normal image is the file unchanged, and the disabled image halves alpha without
        // touching RGB.
        QCOMPARE(pixels_of(*h.normal), icon);
        QCOMPARE(pixels_of(*h.highlight), highlight);
        std::vector<QRgb> disabled;
        for (QRgb p : icon)
            disabled.push_back(qRgba(qRed(p), qGreen(p), qBlue(p), qAlpha(p) >> 1));
        QCOMPARE(pixels_of(*h.disabled), disabled);
    }

    void missing_icon()
    {
        kv::button_dark button(nullptr);
        button.resize(20, 20);
        // QTest fails the test if this exact debug message is not emitted, so the failed load must
        // be reported in exactly these words.
        QTest::ignoreMessage(QtDebugMsg, "Can't open icon \"/nonexistent/icon.png\"");
        button.set_icon("/nonexistent/icon.png", -1, -1, 0xFFF0F0F0, 0xFF818885);
        QCOMPARE(button.icon.path, QString("/nonexistent/icon.png"));
        QCOMPARE(button.icon.width, 0);
        // The path is kept and the painter installed even though the file could not be read. With
        // width 0 it paints nothing, so the centre stays transparent.
        QVERIFY(button.icon_paint);
        QImage const canvas = paint_icon(button);
        QCOMPARE(canvas.pixel(10, 10), qRgba(0, 0, 0, 0));
    }

    // New colours reach the icon held so far even when the new path is empty.
    void recolour_with_empty_path()
    {
        kv::button_dark button(nullptr);
        button.resize(4, 4);
        button.set_icon(solid_icon(dir, "recolour.png", 4, 4), 0, 0, 0xFFF0F0F0, 0xFF818885);
        QTest::ignoreMessage(QtDebugMsg, "Can't open icon \"\"");
        // The empty path fails to load, yet the icon already held is re-tinted. The white pixels
        // take the new normal colour 0xFF102030, which is (16,32,48).
        button.set_icon(QString(), 0, 0, 0xFFFFFFFF, 0xFF102030);
        QCOMPARE(paint_icon(button).pixel(1, 1), qRgba(16, 32, 48, 255));
    }

    void placement_data()
    {
        QTest::addColumn<QSize>("button_size");
        QTest::addColumn<QSize>("icon_size");
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<QRect>("painted");

        // A coordinate of −1 centres that axis with integer halving: x = (23−5)/2 = 9, y =
        // (22−11)/2 = 5.
        QTest::addRow("centred") << QSize(23, 22) << QSize(5, 11) << QPoint(-1, -1) << QRect(9, 5, 5, 11);
        // (24−7)/2 = 8.5 is truncated to 8, and (21−11)/2 = 5.
        QTest::addRow("odd remainder truncated")
            << QSize(24, 21) << QSize(7, 11) << QPoint(-1, -1) << QRect(8, 5, 7, 11);
        QTest::addRow("fixed corner") << QSize(23, 22) << QSize(13, 12) << QPoint(2, 3) << QRect(2, 3, 13, 12);
        // Only x is centred, (23−13)/2 = 5, while y stays at the given 4.
        QTest::addRow("centred across only") << QSize(23, 22) << QSize(13, 12) << QPoint(-1, 4) << QRect(5, 4, 13, 12);
        // (10−16)/2 = −3 puts the icon partly left of the button, and the part outside the canvas
        // is clipped. y = (10−2)/2 = 4.
        QTest::addRow("wider than the button")
            << QSize(10, 10) << QSize(16, 2) << QPoint(-1, -1) << QRect(-3, 4, 16, 2);
    }

    void placement()
    {
        QFETCH(QSize, button_size);
        QFETCH(QSize, icon_size);
        QFETCH(QPoint, position);
        QFETCH(QRect, painted);

        // Only the icon's first column is opaque, so a one-pixel shift shows.
        std::vector<QRgb> pixels(std::size_t(icon_size.width() * icon_size.height()), qRgba(0, 0, 0, 0));
        for (int y = 0; y < icon_size.height(); ++y)
            pixels[std::size_t(y * icon_size.width())] = qRgba(255, 255, 255, 255);
        QString const path = write_icon(dir, QString("place_%1.png").arg(QTest::currentDataTag()), icon_size.width(),
                                        icon_size.height(), pixels);

        kv::button_dark button(nullptr);
        button.resize(button_size);
        button.set_icon(path, position.x(), position.y(), 0xFFF0F0F0, 0xFF818885);
        QImage const canvas = paint_icon(button);

        // Only the icon's opaque first column is visible, drawn in the exact normal colour. Every
        // other pixel must remain fully transparent.
        QRect const column(painted.left(), painted.top(), 1, painted.height());
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                QRgb const expected = column.contains(x, y) ? qRgba(129, 136, 133, 255) : qRgba(0, 0, 0, 0);
                if (canvas.pixel(x, y) != expected)
                    QFAIL(qPrintable(QString("pixel %1,%2 is %3").arg(x).arg(y).arg(canvas.pixel(x, y), 8, 16)));
            }
    }

    void scaled_icon_data()
    {
        QTest::addColumn<QSize>("button_size");
        QTest::addColumn<int>("scaled_width");
        QTest::addColumn<QRect>("target");

        // A scaled width of zero or less fills the whole button.
        QTest::addRow("whole button") << QSize(23, 22) << 0 << QRect(0, 0, 23, 22);
        QTest::addRow("negative width: whole button") << QSize(23, 22) << -5 << QRect(0, 0, 23, 22);
        // The height follows the button's aspect, 10·20/40 = 5, and x is centred at (40−10)/2 =
        // 15.
        QTest::addRow("button's aspect") << QSize(40, 20) << 10 << QRect(15, 8, 10, 5);
        // 20·15/40 = 7.5 rounds to a height of 8, and x is centred at (40−20)/2 = 10.
        QTest::addRow("half rounds away from zero") << QSize(40, 15) << 20 << QRect(10, 3, 20, 8);
    }

    void scaled_icon()
    {
        QFETCH(QSize, button_size);
        QFETCH(int, scaled_width);
        QFETCH(QRect, target);

        kv::button_dark button(nullptr);
        button.resize(button_size);
        button.scale_icon = true;
        button.scaled_icon_width = scaled_width;
        // The fixed position is ignored while scaling.
        button.set_icon(solid_icon(dir, "scaled.png", 4, 4), 30, 30, 0xFFF0F0F0, 0xFF818885);
        QImage const canvas = paint_icon(button);

        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                bool const inside = target.contains(x, y);
                // Each pixel must be fully opaque inside the target and anything less outside it,
                // so a stray half-covered edge pixel fails.
                if ((qAlpha(canvas.pixel(x, y)) == 255) != inside)
                    QFAIL(qPrintable(QString("pixel %1,%2 alpha %3").arg(x).arg(y).arg(qAlpha(canvas.pixel(x, y)))));
            }
    }

    void image_choice()
    {
        kv::button_dark button(nullptr);
        button.resize(10, 10);
        button.set_icon(solid_icon(dir, "choice.png", 10, 10), 0, 0, 0xFFF0F0F0, 0xFF818885);
        QRgb const normal = qRgba(129, 136, 133, 255);
        QRgb const highlight = qRgba(240, 240, 240, 255);

        // Idle shows the normal tint, and WA_UnderMouse switches to the highlight tint.
        QCOMPARE(paint_icon(button).pixel(5, 5), normal);
        button.setAttribute(Qt::WA_UnderMouse, true);
        QCOMPARE(paint_icon(button).pixel(5, 5), highlight);
        button.setAttribute(Qt::WA_UnderMouse, false);

        button.setCheckable(true);
        button.setChecked(true);
        QCOMPARE(paint_icon(button).pixel(5, 5), highlight);
        button.set_style(false, true, false, true);
        // A checked button shows the highlight until this set_style call turns that off.
        QCOMPARE(paint_icon(button).pixel(5, 5), normal);

        button.setEnabled(false);
        button.setAttribute(Qt::WA_UnderMouse, true);
        // Disabled wins over hover: the disabled image's alpha 255/2 = 127 is painted in the
        // normal colour's red, 129.
        QCOMPARE(qAlpha(paint_icon(button).pixel(5, 5)), 127);
        QCOMPARE(qRed(paint_icon(button).pixel(5, 5)), 129);
    }

    void checked_frame()
    {
        kv::button_dark button(nullptr);
        button.resize(20, 12);
        button.set_icon(solid_icon(dir, "frame.png", 2, 2), 9, 5, 0xFFF0F0F0, 0xFF818885);
        button.setCheckable(true);
        button.setChecked(true);
        // With the default style a checked button draws no frame, so the left edge stays clear.
        QCOMPARE(paint_icon(button).pixel(0, 6), qRgba(0, 0, 0, 0));

        button.set_style(true, true, true, true);
        QImage canvas = paint_icon(button);
        // Once every set_style flag is on, a checked button gets a frame in the normal colour
        // along the edges, at (0,6) and (10,0). The gap at (5,6) between the frame and the 2×2
        // icon at (9,5) stays clear.
        QCOMPARE(canvas.pixel(0, 6), qRgba(129, 136, 133, 255));
        QCOMPARE(canvas.pixel(10, 0), qRgba(129, 136, 133, 255));
        QCOMPARE(canvas.pixel(5, 6), qRgba(0, 0, 0, 0));

        button.setChecked(false);
        QCOMPARE(paint_icon(button).pixel(0, 6), qRgba(0, 0, 0, 0));
    }

    void checked_and_pressed_icons()
    {
        QString const plain = write_icon(dir, "plain.png", 1, 1, {qRgba(255, 255, 255, 255)});
        QString const other = write_icon(dir, "other.png", 1, 1, {qRgba(255, 255, 255, 255)});
        kv::button_dark button(nullptr);
        button.resize(1, 1);
        button.setCheckable(true);
        button.set_style(false, true, false, true);
        // Only the normal colours differ, in their blue channel, so blue shows which image was
        // painted: 0x11 normal, 0x22 checked, 0x33 pressed, 0x44 the new normal. Highlight is off
        // for checked and there is no hover, so blue 0xFF never appears.
        button.set_icon(plain, 0, 0, 0xFF0000FF, 0xFF000011);
        button.set_checked_icon(other, 0, 0, 0xFF0000FF, 0xFF000022);
        QCOMPARE(qBlue(paint_icon(button).pixel(0, 0)), 0x11);
        button.setChecked(true);
        QCOMPARE(qBlue(paint_icon(button).pixel(0, 0)), 0x22);

        button.set_pressed_icon(other, 0, 0, 0xFF0000FF, 0xFF000033);
        QCOMPARE(qBlue(paint_icon(button).pixel(0, 0)), 0x11); // checked icon is gone
        button.setDown(true);
        QCOMPARE(qBlue(paint_icon(button).pixel(0, 0)), 0x33);

        button.set_icon(plain, 0, 0, 0xFF0000FF, 0xFF000044);
        // A new set_icon shows even while the button is checked and down, so the pressed icon no
        // longer applies either.
        QCOMPARE(qBlue(paint_icon(button).pixel(0, 0)), 0x44);
        QVERIFY(!button.checked_style); // the checked icon's sheet change stays
    }

    // The widget's own painting runs the icon painter, then the extra painter on top.
    void paint_event_order()
    {
        kv::button_dark button(nullptr);
        button.resize(10, 10);
        button.paint_button_first = false;
        button.set_icon(solid_icon(dir, "order.png", 10, 10), 0, 0, 0xFFF0F0F0, 0xFF818885);
        button.custom_paint = [](QPainter& painter) { painter.fillRect(0, 0, 5, 10, QColor(255, 0, 0)); };
        // grab goes through the widget's paint event. Red on the left and the icon tint on the
        // right show that custom_paint drew over the icon.
        QImage const shot = button.grab().toImage();
        QCOMPARE(shot.pixel(2, 5), qRgb(255, 0, 0));
        QCOMPARE(shot.pixel(7, 5), qRgb(129, 136, 133));
    }

    void painter_rejects_other_buttons()
    {
        kv::button_dark::img_highlighter h;
        auto painter_fn = h.get_custom_paint_ex(-1, -1);
        QPushButton plain;
        QImage canvas(4, 4, QImage::Format_ARGB32);
        QPainter painter(&canvas);
        try {
            // Called with a widget that is not a button_dark, the painter's assertion throws a
            // std::string. rfind(…, 0) == 0 checks that the message starts with the given prefix.
            painter_fn(painter, &plain);
            QFAIL("no assertion");
        } catch (std::string const& message) {
            QVERIFY2(message.rfind("assert \"bd\" failed at ", 0) == 0, message.c_str());
        }
    }

    void adjust_width_to_icon()
    {
        kv::button_dark button(nullptr);
        button.set_icon(solid_icon(dir, "wide.png", 13, 12), -1, -1, 0xFFF0F0F0, 0xFF818885);
        // The width becomes the icon width plus both margins, 13 + 3 + 4 = 20, set as both minimum
        // and maximum so it is fixed.
        button.adjust_width_to_icon(3, 4);
        QCOMPARE(button.minimumWidth(), 20);
        QCOMPARE(button.maximumWidth(), 20);
    }

    void momentary_check()
    {
        kv::button_dark button("M", nullptr);
        button.resize(40, 20);
        button.setCheckable(true);
        button.momentary_check = true;
        QSignalSpy clicked(&button, &QPushButton::clicked);

        // In momentary mode a left press checks the button and records the press modifiers. The
        // release unchecks it and clears them.
        QTest::mousePress(&button, Qt::LeftButton, Qt::ShiftModifier);
        QVERIFY(button.isChecked());
        QCOMPARE(button.modifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier));
        QTest::mouseRelease(&button, Qt::LeftButton);
        QVERIFY(!button.isChecked());
        QCOMPARE(button.modifiers(), Qt::KeyboardModifiers());

        // The right button works as a latch instead: each full press and release flips the state.
        // No clicked signal is emitted in this mode.
        QTest::mousePress(&button, Qt::RightButton);
        QTest::mouseRelease(&button, Qt::RightButton);
        QVERIFY(button.isChecked());
        QTest::mousePress(&button, Qt::RightButton);
        QTest::mouseRelease(&button, Qt::RightButton);
        QVERIFY(!button.isChecked());
        QCOMPARE(clicked.count(), 0);

        // Without the mode the button toggles as usual.
        button.momentary_check = false;
        // With the mode off, a plain click toggles the button and emits clicked once.
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(button.isChecked());
        QCOMPARE(clicked.count(), 1);
    }

    void release_handler()
    {
        kv::button_dark button("R", nullptr);
        button.resize(40, 20);
        std::vector<Qt::MouseButton> seen;
        Qt::KeyboardModifiers during;
        // The handler runs on every release, whatever the mouse button, but clicked fires only for
        // the left one.
        button.release_handler = [&](QMouseEvent* event) {
            seen.push_back(event->button());
            during = button.modifiers();
        };
        QSignalSpy clicked(&button, &QPushButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton, Qt::ControlModifier);
        QTest::mouseClick(&button, Qt::RightButton);
        QCOMPARE(seen, (std::vector<Qt::MouseButton>{Qt::LeftButton, Qt::RightButton}));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(button.modifiers(), Qt::KeyboardModifiers());
        QCOMPARE(during, Qt::KeyboardModifiers()); // right press recorded no modifiers
    }

    void exclusive_group_data()
    {
        QTest::addColumn<bool>("uncheck");
        QTest::addRow("unchecks") << true;
        QTest::addRow("keeps checked") << false;
    }

    void exclusive_group()
    {
        QFETCH(bool, uncheck);
        QWidget window;
        auto* first = new kv::button_dark("1", &window);
        auto* second = new kv::button_dark("2", &window);
        first->setGeometry(0, 0, 40, 20);
        second->setGeometry(50, 0, 40, 20);
        QButtonGroup group;
        for (auto* b : {first, second}) {
            b->setCheckable(true);
            group.addButton(b);
        }
        // With uncheck set, clicking the checked member of an exclusive group unchecks it, leaving
        // the group with no checked button while it stays exclusive. The release handler runs once
        // either way.
        first->uncheck_in_exclusive_group = uncheck;
        int released = 0;
        first->release_handler = [&](QMouseEvent*) { ++released; };
        first->setChecked(true);

        QTest::mouseClick(first, Qt::LeftButton, Qt::AltModifier);
        QCOMPARE(first->isChecked(), !uncheck);
        QCOMPARE(group.checkedButton(), uncheck ? nullptr : first);
        QVERIFY(group.exclusive());
        QCOMPARE(released, 1);
        // The unchecking path leaves the press modifiers in place.
        QCOMPARE(first->modifiers(), uncheck ? Qt::KeyboardModifiers(Qt::AltModifier) : Qt::KeyboardModifiers());

        // The other button still works as a normal exclusive member.
        QTest::mouseClick(second, Qt::LeftButton);
        QVERIFY(second->isChecked());
        QVERIFY(!first->isChecked());
    }

    void drag_and_drop()
    {
        kv::button_dark button(nullptr);
        button.setAcceptDrops(true);
        QMimeData mime;
        mime.setText("x");

        QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QApplication::sendEvent(&button, &enter);
        // A drag carrying any data is accepted, and its drop action is set to the proposed one.
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), enter.proposedAction());

        QDropEvent const* received = nullptr;
        button.drop_handler = [&](QDropEvent* event) { received = event; };
        QDropEvent drop(QPoint(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &drop);
        // The drop goes to drop_handler, which receives the very same event object, not a copy.
        QCOMPARE(received, &drop);
    }
};

QTEST_MAIN(tst_button_dark)
#include "tst_button_dark.moc"
