#pragma once

#include <QHash>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <memory>

class nb_filter;

namespace kv {
class button_dark;
class checkbox;
class lineedit;
} // namespace kv

// One LUT file a location wrote or tried to write.
struct lut_write
{
    QString path; // native separators
    // Why it was not written, or why the disk did not confirm it; empty when
    // it was written and confirmed.
    QString error;
    // The whole LUT is at the path.
    bool written = false;
};

// The LUT files of a conversion run that could not be written, and those
// written without the disk's confirmation: each path once, the last write of
// a path deciding, as a folder shared by two locations is written twice.
class unwritten_luts
{
public:
    void add(QVector<lut_write> const& writes);
    // "path: reason" of the files that are not at their name, in the order
    // the failures came.
    QStringList lines() const;
    // "path: reason" of the files that are at their name, but that the disk
    // did not confirm, in the same order.
    QStringList unconfirmed_lines() const;

private:
    QStringList lines_of(bool written) const;

    struct outcome
    {
        QString error;
        bool written = false;
    };
    QStringList paths;
    QHash<QString, outcome> outcomes;
};

// One output folder with the LUT formats written into it. Every change is
// stored at once in the settings group "location_<index>".
class export_settings_widget : public QWidget
{
    Q_OBJECT

public:
    export_settings_widget(int index, QWidget* parent);
    ~export_settings_widget() override;

    bool any_checked() const;

    // Grid points of the .cube file the location writes: 17 or 32, 0 when it
    // writes none.
    int cube_points() const;

    // Writes every checked format of one converted filter under the given base
    // name. Runs on the conversion worker: touches no widget and no settings.
    // Returns every file it tried, whether it is at its name, and the reason
    // of each one not written or not confirmed ("Cannot allocate memory"
    // among them). Only naming the files may throw
    // std::bad_alloc, before any is written.
    QVector<lut_write> do_export(QString const& name, std::shared_ptr<nb_filter>& filter);

    static QString get_default_export_dir();

    QString const& get_export_dir() const { return export_dir; }

private slots:
    void on_button_select_path_clicked(bool clicked);
    void on_check_export_3dl_clicked(bool checked);
    void on_check_export_cube17_clicked(bool checked);
    void on_check_export_cube32_clicked(bool checked);
    void on_check_export_mga_clicked(bool checked);

private:
    void setup_layout();
    void load_settings();
    void save_settings();
    void connect_widgets();

    kv::button_dark* button_select_path = nullptr;
    kv::lineedit* edit_path = nullptr;
    kv::checkbox* check_export_3dl = nullptr;
    kv::checkbox* check_export_cube17 = nullptr;
    kv::checkbox* check_export_cube32 = nullptr;
    kv::checkbox* check_export_mga = nullptr;

    int index;
    QSettings* settings;
    QString export_dir;
    bool export_3dl = true;
    bool export_cube17 = true;
    bool export_cube32 = false;
    bool export_mga = false;
};
