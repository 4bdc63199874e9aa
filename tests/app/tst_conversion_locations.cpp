// Conversion runs seen from the export locations: each location is asked and
// written on its own, three locations with their own folders and formats get
// exactly their own files, two locations on one folder may not write .cube
// files of different sizes, two chosen patterns may not write LUTs of one
// name, the input folder is remembered with links resolved, and memory
// running short on the worker costs one LUT or one pattern, not the run. The
// cases of the two checks themselves are in tst_lut_clashes; here each box is
// shown.

#include "app_test_support.h"

#include <app/hm_dialog_conversion.h>
#include <app/main_window.h>
#include <kv/image.h>

#include <QAbstractButton>
#include <QFile>
#include <QProgressBar>
#include <QSettings>
#include <QtTest>

#include <support/call_fault.h>
#include <support/test_files.h>

#include <atomic>
#include <cstring>
#include <new>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using app_test::location;
using app_test::store_location;
using test_files::entries;
using test_files::read_all;

namespace {

QString const pattern_name = QStringLiteral("sunset_warm.jpg");

// Memory made to run short once on the conversion worker: at its first write
// into a regular file (a LUT being written), or where it opens the file whose
// path ends in short_at_open (a pattern being read).
std::thread::id gui_thread;
std::atomic<bool> short_at_lut_write{false};
std::atomic<char const*> short_at_open{nullptr};

bool on_worker()
{
    return std::this_thread::get_id() != gui_thread;
}

void short_at_call(char const* call, int fd)
{
    struct stat st;
    if (std::strcmp(call, "pwrite") == 0 && short_at_lut_write && on_worker() && ::fstat(fd, &st) == 0
        && S_ISREG(st.st_mode) && short_at_lut_write.exchange(false))
        throw std::bad_alloc();
}

void short_at_path(char const* path)
{
    char const* end = short_at_open;
    std::size_t const length = end ? std::strlen(end) : 0;
    std::size_t const path_length = std::strlen(path);
    if (end && on_worker() && path_length >= length && std::strcmp(path + path_length - length, end) == 0
        && short_at_open.compare_exchange_strong(end, nullptr))
        throw std::bad_alloc();
}

} // namespace

class tst_conversion_locations : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch;
    QString patterns; // holds sunset_warm.jpg, a neutral pattern
    QString same_names; // copies of it whose names differ in their suffix or case only

    // Clicks convert, answers the file dialog with `choose` and waits for the run's end.
    static void run(MainWindow& w, app_test::modal_driver& driver, std::function<void(QFileDialog*)> const& choose)
    {
        driver.file_actions.push_back(choose);
        w.findChild<QAbstractButton*>(QStringLiteral("button_convert"))->click();
        auto const dialogs = w.findChildren<hm_dialog_conversion*>();
        if (!dialogs.isEmpty())
            (void)QTest::qWaitFor([d = dialogs.last()] { return d->isHidden(); }, 120000);
    }

    // Three fresh, empty output folders in the folder `under`.
    static QStringList make_outputs(QString const& under)
    {
        QStringList folders;
        for (int i = 1; i <= 3; ++i) {
            folders << QDir(under).filePath(QStringLiteral("out%1").arg(i));
            if (!QDir().mkpath(folders.last()))
                return {};
        }
        return folders;
    }

private slots:
    void initTestCase();
    void init();
    void one_location_data();
    void one_location();
    void three_locations_apart();
    void shared_folder_data();
    void shared_folder();
    void shared_lut_name_data();
    void shared_lut_name();
    void input_folder_through_a_link();
    void memory_short_data();
    void memory_short();
};

void tst_conversion_locations::initTestCase()
{
    init_app_test_resources();
    app_test::set_identity();
    gui_thread = std::this_thread::get_id();
    test_fault::watch = short_at_call;
    test_fault::opening = short_at_path;
    QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)));
    patterns = scratch.filePath(QStringLiteral("patterns"));
    QVERIFY(QDir().mkpath(patterns));
    QVERIFY(QFile::copy(QStringLiteral(":/images/filter_mobile_template.jpg"), QDir(patterns).filePath(pattern_name)));
    same_names = scratch.filePath(QStringLiteral("same names"));
    QVERIFY(QDir().mkpath(same_names));
    for (char const* name : {"look.jpg", "look.jpeg", "Look.jpg", "sunset_warm.jpg"})
        QVERIFY(QFile::copy(QStringLiteral(":/images/filter_mobile_template.jpg"),
                            QDir(same_names).filePath(QLatin1String(name))));
}

