/*
 * Dark-styled message boxes. Each static helper builds a box with no buttons, lets setup_buttons
 * add the requested standard buttons and choose a default, and optionally renames buttons. It then
 * runs the box through exec_and_report, which maps the outcome to a standard button and logs it
 * when verbose is set. exec_box applies the same button setup and reporting to a box the caller
 * made.
 */
#include <kv/dark_style.h>
#include <kv/message_box.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageLogger>
#include <QPushButton>

namespace kv {

namespace {

// The * selector styles the box and every child widget.
QString const box_style =
    QStringLiteral("* {background-color: " KV_DARK_BACKGROUND ";color: " KV_DARK_TEXT "; }" KV_DARK_DIALOG_BUTTONS);

QString const icon_label_style =
    QStringLiteral("background: none; background-color: " KV_DARK_BACKGROUND "; color: rgb(184,196,191);");

} // namespace

bool message_box::verbose = false;

// MSWindowsFixedSizeDialogHint asks Windows for a frame that cannot be resized.
message_box::message_box(QMessageBox::Icon icon, QString const& title, QString const& text,
                         QMessageBox::StandardButtons buttons, QWidget* parent)
    : QMessageBox(icon, title, text, buttons, parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setStyleSheet(box_style);
}

message_box::~message_box() = default;

void message_box::setup_buttons(QMessageBox& box, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton default_button)
{
    // qt_msgboxex_icon_label is the object name QMessageBox gives its icon label; if no such label
    // is found, it keeps the box style.
    if (auto* icon_label = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")))
        icon_label->setStyleSheet(icon_label_style);

    auto* button_box = box.findChild<QDialogButtonBox*>();
    // Visits each single standard-button bit from Ok to RestoreDefaults in rising order, so
    // buttons are added in that order however buttons was put together.
    for (uint bit = QMessageBox::Ok; bit <= QMessageBox::RestoreDefaults; bit <<= 1) {
        if (!(buttons & bit))
            continue;
        QPushButton* button = box.addButton(QMessageBox::StandardButton(bit));
        // The first default wins: once the box has one, later buttons are only added. A box that
        // already had a default keeps it.
        if (box.defaultButton())
            continue;
        bool const accepts = button_box ? button_box->buttonRole(button) == QDialogButtonBox::AcceptRole
                                        : box.buttonRole(button) == QMessageBox::AcceptRole;
        // With NoButton, the first AcceptRole button becomes the default (Ok in Ok | Cancel).
        // Otherwise only the button equal to default_button does, so a default_button missing from
        // buttons sets none.
        if (default_button == QMessageBox::NoButton ? accepts : bit == uint(default_button))
            box.setDefaultButton(button);
    }
}

QMessageBox::StandardButton message_box::exec_and_report(QMessageBox& box)
{
    int const result = box.exec();
    QAbstractButton* const clicked = box.clickedButton();
    if (verbose) {
        // When no button was clicked, or exec returned -1, the log records Cancel.
        QString const answer = result == -1 || !clicked ? QStringLiteral("Cancel") : clicked->text();
        QMessageLogger().debug("MessageBox \"%s\" \"%s\": %s", box.windowTitle().toUtf8().constData(),
                               box.text().toUtf8().constData(), answer.toUtf8().constData());
    }
    // A result of -1 is reported as Cancel, whichever button was clicked.
    if (result == -1)
        return QMessageBox::Cancel;
    return box.standardButton(clicked);
}

// Used for a box the caller built: adds the buttons and the default, then runs the box with the
// same reporting.
QMessageBox::StandardButton message_box::exec_box(QMessageBox& box, QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton default_button)
{
    setup_buttons(box, buttons, default_button);
    return exec_and_report(box);
}

QMessageBox::StandardButton
message_box::run_box(QMessageBox::Icon icon, QWidget* parent, QString const& title, QString const& text,
                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button,
                     std::initializer_list<std::pair<QMessageBox::StandardButton, QString>> texts)
{
    // Built with NoButton, so setup_buttons alone decides which buttons exist and which one is the
    // default.
    message_box box(icon, title, text, QMessageBox::NoButton, parent);
    setup_buttons(box, buttons, default_button);
    // Runs after setup_buttons because each text renames a button the box must already hold.
    for (auto const& button_text : texts)
        box.setButtonText(button_text.first, button_text.second);
    return exec_and_report(box);
}

QMessageBox::StandardButton message_box::information(QWidget* parent, QString const& title, QString const& text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton default_button)
{
    return run_box(QMessageBox::Information, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton message_box::question(QWidget* parent, QString const& title, QString const& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton default_button)
{
    return run_box(QMessageBox::Question, parent, title, text, buttons, default_button);
}

// Yes and No with labels from the caller; the result still reads as QMessageBox::Yes or No.
QMessageBox::StandardButton message_box::question(QWidget* parent, QString const& title, QString const& text,
                                                  QString const& yes_text, QString const& no_text,
                                                  QMessageBox::StandardButton default_button)
{
    return run_box(QMessageBox::Question, parent, title, text, QMessageBox::Yes | QMessageBox::No, default_button,
                   {{QMessageBox::Yes, yes_text}, {QMessageBox::No, no_text}});
}

// Adds Cancel, with its own label, to the Yes and No pair.
QMessageBox::StandardButton message_box::question(QWidget* parent, QString const& title, QString const& text,
                                                  QString const& yes_text, QString const& no_text,
                                                  QString const& cancel_text,
                                                  QMessageBox::StandardButton default_button)
{
    return run_box(QMessageBox::Question, parent, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                   default_button,
                   {{QMessageBox::Yes, yes_text}, {QMessageBox::No, no_text}, {QMessageBox::Cancel, cancel_text}});
}

// Texts are matched by button, so their order in the list has no effect on which button gets which
// label.
QMessageBox::StandardButton message_box::question(QWidget* parent, QString const& title, QString const& text,
                                                  QString const& yes_text, QString const& no_text,
                                                  QString const& yes_to_all_text, QString const& no_to_all_text,
                                                  QMessageBox::StandardButton default_button)
{
    return run_box(QMessageBox::Question, parent, title, text,
                   QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll, default_button,
                   {{QMessageBox::Yes, yes_text},
                    {QMessageBox::No, no_text},
                    {QMessageBox::YesToAll, yes_to_all_text},
                    {QMessageBox::NoToAll, no_to_all_text}});
}

QMessageBox::StandardButton message_box::warning(QWidget* parent, QString const& title, QString const& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton default_button)
{
    return run_box(QMessageBox::Warning, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton message_box::critical(QWidget* parent, QString const& title, QString const& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton default_button)
{
    return run_box(QMessageBox::Critical, parent, title, text, buttons, default_button);
}

// Critical icon with relabelled Yes and No buttons.
QMessageBox::StandardButton message_box::critical(QWidget* parent, QString const& title, QString const& text,
                                                  QString const& yes_text, QString const& no_text,
                                                  QMessageBox::StandardButton default_button)
{
    return run_box(QMessageBox::Critical, parent, title, text, QMessageBox::Yes | QMessageBox::No, default_button,
                   {{QMessageBox::Yes, yes_text}, {QMessageBox::No, no_text}});
}

} // namespace kv
