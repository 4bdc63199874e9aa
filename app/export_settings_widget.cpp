/*
 * Builds one output location: a read-only folder field with a folder button and four format
 * checkboxes, mirrored in member flags that each click writes straight back to the location's
 * settings group. The constructor needs a fixed order: open the group, build the widgets, load
 * values into them, then connect signals. do_export reads only the member flags and folder, never
 * the widgets, and its results are gathered across locations by unwritten_luts, keyed by path.
 */
#include <app/export_settings_widget.h>
#include <app/folders.h>

#include <kv/button_dark.h>
#include <kv/checkbox.h>
#include <kv/dark_style.h>
#include <kv/lineedit.h>
#include <lut/nb_exporter_3dl.h>
#include <lut/nb_exporter_cube.h>
#include <lut/nb_exporter_cube32.h>
#include <lut/nb_exporter_mga.h>
#include <lut/nb_filter.h>

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

export_settings_widget::export_settings_widget(int index, QWidget* parent)
    : QWidget(parent)
    , index(index)
    , settings(new QSettings(this))
{
    // Opened before load_settings, so its reads and every later save use this index's keys and not
    // another location's.
    settings->beginGroup(QStringLiteral("location_%1").arg(index));
    // The field and checkboxes must exist before load_settings fills them and connect_widgets
    // wires them; either called first would use null pointers.
    setup_layout();
    load_settings();
    connect_widgets();
}

export_settings_widget::~export_settings_widget() = default;

bool export_settings_widget::any_checked() const
{
    return export_3dl || export_cube17 || export_cube32 || export_mga;
}

int export_settings_widget::cube_points() const
{
    // 32 is tested first, so a state with both flags set would report 32; load_settings and the
    // cube click handlers clear cube 17 in that case.
    return export_cube32 ? 32 : export_cube17 ? 17 : 0;
}

QVector<lut_write> export_settings_widget::do_export(QString const& name, std::shared_ptr<nb_filter>& filter)
{
    nb_exporter_3dl exporter_3dl;
    nb_exporter_cube exporter_cube17;
    nb_exporter_cube32 exporter_cube32;
    nb_exporter_mga exporter_mga;

    struct format
    {
        bool checked;
        char const* extension;
        nb_exporter* exporter;
    };
    // One row per checkbox; both cube sizes share the .cube extension, so with both checked one
    // name would be written twice. The rows only point at the exporters on this stack frame.
    format const formats[] = {
        {export_3dl, ".3dl", &exporter_3dl},
        {export_cube17, ".cube", &exporter_cube17},
        {export_cube32, ".cube", &exporter_cube32},
        {export_mga, ".mga", &exporter_mga},
    };

    // Every name is made before the first file is written: once a writer has
    // met a shortage of memory, recording what it says takes none.
    struct planned
    {
        nb_exporter* exporter;
        QString path;
    };
    // plan and writes gain one entry per checked format in the same order, so index i pairs them.
    // With 3dl and cube 17 checked and the name "warm", plan holds <dir>/warm.3dl, then
    // <dir>/warm.cube.
    QVector<planned> plan;
    QVector<lut_write> writes;
    for (format const& f : formats) {
        if (!f.checked)
            continue;
        QString const path = export_dir + QDir::separator() + name + QLatin1String(f.extension);
        plan.append({f.exporter, path});
        writes.append({QDir::toNativeSeparators(path), QString()});
    }
    nb_base_filter const* lookup = filter.get();
    for (int i = 0; i < plan.size(); ++i) {
        // The flag and the reason are read from the same exporter straight after its write, so the
        // reason belongs to this file; a failure does not stop the formats after it.
        writes[i].written = plan[i].exporter->write(lookup, plan[i].path, QStringLiteral("Huemill"), QString());
        writes[i].error = plan[i].exporter->error_string();
    }
    return writes;
}