void tst_conversion_locations::init()
{
    QSettings().clear();
}

void tst_conversion_locations::one_location_data()
{
    QTest::addColumn<int>("ticked");
    for (int i = 1; i <= 3; ++i)
        QTest::addRow("location %d", i) << i;
}

// The only ticked location must let the run start and must get the file; the
// others, with folders of their own, stay empty.
void tst_conversion_locations::one_location()
{
    QFETCH(int, ticked);
    QStringList const out = make_outputs(scratch.filePath(QStringLiteral("one_%1").arg(ticked)));
    QCOMPARE(out.size(), 3);
    for (int i = 1; i <= 3; ++i)
        store_location(i, {out[i - 1], i == ticked, false, false, false});
    MainWindow window(nullptr);
    window.show();

    app_test::modal_driver driver;
    run(window, driver, app_test::choose_files(patterns, {pattern_name}));
    QCOMPARE(driver.box_texts(), QStringList());
    QCOMPARE(driver.file_dialogs(), 1);
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(entries(out[i - 1]), i == ticked ? QStringList{QStringLiteral("sunset_warm.3dl")} : QStringList());
}

void tst_conversion_locations::three_locations_apart()
{
    QStringList const out = make_outputs(scratch.filePath(QStringLiteral("apart")));
    QCOMPARE(out.size(), 3);
    store_location(1, {out[0], true, false, false, false});
    store_location(2, {out[1], false, true, false, true});
    store_location(3, {out[2], false, false, true, false});
    MainWindow window(nullptr);
    window.show();

    app_test::modal_driver driver;
    run(window, driver, app_test::choose_files(patterns, {pattern_name}));
    QCOMPARE(driver.box_texts(), QStringList());

    QCOMPARE(entries(out[0]), QStringList{QStringLiteral("sunset_warm.3dl")});
    QCOMPARE(entries(out[1]), (QStringList{QStringLiteral("sunset_warm.cube"), QStringLiteral("sunset_warm.mga")}));
    QCOMPARE(entries(out[2]), QStringList{QStringLiteral("sunset_warm.cube")});
    // Both .cube files share a name; their grids tell which writer made each.
    QByteArray const header = "#Generated by Korvane - Huemill\n";
    QVERIFY(read_all(out[0] + QStringLiteral("/sunset_warm.3dl")).startsWith(header + "3DMESH\n"));
    QVERIFY(read_all(out[1] + QStringLiteral("/sunset_warm.cube")).startsWith(header + "LUT_3D_SIZE 17\n"));
    QVERIFY(read_all(out[1] + QStringLiteral("/sunset_warm.mga")).startsWith("#HEADER\n#filename: sunset warm.mga\n"));
    QByteArray const cube32 = read_all(out[2] + QStringLiteral("/sunset_warm.cube"));
    QVERIFY(cube32.startsWith(header + "TITLE \"sunset warm\"\n\nLUT_3D_SIZE 32\n\n"));
    QCOMPARE(cube32.count('\n'), 32773);
}

