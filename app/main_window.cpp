#include <app/main_window.h>

#include <app/export_settings_widget.h>
#include <app/folders.h>
#include <app/hm_dialog_conversion.h>
#include <app/lut_clashes.h>

#include <file_replacement/replace_file.h>
#include <kv/application_information_box.h>
#include <kv/application_log.h>
#include <kv/button.h>
#include <kv/button_dark.h>
#include <kv/dark_style.h>
#include <kv/dialog_about.h>
#include <kv/language.h>
#include <kv/layout.h>
#include <kv/message_box.h>
#include <kv/property.h>
#include <kv/thread.h>
#include <lut/nb_filter.h>
#include <lut/nb_pattern_reader.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QMetaObject>
#include <QScreen>
#include <QShortcut>
#include <QSpacerItem>

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

namespace {

QString const tooltip_style = QStringLiteral(KV_DARK_TOOLTIP);

// A focused line edit claims Ctrl+C for Copy before any window shortcut sees
// it, and focus starts in a read-only folder field: there Ctrl+C converts,
// unless the user has selected text to copy.
class convert_key_guard : public QObject
{
public:
    convert_key_guard(QKeySequence const& key, QObject* parent)
        : QObject(parent)
        , key(key)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        auto* field = qobject_cast<QLineEdit*>(watched);
        auto* key_event = static_cast<QKeyEvent*>(event);
        if (!field || !field->isReadOnly() || field->hasSelectedText()
            || QKeySequence(key_event->key() | int(key_event->modifiers())) != key)
            return false;
        // Left unaccepted, the key goes on to the window's shortcut.
        event->ignore();
        return true;
    }

private:
    QKeySequence const key;
};

