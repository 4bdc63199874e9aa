/*
 * Keeps one application log per process. init creates it under a mutex-guarded slot, and install
 * hands std::cout and std::cerr with a shared capture stream and its guard to copy_streambuf
 * objects. A 100 ms timer drains that stream while the log window is visible, decodes it as UTF-8
 * and appends it to the tab named after the application. Each tab keeps its full text beside its
 * view, so the filter box can rebuild the view from it. Return in the filter box runs the command
 * whose name is the longest prefix of the line. The buttons save a report to the Desktop, clear
 * the tabs or show the network report.
 */
#include <kv/application_log.h>

#include <kv/copy_streambuf.h>
#include <kv/message_box.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGlobalStatic>
#include <QGridLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextCodec>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>

#include <iostream>

namespace kv {

namespace {

// The one log of the process and the mutex that guards every read and write of its pointer.
struct instance_slot
{
    QMutex mutex;
    application_log* log = nullptr;
};

// Built on first use; it can tell whether it has been destroyed at exit, which the destructor
// checks.
Q_GLOBAL_STATIC(instance_slot, instance_holder)

void scroll_to_end(QTextEdit* view)
{
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
}

// QTextEdit::append() guesses at rich text, and a captured line that starts
// with a tag would lose its tags and line breaks: log text is always plain.
void append_plain(QTextEdit* view, QString const& text)
{
    QScrollBar* const bar = view->verticalScrollBar();
    // Taken before the insert, so only a reader already at the end is carried along, and one who
    // scrolled up keeps the place.
    bool const at_bottom = bar->value() >= bar->maximum();
    QTextCursor cursor(view->document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    // A new paragraph only between pieces, so the first piece does not start with an empty line.
    if (!view->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
    if (at_bottom)
        bar->setValue(bar->maximum());
}

} // namespace

// Writes the UTF-8 bytes as they are and returns the stream for chaining, as print_help does.
std::ostream& write_qstring(std::ostream& out, const QString& text)
{
    QByteArray const bytes = text.toUtf8();
    return out.write(bytes.constData(), bytes.size());
}

void application_log::init(QObject* parent)
{
    // The log is created inside the lock, so two concurrent calls make only one. A later call
    // returns at once and its parent is ignored. install runs after the lock is released.
    application_log* log = nullptr;
    {
        QMutexLocker lock(&instance_holder->mutex);
        if (instance_holder->log)
            return;
        log = new application_log(parent);
        instance_holder->log = log;
    }
    log->install();
}

application_log* application_log::instance()
{
    QMutexLocker lock(&instance_holder->mutex);
    return instance_holder->log;
}

application_log::application_log(QObject* parent)
    : QObject(parent)
    , decoder(QTextCodec::codecForName("UTF-8")->makeDecoder())
    , timer(this)
{
    // The timer runs from construction. While the window is hidden, drain returns early and the
    // text waits in capture.
    timer.setInterval(100);
    timer.setSingleShot(false);
    connect(&timer, &QTimer::timeout, this, &application_log::drain);
    timer.start();

    // The window has no parent, so the QObject parent never deletes it; the destructor schedules
    // that.
    window = new QWidget;
    window->resize(800, 300);
    window->setWindowTitle(tr("Application Log"));
    // An open log window must not keep the application running.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    auto* grid = new QGridLayout(window);

    filter = new QLineEdit(window);
    filter->setPlaceholderText(QStringLiteral("Filter..."));
    filter->setClearButtonEnabled(true);
    grid->addWidget(filter, 0, 0);

    save_button = new QPushButton(QIcon::fromTheme(QStringLiteral("document-save")), tr("Save to disk"), window);
    grid->addWidget(save_button, 0, 2);
    clear_button = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-delete")), tr("Clear log"), window);
    grid->addWidget(clear_button, 0, 3);
    network_button = new QPushButton(tr("Network report"), window);
    grid->addWidget(network_button, 0, 4);

    tabs = new QTabWidget(window);
    tabs->setTabBarAutoHide(true);
    grid->addWidget(tabs, 1, 0, 1, 5);

    connect(filter, &QLineEdit::textChanged, this, &application_log::refresh_filter);
    connect(filter, &QLineEdit::returnPressed, this, &application_log::run_command);
    connect(save_button, &QPushButton::clicked, this, &application_log::save_clicked);
    connect(clear_button, &QPushButton::clicked, this, &application_log::clear_clicked);
    connect(network_button, &QPushButton::clicked, this, &application_log::show_network_report);
    connect(tabs, &QTabWidget::currentChanged, this, &application_log::refresh_tab);

    // Made first, so the application's own tab is the first one and the current one.
    get_tab(QCoreApplication::applicationName());
}

application_log::~application_log()
{
    // Only the installed log made the stream copies and started showing output; they are destroyed
    // before the rest of the teardown.
    if (installed) {
        cout_redirect.reset();
        cerr_redirect.reset();
        window->close();
        timer.stop();
    }
    // Deferred to the event loop, as the window is not owned by any QObject.
    window->deleteLater();
    commands.clear();
    tab_pages.clear();

    // Nobody may reach the log through instance() once it is gone.
    if (!instance_holder.isDestroyed()) {
        QMutexLocker lock(&instance_holder->mutex);
        // A slot that points at another log is left as it is.
        if (instance_holder->log == this)
            instance_holder->log = nullptr;
    }
}

void application_log::install()
{
    // Shared by every log object, so only the first to install captures the streams, and any other
    // stays uninstalled.
    static bool any_installed = false;
    if (installed || any_installed)
        return;
    installed = true;
    any_installed = true;

    cout_redirect.reset();
    cout_redirect.reset(new copy_streambuf<char>(std::cout, capture, &capture_guard));
    cerr_redirect.reset();
    cerr_redirect.reset(new copy_streambuf<char>(std::cerr, capture, &capture_guard));

    // The help command is not hidden, so it lists itself.
    add_command(
        QStringLiteral("help"), [this](QString) { print_help(); }, false);
}

void application_log::open_log_window()
{
    if (window->isVisible())
        window->activateWindow();
    else
        window->show();
}

void application_log::install_shortcuts(QWidget* widget)
{
    // Ctrl+Shift+L and Ctrl+Shift+R both open the log, only while the widget's window is active.
    for (int key : {Qt::Key_L, Qt::Key_R}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | key), widget);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &application_log::open_log_window);
    }
}

