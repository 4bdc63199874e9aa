/*
 * Drives the main window through whole runs, with a modal driver that answers file dialogs from a
 * queue of actions and records each dialog and box it sees: title, text, details, width, icon and
 * how many boxes stood open. initTestCase writes the patterns once: the neutral template, a warmer
 * copy and files to be refused for their size, their content or a forged header. Each test stores
 * its location settings, builds the window in the window member, clicks a button or presses a
 * shortcut and waits for the run's dialog to hide; init clears the settings and cleanup destroys
 * the window, so neither carries from one test to the next. The LUTs written are compared byte for
 * byte with what the exporters write directly, and failures of the disk, of thread starts and of
 * memory are injected, the test skipping where the system cannot impose them.
 */
#include "app_test_support.h"

#include <app/export_settings_widget.h>
#include <app/hm_dialog_conversion.h>
#include <app/main_window.h>
#include <kv/button_dark.h>
#include <kv/image.h>
#include <lut/nb_exporter_3dl.h>
#include <lut/nb_exporter_cube.h>
#include <lut/nb_exporter_cube32.h>
#include <lut/nb_exporter_mga.h>
#include <lut/nb_filter.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QSettings>
#include <QTextDocument>
#include <QtTest>

#include <support/address_space_limit.h>
#include <support/bound_by_bits.h>
#include <support/call_fault.h>
#include <support/file_flag.h>
#include <support/test_files.h>
#include <support/thread_calls.h>
#include <support/thread_limit.h>

#include <cerrno>
#include <memory>
#include <optional>

#include <unistd.h>

using app_test::store_location;
using test_files::entries;
using test_files::read_all;

// The scratch folder and the patterns in it last for the whole run; each test adds folders under
// its own name or its row's.
class tst_main_window : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void folder_settings_data();
    void folder_settings();
    void window_layout();
    void dark_buttons_data();
    void dark_buttons();
    void refusal_without_formats();
    void conversion_into_two_locations();
    void rejected_files_data();
    void rejected_files();
    void refusals_then_write_failures();
    void file_names_shown_as_text_data();
    void file_names_shown_as_text();
    void lookup_without_memory();
    void cancelled_file_dialog();
    void dialog_start_data();
    void dialog_start();
    void unwritable_luts_are_reported();
    void unconfirmed_luts_are_reported_data();
    void unconfirmed_luts_are_reported();
    void conversion_thread_refused_data();
    void conversion_thread_refused();
    void save_neutral_pattern();
    void save_neutral_pattern_fails();
    void save_neutral_pattern_over_data();
    void save_neutral_pattern_over();
    void shortcuts_data();
    void shortcuts();
    void keyboard_after_a_cancelled_run();
    void closing_waits_for_the_run();

private:
    static hm_dialog_conversion* latest_dialog(MainWindow& w)
    {
        // The last dialog found is taken as the latest run's; null before any run.
        auto const all = w.findChildren<hm_dialog_conversion*>();
        return all.isEmpty() ? nullptr : all.last();
    }
    static QAbstractButton* button(MainWindow& w, char const* name)
    {
        // Null when no button has that object name.
        return w.findChild<QAbstractButton*>(QLatin1String(name));
    }
    // The end of a run hides its dialog and then shows each of its boxes,
    // modal, all in one call: a wait's loop sees the dialog hidden only once
    // that call has returned, so every box of the run has been seen by then.
    static bool ended(hm_dialog_conversion* dialog)
    {
        // A null dialog counts as not ended; a run has two minutes to end.
        return dialog && QTest::qWaitFor([dialog] { return dialog->isHidden(); }, 120000);
    }
    // Runs the convert action with the given files; the run's dialog once the
    // run has ended, else null.
    hm_dialog_conversion* convert(MainWindow& w, app_test::modal_driver& driver, QStringList const& names);
    // Opens the window on these locations (from location 1 on; the others
    // with nothing ticked), then converts the given files.
    hm_dialog_conversion* start_run(QList<app_test::location> const& locations, app_test::modal_driver& driver,
                                    QStringList const& names);
    // The text a refused pattern is expected to give: its path in the patterns folder, where
    // choose_files picks it, and its size as width x height, e.g. "1496x1359" for short.jpg.
    QString refusal(QString const& name, QString const& size) const
    {
        return QStringLiteral("Could not convert %1 to a LUT because its resolution is not correct "
                              "(expected: 1496x1360, got: %2).")
            .arg(QDir(patterns).filePath(name), size);
    }
    // Wide enough to read the title and the lines of the details unwrapped,
    // within two thirds of the screen.
    static void verify_width(app_test::seen_modal const& box)
    {
        QFontMetrics const metrics(box.font);
        int longest = 0;
        for (QString const& line : box.details.split(QLatin1Char('\n')))
            longest = qMax(longest, metrics.horizontalAdvance(line));
        // Lines wider than two thirds of the screen may wrap, so the box need only reach the
        // lesser of the two: on a 1920-pixel screen third is 1280, and a 1500-pixel line asks for
        // exactly 1280.
        int const third = box.screen_width * 2 / 3;
        QVERIFY2(box.width >= metrics.horizontalAdvance(box.title),
                 qPrintable(QStringLiteral("%1 px for the title").arg(box.width)));
        QVERIFY2(box.width >= qMin(longest, third),
                 qPrintable(QStringLiteral("%1 px for a line of %2 px").arg(box.width).arg(longest)));
        QVERIFY2(box.width <= third, qPrintable(QStringLiteral("%1 px of %2").arg(box.width).arg(box.screen_width)));
    }

    QString pictures;
    QTemporaryDir scratch;
    QString patterns; // neutral.jpg, warm.look.jpg and the broken ones
    // Destroyed in cleanup, which waits for its run, before the next test clears the settings.
    std::unique_ptr<MainWindow> window;
};

