/*
 * Drives the kv::input_dialog helpers and the style functions through a real QInputDialog.
 * test_support::on_modal hands each modal dialog to a callback. The callback records its set-up
 * through describe, along with its sheet, flags and parent, and then answers it as the data row
 * says. The test compares those records and the helper's return value with the row. One shown
 * window is the parent for every row. cleanup resets the global flat-style switch so later cases
 * see the dark sheet again.
 */
#include <kv/input_dialog.h>

#include <QApplication>
#include <QtTest>

#include <functional>

#include <support/modal.h>

using dialog_call = std::function<QString(bool*)>;
using dialog_answer = std::function<void(QInputDialog*)>;
// Registering the two std::function types lets QTest data columns hold them, so each row carries
// its own call and its own answer.
Q_DECLARE_METATYPE(dialog_call)
Q_DECLARE_METATYPE(dialog_answer)

namespace {

// Expected dark sheet, compared character for character. Any change to the sheet the library
// applies must be mirrored here.
QString const dark_sheet =
    "* {background: none;background-color: rgb(47,47,47);border-image: none;color: rgb(198,213,210); }"
    "QAbstractButton{padding-left:0.5em; padding-top: 0.5ex; padding-right: 0.5em; padding-bottom: 0.25ex; "
    "border-style:none;border-width:3px;border-image:url(:/gui/button/dark_normal.png) 3 stretch;}"
    "QAbstractButton::pressed{border-style:none;border-width:3px;border-image:url(:/gui/button/dark_pressed.png) 3 "
    "stretch;}"
    "QAbstractButton::hover{color:#f0f0f0;}"
    "QAbstractButton::disabled{color:rgba(129,136,133,50%);}"
    "QLineEdit { border: 1px solid rgb(99,99,99); background-color: rgb(38,38,38); }"
    "QComboBox{padding-left:0.2em;margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:rgb(200,"
    "210,200);font-size:12px;background-color:rgb(36,36,36);border: 1px solid rgb(99,99,99);selection-color:#000;}"
    "QComboBox QAbstractItemView{margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:rgb(200,"
    "210,200);background-color:rgb(36,36,36);border: 1px solid rgb(99,99,99);selection-color:#000;}"
    "QComboBox QAbstractItemView::item{padding-left:0.5em;}"
    "QComboBox::drop-down{outline:0px;selection-background-color:rgb(200,210,200);border-width:0px;border-left:1px "
    "solid rgb(99,99,99);}"
    "QComboBox::down-arrow{image:url(:/gui/combobox/arrow.png);width:20;}"
    "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}"
    "QScrollBar:vertical{border: none; background-color:rgb(47,47,47); width:11px; margin: 0px 0px 0px 0px; }"
    "QScrollBar::handle:vertical{border: 1px solid black; border-radius: 5px; background: rgb(0,0,0); min-height: "
    "20px;}"
    "QScrollBar::add-line:vertical{background: black; height: 0px; subcontrol-position: bottom; subcontrol-origin: "
    "margin;}"
    "QScrollBar::sub-line:vertical{background: black; height: 0px; subcontrol-position: top; subcontrol-origin: "
    "margin;}";

// Expected flat sheet. It differs from dark_sheet mainly in borderless buttons, line edit and
// combo boxes, and in its line edit colours.
QString const flat_sheet =
    "* {background: none;background-color: rgb(47,47,47);border-image: none;color: rgb(198,213,210); }"
    "QAbstractButton{padding-left:0.5em; padding-top: 0.5ex; padding-right: 0.5em; padding-bottom: 0.25ex; "
    "border:none;}"
    "QAbstractButton::pressed{border-style:none;border:none;}"
    "QAbstractButton::hover{color:#f0f0f0;}"
    "QAbstractButton::disabled{color:rgba(129,136,133,50%);}"
    "QLineEdit {background:rgb(38,38,38);color:rgb(220,220,220);border:none;selection-background-color:rgb(198,213,"
    "210);selection-color:#000;}"
    "QComboBox{padding-left:0.2em;margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:rgb(200,"
    "210,200);font-size:12px;background-color:rgb(36,36,36);border:none;selection-color:#000;color:rgb(160,160,160);"
    "}"
    "QComboBox QAbstractItemView{margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:rgb(200,"
    "210,200);background-color:rgb(36,36,36);border:none;selection-color:#000;color:rgb(198,213,210);}"
    "QComboBox QAbstractItemView::item{padding-left:0.5em;}"
    "QComboBox::drop-down{outline:0px;selection-background-color:rgb(200,210,200);border:none;}"
    "QComboBox::down-arrow{image:url(:/gui/combobox/arrow.png);width:20;}"
    "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}"
    "QScrollBar:vertical{border: none; background-color:rgb(47,47,47); width:11px; margin: 0px 0px 0px 0px; }"
    "QScrollBar::handle:vertical{border: 1px solid black; border-radius: 5px; background: rgb(0,0,0); min-height: "
    "20px;}"
    "QScrollBar::add-line:vertical{background: black; height: 0px; subcontrol-position: bottom; subcontrol-origin: "
    "margin;}"
    "QScrollBar::sub-line:vertical{background: black; height: 0px; subcontrol-position: top; subcontrol-origin: "
    "margin;}";

// The set-up the caller asked for, as the open dialog shows it.
QString describe(QInputDialog* d)
{
    // Title and label are shared by every mode; the mode word is put in front of them below.
    QString const head = d->windowTitle() + "|" + d->labelText() + "|";
    // The two numeric modes return from inside the switch. Text mode falls through so that the
    // code below can tell an item dialog, a multi-line dialog and a single-line dialog apart.
    switch (d->inputMode()) {
    case QInputDialog::IntInput:
        return "int|" + head
            + QString("%1..%2 %3 step %4")
                  .arg(d->intMinimum())
                  .arg(d->intMaximum())
                  .arg(d->intValue())
                  .arg(d->intStep());
    case QInputDialog::DoubleInput:
        return "double|" + head
            + QString("%1..%2 %3 dec %4")
                  .arg(d->doubleMinimum())
                  .arg(d->doubleMaximum())
                  .arg(d->doubleValue(), 0, 'f', 4)
                  .arg(d->doubleDecimals());
    case QInputDialog::TextInput:
        break;
    }
    // Input method hints are printed as an integer for every text-mode description.
    QString const hints = QString(" hints %1").arg(int(d->inputMethodHints()));
    // A non-empty item list marks an item dialog; it is checked before the plain-text-edit option.
    if (!d->comboBoxItems().isEmpty())
        return "item|" + head + d->comboBoxItems().join(",") + " '" + d->textValue() + "'"
            + (d->isComboBoxEditable() ? " editable" : " fixed") + hints;
    if (d->testOption(QInputDialog::UsePlainTextEditForTextInput))
        return "multi|" + head + "'" + d->textValue() + "'" + hints;
    // Only single-line text reports echo mode and button texts, since those are the parts get_text
    // can set.
    return "text|" + head + "'" + d->textValue() + "'" + QString(" echo %1 ").arg(int(d->textEchoMode()))
        + d->okButtonText() + "/" + d->cancelButtonText() + hints;
}

// Builds an answer that first applies an optional change, standing in for a user edit, and then
// accepts. With no change, the dialog is accepted as shown.
dialog_answer accept_with(std::function<void(QInputDialog*)> change = {})
{
    return [change](QInputDialog* d) {
        if (change)
            change(d);
        d->accept();
    };
}

// Rejects without touching the value, so only the helper's own cancel result is checked.
dialog_answer const cancel = [](QInputDialog* d) { d->reject(); };

} // namespace