void application_log::drain()
{
    if (!window->isVisible())
        return;
    std::string bytes;
    {
        std::lock_guard<std::mutex> lock(capture_guard);
        // Swapped out under the lock, so writers wait only for the copy.
        bytes = capture.str();
        capture.str(std::string());
    }
    // An empty call would make the decoder drop a half letter it holds.
    if (bytes.empty())
        return;
    QString const text = decoder->toUnicode(bytes.data(), int(bytes.size()));
    if (!text.isEmpty())
        add_data(QCoreApplication::applicationName(), text);
}

application_log::tab& application_log::get_tab(const QString& name)
{
    auto found = tab_pages.find(name);
    if (found != tab_pages.end())
        return found.value();

    tab& page = tab_pages[name];
    page.view = new QTextEdit(window);
    page.view->setReadOnly(true);
    page.name = name;
    // Adding the first page makes it current, which refreshes it through this
    // very record: the view must be in place by then.
    page.index = tabs->addTab(page.view, name);
    return page;
}

void application_log::add_data(QString name, QString data)
{
    // Output of a new name gets a tab of its own.
    tab& page = get_tab(name);
    page.text += data;
    // With a filter set, the view is rebuilt from the full text, so only the matching lines of old
    // and new text show.
    if (!filter->text().isEmpty()) {
        page.view->setPlainText(filtered_text(page.text));
    } else {
        // A paragraph of its own, as QTextEdit::append() makes it: a line feed
        // left at the end would show as an empty line after every drained piece.
        if (data.endsWith(QLatin1Char('\n')))
            data.chop(1);
        append_plain(page.view, data);
    }
    // A view that has focus is left where the user put it.
    if (!page.view->hasFocus())
        scroll_to_end(page.view);
}

