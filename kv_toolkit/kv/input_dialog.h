#pragma once

#include <QInputDialog>
#include <QLineEdit>
#include <QString>
#include <QStringList>

namespace kv {

// Dark-styled stand-ins for QInputDialog's static functions, with the same
// arguments and results.
class input_dialog
{
public:
    // Chooses the flat sheet for every input dialog made afterwards.
    static bool new_flat_style;

    input_dialog() = delete;

    static double get_double(QWidget* parent, QString const& title, QString const& label, double value = 0,
                             double min = -2147483647, double max = 2147483647, int decimals = 1, bool* ok = nullptr,
                             Qt::WindowFlags flags = Qt::WindowFlags());
    static int get_int(QWidget* parent, QString const& title, QString const& label, int value = 0,
                       int min = -2147483647, int max = 2147483647, int step = 1, bool* ok = nullptr,
                       Qt::WindowFlags flags = Qt::WindowFlags());
    static QString get_item(QWidget* parent, QString const& title, QString const& label, QStringList const& items,
                            int current = 0, bool editable = true, bool* ok = nullptr,
                            Qt::WindowFlags flags = Qt::WindowFlags(), Qt::InputMethodHints hints = Qt::ImhNone);
    static QString get_multi_line_text(QWidget* parent, QString const& title, QString const& label,
                                       QString const& text = QString(), bool* ok = nullptr,
                                       Qt::WindowFlags flags = Qt::WindowFlags(),
                                       Qt::InputMethodHints hints = Qt::ImhNone);
    // Empty ok_text or cancel_text keeps Qt's own button text.
    static QString get_text(QWidget* parent, QString const& title, QString const& label,
                            QLineEdit::EchoMode mode = QLineEdit::Normal, QString const& text = QString(),
                            bool* ok = nullptr, Qt::WindowFlags flags = Qt::WindowFlags(),
                            Qt::InputMethodHints hints = Qt::ImhNone, QString ok_text = QString(),
                            QString cancel_text = QString());
};

// Removes the context-help button and sets the dark or the flat sheet.
void style_dialog(QInputDialog& dialog);
void style_dialog_flat(QInputDialog& dialog);

} // namespace kv
