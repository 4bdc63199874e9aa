#include <kv/message_handler.h>

#include <QApplication>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>

namespace kv {

std::function<void(QString const&)> log_message_hook;

namespace {

std::atomic<bool> with_context_setting{false};

// Messages logged by destructors of other static objects may arrive after the
// hook is gone. The flag is trivially destructible and outlives it; the guard,
// defined after the hook, goes first in reverse order of construction.
std::atomic<bool> hook_alive{true};
struct hook_guard
{
    ~hook_guard() { hook_alive = false; }
} const guard;

Q_GLOBAL_STATIC(QMutex, console_mutex)

// How long a worker thread waits for the GUI thread to take up a dialog. A GUI
// thread that is blocked (for example joining that very worker) never would;
// the report then stays on the console instead of hanging the process.
constexpr auto gui_pickup_timeout = std::chrono::seconds(5);

// Runs show on the GUI thread and waits for it to return. False when it could
// not run: no widget application, or the GUI thread did not take it in time.
bool run_on_gui_thread(std::function<void()> const& show)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return false;
    if (QThread::currentThread() == app->thread()) {
        show();
        return true;
    }

    struct request
    {
        std::mutex mutex;
        std::condition_variable changed;
        enum
        {
            pending,
            running,
            finished,
            abandoned
        } state = pending;
    };
    auto r = std::make_shared<request>();
    bool const posted = QMetaObject::invokeMethod(
        app,
        [r, show] {
            {
                std::lock_guard<std::mutex> lock(r->mutex);
                if (r->state == request::abandoned)
                    return;
                r->state = request::running;
            }
            r->changed.notify_all();
            show();
            {
                std::lock_guard<std::mutex> lock(r->mutex);
                r->state = request::finished;
            }
            r->changed.notify_all();
        },
        Qt::QueuedConnection);
    if (!posted)
        return false;

    std::unique_lock<std::mutex> lock(r->mutex);
    if (!r->changed.wait_for(lock, gui_pickup_timeout, [&] { return r->state != request::pending; })) {
        r->state = request::abandoned;
        return false;
    }
    r->changed.wait(lock, [&] { return r->state == request::finished; });
    return true;
}

// One write for the whole line: std::cerr is unit-buffered and passes on every
// single insertion, so text that bypasses the lock could otherwise land inside.
void write_line(std::ostream& stream, char const* prefix, QByteArray const& line)
{
    QByteArray whole;
    whole.reserve(int(qstrlen(prefix)) + line.size() + 1);
    whole += prefix;
    whole += line;
    whole += '\n';
    stream.write(whole.constData(), whole.size());
    stream.flush();
}

} // namespace

QMutex* console_output_mutex()
{
    return console_mutex();
}

void install_qt_message_handler(bool install, bool with_context)
{
    with_context_setting = with_context;
    qInstallMessageHandler(install ? &qt_message_handler : nullptr);
}

void install_qsettings_global_redirect()
{
}

void qt_message_handler(QtMsgType type, QMessageLogContext const& context, QString const& message)
{
    // Qt's PNG reader repeats this for many harmless files.
    if (message == QLatin1String("libpng warning: iCCP: known incorrect sRGB profile"))
        return;

    QByteArray line = qFormatLogMessage(type, context, message).toUtf8();
    if (with_context_setting && context.file && context.function) {
        line += " (";
        line += context.file;
        line += ':';
        line += QByteArray::number(context.line);
        line += ", ";
        line += context.function;
        line += ')';
    }

    char const* prefix = nullptr;
    std::ostream* stream = nullptr;
    switch (type) {
    case QtDebugMsg:
        prefix = "Debug: ";
        stream = &std::cout;
        break;
    case QtInfoMsg:
        prefix = "Info: ";
        stream = &std::cout;
        break;
    case QtWarningMsg:
        prefix = "Warning: ";
        stream = &std::cout;
        break;
    case QtCriticalMsg:
        prefix = "Critical: ";
        stream = &std::cerr;
        break;
    case QtFatalMsg:
        prefix = "Fatal: ";
        stream = &std::cerr;
        break;
    }
    if (!prefix)
        return;

    if (hook_alive && log_message_hook)
        log_message_hook(QLatin1String(prefix) + message + QLatin1Char('\n'));

    if (QMutex* mutex = console_output_mutex()) {
        QMutexLocker lock(mutex);
        write_line(*stream, prefix, line);
    } else {
        write_line(*stream, prefix, line);
    }

    if (type == QtFatalMsg) {
        // Widgets only ever on the GUI thread; without one that can take the
        // dialog the console line above is the whole report.
        run_on_gui_thread([&message] {
            QMessageBox::critical(nullptr, QObject::tr("Fatal error"),
                                  QObject::tr("%1 encountered a fatal error and must be terminated:\n%2")
                                      .arg(QGuiApplication::applicationDisplayName(), message),
                                  QMessageBox::Ok);
        });
    }
}

void show_out_of_memory_message(QSize size)
{
    QString const title = QObject::tr("Out Of Memory while creating an image.");
    QString const text = QObject::tr("There seems to be not enough usable memory.\nYou can work with smaller images or "
                                     "use a 64-bit version of this program to avoid this problem. %1 %2")
                             .arg(size.width())
                             .arg(size.height());
    bool const shown =
        run_on_gui_thread([&] { QMessageBox::critical(nullptr, title, text, QMessageBox::Ok, QMessageBox::Ok); });
    if (!shown)
        qCritical("%s", qPrintable(text));
}

} // namespace kv
