/*
 * Checks kv::message_box: its fixed style, the static helpers that build, run and answer a box,
 * and the rules for buttons, the default button, custom button texts, Escape and the debug line
 * printed when verbose is set. Each test registers a handler through on_modal before calling a
 * helper. The handler runs while the box is open, records what it sees with inspect, then closes
 * the box by clicking a button, calling done or pressing Escape. The test compares the returned
 * button and the recorded state afterwards, and the static verbose flag is reset after each test
 * function.
 */
#include <kv/message_box.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <functional>

#include <support/modal.h>

using box_call = std::function<QMessageBox::StandardButton()>;
using text_map = QMap<int, QString>;
// Lets std::function calls be stored in QTest data columns and fetched with QFETCH.
Q_DECLARE_METATYPE(box_call)

namespace {

// Returns the first button whose shown text matches exactly, or nullptr, so custom texts can be
// clicked without knowing which standard button carries them.
QAbstractButton* button_with_text(QMessageBox* box, QString const& text)
{
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}

// What the timer saw of the box before it answered.
struct seen_box
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    // Starts at -1 so that a box that was never inspected cannot pass a check expecting 0.
    int default_button = -1;
    text_map texts;
    QString icon_label_sheet;
    QWidget* parent = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
};

seen_box inspect(QMessageBox* box)
{
    seen_box seen;
    seen.icon = box->icon();
    seen.buttons = int(box->standardButtons());
    // 0 stands for no default button; otherwise this holds the default's standard button value.
    seen.default_button = box->defaultButton() ? int(box->standardButton(box->defaultButton())) : 0;
    // Keyed by standard button value, so rows can look up the text shown on Yes, No and the
    // others.
    for (QAbstractButton* b : box->buttons())
        seen.texts.insert(int(box->standardButton(b)), b->text());
    // The icon label is found by the object name QMessageBox gives it; the sheet stays empty if no
    // such child exists.
    if (auto* label = box->findChild<QLabel*>("qt_msgboxex_icon_label"))
        seen.icon_label_sheet = label->styleSheet();
    seen.parent = box->parentWidget();
    seen.modality = box->windowModality();
    return seen;
}

} // namespace

// window is a single shown widget, shared as the parent by every test; initTestCase creates it and
// cleanupTestCase deletes it.
class tst_message_box : public QObject
{
    Q_OBJECT

    QWidget* window = nullptr;

private slots:
    void initTestCase()
    {
        window = new QWidget;
        window->resize(200, 100);
        window->show();
    }

    void cleanupTestCase() { delete window; }

    // verbose is static, so a test that sets it must not affect the next one.
    void cleanup() { kv::message_box::verbose = false; }