QString application_log::filtered_text(const QString& text) const
{
    QString const pattern = filter->text();
    if (pattern.isEmpty())
        return text;
    QString result;
    // Empty lines are dropped, the match is a case-insensitive substring, and each kept line ends
    // in a line feed. Example: text "a\n\nB x\n" and filter "b" give "B x\n".
    for (QStringRef const& line : text.splitRef(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.indexOf(pattern, 0, Qt::CaseInsensitive) >= 0) {
            result += line;
            result += QLatin1Char('\n');
        }
    }
    return result;
}

void application_log::show_filtered(tab& page)
{
    page.view->setPlainText(filtered_text(page.text));
    scroll_to_end(page.view);
}

void application_log::refresh_filter()
{
    int const index = tabs->currentIndex();
    if (index < 0)
        return;
    // A tab's title is its name, which finds its record.
    show_filtered(get_tab(tabs->tabText(index)));
}

void application_log::refresh_tab(int index)
{
    if (index < 0)
        return;
    show_filtered(get_tab(tabs->tabText(index)));
}

void application_log::add_command(QString name, std::function<void(QString)> handler, bool hidden)
{
    // Names are stored in lower case, so matching ignores case. emplace keeps the first handler
    // given a name and ignores later ones.
    commands.emplace(name.toLower(), command{std::move(handler), hidden});
}

void application_log::run_command()
{
    // Nothing runs while there is no tab.
    if (tabs->currentIndex() < 0)
        return;
    QString const line = filter->text();
    QString const lower = line.toLower();
    command const* chosen = nullptr;
    int chosen_length = 0;
    for (auto const& entry : commands) {
        // The longest matching name wins. Example: with "net" and "network", the line "Network up"
        // runs "network".
        if (lower.startsWith(entry.first) && entry.first.size() > chosen_length) {
            chosen = &entry.second;
            chosen_length = entry.first.size();
        }
    }
    // A line that names no command stays in the box as a filter.
    if (!chosen)
        return;
    // The argument comes from the line as typed, so its case is kept, and it starts right after
    // the name, any space included.
    chosen->handler(line.mid(chosen_length));
    // Clearing the box changes its text, which refreshes the current view unfiltered.
    filter->clear();
}

void application_log::print_help()
{
    std::cout << "List of commands:" << std::endl;
    for (auto const& entry : commands) {
        if (entry.second.hidden)
            continue;
        std::cout << "    ";
        // Names print in lower case, as stored.
        write_qstring(std::cout, entry.first) << std::endl;
    }
}

QString application_log::log_file_name() const
{
    // Seconds since the epoch keep successive saves apart, unless two fall in the same second.
    return QCoreApplication::applicationName() + QStringLiteral(" Log ")
        + QString::number(QDateTime::currentSecsSinceEpoch());
}

QString application_log::compose_report()
{
    QString const ruler(80, QLatin1Char('-'));
    QString const own_name = QCoreApplication::applicationName();
    QString report;
    report += QStringLiteral("Application: ") + own_name + QStringLiteral(" (") + QCoreApplication::applicationVersion()
        + QStringLiteral(")\n");
    report += QStringLiteral("Installed at: ") + QCoreApplication::applicationDirPath() + QLatin1Char('\n');
    report += QStringLiteral("Date: ") + QDateTime::currentDateTime().toString(Qt::TextDate) + QLatin1Char('\n');
    report += ruler + QLatin1Char('\n');
    report += network_report();
    report += ruler + QStringLiteral("\n\n");
    // The application's own tab comes first, made if missing; every other tab follows under its
    // own heading.
    report += get_tab(own_name).text;
    for (auto it = tab_pages.cbegin(); it != tab_pages.cend(); ++it) {
        if (it.key() == own_name)
            continue;
        report += QStringLiteral("\n\n") + ruler + QStringLiteral("\nApplication: ") + it.key() + QLatin1Char('\n')
            + it.value().text;
    }
    return report;
}

QString application_log::network_report() const
{
    QString report;
    for (QNetworkInterface const& face : QNetworkInterface::allInterfaces()) {
        report += QStringLiteral("Interface: ") + face.name() + QStringLiteral(" (") + face.humanReadableName()
            + QStringLiteral(") HW: ") + face.hardwareAddress() + QLatin1Char('\n');
        report += QLatin1Char('\t') + interface_flags_text(face.flags()) + QLatin1Char('\n');
        for (QNetworkAddressEntry const& entry : face.addressEntries()) {
            report += QStringLiteral("\tAddress: ") + entry.ip().toString() + QLatin1Char('/')
                + QString::number(int(entry.prefixLength())) + QLatin1Char('\n');
        }
    }
    return report;
}