void tst_main_window::initTestCase()
{
    init_app_test_resources();
    app_test::set_identity();
    pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The folder may not exist yet; dialog_start removes it in one row and makes it again.
    QVERIFY(QDir().mkpath(pictures));

    patterns = scratch.filePath(QStringLiteral("patterns"));
    QVERIFY(QDir().mkpath(patterns));
    QDir const dir(patterns);
    // The neutral pattern, from the program's own resources, has the size every pattern must have,
    // 1496x1360.
    QVERIFY(QFile::copy(QStringLiteral(":/images/filter_mobile_template.jpg"),
                        dir.filePath(QStringLiteral("neutral.jpg"))));

    // An edited copy: warmer, as a photo editor would leave it.
    QImage warm(dir.filePath(QStringLiteral("neutral.jpg")));
    QCOMPARE(warm.size(), QSize(1496, 1360));
    // RGB32 gives one 32-bit word per pixel, so each line can be read as QRgb.
    warm = warm.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < warm.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(warm.scanLine(y));
        for (int x = 0; x < warm.width(); ++x) {
            QRgb const p = line[x];
            // Red is raised by a tenth plus 10, capped at 255, and blue cut to 85%: a pixel (200,
            // 100, 100) becomes (230, 100, 85), so the copy makes LUTs unlike the neutral one.
            line[x] = qRgb(qMin(255, qRed(p) * 11 / 10 + 10), qGreen(p), qBlue(p) * 85 / 100);
        }
    }
    // With two dots in its name the LUTs are warm.look.3dl and so on: only the last suffix goes.
    QVERIFY(warm.save(dir.filePath(QStringLiteral("warm.look.jpg")), "JPEG", 95));

    // One row short of the pattern's height, refused as 1496x1359.
    QImage short_one(1496, 1359, QImage::Format_RGB32);
    short_one.fill(Qt::gray);
    QVERIFY(short_one.save(dir.filePath(QStringLiteral("short.jpg")), "JPEG"));

    // Of the lookup's own size, 4096x4096, yet refused as a pattern; saved at quality 50.
    QImage lookup_sized(4096, 4096, QImage::Format_RGB32);
    lookup_sized.fill(Qt::gray);
    QVERIFY(lookup_sized.save(dir.filePath(QStringLiteral("lookup.jpg")), "JPEG", 50));

    // Text under a JPEG name: it cannot be read and is refused as 0x0.
    QFile text(dir.filePath(QStringLiteral("notes.jpg")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not an image\n");
    text.close();

    // A small JPEG whose header claims 60000x60000: must be refused unread.
    QByteArray huge = read_all(dir.filePath(QStringLiteral("short.jpg")));
    // The first FF C0 marker starts the frame header; the file opens with FF D8, so the marker is
    // never at 0.
    int const sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
    QVERIFY(sof > 0);
    // From the marker, bytes 5-6 hold the height and 7-8 the width, big-endian: EA 60 is 234 × 256
    // + 96 = 60000 for both.
    for (int offset : {5, 7}) {
        huge[sof + offset] = char(0xEA);
        huge[sof + offset + 1] = char(0x60);
    }
    QFile huge_file(dir.filePath(QStringLiteral("huge.jpg")));
    QVERIFY(huge_file.open(QIODevice::WriteOnly));
    // The file closes when huge_file leaves scope at the end of this function.
    huge_file.write(huge);

    // Five small images, 16x12 up to 80x60, each refused with its own size.
    for (int i = 1; i <= 5; ++i) {
        QImage small(16 * i, 12 * i, QImage::Format_RGB32);
        small.fill(Qt::gray);
        QVERIFY(small.save(dir.filePath(QStringLiteral("small %1.jpg").arg(i)), "JPEG"));
    }
}

void tst_main_window::init()
{
    // Every test starts with no stored folder, location or format; folder_settings checks that
    // nothing is written when nothing was stored.
    QSettings().clear();
}

void tst_main_window::cleanup()
{
    // Destroying the window waits for its run, as closing_waits_for_the_run checks, so no worker
    // outlives the test.
    window.reset();
}

hm_dialog_conversion* tst_main_window::convert(MainWindow& w, app_test::modal_driver& driver, QStringList const& names)
{
    // The file dialog opens within the click, so its answer must be queued before the click.
    driver.file_actions.push_back(app_test::choose_files(patterns, names));
    button(w, "button_convert")->click();
    hm_dialog_conversion* dialog = latest_dialog(w);
    // Null when the click made no dialog or the run did not end in time.
    return ended(dialog) ? dialog : nullptr;
}

hm_dialog_conversion* tst_main_window::start_run(QList<app_test::location> const& locations,
                                                 app_test::modal_driver& driver, QStringList const& names)
{
    // All three locations are stored before the window is built; any not given points at Pictures
    // with no format, so it writes nothing.
    for (int i = 0; i < 3; ++i)
        store_location(i + 1, i < locations.size() ? locations[i] : app_test::location{pictures});
    window = std::make_unique<MainWindow>(nullptr);
    window->show();
    return convert(*window, driver, names);
}

void tst_main_window::folder_settings_data()
{
    QTest::addColumn<QString>("stored_export");
    QTest::addColumn<QString>("stored_input");
    QTest::addColumn<bool>("written");

    // Made here, as data functions run before their test; "gone" is never made.
    QString const kept = scratch.filePath(QStringLiteral("kept"));
    QDir().mkpath(kept);
    // This row's values are ignored: the test stores nothing for it.
    QTest::addRow("nothing stored") << QString() << QString() << false;
    QTest::addRow("both exist") << kept << kept << false;
    // written: the window is expected to replace a stored folder that is not there with Pictures.
    QTest::addRow("export folder deleted") << scratch.filePath(QStringLiteral("gone")) << kept << true;
    // An empty folder counts as one that is not there.
    QTest::addRow("input folder empty") << kept << QStringLiteral("") << true;
}

void tst_main_window::folder_settings()
{
    QFETCH(QString, stored_export);
    QFETCH(QString, stored_input);
    QFETCH(bool, written);

    // Storing even empty strings would create the keys, which this row checks stay absent, so the
    // row is told by its tag.
    bool const nothing_stored = QTest::currentDataTag() == QByteArray("nothing stored");
    if (!nothing_stored) {
        QSettings s;
        s.setValue(QStringLiteral("export_dir"), stored_export);
        s.setValue(QStringLiteral("conversion_input_dir"), stored_input);
    }
    window = std::make_unique<MainWindow>(nullptr);

    QSettings s;
    if (nothing_stored) {
        QVERIFY(!s.contains(QStringLiteral("export_dir")));
        QVERIFY(!s.contains(QStringLiteral("conversion_input_dir")));
        return;
    }
    // A folder that exists stays, any other becomes Pictures: in the deleted row "gone" turns to
    // Pictures while "kept" stays.
    auto expected = [&](QString const& stored) { return QDir().exists(stored) ? stored : pictures; };
    QCOMPARE(s.value(QStringLiteral("export_dir")).toString(), written ? expected(stored_export) : stored_export);
    QCOMPARE(s.value(QStringLiteral("conversion_input_dir")).toString(),
             written ? expected(stored_input) : stored_input);
}

void tst_main_window::window_layout()
{
    window = std::make_unique<MainWindow>(nullptr);
    // Three rows of 70 under the 109 pixels above them give 109 + 210 = 319, the fixed height.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->windowTitle(), QStringLiteral("Huemill"));
    QCOMPARE(window->minimumWidth(), 650);
    QCOMPARE(window->minimumHeight(), 319);
    QCOMPARE(window->maximumHeight(), 319);
    QVERIFY(window->maximumWidth() > 650);

    QWidget* central = window->centralWidget();
    auto top_of = [central](QWidget* w) { return w->mapTo(central, QPoint(0, 0)).y(); };
    QCOMPARE(button(*window, "button_about")->size(), QSize(23, 22));
    QCOMPARE(button(*window, "button_help")->size(), QSize(23, 22));
    QCOMPARE(button(*window, "button_save_pattern")->size(), QSize(90, 60));
    QCOMPARE(button(*window, "button_convert")->size(), QSize(90, 60));
    QCOMPARE(window->findChild<QWidget*>(QStringLiteral("logo"))->size(), QSize(229, 66));
    QVERIFY(top_of(button(*window, "button_help")) < 30);
    int const save_top = top_of(button(*window, "button_save_pattern"));
    // The 60-pixel buttons sit between the header and the first row at 109.
    QVERIFY(save_top >= 30 && save_top + 60 <= 109);
    // Each location fills its 70-pixel row below the 30 + 79 of header and buttons.
    int expected_top = 109;
    for (char const* name : {"export_location_1", "export_location_2", "export_location_3"}) {
        auto* location = window->findChild<export_settings_widget*>(QLatin1String(name));
        QVERIFY(location);
        QCOMPARE(top_of(location), expected_top);
        QCOMPARE(location->width(), central->width());
        expected_top += 70;
    }

    // The fixed heights of the folder field and the boxes hold their text
    // whole, underscores and descenders included.
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
        QRect const inside = edit->contentsRect();
        // contentsRect leaves out the frame, so the font's full height, descenders included, must
        // fit in what remains.
        QVERIFY2(edit->fontMetrics().height() <= inside.height(),
                 qPrintable(QStringLiteral("%1 > %2").arg(edit->fontMetrics().height()).arg(inside.height())));
    }
    for (QAbstractButton* box : window->findChildren<QCheckBox*>())
        QVERIFY(box->fontMetrics().height() <= box->height());
}