void tst_conversion_locations::shared_folder_data()
{
    // Folders of outputs 1 to 3 as their fields show them, under the row's own
    // folder: "link" is a symbolic link to "a".
    QTest::addColumn<QStringList>("folders");
    // Formats of outputs 1 to 3: some of 3dl, 17, 32 and mga joined by "+".
    QTest::addColumn<QStringList>("formats");
    // The outputs and cube sizes the box names, in its order; empty: converted.
    QTest::addColumn<QStringList>("conflict");
    // The folders the box names: the one both fields show, or the first
    // output's field, the second's and the folder both lead to.
    QTest::addColumn<QStringList>("named");
    QStringList const one{"a", "a", "a"};
    QTest::addRow("one folder, cube 32 ticked in output 2")
        << one << QStringList{"3dl+17", "3dl+32", "3dl+17"} << QStringList{"1", "2", "17", "32"} << QStringList{"a"};
    QTest::addRow("through a linked folder") << QStringList{"a", "link", "c"} << QStringList{"32", "17", ""}
                                             << QStringList{"1", "2", "32", "17"} << QStringList{"a", "link", "a"};
    // A store that holds both sizes loads as cube 32.
    QTest::addRow("both sizes in one output, cube 17 in another")
        << QStringList{"a", "b", "a"} << QStringList{"17+32", "mga", "17"} << QStringList{"1", "3", "32", "17"}
        << QStringList{"a"};
    QTest::addRow("one folder, one cube size")
        << one << QStringList{"32", "mga", "3dl+32"} << QStringList() << QStringList();
}

// Both .cube files of a pattern have one name: in one folder the size written
// last would silently replace the other. Such a run is refused before any
// file dialog, and nothing is written.
void tst_conversion_locations::shared_folder()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, formats);
    QFETCH(QStringList, conflict);
    QFETCH(QStringList, named);
    QString const base = test_files::row_folder(scratch.path());
    QVERIFY(!base.isEmpty());
    for (char const* name : {"a", "b", "c"})
        QVERIFY(QDir().mkpath(base + QLatin1Char('/') + QLatin1String(name)));
    QVERIFY(QFile::link(base + QStringLiteral("/a"), base + QStringLiteral("/link")));
    for (int i = 0; i < 3; ++i) {
        QVERIFY(QDir().mkpath(base + QLatin1Char('/') + folders[i]));
        QStringList const f = formats[i].split(QLatin1Char('+'));
        store_location(i + 1,
                       {base + QLatin1Char('/') + folders[i], f.contains(QStringLiteral("3dl")),
                        f.contains(QStringLiteral("17")), f.contains(QStringLiteral("32")),
                        f.contains(QStringLiteral("mga"))});
    }
    MainWindow window(nullptr);
    window.show();

    app_test::modal_driver driver;
    run(window, driver, app_test::choose_files(patterns, {pattern_name}));
    if (conflict.isEmpty()) {
        QCOMPARE(driver.box_texts(), QStringList());
        QCOMPARE(driver.file_dialogs(), 1);
        QVERIFY(!entries(base + QStringLiteral("/a")).isEmpty());
        return;
    }
    auto const shown = [&base](QString const& folder) {
        return QDir::toNativeSeparators(base + QLatin1Char('/') + folder);
    };
    QString text;
    if (named.size() == 1)
        text = QStringLiteral("Output %1 and output %2 both export to %3, one as cube %4 and the other as cube %5, so "
                              "one .cube file would overwrite the other. Please select the same cube format in both "
                              "outputs, or different folders, before converting filters")
                   .arg(conflict[0], conflict[1], shown(named[0]), conflict[2], conflict[3]);
    else
        text = QStringLiteral("Output %1 (%2) and output %3 (%4) both export to %5, one as cube %6 and the other as "
                              "cube %7, so one .cube file would overwrite the other. Please select the same cube "
                              "format in both outputs, or different folders, before converting filters")
                   .arg(conflict[0], shown(named[0]), conflict[1], shown(named[1]),
                        QDir::toNativeSeparators(QDir(base + QLatin1Char('/') + named[2]).canonicalPath()), conflict[2],
                        conflict[3]);
    QCOMPARE(driver.seen.size(), 1);
    QCOMPARE(driver.seen.first().kind, QStringLiteral("box"));
    QCOMPARE(driver.seen.first().title, QStringLiteral("Two cube sizes in one folder"));
    QCOMPARE(driver.seen.first().text, text);
    QCOMPARE(driver.seen.first().label_format, Qt::PlainText);
    QVERIFY(window.findChildren<hm_dialog_conversion*>().isEmpty());
    for (QString const& folder : folders + QStringList{"a", "b", "c"})
        QCOMPARE(entries(base + QLatin1Char('/') + folder), QStringList());
}

