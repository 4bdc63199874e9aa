#pragma once

#include <QSize>
#include <QString>
#include <QtGlobal>

#include <functional>

class QMutex;

namespace kv {

// Stores with_context (whether console lines end with the source position),
// then installs qt_message_handler, or gives Qt's default handler back.
void install_qt_message_handler(bool install, bool with_context);

// Every Qt log message: one line, prefixed with its level, on std::cout
// (debug, info, warning) or std::cerr (critical, fatal). A fatal message also
// shows a dialog before Qt ends the process.
void qt_message_handler(QtMsgType type, QMessageLogContext const& context, QString const& message);

// Receives "<Level>: <raw message>\n" for every message, on the logging
// thread, before the console line. Empty unless a program assigns it.
extern std::function<void(QString const&)> log_message_hook;

// Serialises console lines across threads. Null once destroyed at exit;
// lines logged after that are written without the lock.
QMutex* console_output_mutex();

// Does nothing; kept for programs that call it.
void install_qsettings_global_redirect();

// The image handle's out-of-memory report as a plain critical box on the GUI
// thread; from another thread the caller waits until the box is closed. Without
// a widget application (or a GUI thread that cannot take the request) the text
// goes to the console instead.
void show_out_of_memory_message(QSize size);

} // namespace kv