void tst_main_window::dark_buttons_data()
{
    QTest::addColumn<QString>("location"); // empty: a button of the window itself
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<int>("icon_width");

    QTest::addRow("about") << QString() << "button_about"
                           << "header"
                           << ":/images/icon_about.png" << 5;
    QTest::addRow("help") << QString() << "button_help"
                          << "header"
                          << ":/images/icon_help.png" << 7;
    QTest::addRow("folder of location 2") << "export_location_2"
                                          << "button_select_path"
                                          << "dark"
                                          << ":/images/icon_open.png" << 13;
}

// Grey icons that light up under the pointer, loaded from the product's resources.
void tst_main_window::dark_buttons()
{
    QFETCH(QString, location);
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, icon);
    QFETCH(int, icon_width);

    window = std::make_unique<MainWindow>(nullptr);
    QObject* owner = window.get();
    // Folder buttons live inside a location widget, found by its object name; header buttons are
    // searched in the whole window.
    if (!location.isEmpty())
        owner = window->findChild<export_settings_widget*>(location);
    QVERIFY(owner);
    auto* b = owner->findChild<kv::button_dark*>(name);
    QVERIFY(b);
    QCOMPARE(b->type, type);
    QCOMPARE(b->icon.path, icon);
    QCOMPARE(b->icon.width, icon_width);
    // Colours compared as 32-bit ARGB words: one at rest, one under the pointer.
    QCOMPARE(b->icon.normal_color.word(), 0xFF818885u);
    QCOMPARE(b->icon.highlight_color.word(), 0xFFF0F0F0u);
    QVERIFY(b->icon_paint);
}

void tst_main_window::refusal_without_formats()
{
    // No format ticked in any location: the run is refused before a file dialog opens, so the
    // driver sees the box alone and no run dialog is made.
    for (int i = 1; i <= 3; ++i)
        store_location(i, {pictures, false, false, false, false});
    window = std::make_unique<MainWindow>(nullptr);
    window->show();

    app_test::modal_driver driver;
    button(*window, "button_convert")->click();
    QCOMPARE(driver.seen.size(), 1);
    QCOMPARE(driver.seen.first().kind, QStringLiteral("box"));
    QCOMPARE(driver.seen.first().title, QStringLiteral("No exporter selected"));
    QCOMPARE(driver.seen.first().text,
             QStringLiteral("Please select at least one LUT format in any location before converting filters"));
    QVERIFY(!latest_dialog(*window));
}

void tst_main_window::conversion_into_two_locations()
{
    QString const out1 = scratch.filePath(QStringLiteral("run/out1"));
    QString const out2 = scratch.filePath(QStringLiteral("run/out2"));
    QVERIFY(QDir().mkpath(out1));
    QVERIFY(QDir().mkpath(out2));
    app_test::modal_driver driver;
    // The four flags after a folder tick .3dl, 17-point .cube, 32-point .cube and .mga, as the
    // files compared below bear out: out1 gets .3dl and 32-point .cube, out2 17-point .cube and
    // .mga.
    hm_dialog_conversion* dialog = start_run({{out1, true, false, true, false}, {out2, false, true, false, true}},
                                             driver, {QStringLiteral("neutral.jpg"), QStringLiteral("warm.look.jpg")});
    QVERIFY(dialog);
    // The only file dialog was the pattern one, and no box was shown.
    QCOMPARE(driver.file_dialogs(), 1);
    QCOMPARE(driver.seen.first().title, QStringLiteral("Please select filter(s) for conversion"));
    QCOMPARE(driver.box_texts(), QStringList());

    QCOMPARE(dialog->windowTitle(), QStringLiteral("Converting filters"));
    QCOMPARE(dialog->size(), QSize(250, 100));
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
    // The bar's maximum is the count of patterns chosen, and both were converted.
    QCOMPARE(dialog->progress_bar->maximum(), 2);
    QCOMPARE(dialog->progress_bar->value(), 2);
    QCOMPARE(dialog->progress_bar->text(), QStringLiteral("Converting filter 2/2"));

    QCOMPARE(entries(out1),
             (QStringList{QStringLiteral("neutral.3dl"), QStringLiteral("neutral.cube"),
                          QStringLiteral("warm.look.3dl"), QStringLiteral("warm.look.cube")}));
    QCOMPARE(entries(out2),
             (QStringList{QStringLiteral("neutral.cube"), QStringLiteral("neutral.mga"),
                          QStringLiteral("warm.look.cube"), QStringLiteral("warm.look.mga")}));
    // Location 3, left on Pictures with no format, wrote nothing there.
    QCOMPARE(entries(pictures), QStringList());

    // What the run wrote is exactly what the exporters make of the pattern.
    nb_filter warm(QDir(patterns).filePath(QStringLiteral("warm.look.jpg")));
    // The lookup the run is expected to export, made from the pattern the same way.
    std::shared_ptr<nb_filter> lookup = nb_filter::interpolate_mobile(warm);
    QTemporaryDir direct;
    nb_exporter_3dl e3dl;
    nb_exporter_cube32 e32;
    nb_exporter_cube e17;
    nb_exporter_mga emga;
    QVERIFY(e3dl.write(lookup.get(), direct.filePath(QStringLiteral("a.3dl")), QStringLiteral("Huemill"), QString()));
    QVERIFY(e32.write(lookup.get(), direct.filePath(QStringLiteral("a.cube")), QStringLiteral("Huemill"), QString()));
    QVERIFY(e17.write(lookup.get(), direct.filePath(QStringLiteral("b.cube")), QStringLiteral("Huemill"), QString()));
    QVERIFY(emga.write(lookup.get(), direct.filePath(QStringLiteral("a.mga")), QStringLiteral("Huemill"), QString()));
    QCOMPARE(read_all(out1 + QStringLiteral("/warm.look.3dl")), read_all(direct.filePath(QStringLiteral("a.3dl"))));
    QCOMPARE(read_all(out1 + QStringLiteral("/warm.look.cube")), read_all(direct.filePath(QStringLiteral("a.cube"))));
    QCOMPARE(read_all(out2 + QStringLiteral("/warm.look.cube")), read_all(direct.filePath(QStringLiteral("b.cube"))));
    QCOMPARE(read_all(out2 + QStringLiteral("/warm.look.mga")), read_all(direct.filePath(QStringLiteral("a.mga"))));
    // The neutral and warm LUTs differ, so the comparisons above are not of two identical files.
    QVERIFY(read_all(out1 + QStringLiteral("/neutral.3dl")) != read_all(out1 + QStringLiteral("/warm.look.3dl")));

    // The patterns folder is remembered in canonical form, where the next pattern dialog opens.
    QCOMPARE(QSettings().value(QStringLiteral("conversion_input_dir")).toString(), QDir(patterns).canonicalPath());
}