void unwritten_luts::add(QVector<lut_write> const& writes)
{
    for (lut_write const& w : writes) {
        if (w.error.isEmpty()) {
            // QHash::remove returns how many entries it removed, so paths is searched only when
            // the path was listed.
            if (outcomes.remove(w.path))
                paths.removeOne(w.path);
        } else {
            // Short of memory, a path is dropped whole, never left without
            // its reason.
            bool const listed = outcomes.contains(w.path);
            // listed is read before this insert, after which the key would be present in every
            // case; the insert overwrites any earlier reason and flag, while the path keeps its
            // first place in paths.
            outcomes.insert(w.path, {w.error, w.written});
            if (!listed)
                paths.append(w.path);
        }
    }
}

QStringList unwritten_luts::lines() const
{
    return lines_of(false);
}

QStringList unwritten_luts::unconfirmed_lines() const
{
    return lines_of(true);
}

QStringList unwritten_luts::lines_of(bool written) const
{
    QStringList lines;
    for (QString const& path : paths) {
        // add changes paths and the hash keys together, so value always finds an entry here.
        outcome const o = outcomes.value(path);
        if (o.written == written)
            lines << path + QStringLiteral(": ") + o.error;
    }
    return lines;
}

QString export_settings_widget::get_default_export_dir()
{
    return pictures_folder();
}

void export_settings_widget::setup_layout()
{
    setFixedHeight(69);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    auto* frame = new QWidget(this);
    QString const frame_name = QStringLiteral("export_settings_%1").arg(index);
    frame->setObjectName(frame_name);
    // The selector names this frame's object name, so the border stays off its children; location
    // 1 uses the image with the _topless suffix, every other index the plain one.
    frame->setStyleSheet(
        QStringLiteral("#%1 {border-style:solid; border-width:3px; border-image:url(:/images/border%2.png) 3 stretch;}")
            .arg(frame_name, index == 1 ? QStringLiteral("_topless") : QString()));
    grid->addWidget(frame, 0, 0);

    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(18, 8, 18, 18);
    column->addWidget(new QLabel(tr("Output %1").arg(index), frame));

    auto* row = new QWidget(frame);
    row->setFixedHeight(24);
    row->setStyleSheet(QStringLiteral("border: 1px solid " KV_DARK_BACKGROUND ";"));
    column->addWidget(row, 1);

    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);

    button_select_path = new kv::button_dark(row);
    button_select_path->setObjectName(QStringLiteral("button_select_path"));
    button_select_path->set_icon(QStringLiteral(":/images/icon_open.png"), -1, -1, KV_DARK_ICON_HIGHLIGHT,
                                 KV_DARK_ICON_NORMAL);
    button_select_path->setFixedSize(23, 22);
    line->addWidget(button_select_path);

    edit_path = new kv::lineedit(row);
    edit_path->setObjectName(QStringLiteral("edit_path"));
    // The main window's Ctrl+C guard acts only on read-only fields, so this flag also lets that
    // shortcut convert while the field has focus.
    edit_path->setReadOnly(true);
    edit_path->setFixedHeight(17);
    line->addWidget(edit_path, 1);

    check_export_3dl = new kv::checkbox(QStringLiteral("3dl"), row, false);
    check_export_3dl->setObjectName(QStringLiteral("check_export_3dl"));
    check_export_3dl->setFixedHeight(17);
    check_export_cube17 = new kv::checkbox(QStringLiteral("cube 17"), row, false);
    check_export_cube17->setObjectName(QStringLiteral("check_export_cube17"));
    check_export_cube32 = new kv::checkbox(QStringLiteral("cube 32"), row, false);
    check_export_cube32->setObjectName(QStringLiteral("check_export_cube32"));
    check_export_mga = new kv::checkbox(QStringLiteral("mga"), row, false);
    check_export_mga->setObjectName(QStringLiteral("check_export_mga"));
    line->addWidget(check_export_3dl);
    line->addWidget(check_export_cube17);
    line->addWidget(check_export_cube32);
    line->addWidget(check_export_mga);
}

