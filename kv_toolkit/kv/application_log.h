#pragma once

#include <QMap>
#include <QNetworkInterface>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>

class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextDecoder;
class QTextEdit;
class QWidget;

template<class CharT, class Traits>
class copy_streambuf;

namespace kv {

// Writes the UTF-8 bytes of text.
std::ostream& write_qstring(std::ostream& out, const QString& text);

// The process-wide log window: everything written to std::cout and std::cerr
// also lands in its application tab (while the text still reaches the console).
class application_log : public QObject
{
    Q_OBJECT

public:
    struct tab
    {
        QString name;
        QTextEdit* view = nullptr;
        QString text;
        int index = -1;
    };

    struct command
    {
        std::function<void(QString)> handler;
        bool hidden = false;
    };

    // Creates the single log (parented to parent) and starts the capture; does
    // nothing when a log exists already.
    static void init(QObject* parent);
    static application_log* instance();

    // Programs go through init(); a log made directly captures nothing until
    // install(), and install() works once per process.
    explicit application_log(QObject* parent);
    ~application_log() override;

    void install();
    void install_shortcuts(QWidget* widget);

    tab& get_tab(const QString& name);
    QString filtered_text(const QString& text) const;

    // The first registration of a (case-insensitive) name wins.
    void add_command(QString name, std::function<void(QString)> handler, bool hidden);

    QString log_file_name() const;
    QString compose_report();
    QString network_report() const;
    QString interface_flags_text(QNetworkInterface::InterfaceFlags flags) const;

    QWidget* log_window() const { return window; }

public slots:
    void open_log_window();
    QString save_log();

public:
    Q_INVOKABLE void add_data(QString name, QString data);

private:
    void drain();
    void refresh_filter();
    void refresh_tab(int index);
    void show_filtered(tab& page);
    void run_command();
    void save_clicked();
    void clear_clicked();
    void show_network_report();
    void print_help();

    QWidget* window = nullptr;
    QLineEdit* filter = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* clear_button = nullptr;
    QPushButton* network_button = nullptr;
    QTabWidget* tabs = nullptr;
    std::ostringstream capture;
    // Guards capture: any thread writes into it, the GUI thread drains it.
    std::mutex capture_guard;
    // Keeps a UTF-8 sequence that a chunk boundary split for the next drain.
    std::unique_ptr<QTextDecoder> decoder;
    QTimer timer;
    bool installed = false;
    std::unique_ptr<copy_streambuf<char, std::char_traits<char>>> cout_redirect;
    std::unique_ptr<copy_streambuf<char, std::char_traits<char>>> cerr_redirect;
    QMap<QString, tab> tab_pages;
    std::map<QString, command> commands;
};

} // namespace kv