void tst_main_window::rejected_files_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sizes"); // of each refused file, empty for one converted

    QTest::addRow("one refused") << QStringList{QStringLiteral("short.jpg"), QStringLiteral("neutral.jpg")}
                                 << QStringList{QStringLiteral("1496x1359"), QString()};
    QStringList small, small_sizes;
    for (int i = 1; i <= 5; ++i) {
        small << QStringLiteral("small %1.jpg").arg(i);
        small_sizes << QStringLiteral("%1x%2").arg(16 * i).arg(12 * i);
    }
    QTest::addRow("five refused") << small << small_sizes;
    // Refusals in the order chosen: lookup.jpg for its size, notes.jpg as 0x0, short.jpg, and
    // huge.jpg with the size its header claims; only neutral.jpg is converted.
    QTest::addRow("four of five refused")
        << QStringList{QStringLiteral("lookup.jpg"), QStringLiteral("neutral.jpg"), QStringLiteral("notes.jpg"),
                       QStringLiteral("short.jpg"), QStringLiteral("huge.jpg")}
        << QStringList{QStringLiteral("4096x4096"), QString(), QStringLiteral("0x0"), QStringLiteral("1496x1359"),
                       QStringLiteral("60000x60000")};
}

// A run's refusals come at its end, in the order of its files, one click for
// the run: a single one in its own words, several listed in one box.
void tst_main_window::rejected_files()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, sizes);

    // A folder per row, named by its tag, so the entries compared are the row's own.
    QString const out = scratch.filePath(QStringLiteral("rejected/%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(out));
    app_test::modal_driver driver;
    driver.box_answer_delay = 100; // long enough for a later report to open over it
    hm_dialog_conversion* dialog = start_run({{out, true, false, false, false}}, driver, names);
    QVERIFY(dialog);

    QStringList messages, converted;
    // A converted pattern's LUT is its name without the last suffix plus .3dl, e.g. neutral.jpg to
    // neutral.3dl; the others give refusal texts.
    for (int i = 0; i < names.size(); ++i) {
        if (sizes[i].isEmpty())
            converted << QFileInfo(names[i]).completeBaseName() + QStringLiteral(".3dl");
        else
            messages << refusal(names[i], sizes[i]);
    }
    // A single box for the run; open_boxes of 1 shows no other box stood open under it.
    QCOMPARE(driver.box_texts().size(), 1);
    app_test::seen_modal const box = driver.seen.last();
    QCOMPARE(box.title, QStringLiteral("Error while converting filter to LUT"));
    QCOMPARE(box.open_boxes, 1);
    // One refusal is the box's text itself; several give a count as text and the refusals one per
    // line in the details, which the box must be wide enough to show.
    if (messages.size() == 1) {
        QCOMPARE(box.text, messages.first());
        QCOMPARE(box.details, QString());
    } else {
        QCOMPARE(box.text, QStringLiteral("Could not convert %1 files to LUTs.").arg(messages.size()));
        QCOMPARE(box.details.split(QLatin1Char('\n')), messages);
        verify_width(box);
    }
    // Only converted patterns advance the bar, e.g. 1 of 5 in the row of four refused.
    QCOMPARE(dialog->progress_bar->value(), converted.size());
    QCOMPARE(dialog->progress_bar->maximum(), names.size());
    QCOMPARE(entries(out), converted);
}

// The two reports of a run, one after the other: never one over the other.
void tst_main_window::refusals_then_write_failures()
{
    // A file where the folder should be: neutral.jpg is converted but its LUT cannot be written.
    QString const blocker = scratch.filePath(QStringLiteral("both_blocker"));
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    app_test::modal_driver driver;
    driver.box_answer_delay = 100;
    QVERIFY(start_run({{blocker, true, false, false, false}}, driver,
                      {QStringLiteral("short.jpg"), QStringLiteral("neutral.jpg"), QStringLiteral("notes.jpg")}));
    // The refusal box comes first, then the write failure; seen[0] is the file dialog.
    QCOMPARE(driver.box_texts(),
             (QStringList{QStringLiteral("Could not convert 2 files to LUTs."),
                          QStringLiteral("Could not write a LUT file.")}));
    QCOMPARE(driver.seen[1].details,
             (QStringList{refusal(QStringLiteral("short.jpg"), QStringLiteral("1496x1359")),
                          refusal(QStringLiteral("notes.jpg"), QStringLiteral("0x0"))})
                 .join(QLatin1Char('\n')));
    // The reason is the system's text for a path under a file.
    QCOMPARE(driver.seen[2].details, blocker + QStringLiteral("/neutral.3dl: Not a directory"));
    // With the driver's 100 ms delay, a second box opened before the first was answered would show
    // as 2 here.
    QCOMPARE(driver.seen[1].open_boxes, 1);
    QCOMPARE(driver.seen[2].open_boxes, 1);
}

void tst_main_window::file_names_shown_as_text_data()
{
    QTest::addColumn<bool>("convert"); // else save the neutral pattern
    QTest::addRow("refused pattern") << true;
    QTest::addRow("failed save") << false;
}

// A name that looks like HTML is shown as it is. A name cannot hold "/": the
// folder "<b>a<" holds "b>.jpg", which makes the path end in "<b>a</b>.jpg".
void tst_main_window::file_names_shown_as_text()
{
    QFETCH(bool, convert);

    QString const name = QStringLiteral("<b>a</b>.jpg");
    window = std::make_unique<MainWindow>(nullptr);
    window->show();
    app_test::modal_driver driver;
    if (convert) {
        QString const folder = QDir(patterns).filePath(QStringLiteral("<b>a<"));
        QVERIFY(QDir().mkpath(folder));
        // QFile::copy refuses an existing target, so a file left by an earlier run goes first.
        QFile::remove(folder + QStringLiteral("/b>.jpg"));
        QVERIFY(QFile::copy(QDir(patterns).filePath(QStringLiteral("short.jpg")), folder + QStringLiteral("/b>.jpg")));
        // Location 1 needs a format ticked, else the click is refused before any file dialog.
        store_location(1, {scratch.filePath(QStringLiteral("names")), true, false, false, false});
        driver.file_actions.push_back(app_test::choose_files(folder, {QStringLiteral("b>.jpg")}));
        button(*window, "button_convert")->click();
    } else {
        // A file where the folder should be: nothing can be saved there.
        QString const blocker = scratch.filePath(QStringLiteral("<b>a<"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        driver.file_actions.push_back(app_test::type_path(scratch.filePath(name)));
        button(*window, "button_save_pattern")->click();
    }
    QTRY_COMPARE(driver.box_texts().size(), 1);
    app_test::seen_modal const box = driver.seen.last();
    // The text holds the name as it was, after a separator.
    QVERIFY2(box.text.contains(QDir::separator() + name), qPrintable(box.text));
    // The text would pass for rich text, so only the label's plain-text format keeps the tags
    // showing.
    QVERIFY(Qt::mightBeRichText(box.text));
    QCOMPARE(box.label_format, Qt::PlainText);
}

// kv::image tells the user itself when the lookup cannot be had: the run adds
// no box of its own, writes nothing for that file and does not count it.
void tst_main_window::lookup_without_memory()
{
    QString const out = scratch.filePath(QStringLiteral("no_memory"));
    QVERIFY(QDir().mkpath(out));
    store_location(1, {out, true, true, false, false});
    window = std::make_unique<MainWindow>(nullptr);
    window->show();

    QList<QSize> reported;
    // Each size the image code reports lands in this list.
    kv::image::set_out_of_memory_reporter([&](QSize s) { reported << s; });
    std::unique_ptr<address_space_limit> limit;
    app_test::modal_driver driver;
    // The limit starts once the file dialog is done, so that only the run meets it.
    auto const choose = app_test::choose_files(patterns, {QStringLiteral("neutral.jpg")});
    driver.file_actions.push_back([&](QFileDialog* d) {
        choose(d);
        limit = std::make_unique<address_space_limit>();
    });
    button(*window, "button_convert")->click();
    hm_dialog_conversion* dialog = latest_dialog(*window);
    QVERIFY(ended(dialog));
    // Read before the limit is lifted; a limit that could not be set leaves the test without a
    // case.
    bool const limited = limit && limit->active();
    limit.reset();
    kv::image::set_out_of_memory_reporter({});
    if (!limited)
        QSKIP("no address space limit here (or a sanitizer reserves it)");

    // One report, of the 4096x4096 lookup made from neutral.jpg.
    QCOMPARE(reported, QList<QSize>{QSize(4096, 4096)});
    QCOMPARE(driver.box_texts(), QStringList());
    // Nothing counted, nothing written, no box of the run's own.
    QCOMPARE(dialog->progress_bar->value(), 0);
    QCOMPARE(entries(out), QStringList());
}

void tst_main_window::cancelled_file_dialog()
{
    QString const kept = scratch.filePath(QStringLiteral("input_kept"));
    QVERIFY(QDir().mkpath(kept));
    // The stored input folder, which a cancelled dialog must leave as it is.
    QSettings().setValue(QStringLiteral("conversion_input_dir"), kept);
    window = std::make_unique<MainWindow>(nullptr);
    window->show();

    app_test::modal_driver driver;
    driver.file_actions.push_back(app_test::cancel());
    button(*window, "button_convert")->click();
    hm_dialog_conversion* dialog = latest_dialog(*window);
    QVERIFY(dialog);
    // A cancelled choice still makes a run dialog, with a maximum of 0 files.
    QCOMPARE(dialog->progress_bar->maximum(), 0);
    QVERIFY(ended(dialog));
    QCOMPARE(QSettings().value(QStringLiteral("conversion_input_dir")).toString(), kept);
    QCOMPARE(driver.box_texts(), QStringList());

    // A second run replaces the first dialog and worker.
    driver.file_actions.push_back(app_test::cancel());
    button(*window, "button_convert")->click();
    // The second click makes a new dialog, found as the last.
    QVERIFY(latest_dialog(*window) != dialog);
    QVERIFY(ended(latest_dialog(*window)));
}

void tst_main_window::dialog_start_data()
{
    QTest::addColumn<QString>("action"); // "convert" (Ctrl+C) or "save" (Ctrl+F)
    QTest::addColumn<QString>("gone"); // removed once the window is up
    QTest::addColumn<QString>("start"); // where the dialog opens
    QString const input = scratch.filePath(QStringLiteral("input/deep"));
    for (QString const& action : {QStringLiteral("convert"), QStringLiteral("save")}) {
        // The row's label names the dialog: the pattern dialog for convert, the save dialog for
        // save.
        QByteArray const dialog = action == QLatin1String("save") ? "save dialog" : "pattern dialog";
        QTest::addRow("%s, its folder there", dialog.constData()) << action << QString() << input;
        // Its own folder removed: the dialog opens in the parent.
        QTest::addRow("%s, its folder removed", dialog.constData())
            << action << input << scratch.filePath(QStringLiteral("input"));
        QTest::addRow("%s, its folder and the parent removed", dialog.constData())
            << action << scratch.filePath(QStringLiteral("input")) << scratch.path();
        // Pictures gone, with nothing stored: the dialog starts in the home folder.
        QTest::addRow("%s, no Pictures folder", dialog.constData()) << action << pictures << QDir::homePath();
    }
}

// The pattern and save dialogs open in the nearest folder that is there.
// Given a folder that is not there, Qt's dialog would type its name, or open
// in the working folder: "/" for a program started from the menu.
void tst_main_window::dialog_start()
{
    QFETCH(QString, action);
    QFETCH(QString, gone);
    QFETCH(QString, start);
    bool const save = action == QLatin1String("save");
    QString const key = save ? QStringLiteral("export_dir") : QStringLiteral("conversion_input_dir");
    QString const input = scratch.filePath(QStringLiteral("input/deep"));
    QVERIFY(QDir().mkpath(input));
    // In the Pictures row nothing is stored, so the window starts from Pictures.
    if (gone != pictures)
        QSettings().setValue(key, input);
    store_location(1, {scratch.filePath(QStringLiteral("run")), true, false, false, false});
    window = std::make_unique<MainWindow>(nullptr);
    window->show();
    // Folders are removed only after the window is up, so the window met them as there at its
    // start.
    QVERIFY(gone.isEmpty() || QDir(gone).removeRecursively());

    QString folder, typed;
    app_test::modal_driver driver;
    driver.file_actions.push_back(app_test::note_start(folder, typed));
    button(*window, save ? "button_save_pattern" : "button_convert")->click();
    // Made again at once, for the rows and tests that follow.
    QVERIFY(QDir().mkpath(pictures));
    QCOMPARE(driver.file_dialogs(), 1);
    QCOMPARE(folder, start);
    // The save dialog proposes filter.jpg; the pattern dialog types nothing.
    QCOMPARE(typed, save ? QStringLiteral("filter.jpg") : QString());
    // The pattern dialog's click leaves a run dialog; the row waits for it to hide.
    if (!save)
        QVERIFY(ended(latest_dialog(*window)));
    // What the user chose last stays stored until another choice.
    if (gone != pictures)
        QCOMPARE(QSettings().value(key).toString(), input);
}

void tst_main_window::unwritable_luts_are_reported()
{
    // A file where the folder should be, shared by locations 1 and 3.
    QString const blocker = scratch.filePath(QStringLiteral("blocker"));
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QString const out2 = scratch.filePath(QStringLiteral("fine"));
    QVERIFY(QDir().mkpath(out2));
    app_test::modal_driver driver;
    // Location 1 writes .3dl and .mga and location 3 .3dl, both into the blocker, so neutral.3dl
    // and warm.look.3dl are tried twice there yet listed once: 4 paths, not 6.
    hm_dialog_conversion* dialog = start_run(
        {{blocker, true, false, false, true}, {out2, true, false, false, false}, {blocker, true, false, false, false}},
        driver, {QStringLiteral("neutral.jpg"), QStringLiteral("warm.look.jpg")});
    QVERIFY(dialog);
    // One box for the run, each file once with the system's reason.
    QCOMPARE(driver.box_texts().size(), 1);
    app_test::seen_modal const box = driver.seen.last();
    QCOMPARE(box.title, QStringLiteral("Error while converting filter to LUT"));
    QCOMPARE(box.text, QStringLiteral("Could not write 4 LUT files."));
    QCOMPARE(box.label_format, Qt::PlainText);
    verify_width(box);
    QString const reason = QStringLiteral(": Not a directory");
    QCOMPARE(box.details.split(QLatin1Char('\n')),
             (QStringList{blocker + QStringLiteral("/neutral.3dl") + reason,
                          blocker + QStringLiteral("/neutral.mga") + reason,
                          blocker + QStringLiteral("/warm.look.3dl") + reason,
                          blocker + QStringLiteral("/warm.look.mga") + reason}));
    // The other location is written all the same.
    QCOMPARE(entries(out2), (QStringList{QStringLiteral("neutral.3dl"), QStringLiteral("warm.look.3dl")}));
    // Both patterns count as converted though some of their LUTs were not written.
    QCOMPARE(dialog->progress_bar->value(), 2);

    // The next run reports its own files only.
    QVERIFY(convert(*window, driver, {QStringLiteral("neutral.jpg")}));
    // The driver keeps what it saw, so the second run's box is the second in all.
    QCOMPARE(driver.box_texts().size(), 2);
    QCOMPARE(driver.seen.last().text, QStringLiteral("Could not write 2 LUT files."));
    QCOMPARE(driver.seen.last().details.split(QLatin1Char('\n')),
             (QStringList{blocker + QStringLiteral("/neutral.3dl") + reason,
                          blocker + QStringLiteral("/neutral.mga") + reason}));
}

void tst_main_window::unconfirmed_luts_are_reported_data()
{
    // Folders of locations 1 to 3, each writing .3dl: "out" is written, its
    // flush failing once, "blocker" is a file, "-" writes nothing.
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("details"); // of each box, {out} and {blocker} for the folders
    QString const unconfirmed =
        QStringLiteral("{out}/neutral.3dl: Input/output error; the folder did not reach the disk, so the new file may "
                       "not survive a restart");
    QString const one = QStringLiteral("A LUT file was written, but the disk did not confirm that it is stored.");
    // out alone, its folder flush failing: one warning box.
    QTest::addRow("alone") << QStringList{"out", "-", "-"} << QStringList{one} << QStringList{unconfirmed};
    // blocker in location 1 fails to write and out in location 2 is unconfirmed: two boxes, the
    // failure first, each naming only its own file.
    QTest::addRow("beside a LUT not written")
        << QStringList{"blocker", "out", "-"} << QStringList{QStringLiteral("Could not write a LUT file."), one}
        << QStringList{QStringLiteral("{blocker}/neutral.3dl: Not a directory"), unconfirmed};
    // The last write of a path decides.
    QTest::addRow("confirmed by a second write") << QStringList{"out", "-", "out"} << QStringList() << QStringList();
}

// A LUT at its name is written, though the disk did not confirm it: it has a
// box of its own, and the box of the LUTs not written lists only those.
void tst_main_window::unconfirmed_luts_are_reported()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, details);
    // A folder per row; empty means it could not be made.
    QString const base = test_files::row_folder(scratch.path());
    QVERIFY(!base.isEmpty());
    QString const out = base + QStringLiteral("/out");
    QString const blocker = base + QStringLiteral("/blocker");
    QVERIFY(QDir().mkpath(out));
    QVERIFY(test_files::put(blocker, QByteArray()));
    QList<app_test::location> locations;
    // "-" stands for Pictures with no format ticked, so it writes nothing.
    for (QString const& folder : folders)
        locations << app_test::location{folder == QLatin1String("-") ? pictures : base + QLatin1Char('/') + folder,
                                        folder != QLatin1String("-"), false, false, false};

    app_test::modal_driver driver;
    driver.box_answer_delay = 100; // long enough for a later box to open over it
    // The folder is flushed once the LUT has its name.
    test_fault::fail_once("fsync", EIO, QFile::encodeName(QFileInfo(out).canonicalFilePath()).toStdString());
    hm_dialog_conversion* dialog = start_run(locations, driver, {QStringLiteral("neutral.jpg")});
    // A fault still pending never fired and the row would prove nothing; it must be read before
    // clear.
    bool const failed = !test_fault::pending();
    test_fault::clear();
    QVERIFY(dialog);
    QVERIFY(failed);

    QCOMPARE(driver.box_texts(), boxes);
    for (int i = 0; i < boxes.size(); ++i) {
        // The row's boxes are the last of those seen, after the file dialog.
        app_test::seen_modal const& box = driver.seen[driver.seen.size() - boxes.size() + i];
        QCOMPARE(
            box.details,
            QString(details[i]).replace(QStringLiteral("{out}"), out).replace(QStringLiteral("{blocker}"), blocker));
        QCOMPARE(box.open_boxes, 1);
    }
    if (!boxes.isEmpty()) {
        app_test::seen_modal const& box = driver.seen.last();
        QCOMPARE(box.title, QStringLiteral("Written without confirmation"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.label_format, Qt::PlainText);
    }
    // Written in full, as the exporter writes it.
    nb_filter neutral(QDir(patterns).filePath(QStringLiteral("neutral.jpg")));
    std::shared_ptr<nb_filter> lookup = nb_filter::interpolate_mobile(neutral);
    QTemporaryDir direct;
    nb_exporter_3dl e3dl;
    QVERIFY(e3dl.write(lookup.get(), direct.filePath(QStringLiteral("a.3dl")), QStringLiteral("Huemill"), QString()));
    // The LUT stands whole at its name despite the failed flush.
    QCOMPARE(entries(out), QStringList{QStringLiteral("neutral.3dl")});
    QCOMPARE(read_all(out + QStringLiteral("/neutral.3dl")), read_all(direct.filePath(QStringLiteral("a.3dl"))));
    // The pattern counts as converted in every row.
    QCOMPARE(dialog->progress_bar->value(), 1);
}

void tst_main_window::conversion_thread_refused_data()
{
    QTest::addColumn<bool>("limited"); // under a process limit, else one thread refused
    QTest::addRow("one thread refused") << false;
    QTest::addRow("no thread left under a process limit") << true;
}

// The window tells why, writes nothing and stays usable: its progress dialog
// is hidden, and the next run converts.
void tst_main_window::conversion_thread_refused()
{
    QFETCH(bool, limited);
    QString const out = test_files::row_folder(scratch.path());
    QVERIFY(!out.isEmpty());
    store_location(1, {out, true, false, false, false});
    window = std::make_unique<MainWindow>(nullptr);
    window->show();

    std::unique_ptr<thread_limit> limit;
    app_test::modal_driver driver;
    auto const choose = app_test::choose_files(patterns, {QStringLiteral("neutral.jpg")});
    // Once the file dialog is done, which starts a thread of its own.
    driver.file_actions.push_back([&](QFileDialog* d) {
        choose(d);
        if (limited)
            limit = std::make_unique<thread_limit>();
        else
            test_threads::fail_next_start = EAGAIN;
    });
    button(*window, "button_convert")->click();
    // The first row always holds; the second only if the limit took effect, why_not giving the
    // reason for the skip.
    bool const held = !limited || (limit && limit->active);
    QByteArray const why_not = limit ? QByteArray::fromStdString(limit->why_not) : QByteArray();
    limit.reset();
    // exchange(0) both reads and resets: 0 means a thread start used the failure, and a later test
    // is not hit by it.
    bool const refused = test_threads::fail_next_start.exchange(0) == 0;
    if (!held)
        QSKIP(why_not.constData());
    QVERIFY(refused);

    // The message carries the system's text for EAGAIN in brackets.
    QCOMPARE(driver.box_texts(),
             QStringList{QStringLiteral("Could not start the conversion: the system refused a thread for it (Resource "
                                        "temporarily unavailable). Nothing was converted or written; please close "
                                        "some programs and try again.")});
    QCOMPARE(driver.seen.last().title, QStringLiteral("Conversion not started"));
    QCOMPARE(driver.seen.last().icon, QMessageBox::Critical);
    hm_dialog_conversion* dialog = latest_dialog(*window);
    QVERIFY(dialog);
    // The run dialog is hidden, so the window takes input again.
    QVERIFY(dialog->isHidden());
    QCOMPARE(entries(out), QStringList());

    // The next run converts and adds no box: the count stays 1.
    QVERIFY(convert(*window, driver, {QStringLiteral("neutral.jpg")}));
    QCOMPARE(driver.box_texts().size(), 1);
    QCOMPARE(entries(out), QStringList{QStringLiteral("neutral.3dl")});
}

void tst_main_window::save_neutral_pattern()
{
    QString const folder = scratch.filePath(QStringLiteral("saved"));
    QVERIFY(QDir().mkpath(folder));
    QString const target = folder + QStringLiteral("/mine.jpg");
    // An older, larger file at the name, 300000 bytes, to see that a cancel leaves it and a save
    // replaces all of it.
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(300000, 'x'));
    old.close();

    window = std::make_unique<MainWindow>(nullptr);
    window->show();
    app_test::modal_driver driver;

    driver.file_actions.push_back(app_test::cancel());
    button(*window, "button_save_pattern")->click();
    QCOMPARE(driver.file_dialogs(), 1);
    QCOMPARE(driver.seen.first().title, QStringLiteral("Export neutral filter"));
    QCOMPARE(read_all(target).size(), 300000);
    // A cancelled save stores no folder.
    QVERIFY(!QSettings().contains(QStringLiteral("export_dir")));

    driver.file_actions.push_back(app_test::type_path(target));
    button(*window, "button_save_pattern")->click();
    QByteArray const template_bytes = read_all(QStringLiteral(":/images/filter_mobile_template.jpg"));
    QVERIFY(!template_bytes.isEmpty());
    // The saved file is the template byte for byte.
    QCOMPARE(read_all(target), template_bytes);
    // The folder is stored in canonical form.
    QCOMPARE(QSettings().value(QStringLiteral("export_dir")).toString(), QDir(folder).canonicalPath());
}

void tst_main_window::save_neutral_pattern_fails()
{
    // The chosen folder is a file: nothing can be created there, not even by root.
    QString const blocker = scratch.filePath(QStringLiteral("save_blocker"));
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // The typed path lies under a file, so it cannot be opened.
    QString const target = blocker + QStringLiteral("/filter.jpg");

    QString start_folder, start_name;
    // Records where the dialog starts and the name it proposes, then cancels.
    auto note_start = [&](QFileDialog* dialog) {
        start_folder = dialog->directory().absolutePath();
        QStringList const selected = dialog->selectedFiles();
        start_name = selected.isEmpty() ? QString() : QFileInfo(selected.first()).fileName();
        dialog->reject();
    };

    window = std::make_unique<MainWindow>(nullptr);
    window->show();
    app_test::modal_driver driver;
    driver.file_actions.push_back(app_test::type_path(target));
    button(*window, "button_save_pattern")->click();
    QStringList const texts = driver.box_texts();
    QVERIFY(!texts.isEmpty());
    QCOMPARE(texts.last(),
             QStringLiteral("Could not open \"%1\". Please check the permissions on the output file and directory.")
                 .arg(target));
    QCOMPARE(driver.seen.last().title, QStringLiteral("Error"));
    // The failure leaves an empty folder stored.
    QCOMPARE(QSettings().value(QStringLiteral("export_dir")), QVariant(QString()));

    // Until the next start the dialog opens at the root folder.
    driver.file_actions.push_back(note_start);
    button(*window, "button_save_pattern")->click();
    QCOMPARE(start_folder, QDir::rootPath());
    QCOMPARE(start_name, QStringLiteral("filter.jpg"));

    // The next start puts the Pictures folder in its place.
    window.reset();
    window = std::make_unique<MainWindow>(nullptr);
    window->show();
    // On the next start the empty value becomes Pictures, the rule folder_settings checks for a
    // folder not there.
    QCOMPARE(QSettings().value(QStringLiteral("export_dir")).toString(), pictures);
    driver.file_actions.push_back(note_start);
    button(*window, "button_save_pattern")->click();
    QCOMPARE(start_folder, QDir(pictures).absolutePath());
}

void tst_main_window::save_neutral_pattern_over_data()
{
    QTest::addColumn<QString>("target"); // what stands at the chosen name
    QTest::addColumn<QString>("box"); // the box shown; empty: none
    QTest::addColumn<QString>("details"); // the system's reason under it
    QTest::addColumn<bool>("saved"); // the pattern is at the name
    QString const no_write =
        QStringLiteral("Could not write data to disk. Please check that the device you are writing "
                       "to has enough free space and is available.");
    QString const no_open = QStringLiteral("Could not open \"%1\". Please check the permissions on the output file and "
                                           "directory.");
    // An fdatasync under the folder fails with ENOSPC: the old file stays whole and the box is the
    // write failure.
    QTest::addRow("file, flush fails") << "file, flush fails" << no_write << "No space left on device" << false;
    // Saved, though it may not survive a restart.
    QTest::addRow("file, the folder's flush fails")
        << "file, folder flush fails"
        << QStringLiteral("The neutral pattern was saved as \"%1\", but the disk did not confirm that it is stored. "
                          "Please check the device before you rely on the file.")
        << "Input/output error; the folder did not reach the disk, so the new file may not survive a restart" << true;
    // A link at the name: the saved file replaces the link, mine.jpg in the other folder keeps its
    // text, and no box is shown.
    QTest::addRow("link to a file in another folder") << "link" << QString() << QString() << true;
    // Nothing was written: the name refused it.
    QTest::addRow("immutable file") << "immutable file" << no_open << "Operation not permitted" << false;
    // Mode 0444 refuses a user bound by it, and the reason notes that the file is read-only.
    QTest::addRow("read-only file") << "read-only file" << no_open << "Permission denied; the file is read-only"
                                    << false;
    // mine.jpg in the other folder is a second name of the file, and the folder of filter.jpg is
    // flagged immutable.
    QTest::addRow("file of two names in an immutable folder")
        << "hard link, immutable folder" << no_open
        << "Operation not permitted; the file has other names (hard links), so it is not rewritten in place" << false;
}

// The old file stays whole when the new one does not reach the disk, and a
// link at the name is replaced, the file it points to left as it is. The box
// tells a name that refused the file from a device that failed to take it,
// and both from a file saved whose way to the disk is in doubt.
void tst_main_window::save_neutral_pattern_over()
{
    QFETCH(QString, target);
    QFETCH(QString, box);
    QFETCH(QString, details);
    QFETCH(bool, saved);
    QString const base = test_files::row_folder(scratch.path());
    QVERIFY(!base.isEmpty());
    QString const folder = base + QStringLiteral("/saved");
    QString const elsewhere = base + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(elsewhere));
    QString const name = folder + QStringLiteral("/filter.jpg");
    QString const other = elsewhere + QStringLiteral("/mine.jpg");
    QByteArray const old("an earlier file\n");
    {
        // For the link row the old text goes to mine.jpg and filter.jpg then becomes a link to it;
        // otherwise it is written at the name.
        QFile f(target == QLatin1String("link") ? other : name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    if (target == QLatin1String("link"))
        QVERIFY(QFile::link(other, name));
    if (target.startsWith(QLatin1String("hard link")))
        QCOMPARE(::link(QFile::encodeName(name).constData(), QFile::encodeName(other).constData()), 0);
    std::unique_ptr<file_flag> flag;
    if (target.contains(QLatin1String("immutable"))) {
        // The immutable-file row flags the file, the hard-link row its folder.
        flag =
            std::make_unique<file_flag>(target.startsWith(QLatin1String("immutable")) ? name : folder, FS_IMMUTABLE_FL);
        // Setting the flag needs a privilege and a file system that has it.
        if (!flag->set)
            QSKIP("cannot mark a file immutable here");
    }

    // Saved by a user whom its bits bind, as root they do not.
    std::optional<bound_by_bits> user;
    if (target == QLatin1String("read-only file")) {
        QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0444), 0);
        user.emplace();
        if (!user->active)
            QSKIP("cannot drop root's capabilities here");
    }

    window = std::make_unique<MainWindow>(nullptr);
    window->show();
    app_test::modal_driver driver;
    driver.file_actions.push_back(app_test::type_path(name));
    std::string const canonical = QFile::encodeName(QFileInfo(folder).canonicalFilePath()).toStdString();
    // "folder flush fails" also ends in "flush fails", so it must be tested first, else its row
    // would fail fdatasync instead of fsync.
    if (target.endsWith(QLatin1String("folder flush fails")))
        test_fault::fail_once("fsync", EIO, canonical);
    else if (target.endsWith(QLatin1String("flush fails")))
        test_fault::fail_once("fdatasync", ENOSPC, canonical);
    button(*window, "button_save_pattern")->click();
    // Faults, capabilities and the flag are undone at once; an immutable flag left set would keep
    // the scratch folder from being removed.
    test_fault::clear();
    user.reset();
    flag.reset();

    QStringList const texts = driver.box_texts();
    // The file dialog asks first whether to replace the file.
    QCOMPARE(texts.size(), box.isEmpty() ? 1 : 2);
    if (!box.isEmpty()) {
        // Texts with %1 get the chosen name.
        QCOMPARE(texts.last(), box.contains(QLatin1String("%1")) ? box.arg(name) : box);
        QCOMPARE(driver.seen.last().details, details);
        // A saved file warns, a failure is critical.
        QCOMPARE(driver.seen.last().icon, saved ? QMessageBox::Warning : QMessageBox::Critical);
    }
    if (saved) {
        // The link was replaced by a file of its own.
        QVERIFY(!QFileInfo(name).isSymLink());
        QCOMPARE(read_all(name), read_all(QStringLiteral(":/images/filter_mobile_template.jpg")));
    } else {
        QCOMPARE(read_all(name), old);
    }
    if (target == QLatin1String("link"))
        QCOMPARE(read_all(other), old);
    // Nothing else is left in the folder beside filter.jpg.
    QCOMPARE(entries(folder), QStringList{QStringLiteral("filter.jpg")});
}

