#pragma once

#include <kv/app_nap_manager.h>
#include <kv/main_window.h>

#include <QMessageBox>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class export_settings_widget;
class hm_dialog_conversion;

namespace kv {
namespace qt {
class layout;
}
class application_log;
class button;
class button_dark;
class thread;
} // namespace kv

class MainWindow : public kv::main_window
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent);
    ~MainWindow() override;

    // Public so that the application object can forward its own events here.
    bool event(QEvent* e) override;

    void load_settings();
    bool validate_settings();
    void save_settings();
    bool save_embedded_resource(QString const& resource, QString const& target);

    // The conversion worker: runs on the run's kv::thread and reports back
    // only through the three slots below, invoked by name.
    void convert_filters(kv::thread& thread);

public slots:
    // Keeps a refused pattern's message for the end of the run.
    void conversion_error(QString const& reason);
    void filter_done();
    void conversion_done();
    // Hides the progress dialog, then reports the run: first the refused
    // patterns, then the LUT files that could not be written, then those
    // written without the disk's confirmation ("path: reason"), each in a box
    // of its own, one after the other.
    void conversion_done(QStringList const& unwritten, QStringList const& unconfirmed);

private slots:
    void on_button_about_clicked();
    void on_button_help_clicked();
    void on_button_save_pattern_clicked();
    void on_button_convert_clicked();

private:
    void setup_window();
    void setup_layout();
    void setup_header(kv::qt::layout* header);
    void setup_buttons(kv::qt::layout* buttons);
    void setup_locations();
    void setup_shortcuts();
    void connect_buttons();

    // True, after telling the user, when two locations on one folder would
    // write .cube files of different sizes.
    bool refuse_cube_conflict();
    // True, after telling the user, when two of the chosen patterns would
    // write LUT files of one name.
    bool refuse_shared_lut_names(QStringList const& chosen);
    // Returns an empty text once the run's worker is started. On failure
    // (the system starts no thread, or memory runs short) returns why, in the
    // system's words, and the previous worker stays.
    QString start_worker();
    // A pattern that is not converted, told to the GUI thread.
    void report_refusal(QString const& reason);
    // One box for a run's files of one kind: the count in the text, each line
    // in the details.
    void show_run_report(QMessageBox::Icon icon, QString const& title, QString const& text, QString const& informative,
                         QStringList const& lines);

    QSettings* settings;
    kv::application_log* log;
    kv::app_nap_manager app_nap;
    kv::button_dark* button_about = nullptr;
    kv::button_dark* button_help = nullptr;
    kv::button* button_save_pattern = nullptr;
    kv::button* button_convert = nullptr;
    std::shared_ptr<kv::thread> worker;
    QStringList files;
    // The refusals of the run under way, in the order of its files.
    QStringList refusals;
    hm_dialog_conversion* dialog_conversion = nullptr;
    // Locations 1 to 3, always consulted in this order.
    std::array<export_settings_widget*, 3> export_locations{};
    QString export_dir;
    QString conversion_input_dir;
};
