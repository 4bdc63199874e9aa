/*
 * Tests kv::button, its html and custom variants, and kv::merge_style_sheet, which writes CSS
 * declarations into a widget's style sheet. The merge rows give a starting sheet and declarations,
 * and each compares the whole resulting string. The button tests send a lone mouse release and
 * record, through timers_started, every timer that release registered. They then deliver each
 * timer's event at once with fire, so the end of the highlight is checked without waiting on a
 * clock. doomed_button keeps a deleted button's bytes reserved and zeroed, so a timer that still
 * reaches it fails the same way on every run.
 */
#include <kv/button.h>
#include <kv/merge_style_sheet.h>

#include <QAbstractEventDispatcher>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTextDocument>
#include <QtTest>

#include <cstddef>
#include <cstring>

namespace {
// idle and lit are the exact sheets a kv::button carries before and during its highlight. Each
// side totals 2px in both: a 2px margin with no border, or a 2px border with no margin. The tests
// compare whole strings, so every character counts.
const QString idle = "border:none;margin:2px 2px 2px 2px;";
const QString lit = "border:2px solid rgb(222,222,222);margin:0px 0px 0px 0px;";
const int highlight_ms = 200;

// Aligned to std::max_align_t so the object placed here meets any alignment. The buffer is a
// single static block, so only one doomed_button can be alive at a time.
alignas(std::max_align_t) unsigned char doomed_storage[1024];

// A button whose memory stays reserved and is zeroed once it is deleted: a
// call into the dead button then faults on a null pointer every time, where
// freed heap memory might still look like a button.
class doomed_button : public kv::button
{
public:
    using kv::button::button;
    // Every allocation returns the same address and ignores the requested size. The static_assert
    // below is what guarantees the object fits.
    static void* operator new(std::size_t) { return doomed_storage; }
    // The sized form zeroes exactly the object's bytes and never hands the memory back, so the
    // dead object stays readable as zeros.
    static void operator delete(void* memory, std::size_t size) { std::memset(memory, 0, size); }
};
static_assert(sizeof(doomed_button) <= sizeof(doomed_storage), "doomed_storage holds one button");

void release(QWidget* w, Qt::MouseButton b = Qt::LeftButton)
{
    // Sends only a release, with no press before it, so the tests show what the button does on a
    // release alone.
    QTest::mouseRelease(w, b, Qt::NoModifier, QPoint(5, 5));
}

// A timer as the event dispatcher holds it.
struct pending_timer
{
    // QPointer turns null when the holder is destroyed, which fire checks before delivering
    // anything.
    QPointer<QObject> owner;
    QAbstractEventDispatcher::TimerInfo info;
};

// What holds the timers a call may start: Qt's single-shot timers live
// beside the event dispatcher, a widget's own timers among its children.
QObjectList timer_holders(QObject* w)
{
    // The widget itself comes last, so timers it starts on itself through startTimer are scanned
    // as well.
    return QAbstractEventDispatcher::instance()->children() + w->children() + QObjectList{w};
}

// The timers that `call` started for the widget.
template<typename Call>
QList<pending_timer> timers_started(QObject* w, Call call)
{
    // Snapshot of the (holder, timer id) pairs that existed before the call. A holder created by
    // the call has no pairs here, so all of its timers count as started.
    QObjectList const before = timer_holders(w);
    QList<QPair<QObject*, int>> known;
    for (QObject* holder : before)
        for (auto const& info : QAbstractEventDispatcher::instance()->registeredTimers(holder))
            known << qMakePair(holder, info.timerId);
    call();
    QList<pending_timer> started;
    for (QObject* holder : timer_holders(w))
        for (auto const& info : QAbstractEventDispatcher::instance()->registeredTimers(holder))
            if (!known.contains(qMakePair(holder, info.timerId)))
                started << pending_timer{holder, info};
    return started;
}

// Fires the timer now, as the event loop does when it falls due: the test
// then waits on no clock, which a busy machine makes late and a coarse timer
// may make early.
void fire(pending_timer const& timer)
{
    // When the holder is gone there is nothing to deliver, so fire returns without effect.
    if (!timer.owner)
        return;
    // The event carries the registered id and goes synchronously to the holder's event handler,
    // the same path a due timer takes.
    QTimerEvent event(timer.info.timerId);
    QCoreApplication::sendEvent(timer.owner, &event);
}
} // namespace