void tst_main_window::shortcuts_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("dialog");

    QString const convert = QStringLiteral("Please select filter(s) for conversion");
    QTest::addRow("Ctrl+C at start-up") << QStringLiteral("start") << int(Qt::Key_C) << convert;
    QTest::addRow("Ctrl+C in a field without selection") << QStringLiteral("field") << int(Qt::Key_C) << convert;
    // With text selected, Ctrl+C copies it and opens no dialog.
    QTest::addRow("Ctrl+C copies a selection") << QStringLiteral("selection") << int(Qt::Key_C) << QString();
    QTest::addRow("Ctrl+F at start-up") << QStringLiteral("start") << int(Qt::Key_F)
                                        << QStringLiteral("Export neutral filter");
    // Ctrl+F saves even with a selection in a field.
    QTest::addRow("Ctrl+F in a field with selection")
        << QStringLiteral("selection") << int(Qt::Key_F) << QStringLiteral("Export neutral filter");
}

void tst_main_window::shortcuts()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QString, dialog);

    window = std::make_unique<MainWindow>(nullptr);
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    // The window must be active for the keys to reach it.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    // Nothing clicked: the image buttons take no focus, so Qt starts it in
    // Output 1's folder field.
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(field);
    QVERIFY(window->findChild<QWidget*>(QStringLiteral("export_location_1"))->isAncestorOf(field));
    if (focus != QLatin1String("start")) {
        // Location 2's field, so the focus moves away from where it started.
        field = window->findChild<QWidget*>(QStringLiteral("export_location_2"))->findChild<QLineEdit*>();
        QVERIFY(field);
        // Given focus as a click would, without clicking.
        field->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), field);
        if (focus == QLatin1String("selection"))
            field->selectAll();
    }
    // A non-empty field lets a copy be told from the clipboard's "before".
    QVERIFY(!field->text().isEmpty());
    QApplication::clipboard()->setText(QStringLiteral("before"));

    app_test::modal_driver driver;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::ControlModifier);
    if (dialog.isEmpty()) {
        // The selection was copied.
        QCOMPARE(QApplication::clipboard()->text(), field->text());
        // Keys are handled in order: a file dialog of Ctrl+C would come
        // before the one of the key after it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(driver.file_dialogs(), 1);
        QCOMPARE(driver.seen.last().title, QStringLiteral("Export neutral filter"));
        return;
    }
    // The dialog may come after the key event returns, so the count is polled.
    QTRY_COMPARE(driver.file_dialogs(), 1);
    QCOMPARE(driver.seen.last().title, dialog);
    // The shortcut took the key: nothing was copied.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    // Ctrl+C starts a run, waited for before the row ends.
    if (key == Qt::Key_C)
        QVERIFY(ended(latest_dialog(*window)));
}