void tst_conversion_locations::shared_lut_name_data()
{
    QTest::addColumn<QStringList>("names");
    // Of a refused batch, the box's line for each group of patterns that share
    // a LUT name; empty: converted.
    QTest::addColumn<QStringList>("groups");
    // Of a converted batch, the LUT files written.
    QTest::addColumn<QStringList>("written");
    QTest::addRow("look.jpg and look.jpeg") << QStringList{"look.jpg", "look.jpeg"}
                                            << QStringList{"LUTs named look from look.jpg, look.jpeg"} << QStringList();
    // Typed, paths may choose a name in two folders.
    QTest::addRow("one name in two folders")
        << QStringList{"sunset_warm.jpg", QDir(patterns).filePath(pattern_name)}
        << QStringList{QStringLiteral("LUTs named sunset_warm from %1, %2")
                           .arg(QDir::toNativeSeparators(QDir(same_names).filePath(pattern_name)),
                                QDir::toNativeSeparators(QDir(patterns).filePath(pattern_name)))}
        << QStringList();
    // The file dialog returns a name typed twice once.
    QTest::addRow("look.jpg twice") << QStringList{"look.jpg", "look.jpg"} << QStringList() << QStringList{"look.3dl"};
    QTest::addRow("look.jpg and Look.jpg")
        << QStringList{"look.jpg", "Look.jpg"} << QStringList() << QStringList{"Look.3dl", "look.3dl"};
}

// A pattern's LUT files are named after it without its suffix: of two chosen
// patterns of one such name, the one converted last would replace the LUTs of
// the other. Such a batch is refused once chosen, and nothing is written.
void tst_conversion_locations::shared_lut_name()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, written);
    QString const base = test_files::row_folder(scratch.path());
    QVERIFY(!base.isEmpty());
    QStringList const out = make_outputs(base);
    QCOMPARE(out.size(), 3);
    store_location(1, {out[0], true, false, false, false});
    store_location(2, {out[1], false, false, false, false});
    store_location(3, {out[2], false, false, false, false});
    MainWindow window(nullptr);
    window.show();

    app_test::modal_driver driver;
    run(window, driver, app_test::choose_files(same_names, names));
    // The files were chosen: their folder is where the next choice starts.
    QCOMPARE(QSettings().value(QStringLiteral("conversion_input_dir")).toString(), QDir(same_names).canonicalPath());
    if (groups.isEmpty()) {
        QCOMPARE(driver.box_texts(), QStringList());
        QCOMPARE(entries(out[0]), written);
        return;
    }
    QCOMPARE(driver.seen.size(), 2);
    QCOMPARE(driver.seen[0].kind, QStringLiteral("file"));
    QCOMPARE(driver.seen[1].kind, QStringLiteral("box"));
    QCOMPARE(driver.seen[1].title, QStringLiteral("Two patterns, one LUT name"));
    QCOMPARE(driver.seen[1].text,
             QStringLiteral("Some of the chosen patterns would write LUTs of one name, so the LUTs of one would "
                            "overwrite those of another:\n%1\nPlease rename them, or choose only one of each, before "
                            "converting filters")
                 .arg(groups.join(QLatin1Char('\n'))));
    QCOMPARE(driver.seen[1].label_format, Qt::PlainText);
    QVERIFY(window.findChildren<hm_dialog_conversion*>().isEmpty());
    QCOMPARE(entries(out[0]), QStringList());
}

void tst_conversion_locations::input_folder_through_a_link()
{
    QString const linked = scratch.filePath(QStringLiteral("linked patterns"));
    QVERIFY(QFile::link(patterns, linked));
    QString const resolved = QDir(patterns).canonicalPath();
    QVERIFY(QDir(linked).absolutePath() != resolved);
    QStringList const out = make_outputs(scratch.filePath(QStringLiteral("link")));
    QCOMPARE(out.size(), 3);
    store_location(1, {out[0], true, false, false, false});
    MainWindow window(nullptr);
    window.show();

    app_test::modal_driver driver;
    run(window, driver, app_test::type_path(linked + QLatin1Char('/') + pattern_name));
    QCOMPARE(driver.box_texts(), QStringList());
    QCOMPARE(entries(out[0]), QStringList{QStringLiteral("sunset_warm.3dl")});
    QCOMPARE(QSettings().value(QStringLiteral("conversion_input_dir")).toString(), resolved);
}

