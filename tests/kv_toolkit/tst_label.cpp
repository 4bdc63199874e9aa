/*
 * Checks the look and input handling of kv::label, kv::clickable_label and kv::lineedit. Sheet
 * texts are compared exactly against label_sheet and lineedit_sheet, which fill in the one part
 * that varies: the text decoration or the border colour.
 */
#include <kv/clickable_label.h>
#include <kv/label.h>
#include <kv/lineedit.h>

#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Full clickable_label sheet; only the QLabel text-decoration value changes between hover and
// rest.
QString label_sheet(const char* decoration)
{
    return QString("QLabel { text-decoration: %1; }QToolTip { border:1px solid rgb(99,99,99);"
                   "background-image:none;background-color:rgb(47,47,47); }")
        .arg(decoration);
}

// Full lineedit sheet; the rgb() of the enabled border is the only variable part, and it is given
// as three comma-separated numbers.
QString lineedit_sheet(const char* rgb)
{
    return QString("kv--lineedit{    background:rgb(38,38,38);    color:rgb(198,213,210);    border: 1px solid "
                   "rgb(%1);    selection-background-color:rgb(198,213,210);    selection-color: #000;}"
                   "kv--lineedit:disabled{    border: 1px solid rgb(75,75,75);    background: rgb(47,47,47);    "
                   "color: rgb(100,100,100);}QToolTip{border:1px solid rgb(99,99,99);background-image:none;"
                   "background-color:rgb(47,47,47);}")
        .arg(rgb);
}
} // namespace

class tst_label : public QObject
{
    Q_OBJECT
private slots:
    void label_has_dark_tooltip_sheet()
    {
        kv::label l("Text", nullptr);
        QCOMPARE(l.styleSheet(),
                 QString("QToolTip{border:1px solid rgb(99,99,99);background-image:none;"
                         "background-color:rgb(47,47,47);}"));
        QVERIFY(!l.custom_paint);
    }

    // Counts pixels whose red channel is above 128. White text on black counts, but once
    // custom_paint is set only the 2×2 red square does, which is 4 pixels. That shows the label's
    // own text is no longer drawn.
    void custom_painter_replaces_label_painting()
    {
        QWidget parent;
        parent.setStyleSheet("background:rgb(0,0,0);color:rgb(255,255,255);");
        auto* l = new kv::label("WWWWWWWW", &parent);
        l->setAutoFillBackground(true);
        l->resize(80, 20);
        auto lit_pixels = [&] {
            const QImage img = l->grab().toImage();
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    n += qRed(img.pixel(x, y)) > 128;
            return n;
        };
        QVERIFY(lit_pixels() > 0); // the text shows
        l->custom_paint = [](QPainter& p) { p.fillRect(QRect(0, 0, 2, 2), QColor(255, 0, 0)); };
        QCOMPARE(lit_pixels(), 4); // only what the painter drew
    }

    void clickable_label_data()
    {
        QTest::addColumn<bool>("clickable");
        QTest::addRow("clickable") << true;
        QTest::addRow("plain") << false;
    }
    // Both rows emit clicked on a left press. clickable only changes the cursor, mouse tracking
    // and the hover underline.
    void clickable_label()
    {
        QFETCH(bool, clickable);
        kv::clickable_label l("Link", clickable, nullptr);
        QCOMPARE(l.styleSheet(), label_sheet("none"));
        QCOMPARE(l.cursor().shape(), clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        QCOMPARE(l.hasMouseTracking(), clickable);

        QSignalSpy clicked(&l, &kv::clickable_label::clicked);
        QTest::mousePress(&l, Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(clicked.count(), 1); // a left press clicks either way
        // press_modifiers hold the modifiers of the latest press and go back to none on release.
        QCOMPARE(l.press_modifiers, Qt::KeyboardModifiers(Qt::ShiftModifier));
        QTest::mouseRelease(&l, Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(l.press_modifiers, Qt::KeyboardModifiers(Qt::NoModifier));

        // A right press records its modifiers but emits no click, so the count stays at 1.
        QTest::mousePress(&l, Qt::RightButton, Qt::ControlModifier);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(l.press_modifiers, Qt::KeyboardModifiers(Qt::ControlModifier));

        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(&l, &enter);
        QCOMPARE(l.styleSheet(), label_sheet(clickable ? "underline" : "none"));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&l, &leave);
        QCOMPARE(l.styleSheet(), label_sheet("none"));
    }

    void lineedit_sheet_follows_border_colour()
    {
        kv::lineedit e(nullptr);
        QVERIFY(e.text().isEmpty());
        QCOMPARE(e.styleSheet(), lineedit_sheet("99,99,99"));
        QCOMPARE(e.border_color, QColor(99, 99, 99));
        QVERIFY(e.styleSheet().contains("border: 1px solid rgb(99,99,99);"));
        QVERIFY(!e.testAttribute(Qt::WA_MacShowFocusRect));
        e.set_border_color(QColor(200, 10, 0, 40)); // alpha is not part of the sheet
        QCOMPARE(e.styleSheet(), lineedit_sheet("200,10,0"));
        // The current border colour changes while the default stays 99,99,99.
        QCOMPARE(e.default_border_color, QColor(99, 99, 99));
    }
};

QTEST_MAIN(tst_label)
#include "tst_label.moc"
