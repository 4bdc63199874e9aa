#pragma once

#include <QMap>
#include <QString>

class QWidget;

namespace kv {

// Ctrl+Shift+G anywhere in the application shows a box with the system, the
// build, the application and the component versions, plus extra lines.
class application_information_box
{
public:
    application_information_box() = delete;

    // The shortcut belongs to widget and parents the box; install once.
    static void install(QWidget* widget, QMap<QString, QString> extra);

    // The box's text; extra lines are "label:\t\tvalue", sorted by label.
    static QString text(QMap<QString, QString> const& extra);

    // The time of the build that produced the program, as "Nov 21 2023 09:25:43".
    // A program that stamps none shows when the toolkit's box was compiled.
    static void set_build_time(QString const& time);
    static QString build_time();
};

} // namespace kv