void tst_conversion_locations::memory_short_data()
{
    QTest::addColumn<QString>("short_at"); // "LUT write" or "pattern open"
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("details"); // of the last box, {out} for the folder
    QTest::addColumn<QStringList>("written"); // besides the earlier first.3dl
    QTest::addColumn<int>("converted");
    QTest::addColumn<int>("reported"); // shortages the image handle's report told

    QStringList const all{"first.mga", "second.3dl", "second.mga"};
    QTest::addRow("the first LUT, as it is written") << "LUT write" << QStringList{"Could not write a LUT file."}
                                                     << "{out}/first.3dl: Cannot allocate memory" << all << 2 << 0;
    // The reader tells its own shortage, as for the pixels.
    QTest::addRow("the first pattern, as it is read")
        << "pattern open" << QStringList() << QString() << QStringList{"second.3dl", "second.mga"} << 1 << 1;
}

// The writers fail a LUT that memory ran short for with the system's words,
// the earlier LUT there stays whole, and the run goes on with the next LUT
// and the next pattern and reports what it did not write or convert.
void tst_conversion_locations::memory_short()
{
    QFETCH(QString, short_at);
    QFETCH(QStringList, boxes);
    QFETCH(QString, details);
    QFETCH(QStringList, written);
    QFETCH(int, converted);
    QFETCH(int, reported);
    QString const base = test_files::row_folder(scratch.path());
    QVERIFY(!base.isEmpty());
    QString const in = base + QStringLiteral("/patterns");
    QString const out = base + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(in));
    QVERIFY(QDir().mkpath(out));
    for (char const* name : {"first.jpg", "second.jpg"})
        QVERIFY(QFile::copy(QDir(patterns).filePath(pattern_name), in + QLatin1Char('/') + QLatin1String(name)));
    QByteArray const& earlier = test_files::earlier_lut;
    QVERIFY(test_files::put(out + QStringLiteral("/first.3dl"), earlier));
    store_location(1, {out, true, false, false, true});
    MainWindow window(nullptr);
    window.show();

    QByteArray const first = QFile::encodeName(in + QStringLiteral("/first.jpg"));
    if (short_at == QLatin1String("LUT write"))
        short_at_lut_write = true;
    else
        short_at_open = first.constData();
    std::atomic<int> reports{0};
    kv::image::set_out_of_memory_reporter([&](QSize) { ++reports; });
    app_test::modal_driver driver;
    run(window, driver, app_test::choose_files(in, {QStringLiteral("first.jpg"), QStringLiteral("second.jpg")}));
    kv::image::set_out_of_memory_reporter({});
    bool const met = !short_at_lut_write && !short_at_open;
    short_at_lut_write = false;
    short_at_open = nullptr;
    QVERIFY(met);

    for (QString& box : boxes)
        box.replace(QStringLiteral("{patterns}"), in);
    QCOMPARE(driver.box_texts(), boxes);
    if (!boxes.isEmpty())
        QCOMPARE(driver.seen.last().details, QString(details).replace(QStringLiteral("{out}"), out));
    QCOMPARE(int(reports), reported);
    QCOMPARE(read_all(out + QStringLiteral("/first.3dl")), earlier);
    written << QStringLiteral("first.3dl");
    written.sort();
    QCOMPARE(entries(out), written);
    QVERIFY(read_all(out + QStringLiteral("/second.3dl")).startsWith("#Generated by Korvane - Huemill\n3DMESH\n"));
    hm_dialog_conversion* dialog = window.findChildren<hm_dialog_conversion*>().value(0);
    QVERIFY(dialog);
    QCOMPARE(dialog->progress_bar->value(), converted);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    tst_conversion_locations test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_conversion_locations.moc"
