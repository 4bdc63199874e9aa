#pragma once

#include <QMessageBox>

#include <initializer_list>
#include <utility>

namespace kv {

// Dark-styled stand-ins for QMessageBox's static functions. The overloads
// with texts relabel their fixed buttons and return the standard button
// behind the clicked text.
class message_box : public QMessageBox
{
public:
    // When set, every answer of a static function is logged as a debug line.
    static bool verbose;

    message_box(QMessageBox::Icon icon, QString const& title, QString const& text,
                QMessageBox::StandardButtons buttons = QMessageBox::NoButton, QWidget* parent = nullptr);
    ~message_box() override;

    static QMessageBox::StandardButton information(QWidget* parent, QString const& title, QString const& text,
                                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                   QMessageBox::StandardButton default_button = QMessageBox::NoButton);

    static QMessageBox::StandardButton
    question(QWidget* parent, QString const& title, QString const& text,
             QMessageBox::StandardButtons buttons = QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No),
             QMessageBox::StandardButton default_button = QMessageBox::NoButton);
    static QMessageBox::StandardButton question(QWidget* parent, QString const& title, QString const& text,
                                                QString const& yes_text, QString const& no_text,
                                                QMessageBox::StandardButton default_button);
    static QMessageBox::StandardButton question(QWidget* parent, QString const& title, QString const& text,
                                                QString const& yes_text, QString const& no_text,
                                                QString const& cancel_text, QMessageBox::StandardButton default_button);
    static QMessageBox::StandardButton question(QWidget* parent, QString const& title, QString const& text,
                                                QString const& yes_text, QString const& no_text,
                                                QString const& yes_to_all_text, QString const& no_to_all_text,
                                                QMessageBox::StandardButton default_button);

    static QMessageBox::StandardButton warning(QWidget* parent, QString const& title, QString const& text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QMessageBox::StandardButton default_button = QMessageBox::NoButton);

    static QMessageBox::StandardButton critical(QWidget* parent, QString const& title, QString const& text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                QMessageBox::StandardButton default_button = QMessageBox::NoButton);
    static QMessageBox::StandardButton critical(QWidget* parent, QString const& title, QString const& text,
                                                QString const& yes_text, QString const& no_text,
                                                QMessageBox::StandardButton default_button);

    // Runs a box the caller has built (plain text, details, ...) as the static
    // functions run theirs: icon label, buttons and default alike, the answer
    // logged when verbose. Build it with no buttons.
    static QMessageBox::StandardButton exec_box(QMessageBox& box,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                QMessageBox::StandardButton default_button = QMessageBox::NoButton);

private:
    static void setup_buttons(QMessageBox& box, QMessageBox::StandardButtons buttons,
                              QMessageBox::StandardButton default_button);
    static QMessageBox::StandardButton exec_and_report(QMessageBox& box);
    // One box of the static functions; texts replace the named buttons' own, in order.
    static QMessageBox::StandardButton
    run_box(QMessageBox::Icon icon, QWidget* parent, QString const& title, QString const& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button,
            std::initializer_list<std::pair<QMessageBox::StandardButton, QString>> texts = {});
};

} // namespace kv