void export_settings_widget::load_settings()
{
    QString const pictures = get_default_export_dir();
    // With a key missing, the Pictures folder and the defaults apply: 3dl and cube 17 on, cube 32
    // and mga off.
    export_dir = settings->value(QStringLiteral("export_dir"), pictures).toString();
    export_3dl = settings->value(QStringLiteral("export_3dl"), true).toBool();
    export_cube17 = settings->value(QStringLiteral("export_cube17"), true).toBool();
    export_cube32 = settings->value(QStringLiteral("export_cube32"), false).toBool();
    export_mga = settings->value(QStringLiteral("export_mga"), false).toBool();

    bool corrected = false;
    // A stored folder that has since gone falls back to Pictures, and corrected makes that
    // replacement stored as well.
    if (export_dir.isEmpty() || !QDir().exists(export_dir)) {
        export_dir = pictures;
        corrected = true;
    }
    // Both sizes write one file, and the 32-point one, written last, is what
    // such a location has been leaving in its folder: keep that one. Cube 17
    // is the default, so beside a stored cube 32 it is the likelier of the
    // two to be no choice of the user's.
    if (export_cube17 && export_cube32) {
        export_cube17 = false;
        corrected = true;
    }
    // Written only after a correction, so an untouched location makes no settings writes at
    // start-up.
    if (corrected)
        save_settings();

    // Set after the corrections so the widgets show what is stored; setChecked does not emit
    // clicked, so no handler runs here.
    edit_path->setText(export_dir);
    check_export_3dl->setChecked(export_3dl);
    check_export_cube17->setChecked(export_cube17);
    check_export_cube32->setChecked(export_cube32);
    check_export_mga->setChecked(export_mga);
}

void export_settings_widget::save_settings()
{
    settings->setValue(QStringLiteral("export_dir"), export_dir);
    settings->setValue(QStringLiteral("export_3dl"), export_3dl);
    settings->setValue(QStringLiteral("export_cube17"), export_cube17);
    settings->setValue(QStringLiteral("export_cube32"), export_cube32);
    settings->setValue(QStringLiteral("export_mga"), export_mga);
}

void export_settings_widget::connect_widgets()
{
    connect(button_select_path, &QAbstractButton::clicked, this,
            &export_settings_widget::on_button_select_path_clicked);
    connect(check_export_3dl, &QAbstractButton::clicked, this, &export_settings_widget::on_check_export_3dl_clicked);
    connect(check_export_cube17, &QAbstractButton::clicked, this,
            &export_settings_widget::on_check_export_cube17_clicked);
    connect(check_export_cube32, &QAbstractButton::clicked, this,
            &export_settings_widget::on_check_export_cube32_clicked);
    connect(check_export_mga, &QAbstractButton::clicked, this, &export_settings_widget::on_check_export_mga_clicked);
}

void export_settings_widget::on_button_select_path_clicked(bool)
{
    QString const dir =
        QFileDialog::getExistingDirectory(this, tr("Select directory to export LUTs to"),
                                          dialog_start_path(nearest_folder(export_dir)), QFileDialog::ShowDirsOnly);
    // An empty result means the dialog was cancelled: folder, field and settings stay as they
    // were.
    if (dir.isEmpty())
        return;
    export_dir = dir;
    edit_path->setText(export_dir);
    save_settings();
}

void export_settings_widget::on_check_export_3dl_clicked(bool checked)
{
    export_3dl = checked;
    save_settings();
}

void export_settings_widget::on_check_export_cube17_clicked(bool checked)
{
    export_cube17 = checked;
    // The two cube sizes exclude each other. The other box is cleared by hand, flag included,
    // because setChecked sends no clicked signal to run its handler.
    if (checked && export_cube32) {
        check_export_cube32->setChecked(false);
        export_cube32 = false;
    }
    save_settings();
}

void export_settings_widget::on_check_export_cube32_clicked(bool checked)
{
    export_cube32 = checked;
    // Unchecking either cube size leaves the other as it is, so both may end up off.
    if (checked && export_cube17) {
        check_export_cube17->setChecked(false);
        export_cube17 = false;
    }
    save_settings();
}

void export_settings_widget::on_check_export_mga_clicked(bool checked)
{
    export_mga = checked;
    save_settings();
}
