/*
 * Wraps QInputDialog for doubles, integers, list items and one- or multi-line text. Each function
 * builds a local dialog and styles it with the dark or flat sheet that new_flat_style selects at
 * that moment. It then sets the title, label and value, runs the dialog modal and reports
 * acceptance through the optional ok pointer. Both sheets are built once from a shared head, a
 * variant middle and a shared tail. On cancel, the numeric and item functions return their
 * starting value, while the text functions return an empty string.
 */
#include <kv/dark_style.h>
#include <kv/input_dialog.h>

namespace kv {

namespace {

// The dark and the flat sheet share their first rule and their last six.
QString const sheet_head = QStringLiteral("* {background: none;background-color: " KV_DARK_BACKGROUND
                                          ";border-image: none;color: " KV_DARK_TEXT "; }");
// Vertical scroll bars get a black rounded handle and zero-height arrow buttons, so only the
// handle shows.
QString const sheet_tail = QStringLiteral(
    "QComboBox::down-arrow{image:url(:/gui/combobox/arrow.png);width:20;}" KV_DARK_TOOLTIP
    "QScrollBar:vertical{border: none; background-color:" KV_DARK_BACKGROUND "; width:11px; margin: 0px 0px 0px 0px; }"
    "QScrollBar::handle:vertical{border: 1px solid black; border-radius: 5px; background: rgb(0,0,0); "
    "min-height: 20px;}"
    "QScrollBar::add-line:vertical{background: black; height: 0px; subcontrol-position: bottom; "
    "subcontrol-origin: margin;}"
    "QScrollBar::sub-line:vertical{background: black; height: 0px; subcontrol-position: top; "
    "subcontrol-origin: margin;}");

// Dark variant: buttons use the framed border images, and line edits and combo boxes get a grey
// frame.
QString const dark_sheet = sheet_head
    + QStringLiteral(KV_DARK_DIALOG_BUTTONS
                     "QLineEdit { border: 1px solid " KV_DARK_FRAME "; background-color: rgb(38,38,38); }"
                     "QComboBox{padding-left:0.2em;margin-top:0px;margin-bottom:0px;outline:0px;"
                     "selection-background-color:rgb(200,210,200);font-size:12px;background-color:rgb(36,36,36);"
                     "border: 1px solid " KV_DARK_FRAME ";selection-color:#000;}"
                     "QComboBox QAbstractItemView{margin-top:0px;margin-bottom:0px;outline:0px;"
                     "selection-background-color:rgb(200,210,200);background-color:rgb(36,36,36);"
                     "border: 1px solid " KV_DARK_FRAME ";selection-color:#000;}"
                     "QComboBox QAbstractItemView::item{padding-left:0.5em;}"
                     "QComboBox::drop-down{outline:0px;selection-background-color:rgb(200,210,200);border-width:0px;"
                     "border-left:1px solid " KV_DARK_FRAME ";}")
    + sheet_tail;

// Flat variant: the same colours with every border and button image removed.
QString const flat_sheet = sheet_head
    + QStringLiteral("QAbstractButton{" KV_DARK_DIALOG_BUTTON_PADDING "border:none;}"
                     "QAbstractButton::pressed{border-style:none;border:none;}"
                     "QAbstractButton::hover{color:#f0f0f0;}"
                     "QAbstractButton::disabled{color:" KV_DARK_DISABLED_TEXT ";}"
                     "QLineEdit {background:rgb(38,38,38);color:rgb(220,220,220);border:none;"
                     "selection-background-color:" KV_DARK_TEXT ";selection-color:#000;}"
                     "QComboBox{padding-left:0.2em;margin-top:0px;margin-bottom:0px;outline:0px;"
                     "selection-background-color:rgb(200,210,200);font-size:12px;background-color:rgb(36,36,36);"
                     "border:none;selection-color:#000;color:rgb(160,160,160);}"
                     "QComboBox QAbstractItemView{margin-top:0px;margin-bottom:0px;outline:0px;"
                     "selection-background-color:rgb(200,210,200);background-color:rgb(36,36,36);border:none;"
                     "selection-color:#000;color:" KV_DARK_TEXT ";}"
                     "QComboBox QAbstractItemView::item{padding-left:0.5em;}"
                     "QComboBox::drop-down{outline:0px;selection-background-color:rgb(200,210,200);border:none;}")
    + sheet_tail;

void apply_style(QInputDialog& dialog)
{
    // new_flat_style is read on each call, so changing it affects only dialogs made afterwards.
    if (input_dialog::new_flat_style)
        style_dialog_flat(dialog);
    else
        style_dialog(dialog);
}

} // namespace

bool input_dialog::new_flat_style = false;

void style_dialog(QInputDialog& dialog)
{
    // The help button is removed in both styles.
    dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    dialog.setStyleSheet(dark_sheet);
}

void style_dialog_flat(QInputDialog& dialog)
{
    dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    dialog.setStyleSheet(flat_sheet);
}

double input_dialog::get_double(QWidget* parent, QString const& title, QString const& label, double value, double min,
                                double max, int decimals, bool* ok, Qt::WindowFlags flags)
{
    QInputDialog dialog(parent, flags);
    apply_style(dialog);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setDoubleDecimals(decimals);
    // The range is set before the value so that the value is held to the new range rather than the
    // default one.
    dialog.setDoubleRange(min, max);
    dialog.setDoubleValue(value);
    bool const accepted = dialog.exec() != 0;
    if (ok)
        *ok = accepted;
    // On cancel the caller's starting value comes back, not whatever the user typed.
    return accepted ? dialog.doubleValue() : value;
}

int input_dialog::get_int(QWidget* parent, QString const& title, QString const& label, int value, int min, int max,
                          int step, bool* ok, Qt::WindowFlags flags)
{
    QInputDialog dialog(parent, flags);
    apply_style(dialog);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setIntRange(min, max);
    dialog.setIntValue(value);
    dialog.setIntStep(step);
    bool const accepted = dialog.exec() != 0;
    if (ok)
        *ok = accepted;
    return accepted ? dialog.intValue() : value;
}

QString input_dialog::get_item(QWidget* parent, QString const& title, QString const& label, QStringList const& items,
                               int current, bool editable, bool* ok, Qt::WindowFlags flags, Qt::InputMethodHints hints)
{
    // An out-of-range current, for example -1 or items.size(), starts the dialog with empty text,
    // and that empty text is also what a cancel returns.
    QString const initial = current >= 0 && current < items.size() ? items.at(current) : QString();
    QInputDialog dialog(parent, flags);
    apply_style(dialog);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setComboBoxItems(items);
    dialog.setTextValue(initial);
    // When editable is true, the user may type text that is not among the items, and textValue
    // returns that text.
    dialog.setComboBoxEditable(editable);
    dialog.setInputMethodHints(hints);
    bool const accepted = dialog.exec() != 0;
    if (ok)
        *ok = accepted;
    return accepted ? dialog.textValue() : initial;
}

QString input_dialog::get_multi_line_text(QWidget* parent, QString const& title, QString const& label,
                                          QString const& text, bool* ok, Qt::WindowFlags flags,
                                          Qt::InputMethodHints hints)
{
    QInputDialog dialog(parent, flags);
    apply_style(dialog);
    // A plain-text edit replaces the line edit, so the text can hold line breaks.
    dialog.setOptions(QInputDialog::UsePlainTextEditForTextInput);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(text);
    dialog.setInputMethodHints(hints);
    bool const accepted = dialog.exec() != 0;
    if (ok)
        *ok = accepted;
    // Unlike the numeric functions, cancel here yields an empty string, not the starting text.
    return accepted ? dialog.textValue() : QString();
}

QString input_dialog::get_text(QWidget* parent, QString const& title, QString const& label, QLineEdit::EchoMode mode,
                               QString const& text, bool* ok, Qt::WindowFlags flags, Qt::InputMethodHints hints,
                               QString ok_text, QString cancel_text)
{
    QInputDialog dialog(parent, flags);
    apply_style(dialog);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(text);
    dialog.setTextEchoMode(mode);
    dialog.setInputMethodHints(hints);
    // Only non-empty texts replace Qt's button labels.
    if (!ok_text.isEmpty())
        dialog.setOkButtonText(ok_text);
    if (!cancel_text.isEmpty())
        dialog.setCancelButtonText(cancel_text);
    bool const accepted = dialog.exec() != 0;
    if (ok)
        *ok = accepted;
    return accepted ? dialog.textValue() : QString();
}

} // namespace kv