    void box_style()
    {
        kv::message_box box(QMessageBox::Warning, "T", "X", QMessageBox::Ok, window);
        QCOMPARE(box.styleSheet(),
                 QString("* {background-color: rgb(47,47,47);color: rgb(198,213,210); }"
                         "QAbstractButton{padding-left:0.5em; padding-top: 0.5ex; padding-right: 0.5em; "
                         "padding-bottom: 0.25ex; border-style:none;border-width:3px;"
                         "border-image:url(:/gui/button/dark_normal.png) 3 stretch;}"
                         "QAbstractButton::pressed{border-style:none;border-width:3px;"
                         "border-image:url(:/gui/button/dark_pressed.png) 3 stretch;}"
                         "QAbstractButton::hover{color:#f0f0f0;}"
                         "QAbstractButton::disabled{color:rgba(129,136,133,50%);}"));
        // The fixed-size dialog hint is set by the kv::message_box constructor, which keeps the
        // title, text, buttons and parent as given.
        QVERIFY(box.windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
        QCOMPARE(box.windowTitle(), QString("T"));
        QCOMPARE(box.text(), QString("X"));
        QCOMPARE(box.standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.parentWidget(), window);
    }

    void static_functions_data()
    {
        QTest::addColumn<box_call>("call");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("default_button");
        QTest::addColumn<text_map>("texts"); // replaced texts only
        QTest::addColumn<QString>("click"); // empty: click the button of `result`
        QTest::addColumn<int>("result");

        QWidget* w = window;
        using M = QMessageBox;
        QTest::addRow("critical with defaults")
            << box_call([w] { return kv::message_box::critical(w, "T", "X"); }) << int(M::Critical) << int(M::Ok)
            << int(M::Ok) << text_map() << QString() << int(M::Ok);
        QTest::addRow("information with defaults")
            << box_call([w] { return kv::message_box::information(w, "T", "X"); }) << int(M::Information) << int(M::Ok)
            << int(M::Ok) << text_map() << QString() << int(M::Ok);
        // Save (0x800) comes before Open (0x2000) in bit order and both have the accept role, so
        // Save becomes the default; the handler then clicks Open, which the helper returns.
        QTest::addRow("warning: first accept button in bit order")
            << box_call([w] { return kv::message_box::warning(w, "T", "X", M::Open | M::Save | M::Cancel); })
            << int(M::Warning) << int(M::Open | M::Save | M::Cancel) << int(M::Save) << text_map() << QString()
            << int(M::Open);
        // Neither Discard nor Cancel has the accept role, so no default is set and default_button
        // is 0.
        QTest::addRow("warning: no accept button, no default")
            << box_call([w] { return kv::message_box::warning(w, "T", "X", M::Discard | M::Cancel); })
            << int(M::Warning) << int(M::Discard | M::Cancel) << 0 << text_map() << QString() << int(M::Discard);
        // With its default buttons, question shows Yes and No with no default; the handler clicks
        // No.
        QTest::addRow("question with defaults: no default")
            << box_call([w] { return kv::message_box::question(w, "T", "X"); }) << int(M::Question)
            << int(M::Yes | M::No) << 0 << text_map() << QString() << int(M::No);
        QTest::addRow("question: requested default")
            << box_call([w] { return kv::message_box::question(w, "T", "X", M::Yes | M::No | M::Cancel, M::No); })
            << int(M::Question) << int(M::Yes | M::No | M::Cancel) << int(M::No) << text_map() << QString()
            << int(M::Cancel);
        // A requested default that is not among the buttons leaves the box without any default.
        QTest::addRow("critical: default not offered")
            << box_call([w] { return kv::message_box::critical(w, "T", "X", M::Ok, M::Cancel); }) << int(M::Critical)
            << int(M::Ok) << 0 << text_map() << QString() << int(M::Ok);
        // Custom texts go to Yes and No in order and the requested default is Yes; clicking "Drop"
        // returns No.
        QTest::addRow("question with two texts")
            << box_call([w] { return kv::message_box::question(w, "T", "X", "Keep", "Drop", M::Yes); })
            << int(M::Question) << int(M::Yes | M::No) << int(M::Yes)
            << text_map{{int(M::Yes), "Keep"}, {int(M::No), "Drop"}} << QString("Drop") << int(M::No);
        QTest::addRow("question with three texts")
            << box_call([w] { return kv::message_box::question(w, "T", "X", "Save", "Lose", "Back", M::Cancel); })
            << int(M::Question) << int(M::Yes | M::No | M::Cancel) << int(M::Cancel)
            << text_map{{int(M::Yes), "Save"}, {int(M::No), "Lose"}, {int(M::Cancel), "Back"}} << QString("Back")
            << int(M::Cancel);
        // Four texts map to Yes, No, YesToAll and NoToAll in that order. NoButton leaves the box
        // without a default, and clicking the third text returns YesToAll.
        QTest::addRow("question with four texts")
            << box_call([w] { return kv::message_box::question(w, "T", "X", "A", "B", "C", "D", M::NoButton); })
            << int(M::Question) << int(M::Yes | M::YesToAll | M::No | M::NoToAll) << 0
            << text_map{{int(M::Yes), "A"}, {int(M::No), "B"}, {int(M::YesToAll), "C"}, {int(M::NoToAll), "D"}}
            << QString("C") << int(M::YesToAll);
        QTest::addRow("question with four texts, default no to all")
            << box_call([w] { return kv::message_box::question(w, "T", "X", "A", "B", "C", "D", M::NoToAll); })
            << int(M::Question) << int(M::Yes | M::YesToAll | M::No | M::NoToAll) << int(M::NoToAll)
            << text_map{{int(M::Yes), "A"}, {int(M::No), "B"}, {int(M::YesToAll), "C"}, {int(M::NoToAll), "D"}}
            << QString("D") << int(M::NoToAll);
        QTest::addRow("critical with two texts")
            << box_call([w] { return kv::message_box::critical(w, "T", "X", "Retry", "Stop", M::No); })
            << int(M::Critical) << int(M::Yes | M::No) << int(M::No)
            << text_map{{int(M::Yes), "Retry"}, {int(M::No), "Stop"}} << QString("Retry") << int(M::Yes);
        // A box built with NoButton and run through exec_box shows Ok as its default, as the
        // static helpers do, with the same icon label sheet and modality.
        QTest::addRow("built by the caller, run alike") << box_call([w] {
            kv::message_box box(M::Critical, "T", "X", M::NoButton, w);
            box.setTextFormat(Qt::PlainText);
            box.setDetailedText("D");
            return kv::message_box::exec_box(box);
        }) << int(M::Critical) << int(M::Ok) << int(M::Ok)
                                                        << text_map() << QString() << int(M::Ok);
        // Without a parent the box has none either; static_functions picks out this row by its
        // data tag.
        QTest::addRow("no parent") << box_call([] { return kv::message_box::information(nullptr, "T", "X"); })
                                   << int(M::Information) << int(M::Ok) << int(M::Ok) << text_map() << QString()
                                   << int(M::Ok);
    }

    void static_functions()
    {
        QFETCH(box_call, call);
        QFETCH(int, icon);
        QFETCH(int, buttons);
        QFETCH(int, default_button);
        QFETCH(text_map, texts);
        QFETCH(QString, click);
        QFETCH(int, result);

        seen_box seen;
        bool answered = false;
        // If neither the click text nor result names a button, the handler clicks the first
        // button, so the call still returns.
        test_support::on_modal<QMessageBox>([&](QMessageBox* box) {
            seen = inspect(box);
            QAbstractButton* target =
                click.isEmpty() ? box->button(QMessageBox::StandardButton(result)) : button_with_text(box, click);
            if (!target)
                target = box->buttons().value(0);
            answered = true;
            target->click();
        });
        QMessageBox::StandardButton const answer = call();

        // answered shows the handler ran, so the comparisons below are not made against an empty
        // seen_box.
        QVERIFY(answered);
        QCOMPARE(int(answer), result);
        QCOMPARE(int(seen.icon), icon);
        QCOMPARE(seen.buttons, buttons);
        QCOMPARE(seen.default_button, default_button);
        // Only replaced texts are checked; the texts of standard buttons are left to Qt.
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            QCOMPARE(seen.texts.value(it.key()), it.value());
        QCOMPARE(seen.icon_label_sheet,
                 QString("background: none; background-color: rgb(47,47,47); color: rgb(184,196,191);"));
        // Every helper runs the box application-modal, whatever its parent.
        QCOMPARE(seen.modality, Qt::ApplicationModal);
        QCOMPARE(seen.parent, QTest::currentDataTag() == QByteArray("no parent") ? nullptr : window);
    }

    void ended_without_click_is_cancel_data()
    {
        QTest::addColumn<bool>("verbose");
        QTest::addRow("quiet") << false;
        QTest::addRow("verbose") << true;
    }

    void ended_without_click_is_cancel()
    {
        QFETCH(bool, verbose);
        kv::message_box::verbose = verbose;
        // ignoreMessage makes the test expect this exact debug line and fail if it is not printed.
        if (verbose)
            QTest::ignoreMessage(QtDebugMsg, "MessageBox \"Title\" \"Text\": Cancel");
        // done(-1) closes the box without any button, which the helper reports as Cancel.
        test_support::on_modal<QMessageBox>([](QMessageBox* box) { box->done(-1); });
        QCOMPARE(kv::message_box::critical(window, "Title", "Text"), QMessageBox::Cancel);
    }

    void verbose_names_the_clicked_button()
    {
        kv::message_box::verbose = true;
        // The debug line names the clicked button by its shown text and keeps the newline and the
        // non-ASCII title as given.
        QTest::ignoreMessage(QtDebugMsg, "MessageBox \"Größe\" \"Line one\nline two\": Behalten");
        test_support::on_modal<QMessageBox>([](QMessageBox* box) { button_with_text(box, "Behalten")->click(); });
        // The first text goes to Yes, so clicking "Behalten" returns Yes even though No is the
        // default.
        QCOMPARE(
            kv::message_box::question(window, "Größe", "Line one\nline two", "Behalten", "Verwerfen", QMessageBox::No),
            QMessageBox::Yes);
    }

    void escape_takes_the_escape_button()
    {
        // Of Ok and Cancel, Escape selects Cancel, and the helper returns it.
        test_support::on_modal<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
        QCOMPARE(kv::message_box::warning(window, "T", "X", QMessageBox::Ok | QMessageBox::Cancel),
                 QMessageBox::Cancel);
    }
};

QTEST_MAIN(tst_message_box)
#include "tst_message_box.moc"