class tst_button : public QObject
{
    Q_OBJECT
private slots:
    void merge_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("declarations");
        QTest::addColumn<QString>("expected");
        // With an empty sheet the declarations are appended unchanged.
        QTest::addRow("append to empty") << ""
                                         << "border:none;margin:2px;"
                                         << "border:none;margin:2px;";
        // Existing declarations are replaced where they stand. Border therefore stays ahead of
        // margin, even though the declarations list margin first.
        QTest::addRow("replace in place keeps order")
            << idle << "margin:0px 0px 0px 0px;border:2px solid rgb(222,222,222);" << lit;
        QTest::addRow("final semicolon added") << ""
                                               << "border:none"
                                               << "border:none;";
        QTest::addRow("present word for word") << idle << idle << idle;
        // The first "border:" in the text sits inside the QToolTip rule, so that one is replaced
        // and QPushButton's border is left alone. Margin is absent, so it is appended at the very
        // end.
        QTest::addRow("first occurrence wins, selectors ignored")
            << "QToolTip{border:1px solid rgb(99,99,99);}QPushButton{border:none;}"
            << "margin:0px 0px 0px 0px;border:2px solid rgb(222,222,222);"
            << "QToolTip{border:2px solid rgb(222,222,222);}QPushButton{border:none;}margin:0px 0px 0px 0px;";
        // Keys are found by a plain text search, so "color:" matches the tail of
        // "background-color:" and its value is replaced.
        QTest::addRow("key found at the end of a longer name") << "background-color:red;"
                                                               << "color:blue;"
                                                               << "background-color:blue;";
        // "junk" has no colon, so it is dropped. Only b:2 is added.
        QTest::addRow("declaration without colon skipped") << "a:1;"
                                                           << "junk;b:2;"
                                                           << "a:1;b:2;";
        // The old declaration has no closing semicolon, so its replacement runs to the end of the
        // sheet and then gains one.
        QTest::addRow("unterminated existing declaration") << "x{} color:red"
                                                           << "color:blue;"
                                                           << "x{} color:blue;";
        // "Color" and "color" are different keys, so the new declaration is appended next to the
        // old one.
        QTest::addRow("case-sensitive keys") << "Color:red;"
                                             << "color:blue;"
                                             << "Color:red;color:blue;";
    }
    void merge()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, declarations);
        QFETCH(QString, expected);
        QWidget w;
        w.setStyleSheet(sheet);
        kv::merge_style_sheet(&w, declarations);
        QCOMPARE(w.styleSheet(), expected);
        // This passes for the "final semicolon added" row only if the call appended ';' to the
        // caller's own string.
        QVERIFY(declarations.endsWith(';'));
    }

    void merge_nothing_leaves_widget_alone()
    {
        QWidget w;
        w.setStyleSheet("a:1;");
        QString none;
        // Empty declarations leave the sheet untouched, and the argument gains no semicolon.
        kv::merge_style_sheet(&w, none);
        QCOMPARE(w.styleSheet(), QString("a:1;"));
        QVERIFY(none.isEmpty());
    }

    void text_button_starts_idle()
    {
        kv::button b("Go", nullptr);
        QCOMPARE(b.text(), QString("Go"));
        QCOMPARE(b.styleSheet(), idle);
        QCOMPARE(b.focusPolicy(), Qt::NoFocus);
        QVERIFY(!b.highlighted);
        // A text button has an invalid highlight_rect, so its highlight is carried by the sheet,
        // not painted.
        QVERIFY(!b.highlight_rect.isValid());
    }

    void release_highlights_through_sheet_for_200ms()
    {
        kv::button b("Go", nullptr);
        QStringList order;
        connect(&b, &QAbstractButton::clicked, [&](bool c) { order << QString("clicked %1").arg(c); });
        connect(&b, &QAbstractButton::released, [&] { order << "released"; });
        connect(&b, &QAbstractButton::toggled, [&](bool c) { order << QString("toggled %1").arg(c); });

        QList<pending_timer> const timers = timers_started(&b, [&] { release(&b); });
        // A single release emits clicked(false), then released, then toggled(false), in that
        // order.
        QCOMPARE(order, QStringList({"clicked 0", "released", "toggled 0"}));
        QVERIFY(b.highlighted);
        QCOMPARE(b.styleSheet(), lit);

        // The highlight lasts as long as its one timer's interval.
        QCOMPARE(timers.size(), 1);
        QCOMPARE(timers[0].info.interval, highlight_ms);
        // Delivering the one timer ends the highlight and puts the idle sheet back.
        fire(timers[0]);
        QVERIFY(!b.highlighted);
        QCOMPARE(b.styleSheet(), idle);
    }

    void every_button_and_any_position_counts()
    {
        kv::button b("Go", nullptr);
        QSignalSpy clicked(&b, &QAbstractButton::clicked);
        // Any mouse button, and a release far outside the widget, both emit clicked.
        release(&b, Qt::RightButton);
        QTest::mouseRelease(&b, Qt::LeftButton, Qt::NoModifier, QPoint(-50, -50));
        QCOMPARE(clicked.count(), 2);
    }

    void release_never_changes_checked_state()
    {
        kv::button b("Go", nullptr);
        b.setCheckable(true);
        b.setChecked(true);
        QSignalSpy clicked(&b, &QAbstractButton::clicked);
        QSignalSpy toggled(&b, &QAbstractButton::toggled);
        release(&b);
        // A release leaves a checked button checked. clicked reports false, while toggled reports
        // the current state, true.
        QVERIFY(b.isChecked());
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).toBool(), false);
        QCOMPARE(toggled.at(0).at(0).toBool(), true);
    }

    void tooltip_rule_takes_the_highlight_border()
    {
        kv::button b("", nullptr);
        b.setStyleSheet("QToolTip{border:1px solid rgb(99,99,99);}QPushButton{border:none;}");
        release(&b);
        // This follows from the merge's first-occurrence rule: the highlight border lands in the
        // QToolTip rule and margin is appended.
        QCOMPARE(b.styleSheet(),
                 QString("QToolTip{border:2px solid rgb(222,222,222);}QPushButton{border:none;}"
                         "margin:0px 0px 0px 0px;"));
    }

    void rectangle_highlight_is_painted_not_styled()
    {
        QWidget parent;
        // The parent and button backgrounds are both black, so a red channel above 180 can only
        // come from the painted frame.
        parent.setStyleSheet("background:rgb(0,0,0);");
        auto* b = new kv::button(&parent, QRect(0, 0, 100, 40));
        b->setStyleSheet("QPushButton{background:rgb(0,0,0);border:none;}");
        b->setGeometry(0, 0, 110, 50);
        QCOMPARE(b->highlight_rect, QRect(4, 4, 97, 37));
        const QString sheet = b->styleSheet();

        auto frame_at = [&](int x, int y) { return b->grab().toImage().pixelColor(x, y); };
        QVERIFY(frame_at(4, 20).red() < 100);
        QList<pending_timer> const timers = timers_started(b, [b] { release(b); });
        // A rectangle highlight leaves the style sheet exactly as it was.
        QCOMPARE(b->styleSheet(), sheet);
        QVERIFY(frame_at(4, 20).red() > 180); // left edge of the frame
        QVERIFY(frame_at(100, 39).red() > 180); // bottom-right corner
        QVERIFY(frame_at(50, 20).red() < 100); // inside stays clear
        QCOMPARE(timers.size(), 1);
        fire(timers[0]);
        QVERIFY(!b->highlighted);
        QVERIFY(frame_at(4, 20).red() < 100);
    }

    void timer_dies_with_button()
    {
        auto* b = new doomed_button("Go", nullptr);
        QList<pending_timer> const timers = timers_started(b, [b] { release(b); });
        QCOMPARE(timers.size(), 1);
        // The button's bytes are now zero. The test passes only if delivering the leftover timer
        // event never reaches the button.
        delete b;
        // A timer left behind, fired as it falls due, must not reach the
        // dead button.
        fire(timers[0]);
    }

    void html_face_becomes_icon()
    {
        const QString html = "<b>LUT</b> <i>now</i>";
        kv::button_html b(html, nullptr);
        QTextDocument doc;
        doc.setHtml(html);
        // The icon is sized to the layout QTextDocument gives the same html, with each side
        // truncated to int. The text itself stays empty.
        QCOMPARE(b.iconSize(), QSize(int(doc.size().width()), int(doc.size().height())));
        QVERIFY(!b.icon().isNull());
        QVERIFY(b.text().isEmpty());
        QCOMPARE(b.styleSheet(), idle);
        QVERIFY(!b.highlight_rect.isValid());
    }

    void custom_button_paints_only_through_callback()
    {
        QWidget parent;
        auto* b = new kv::button_custom("Hidden", &parent);
        b->resize(30, 20);
        // no bevel, no text: only the background behind it, one colour
        const QImage bare = b->grab().toImage();
        // Without a callback the button draws nothing of its own: every pixel equals the first,
        // which is the parent's background.
        for (int y = 0; y < bare.height(); ++y)
            for (int x = 0; x < bare.width(); ++x)
                QCOMPARE(bare.pixel(x, y), bare.pixel(0, 0));
        QPushButton plain("Hidden", &parent);
        plain.resize(30, 20);
        // A plain QPushButton with the same text and size renders differently, so the single
        // colour above cannot just be a blank render.
        QVERIFY(plain.grab().toImage() != bare);

        // Once custom_paint is set, grab runs it with the widget's painter, and its fill shows at
        // the centre pixel.
        b->custom_paint = [b](QPainter& p) { p.fillRect(b->rect(), QColor(10, 200, 30)); };
        const QImage painted = b->grab().toImage();
        QCOMPARE(painted.pixelColor(15, 10), QColor(10, 200, 30));
    }
};

QTEST_MAIN(tst_button)
#include "tst_button.moc"