// Qt would take a file name that looks like HTML for rich text.
void show_box(QMessageBox::Icon icon, QWidget* parent, QString const& title, QString const& text,
              QString const& details = QString())
{
    kv::message_box box(icon, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(details);
    kv::message_box::exec_box(box);
}

void show_critical(QWidget* parent, QString const& title, QString const& text, QString const& details = QString())
{
    show_box(QMessageBox::Critical, parent, title, text, details);
}

// Left alone, a message box sizes itself for its short text: the title is cut
// and every line of the details wraps. Wide enough for both, or for a usual
// line at least, but not wider than two thirds of the screen, nor than Qt lets
// a message box grow.
void widen_for(QMessageBox& box, QStringList const& lines)
{
    QFontMetrics const metrics(box.font());
    int longest = 0;
    for (QString const& line : lines)
        longest = std::max(longest, metrics.horizontalAdvance(line));
    int const title = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(box.windowTitle());
    // The details' frame, margins and scroll bar, and the title bar's buttons.
    int const chrome = 64;
    int const usual_line = 500;

    QScreen const* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    int const screen_width = screen ? screen->availableGeometry().width() : 1024;
    int const qt_limit = screen_width <= 1024 ? screen_width : std::min(screen_width - 480, 1000);
    int const width =
        std::min({std::max({usual_line, title + chrome, longest + chrome}), screen_width * 2 / 3, qt_limit});

    // A message box takes the width its layout asks for.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        QMargins const margins = grid->contentsMargins();
        grid->addItem(
            new QSpacerItem(width - margins.left() - margins.right(), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : kv::main_window(parent, Qt::WindowFlags())
    , settings(new QSettings(this))
    , log(kv::application_log::instance())
{
    if (log)
        log->install_shortcuts(this);
    kv::application_information_box::install(this, QMap<QString, QString>());
    setup_window();
    load_settings();
    setup_layout();
    if (validate_settings())
        save_settings();
    setup_shortcuts();
    connect_buttons();
    app_nap.start_user(QCoreApplication::applicationName());
}

void MainWindow::setup_window()
{
    QFontDatabase::addApplicationFont(QStringLiteral(":/images/FreeSans.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/images/FreeSansBold.ttf"));
    QFont font(QStringLiteral("FreeSans"));
#if defined(Q_OS_MACOS)
    font.setPointSize(12);
#else
    // The window is drawn for 12-pixel text, which 12 points are on macOS;
    // at the 96 dpi and more of other systems the folder fields would clip it.
    font.setPixelSize(12);
#endif
    QApplication::setFont(font);

    setWindowTitle(QGuiApplication::applicationDisplayName());
    setMinimumWidth(650);
    setFixedHeight(319);
}

void MainWindow::setup_layout()
{
    auto* central = new QWidget(nullptr);
    setCentralWidget(central);
    auto* page = new kv::qt::layout(1, false);
    auto* header = new kv::qt::layout(2, false);
    auto* buttons = new kv::qt::layout(3, false);

    central->setStyleSheet(QStringLiteral("color: " KV_DARK_TEXT ";background-color: " KV_DARK_BACKGROUND
                                          ";QPushButton{outline: none;}font-size: 12px;"));

    setup_header(header);
    setup_buttons(buttons);
    setup_locations();

    namespace p = kv::qt::property;
    page->add_layout(header);
    page->set_last_row_height(30);
    page->add_layout(buttons,
                     p::background_style_sheet(QStringLiteral("background-image:url(:/images/Head_Dark.png);")),
                     p::style_sheet(QStringLiteral("background-color:none;background-image:none")));
    page->set_last_row_height(79);
    for (export_settings_widget* location : export_locations) {
        page->add_(kv::qt::cell(location));
        page->set_last_row_height(70);
    }
    central->setLayout(page);
}

void MainWindow::setup_header(kv::qt::layout* header)
{
    namespace p = kv::qt::property;
    kv::pixel_argb const highlight = KV_DARK_ICON_HIGHLIGHT;
    kv::pixel_argb const normal = KV_DARK_ICON_NORMAL;

    button_about = new kv::button_dark(nullptr);
    button_about->setObjectName(QStringLiteral("button_about"));
    button_about->set_type(QStringLiteral("header"));
    button_about->set_icon(QStringLiteral(":/images/icon_about.png"), -1, -1, highlight, normal);
    header->add(button_about, p::size(23, 22), p::margin_right(10));

    button_help = new kv::button_dark(nullptr);
    button_help->setObjectName(QStringLiteral("button_help"));
    button_help->set_type(QStringLiteral("header"));
    button_help->set_icon(QStringLiteral(":/images/icon_help.png"), -1, -1, highlight, normal);
    header->add(button_help, p::size(23, 22), p::margin_right(10));
    header->set_last_column_width(33);
}

void MainWindow::setup_buttons(kv::qt::layout* buttons)
{
    namespace p = kv::qt::property;

    button_save_pattern = new kv::button(nullptr, QRect());
    button_save_pattern->setObjectName(QStringLiteral("button_save_pattern"));
    button_save_pattern->setToolTip(tr("Save neutral filter color pattern"));
    button_save_pattern->setStyleSheet(
        tooltip_style + QStringLiteral("QPushButton{background-image:url(:/images/neutral_filter.png); border:none;}"));
    buttons->add(button_save_pattern, p::size(90, 60), p::margin_left(18), p::background_disable);
    buttons->set_last_column_width(108);

    button_convert = new kv::button(nullptr, QRect());
    button_convert->setObjectName(QStringLiteral("button_convert"));
    button_convert->setToolTip(tr("Convert color pattern to 3D LUT"));
    button_convert->setStyleSheet(
        tooltip_style + QStringLiteral("QPushButton{background-image:url(:/images/filter_to_lut.png); border:none;}"));
    buttons->add(button_convert, p::size(90, 60), p::margin_left(30), p::background_disable);
    buttons->set_last_column_width(120);

    auto* logo = new QWidget(nullptr);
    logo->setObjectName(QStringLiteral("logo"));
    buttons->add(logo, p::size(229, 66), p::margin_right(16),
                 p::style_sheet(QStringLiteral("background-image:url(:/images/logo.png);background-color:none;")),
                 p::background_disable);
}

void MainWindow::setup_locations()
{
    for (std::size_t i = 0; i < export_locations.size(); ++i) {
        int const index = int(i) + 1;
        export_locations[i] = new export_settings_widget(index, nullptr);
        export_locations[i]->setObjectName(QStringLiteral("export_location_%1").arg(index));
    }
}

void MainWindow::setup_shortcuts()
{
    auto* shortcut_save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(shortcut_save, &QShortcut::activated, button_save_pattern, &QAbstractButton::click);
    auto* shortcut_convert =
        new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(shortcut_convert, &QShortcut::activated, button_convert, &QAbstractButton::click);
    auto* guard = new convert_key_guard(shortcut_convert->key(), this);
    for (export_settings_widget* location : export_locations) {
        for (QLineEdit* field : location->findChildren<QLineEdit*>())
            field->installEventFilter(guard);
    }
}

void MainWindow::connect_buttons()
{
    connect(button_about, &QAbstractButton::clicked, this, &MainWindow::on_button_about_clicked);
    connect(button_help, &QAbstractButton::clicked, this, &MainWindow::on_button_help_clicked);
    connect(button_save_pattern, &QAbstractButton::clicked, this, &MainWindow::on_button_save_pattern_clicked);
    connect(button_convert, &QAbstractButton::clicked, this, &MainWindow::on_button_convert_clicked);
}

MainWindow::~MainWindow()
{
    if (worker)
        worker->stop_and_join();
    app_nap.stop_user();
}

bool MainWindow::event(QEvent* e)
{
    return QMainWindow::event(e);
}

void MainWindow::load_settings()
{
    QString const pictures = pictures_folder();
    export_dir = settings->value(QStringLiteral("export_dir"), pictures).toString();
    conversion_input_dir = settings->value(QStringLiteral("conversion_input_dir"), pictures).toString();
}

bool MainWindow::validate_settings()
{
    QString const pictures = pictures_folder();
    QDir const current;
    bool replaced = false;
    if (export_dir.isEmpty() || !current.exists(export_dir)) {
        export_dir = pictures;
        replaced = true;
    }
    if (conversion_input_dir.isEmpty() || !current.exists(conversion_input_dir)) {
        conversion_input_dir = pictures;
        replaced = true;
    }
    return replaced;
}

void MainWindow::save_settings()
{
    settings->setValue(QStringLiteral("export_dir"), export_dir);
    settings->setValue(QStringLiteral("conversion_input_dir"), conversion_input_dir);
}

bool MainWindow::save_embedded_resource(QString const& resource, QString const& target)
{
    QFile source(resource);
    if (!source.open(QIODevice::ReadOnly)) {
        show_critical(this, tr("Internal error"),
                      QStringLiteral("Could not open embedded resource %1. Bug?").arg(resource));
        return false;
    }
    QByteArray const content = source.readAll();

    // Written aside and renamed over the target once it is on the disk: a
    // failed write or flush leaves the previous file whole, and a link at the
    // name is replaced, not written through. The box says which of the two
    // it was, or that the pattern is saved but its way to the disk in doubt;
    // the details give the system's reason.
    replacement const saved = replace_file_with_outcome(target, content);
    switch (saved.result) {
    case replacement::confirmed:
        return true;
    case replacement::unconfirmed:
        show_box(QMessageBox::Warning, this, tr("Written without confirmation"),
                 tr("The neutral pattern was saved as \"%1\", but the disk did not confirm that it is stored. "
                    "Please check the device before you rely on the file.")
                     .arg(target),
                 saved.reason);
        return true;
    case replacement::refused:
        show_critical(
            this, tr("Error"),
            tr("Could not open \"%1\". Please check the permissions on the output file and directory.").arg(target),
            saved.reason);
        return false;
    case replacement::failed:
        break;
    }
    show_critical(this, tr("Error"),
                  tr("Could not write data to disk. Please check that the device you are writing to has enough free "
                     "space and is available."),
                  saved.reason);
    return false;
}

void MainWindow::on_button_about_clicked()
{
    kv::dialog_about dialog(this, true, QStringLiteral("#logobg{ background-image:url(:/images/Head.png);}"), 97, 10);
    dialog.default_3rdparty_libs(true, true);
    dialog.exec_centered_on(this);
}

void MainWindow::on_button_help_clicked()
{
    kv::open_help(QStringLiteral(":/help/index_%1.html"));
}

void MainWindow::on_button_save_pattern_clicked()
{
    // In a folder that is not there, Qt's dialog would open in the working
    // folder: the source tree, or "/" for a program started from the menu.
    QString const result =
        QFileDialog::getSaveFileName(this, tr("Export neutral filter"),
                                     nearest_folder(export_dir) + QDir::separator() + QStringLiteral("filter.jpg"),
                                     QStringLiteral("Filter (*.jpg *.jpeg)"));
    if (result.isEmpty())
        return;
    save_embedded_resource(QStringLiteral(":/images/filter_mobile_template.jpg"), result);
    // The canonical path of a file that is not there would be "." (the working
    // folder); a failed save forgets the folder, and the next start picks one.
    QFileInfo const saved(result);
    export_dir = saved.exists() ? saved.canonicalPath() : QString();
    save_settings();
}

void MainWindow::on_button_convert_clicked()
{
    if (std::none_of(export_locations.begin(), export_locations.end(),
                     [](export_settings_widget const* location) { return location->any_checked(); })) {
        kv::message_box::critical(this, tr("No exporter selected"),
                                  tr("Please select at least one LUT format in any location before converting filters"),
                                  QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }

    if (refuse_cube_conflict())
        return;

    QStringList const chosen = QFileDialog::getOpenFileNames(this, tr("Please select filter(s) for conversion"),
                                                             dialog_start_path(nearest_folder(conversion_input_dir)),
                                                             QStringLiteral("Filter (*.jpg *.jpeg)"));
    if (!chosen.isEmpty()) {
        conversion_input_dir = QFileInfo(chosen.first()).canonicalPath();
        save_settings();
    }
    if (refuse_shared_lut_names(chosen))
        return;
    files = chosen;
    refusals.clear();

    dialog_conversion = new hm_dialog_conversion(files.size(), this);
    dialog_conversion->show();

    QString const why_not = start_worker();
    if (why_not.isEmpty())
        return;
    dialog_conversion->hide();
    show_critical(this, tr("Conversion not started"),
                  tr("Could not start the conversion: the system refused a thread for it (%1). Nothing was "
                     "converted or written; please close some programs and try again.")
                      .arg(why_not));
}

QString MainWindow::start_worker()
{
    // Replacing the worker of the previous run joins its (ended) thread.
    try {
        worker = std::make_shared<kv::thread>([this](kv::thread& thread) { convert_filters(thread); });
    } catch (std::system_error const& e) {
        return QString::fromLocal8Bit(e.code().message().c_str());
    } catch (std::bad_alloc const&) {
        return QStringLiteral("Cannot allocate memory");
    }
    return QString();
}

bool MainWindow::refuse_cube_conflict()
{
    std::vector<output_cube> outputs;
    for (export_settings_widget const* location : export_locations)
        outputs.push_back({location->get_export_dir(), location->cube_points()});
    QString const text = cube_size_clash(outputs);
    if (text.isEmpty())
        return false;
    show_critical(this, tr("Two cube sizes in one folder"), text);
    return true;
}

bool MainWindow::refuse_shared_lut_names(QStringList const& chosen)
{
    QString const text = lut_name_clash(chosen);
    if (text.isEmpty())
        return false;
    show_critical(this, tr("Two patterns, one LUT name"), text);
    return true;
}

void MainWindow::report_refusal(QString const& reason)
{
    QMetaObject::invokeMethod(this, "conversion_error", Qt::AutoConnection, Q_ARG(QString, reason));
}

void MainWindow::convert_filters(kv::thread&)
{
    QSize const expected(nb_filter::pattern_width, nb_filter::pattern_height);
    // The text names the size as a translator sees it; it is the pattern's.
    static_assert(nb_filter::pattern_width == 1496 && nb_filter::pattern_height == 1360,
                  "the refusal below names the pattern's size");
    auto const wrong_size = [](QString const& path, QSize const& size) {
        return tr("Could not convert %1 to a LUT because its resolution is not correct (expected: 1496x1360, got: %2).")
            .arg(path, QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    };

    unwritten_luts unwritten;
    auto const convert = [&](QString const& path) {
        QString const name = QFileInfo(path).completeBaseName();

        // The header is checked before any memory is spent on pixels; a pipe
        // or device is never opened, and a file cut short writes no LUT.
        std::unique_ptr<nb_filter> filter;
        {
            nb_pattern_reader pattern(path);
            switch (pattern.read(expected)) {
            case nb_pattern_reader::read_ok:
                break;
            case nb_pattern_reader::wrong_size:
                report_refusal(wrong_size(path, pattern.size()));
                return;
            case nb_pattern_reader::damaged:
                report_refusal(
                    tr("Could not convert %1 to a LUT because the file is damaged or incomplete.").arg(path));
                return;
            case nb_pattern_reader::not_regular_file:
                report_refusal(
                    tr("Could not convert %1 to a LUT because it is not a file but a folder, pipe or device.")
                        .arg(path));
                return;
            case nb_pattern_reader::out_of_memory:
                return; // reported already
            }
            filter = std::make_unique<nb_filter>(pattern.image(),
                                                 nb_base_filter::get_proposed_name(QFileInfo(path).fileName()));
        }
        std::shared_ptr<nb_filter> lookup = nb_filter::interpolate_mobile(*filter);
        filter.reset();
        // No room for the lookup: kv::image has told the user already.
        if (!lookup || lookup->image.size() != QSize(nb_filter::lookup_size, nb_filter::lookup_size))
            return;

        for (export_settings_widget* location : export_locations)
            unwritten.add(location->do_export(name, lookup));
        lookup.reset();
        QMetaObject::invokeMethod(this, "filter_done", Qt::AutoConnection);
    };
    for (QString const& path : qAsConst(files)) {
        // The LUT writers and the lookup tell their own shortage of memory;
        // one anywhere else costs this pattern, not the run.
        try {
            convert(path);
        } catch (std::bad_alloc const&) {
            try {
                report_refusal(tr("Could not convert %1 to a LUT because there is not enough memory.").arg(path));
            } catch (std::bad_alloc const&) {
                // No room even to say so; the run goes on all the same.
            }
        }
    }
    // One report for the whole run, however many patterns met the same fault.
    // The run must end, or its dialog stays up: without room for the list,
    // the refusals alone are told.
    try {
        QMetaObject::invokeMethod(this, "conversion_done", Qt::AutoConnection, Q_ARG(QStringList, unwritten.lines()),
                                  Q_ARG(QStringList, unwritten.unconfirmed_lines()));
    } catch (std::bad_alloc const&) {
        QMetaObject::invokeMethod(this, "conversion_done", Qt::AutoConnection);
    }
}

void MainWindow::conversion_error(QString const& reason)
{
    // A box each would open over the one before, the newest on top.
    refusals.append(reason);
}

void MainWindow::filter_done()
{
    if (dialog_conversion)
        dialog_conversion->filter_done();
}

void MainWindow::conversion_done()
{
    conversion_done(QStringList(), QStringList());
}

void MainWindow::conversion_done(QStringList const& unwritten, QStringList const& unconfirmed)
{
    if (dialog_conversion)
        dialog_conversion->hide();
    QString const error_title = tr("Error while converting filter to LUT");
    QStringList const refused = std::exchange(refusals, QStringList());
    if (refused.size() == 1)
        show_critical(this, error_title, refused.first());
    else if (!refused.isEmpty())
        show_run_report(QMessageBox::Critical, error_title,
                        tr("Could not convert %1 files to LUTs.").arg(refused.size()),
                        tr("The details list each file with the reason it was not converted."), refused);
    if (!unwritten.isEmpty())
        show_run_report(QMessageBox::Critical, error_title,
                        unwritten.size() == 1 ? tr("Could not write a LUT file.")
                                              : tr("Could not write %1 LUT files.").arg(unwritten.size()),
                        tr("The details list each file with the reason it was not written."), unwritten);
    // Written, so not among the files above: but the user must know that
    // they may not survive a failing device or a power loss.
    if (!unconfirmed.isEmpty())
        show_run_report(
            QMessageBox::Warning, tr("Written without confirmation"),
            unconfirmed.size() == 1
                ? tr("A LUT file was written, but the disk did not confirm that it is stored.")
                : tr("%1 LUT files were written, but the disk did not confirm that they are stored.")
                      .arg(unconfirmed.size()),
            tr("The details list each file with the reason. Please check the device before you rely on them."),
            unconfirmed);
}

void MainWindow::show_run_report(QMessageBox::Icon icon, QString const& title, QString const& text,
                                 QString const& informative, QStringList const& lines)
{
    // The list goes into the details, so that the box keeps its size for a
    // run of many patterns.
    kv::message_box box(icon, title, text, QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(informative);
    box.setDetailedText(lines.join(QLatin1Char('\n')));
    widen_for(box, lines);
    kv::message_box::exec_box(box);
}