QString application_log::interface_flags_text(QNetworkInterface::InterfaceFlags flags) const
{
    // Only these six flags are named, and any others are left out. Example: up and running gives
    // "IsUp|IsRunning"; no named flag gives an empty string.
    static const std::pair<QNetworkInterface::InterfaceFlag, char const*> names[] = {
        {QNetworkInterface::IsUp, "IsUp"},
        {QNetworkInterface::IsRunning, "IsRunning"},
        {QNetworkInterface::CanBroadcast, "CanBroadcast"},
        {QNetworkInterface::IsLoopBack, "IsLoopBack"},
        {QNetworkInterface::IsPointToPoint, "IsPointToPoint"},
        {QNetworkInterface::CanMulticast, "CanMulticast"},
    };
    QStringList set;
    for (auto const& flag : names) {
        if (flags.testFlag(flag.first))
            set << QString::fromLatin1(flag.second);
    }
    return set.join(QLatin1Char('|'));
}

void application_log::show_network_report()
{
    // A top-level window of its own, deleted when closed, which blocks the other windows while
    // open.
    auto* report = new QTextEdit;
    report->setReadOnly(true);
    report->setWindowTitle(tr("Network report"));
    report->setWindowModality(Qt::ApplicationModal);
    report->setAttribute(Qt::WA_DeleteOnClose);
    report->setWordWrapMode(QTextOption::NoWrap);
    report->setFontFamily(QStringLiteral("monospace"));
    report->setPlainText(network_report());
    report->setMinimumSize(report->sizeHint());
    report->show();
}

QString application_log::save_log()
{
    QString const folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Example: the Desktop folder, then "/", the log file name and ".log".
    QString const path = folder + QLatin1Char('/') + log_file_name() + QStringLiteral(".log");
    QByteArray const bytes = compose_report().toUtf8();

    // An account may have no Desktop folder yet: it is made, as file managers
    // do. Where that fails, so does the open below, and the warning says so.
    QDir().mkpath(folder);

    QFile file(path);
    // Unbuffered, so that the count of the one write tells what reached the
    // file: a buffered write would claim success and fail only at the flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered)) {
        message_box::warning(window, tr("Failed to save application logs"),
                             tr("Can't save the application logs to\n%1\n\nYou might not have write permission or "
                                "the disk might be full.")
                                 .arg(file.fileName()),
                             QMessageBox::Ok, QMessageBox::NoButton);
        return QString();
    }

    qint64 const written = file.write(bytes);
    // A failed write returns -1, which also counts as incomplete.
    bool const complete = written == bytes.size();
    if (!complete) {
        message_box::warning(window, tr("Failed to save application logs"),
                             tr("Failed to write the complete application logs to\n%1\n\nCould only write %2/%3 "
                                "bytes. The disk might be full.")
                                 .arg(file.fileName(), QString::number(written), QString::number(bytes.size())),
                             QMessageBox::Ok, QMessageBox::NoButton);
    }
    if (!file.flush())
        qDebug("Failed to flush logfile QFile instance.");
    file.close();
    // An empty path on failure tells save_clicked that the warning was already shown.
    return complete ? file.fileName() : QString();
}

void application_log::save_clicked()
{
    QString const path = save_log();
    // save_log has already warned about a failure.
    if (path.isEmpty())
        return;
    message_box::information(window, tr("Application logs saved"),
                             tr("The application logs were saved to\n%1").arg(path), QMessageBox::Ok,
                             QMessageBox::NoButton);
}

void application_log::clear_clicked()
{
    QMessageBox::StandardButton const answer = message_box::question(
        window, tr("Clear application logs"), tr("Do you really want to clear the application logs?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer != QMessageBox::Yes)
        return;
    // Text still in the capture buffer is left alone and arrives afterwards.
    for (tab& page : tab_pages) {
        page.text.clear();
        page.view->clear();
    }
}

} // namespace kv