// window is created and shown once in initTestCase and deleted in cleanupTestCase. Every helper
// call uses it as parent, and functions checks that the dialog's parent is this window.
class tst_input_dialog : public QObject
{
    Q_OBJECT

    QWidget* window = nullptr;

private slots:
    void initTestCase()
    {
        window = new QWidget;
        window->show();
    }

    void cleanupTestCase() { delete window; }

    // flat_switch_applies_to_next_dialog sets the global switch. Resetting it after every case
    // keeps later dialogs on the dark sheet that functions expects.
    void cleanup() { kv::input_dialog::new_flat_style = false; }

    void style_functions_data()
    {
        QTest::addColumn<bool>("flat");
        QTest::addColumn<QString>("sheet");
        QTest::addRow("dark") << false << dark_sheet;
        QTest::addRow("flat") << true << flat_sheet;
    }

    void style_functions()
    {
        QFETCH(bool, flat);
        QFETCH(QString, sheet);
        // The flags include the context-help hint so the test can see the style functions remove
        // it while keeping the stays-on-top hint.
        QInputDialog dialog(nullptr, Qt::Dialog | Qt::WindowContextHelpButtonHint | Qt::WindowStaysOnTopHint);
        if (flat)
            kv::style_dialog_flat(dialog);
        else
            kv::style_dialog(dialog);
        QCOMPARE(dialog.styleSheet(), sheet);
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        QVERIFY(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    }

    void functions_data()
    {
        QTest::addColumn<dialog_call>("call");
        QTest::addColumn<dialog_answer>("answer");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("ok");

        QWidget* w = window;
        // Qt's default button texts are read from a fresh dialog, so the rows hold whatever texts
        // the running Qt uses.
        QString const qt_ok = QInputDialog().okButtonText();
        QString const qt_cancel = QInputDialog().cancelButtonText();

        // Range before value: 500 must survive the dialog's default range.
        QTest::addRow("int accepted as shown") << dialog_call([w](bool* ok) {
            return QString::number(kv::input_dialog::get_int(w, "T", "L", 500, 0, 1000, 25, ok));
        }) << accept_with() << "int|T|L|0..1000 500 step 25"
                                               << "500" << true;
        QTest::addRow("int accepted after a change") << dialog_call([w](bool* ok) {
            // describe runs before the answer, so the set-up still reads 5, while the value set to
            // 7 before accepting is what comes back.
            return QString::number(kv::input_dialog::get_int(w, "T", "L", 5, 0, 10, 1, ok));
        }) << accept_with([](QInputDialog* d) { d->setIntValue(7); })
                                                     << "int|T|L|0..10 5 step 1"
                                                     << "7" << true;
        // Rejecting after setting 9 returns the initial 5 with ok false: a cancelled get_int
        // returns its value argument.
        QTest::addRow("int cancelled") << dialog_call([w](bool* ok) {
            return QString::number(kv::input_dialog::get_int(w, "T", "L", 5, 0, 10, 1, ok));
        }) << dialog_answer([](QInputDialog* d) {
            d->setIntValue(9);
            d->reject();
        }) << "int|T|L|0..10 5 step 1"
                                       << "5" << false;
        // The dialog clamps 50 to the maximum of 10 and shows that, yet cancelling still returns
        // the caller's 50 unchanged.
        QTest::addRow("int cancelled keeps a value out of range") << dialog_call([w](bool* ok) {
            return QString::number(kv::input_dialog::get_int(w, "T", "L", 50, 0, 10, 1, ok));
        }) << cancel << "int|T|L|0..10 10 step 1"
                                                                  << "50" << false;

        // Decimals before value: the value is rounded to them.
        QTest::addRow("double accepted as shown") << dialog_call([w](bool* ok) {
            return QString::number(kv::input_dialog::get_double(w, "T", "L", 314.159, 0, 1000, 2, ok));
        }) << accept_with() << "double|T|L|0..1000 314.1600 dec 2"
                                                  << "314.16" << true;
        // As with int, a cancelled double returns the 0.125 passed in, not the 0.5 set before
        // rejecting.
        QTest::addRow("double cancelled") << dialog_call([w](bool* ok) {
            return QString::number(kv::input_dialog::get_double(w, "T", "L", 0.125, -1, 1, 3, ok));
        }) << dialog_answer([](QInputDialog* d) {
            d->setDoubleValue(0.5);
            d->reject();
        }) << "double|T|L|-1..1 0.1250 dec 3"
                                          << "0.125" << false;

        QStringList const items{"red", "green", "blue"};
        // Index 1 preselects green in a fixed combo box; accepting returns that item.
        QTest::addRow("item accepted as shown") << dialog_call([w, items](bool* ok) {
            return kv::input_dialog::get_item(w, "T", "L", items, 1, false, ok);
        }) << accept_with() << "item|T|L|red,green,blue 'green' fixed hints 0"
                                                << "green" << true;
        // An editable combo box accepts text that is not in the list. The input method hint passed
        // in shows up in the description.
        QTest::addRow("item accepted after a change")
            << dialog_call([w, items](bool* ok) {
                   return kv::input_dialog::get_item(w, "T", "L", items, 0, true, ok, Qt::WindowFlags(),
                                                     Qt::ImhNoPredictiveText);
               })
            << accept_with([](QInputDialog* d) { d->setTextValue("cyan"); })
            << QString("item|T|L|red,green,blue 'red' editable hints %1").arg(int(Qt::ImhNoPredictiveText)) << "cyan"
            << true;
        // Cancelling returns the item at the given index, blue, even after the text was changed to
        // red.
        QTest::addRow("item cancelled") << dialog_call([w, items](bool* ok) {
            return kv::input_dialog::get_item(w, "T", "L", items, 2, true, ok);
        }) << dialog_answer([](QInputDialog* d) {
            d->setTextValue("red");
            d->reject();
        }) << "item|T|L|red,green,blue 'blue' editable hints 0"
                                        << "blue" << false;
        // Index -1 still shows the first item, but cancelling returns a null QString because no
        // item sits at that index.
        QTest::addRow("item before the list, cancelled") << dialog_call([w, items](bool* ok) {
            return kv::input_dialog::get_item(w, "T", "L", items, -1, true, ok);
        }) << cancel << "item|T|L|red,green,blue 'red' editable hints 0"
                                                         << QString() << false;
        // Index 3 is one past the end and behaves like -1: red is shown, and a null string is
        // returned on cancel.
        QTest::addRow("item past the list, cancelled")
            << dialog_call([w, items](bool* ok) { return kv::input_dialog::get_item(w, "T", "L", items, 3, true, ok); })
            << cancel << "item|T|L|red,green,blue 'red' editable hints 0" << QString() << false;

        // The plain-text-edit option is what lets describe report this dialog as multi; the
        // newline passes both ways.
        QTest::addRow("multi-line accepted")
            << dialog_call([w](bool* ok) { return kv::input_dialog::get_multi_line_text(w, "T", "L", "a\nb", ok); })
            << accept_with([](QInputDialog* d) { d->setTextValue("one\ntwo"); }) << "multi|T|L|'a\nb' hints 0"
            << "one\ntwo" << true;
        // Cancelled multi-line and text dialogs return a null string, unlike get_int, get_double
        // and get_item, which return their initial value or item.
        QTest::addRow("multi-line cancelled")
            << dialog_call([w](bool* ok) { return kv::input_dialog::get_multi_line_text(w, "T", "L", "a\nb", ok); })
            << cancel << "multi|T|L|'a\nb' hints 0" << QString() << false;

        // Password echo mode, a hidden-text hint and own button texts all show up in the
        // description, and accepting returns the edited text.
        QTest::addRow("text with own button texts") << dialog_call([w](bool* ok) {
            return kv::input_dialog::get_text(w, "T", "L", QLineEdit::Password, "secret", ok, Qt::WindowFlags(),
                                              Qt::ImhHiddenText, "Go", "Stop");
        }) << accept_with([](QInputDialog* d) { d->setTextValue("other"); })
                                                    << QString("text|T|L|'secret' echo %1 Go/Stop hints %2")
                                                           .arg(int(QLineEdit::Password))
                                                           .arg(int(Qt::ImhHiddenText))
                                                    << "other" << true;
        // With no button texts passed, the dialog keeps Qt's own texts.
        QTest::addRow("text keeps Qt's button texts") << dialog_call([w](bool* ok) {
            return kv::input_dialog::get_text(w, "T", "L", QLineEdit::Normal, "x", ok);
        }) << accept_with() << QString("text|T|L|'x' echo 0 %1/%2 hints 0").arg(qt_ok, qt_cancel)
                                                      << "x" << true;
        QTest::addRow("text cancelled") << dialog_call([w](bool* ok) {
            return kv::input_dialog::get_text(w, "T", "L", QLineEdit::Normal, "x", ok);
        }) << cancel << QString("text|T|L|'x' echo 0 %1/%2 hints 0").arg(qt_ok, qt_cancel)
                                        << QString() << false;
    }

    // The hook is installed before call because the modal dialog keeps call from returning until
    // the hook has answered it.
    void functions()
    {
        QFETCH(dialog_call, call);
        QFETCH(dialog_answer, answer);
        QFETCH(QString, setup);
        QFETCH(QString, result);
        QFETCH(bool, ok);

        QString seen;
        QString sheet;
        Qt::WindowFlags flags;
        QWidget* parent = nullptr;
        test_support::on_modal<QInputDialog>([&](QInputDialog* d) {
            seen = describe(d);
            sheet = d->styleSheet();
            flags = d->windowFlags();
            parent = d->parentWidget();
            answer(d);
        });
        // accepted starts as the opposite of the expected ok, so the test fails unless the helper
        // writes ok.
        bool accepted = !ok;
        QString const value = call(&accepted);

        QCOMPARE(seen, setup);
        QCOMPARE(value, result);
        // QString equality treats null and empty alike, so nullness is compared separately to tell
        // a cancelled text result from an accepted empty one.
        QCOMPARE(value.isNull(), result.isNull());
        QCOMPARE(accepted, ok);
        // With the flat switch off, every helper dialog gets the dark sheet, loses the
        // context-help hint and keeps the caller's parent.
        QCOMPARE(sheet, dark_sheet);
        QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
        QCOMPARE(parent, window);
    }

    // A null ok pointer and a null parent are both accepted; the rejected dialog returns the
    // initial 3.
    void null_ok_pointer()
    {
        test_support::on_modal<QInputDialog>([](QInputDialog* d) { d->reject(); });
        QCOMPARE(kv::input_dialog::get_int(nullptr, "T", "L", 3, 0, 9, 1, nullptr), 3);
    }

    // The switch is read when a dialog is made, so setting it before get_text gives the flat
    // sheet. The flags passed by the caller are filtered the same way style_dialog_flat filters
    // them.
    void flat_switch_applies_to_next_dialog()
    {
        kv::input_dialog::new_flat_style = true;
        QString sheet;
        Qt::WindowFlags flags;
        test_support::on_modal<QInputDialog>([&](QInputDialog* d) {
            sheet = d->styleSheet();
            flags = d->windowFlags();
            d->accept();
        });
        bool ok = false;
        kv::input_dialog::get_text(window, "T", "L", QLineEdit::Normal, "x", &ok,
                                   Qt::Dialog | Qt::WindowContextHelpButtonHint | Qt::WindowStaysOnTopHint);
        QVERIFY(ok);
        QCOMPARE(sheet, flat_sheet);
        QVERIFY(sheet.contains("QLineEdit {background:rgb(38,38,38);color:rgb(220,220,220);border:none;"));
        QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
    }
};

QTEST_MAIN(tst_input_dialog)
#include "tst_input_dialog.moc"