// The progress dialog flashes for the empty run; the keys must still reach
// the window afterwards, with nothing clicked in between.
void tst_main_window::keyboard_after_a_cancelled_run()
{
    window = std::make_unique<MainWindow>(nullptr);
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    app_test::modal_driver driver;
    driver.file_actions.push_back(app_test::cancel());
    // Ctrl+C with nothing clicked, its file dialog cancelled.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    QTRY_COMPARE(driver.file_dialogs(), 1);
    QVERIFY(ended(latest_dialog(*window)));
    // Activation may come back later than the dialog's hiding, so it is polled.
    QTRY_COMPARE(QApplication::activeWindow(), window.get());
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->window(), window.get());

    // Sent to whichever widget now has focus, as a key would go.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(driver.file_dialogs(), 2);
    QCOMPARE(driver.seen.last().title, QStringLiteral("Export neutral filter"));
}

void tst_main_window::closing_waits_for_the_run()
{
    QString const out = scratch.filePath(QStringLiteral("closing"));
    QVERIFY(QDir().mkpath(out));
    store_location(1, {out, true, true, false, true});
    // Not held by window: WA_DeleteOnClose deletes it once closed, and the guard turns null then.
    auto* w = new MainWindow(nullptr);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    QPointer<MainWindow> guard(w);

    app_test::modal_driver driver;
    driver.file_actions.push_back(
        app_test::choose_files(patterns, {QStringLiteral("neutral.jpg"), QStringLiteral("warm.look.jpg")}));
    button(*w, "button_convert")->click();
    QVERIFY(latest_dialog(*w));
    // Closed while the run may still be working.
    w->close();
    QTRY_VERIFY(guard.isNull());
    // The destructor joined the worker: every file is complete.
    QCOMPARE(entries(out).size(), 6);
    nb_filter neutral(QDir(patterns).filePath(QStringLiteral("neutral.jpg")));
    std::shared_ptr<nb_filter> lookup = nb_filter::interpolate_mobile(neutral);
    QTemporaryDir direct;
    nb_exporter_mga emga;
    QVERIFY(emga.write(lookup.get(), direct.filePath(QStringLiteral("a.mga")), QStringLiteral("Huemill"), QString()));
    QCOMPARE(read_all(out + QStringLiteral("/neutral.mga")), read_all(direct.filePath(QStringLiteral("a.mga"))));
    // What the run still had queued goes nowhere.
    QCoreApplication::sendPostedEvents();
    // Deferred deletions are sent only when asked for by their type, so they get a call of their
    // own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int main(int argc, char** argv)
{
    // A widget application, built before the test object and its windows.
    QApplication app(argc, argv);
    tst_main_window test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_main_window.moc"
