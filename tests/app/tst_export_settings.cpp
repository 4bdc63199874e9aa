/*
 * Tests the per-location export settings widget and unwritten_luts. It covers how the widget loads
 * and repairs its stored settings, keeps the two cube sizes exclusive, picks a folder through a
 * file dialog and writes LUT files, and how unwritten_luts collects write outcomes. Each widget
 * reads and writes the QSettings group location_N for its index, and any change stores all five
 * keys at once. init clears the store before every test, so each row starts from nothing.
 * initTestCase makes sure the default Pictures folder exists, which lets a first start leave the
 * store empty, and builds one 4096 by 4096 lookup from the mobile template that every export
 * shares.
 */
#include "app_test_support.h"

#include <app/export_settings_widget.h>
#include <lut/nb_filter.h>

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QtTest>

#include <support/test_files.h>

#include <memory>

namespace {

// "path: reason" of each file a location did not write.
QStringList failures(QVector<lut_write> const& writes)
{
    // Writes with an empty error are successes and are left out, so an all-successful export
    // yields an empty list that compares equal to QStringList().
    QStringList lines;
    for (lut_write const& w : writes)
        if (!w.error.isEmpty())
            lines << w.path + QStringLiteral(": ") + w.error;
    return lines;
}

} // namespace

class tst_export_settings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void first_start_defaults();
    void stored_folder_data();
    void stored_folder();
    void cube_boxes_exclude_each_other();
    void stored_cube_sizes_data();
    void stored_cube_sizes();
    void any_checked();
    void folder_dialog();
    void folder_dialog_start_data();
    void folder_dialog_start();
    void do_export_data();
    void do_export();
    void do_export_reports_unwritable_files();
    void unwritten_luts_data();
    void unwritten_luts();

private:
    static QAbstractButton* box(export_settings_widget& w, char const* name)
    {
        // Widgets are found by object name; a wrong name returns null and the caller's dereference
        // crashes the test instead of failing it.
        return w.findChild<QAbstractButton*>(QLatin1String(name));
    }
    static void store(int index, QVariantMap const& values)
    {
        // Writes only the given keys, so any key left out is absent and the widget must fall back
        // to its default for it.
        QSettings s;
        s.beginGroup(QStringLiteral("location_%1").arg(index));
        for (auto it = values.begin(); it != values.end(); ++it)
            s.setValue(it.key(), it.value());
    }

    // The default export folder, read once; several tests expect a missing or empty stored folder
    // to be replaced by it.
    QString pictures;
    // Shared by all tests for files and folders that must outlive a single data row.
    QTemporaryDir scratch;
    // Built once because interpolating the template is costly; every export in these tests writes
    // this same lookup.
    std::shared_ptr<nb_filter> lookup;
};

void tst_export_settings::initTestCase()
{
    init_app_test_resources();
    app_test::set_identity();
    pictures = export_settings_widget::get_default_export_dir();
    // The folder must exist: first_start_defaults expects nothing stored, which holds only if the
    // default folder needs no replacing.
    QVERIFY(QDir().mkpath(pictures));

    nb_filter pattern(QStringLiteral(":/images/filter_mobile_template.jpg"));
    QVERIFY(pattern.image_is_valid());
    lookup = nb_filter::interpolate_mobile(pattern);
    QCOMPARE(lookup->image.size(), QSize(4096, 4096));
}

void tst_export_settings::init()
{
    // Each test and each data row starts from an empty store, so stored keys come only from
    // store() or from the widget itself.
    QSettings().clear();
}

void tst_export_settings::first_start_defaults()
{
    // Indices 1 to 3 each get the same defaults: 3dl and cube 17 on, cube 32 and mga off.
    for (int index = 1; index <= 3; ++index) {
        export_settings_widget w(index, nullptr);
        QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("edit_path"))->text(), pictures);
        QVERIFY(box(w, "check_export_3dl")->isChecked());
        QVERIFY(box(w, "check_export_cube17")->isChecked());
        QVERIFY(!box(w, "check_export_cube32")->isChecked());
        QVERIFY(!box(w, "check_export_mga")->isChecked());
        QVERIFY(w.any_checked());
    }
    // The Pictures folder exists, so nothing had to be written.
    QVERIFY(QSettings().allKeys().isEmpty());
}

void tst_export_settings::stored_folder_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("replaced");

    QString const file = scratch.filePath(QStringLiteral("a_file"));
    QFile f(file);
    // The file only has to exist at this path; the "existing file stays" row shows that a file,
    // not just a folder, counts as present.
    QVERIFY(f.open(QIODevice::WriteOnly));
    QDir().mkpath(scratch.filePath(QStringLiteral("luts")));

    QTest::addRow("existing folder") << scratch.filePath(QStringLiteral("luts")) << false;
    QTest::addRow("existing file stays") << file << false;
    QTest::addRow("deleted folder") << scratch.filePath(QStringLiteral("gone")) << true;
    // An empty path is treated like a missing folder and replaced by Pictures.
    QTest::addRow("empty") << QString() << true;
}

void tst_export_settings::stored_folder()
{
    QFETCH(QString, stored);
    QFETCH(bool, replaced);
    // export_mga is stored as true in every row to show that replacing the folder keeps the stored
    // flags.
    store(2, {{QStringLiteral("export_dir"), stored}, {QStringLiteral("export_mga"), true}});

    export_settings_widget w(2, nullptr);
    // For example, the "deleted folder" row expects Pictures in both the line edit and the store,
    // while the "existing folder" row keeps its own path.
    QString const expected = replaced ? pictures : stored;
    QCOMPARE(w.get_export_dir(), expected);
    QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("edit_path"))->text(), expected);
    QVERIFY(box(w, "check_export_mga")->isChecked());

    QSettings s;
    s.beginGroup(QStringLiteral("location_2"));
    QCOMPARE(s.value(QStringLiteral("export_dir")).toString(), expected);
    // A replacement stores all five keys at once.
    QCOMPARE(s.contains(QStringLiteral("export_3dl")), replaced);
    // export_mga stays true whether or not the folder was replaced.
    QCOMPARE(s.value(QStringLiteral("export_mga")).toBool(), true);
}

void tst_export_settings::cube_boxes_exclude_each_other()
{
    export_settings_widget w(3, nullptr);
    QSettings s;
    s.beginGroup(QStringLiteral("location_3"));

    // Ticking cube 32 over the default cube 17 unticks cube 17 and stores all five keys, including
    // the folder and the untouched 3dl and mga defaults.
    box(w, "check_export_cube32")->click();
    QVERIFY(box(w, "check_export_cube32")->isChecked());
    QVERIFY(!box(w, "check_export_cube17")->isChecked());
    QCOMPARE(s.value(QStringLiteral("export_cube17")).toBool(), false);
    QCOMPARE(s.value(QStringLiteral("export_cube32")).toBool(), true);
    QCOMPARE(s.value(QStringLiteral("export_dir")).toString(), pictures);
    QCOMPARE(s.value(QStringLiteral("export_3dl")).toBool(), true);
    QCOMPARE(s.value(QStringLiteral("export_mga")).toBool(), false);

    // Ticking cube 17 again switches back the other way, and both values are stored.
    box(w, "check_export_cube17")->click();
    QVERIFY(box(w, "check_export_cube17")->isChecked());
    QVERIFY(!box(w, "check_export_cube32")->isChecked());
    QCOMPARE(s.value(QStringLiteral("export_cube17")).toBool(), true);
    QCOMPARE(s.value(QStringLiteral("export_cube32")).toBool(), false);

    // Unticking one cube box leaves the other alone.
    box(w, "check_export_cube17")->click();
    QVERIFY(!box(w, "check_export_cube17")->isChecked());
    QVERIFY(!box(w, "check_export_cube32")->isChecked());
}

void tst_export_settings::stored_cube_sizes_data()
{
    // The location's keys as stored before the start ("export_dir" is added:
    // an existing folder unless "gone"), the cube sizes shown and written
    // after it, and whether the start stored all five keys.
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<bool>("cube17");
    QTest::addColumn<bool>("cube32");
    QTest::addColumn<bool>("rewritten");
    // "gone" is not a settings key: stored_cube_sizes removes it from the map and uses it to
    // choose a missing folder.
    QString const c17 = QStringLiteral("export_cube17"), c32 = QStringLiteral("export_cube32");
    QString const l3dl = QStringLiteral("export_3dl"), mga = QStringLiteral("export_mga");

    // When both sizes are stored, cube 32 wins. So for this row the shown state is 3dl off, cube
    // 17 off, cube 32 on, mga on, and all five keys are rewritten.
    QTest::addRow("both") << QVariantMap{{l3dl, false}, {c17, true}, {c32, true}, {mga, true}} << false << true << true;
    // Cube 17 is on by default, so a stored cube 32 alone means both.
    QTest::addRow("cube 32 beside the default cube 17") << QVariantMap{{c32, true}} << false << true << true;
    QTest::addRow("both, and the folder gone")
        << QVariantMap{{QStringLiteral("gone"), true}, {c17, true}, {c32, true}} << false << true << true;
    // Rows that already hold at most one size are left exactly as stored, so rewritten is false.
    QTest::addRow("cube 17 alone") << QVariantMap{{c17, true}, {c32, false}} << true << false << false;
    QTest::addRow("cube 32 alone") << QVariantMap{{c17, false}, {c32, true}} << false << true << false;
    QTest::addRow("neither") << QVariantMap{{c17, false}, {c32, false}, {mga, true}} << false << false << false;
}

// The window never lets both cube sizes be ticked, as both write one file;
// a store that holds both is mended at the start and the mend is stored.
void tst_export_settings::stored_cube_sizes()
{
    QFETCH(QVariantMap, stored);
    QFETCH(bool, cube17);
    QFETCH(bool, cube32);
    QFETCH(bool, rewritten);

    QTemporaryDir out;
    // take() removes the flag before store(), so it never reaches QSettings.
    bool const gone = stored.take(QStringLiteral("gone")).toBool();
    QString const folder = gone ? out.filePath(QStringLiteral("gone")) : out.path();
    stored.insert(QStringLiteral("export_dir"), folder);
    store(2, stored);
    export_settings_widget w(2, nullptr);
    // A missing folder is replaced by Pictures, so in the "gone" row the export writes there.
    QString const shown_folder = gone ? pictures : folder;

    QCOMPARE(box(w, "check_export_cube17")->isChecked(), cube17);
    QCOMPARE(box(w, "check_export_cube32")->isChecked(), cube32);
    // What the location writes follows the boxes: one .cube file at most.
    QStringList cubes;
    // Only file names ending in .cube are counted, whichever of the two sizes produced them.
    for (lut_write const& write : w.do_export(QStringLiteral("look"), lookup))
        if (write.path.endsWith(QStringLiteral(".cube")))
            cubes << write.path;
    QCOMPARE(cubes.size(), cube17 || cube32 ? 1 : 0);
    // cube_points reports the size written: 32 wins over 17, and 0 means no cube file.
    QCOMPARE(w.cube_points(), cube32 ? 32 : cube17 ? 17 : 0);
    if (!cubes.isEmpty()) {
        QFile cube(cubes.first());
        QVERIFY(cube.open(QIODevice::ReadOnly));
        // The .cube header line LUT_3D_SIZE names the grid size, so this checks that the file has
        // the size of the ticked box.
        QVERIFY(cube.readAll().contains(QByteArray("LUT_3D_SIZE ") + (cube32 ? "32" : "17")));
    }

    QSettings s;
    s.beginGroup(QStringLiteral("location_2"));
    QVariantMap kept;
    for (QString const& key : s.allKeys())
        kept.insert(key, s.value(key));
    // The map gained export_dir before store(), so an untouched store matches it key for key.
    if (!rewritten) {
        QCOMPARE(kept.keys(), stored.keys());
        for (auto it = stored.begin(); it != stored.end(); ++it)
            QCOMPARE(kept.value(it.key()).toString(), it.value().toString());
        return;
    }
    // All five keys, as every change stores them, with the shown state.
    QCOMPARE(kept.size(), 5);
    QCOMPARE(kept.value(QStringLiteral("export_dir")).toString(), shown_folder);
    QCOMPARE(kept.value(QStringLiteral("export_3dl")).toBool(), box(w, "check_export_3dl")->isChecked());
    QCOMPARE(kept.value(QStringLiteral("export_cube17")).toBool(), cube17);
    QCOMPARE(kept.value(QStringLiteral("export_cube32")).toBool(), cube32);
    QCOMPARE(kept.value(QStringLiteral("export_mga")).toBool(), box(w, "check_export_mga")->isChecked());
    // Keys that were not stored fall back to the defaults: 3dl on and mga off.
    QCOMPARE(box(w, "check_export_3dl")->isChecked(), stored.value(QStringLiteral("export_3dl"), true).toBool());
    QCOMPARE(box(w, "check_export_mga")->isChecked(), stored.value(QStringLiteral("export_mga"), false).toBool());
}

void tst_export_settings::any_checked()
{
    export_settings_widget w(1, nullptr);
    // Starting from the defaults, unticking 3dl and cube 17 leaves every box off.
    for (char const* name : {"check_export_3dl", "check_export_cube17"})
        box(w, name)->click();
    QVERIFY(!w.any_checked());
    box(w, "check_export_mga")->click();
    QVERIFY(w.any_checked());
    box(w, "check_export_mga")->click();
    // Cube 32 alone also counts as a format to export.
    box(w, "check_export_cube32")->click();
    QVERIFY(w.any_checked());
}

void tst_export_settings::folder_dialog()
{
    QString const target = scratch.filePath(QStringLiteral("chosen"));
    QVERIFY(QDir().mkpath(target));
    export_settings_widget w(1, nullptr);
    w.show();

    app_test::modal_driver driver;
    // The first click is cancelled: the folder stays Pictures and nothing is stored.
    driver.file_actions.push_back(app_test::cancel());
    w.findChild<QAbstractButton*>(QStringLiteral("button_select_path"))->click();
    QCOMPARE(driver.file_dialogs(), 1);
    QCOMPARE(driver.seen.first().title, QStringLiteral("Select directory to export LUTs to"));
    QCOMPARE(w.get_export_dir(), pictures);
    QVERIFY(QSettings().allKeys().isEmpty());

    // This action types the target into the dialog's file name field before accepting, the way a
    // user would.
    driver.file_actions.push_back([target](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(target);
        static_cast<QDialog*>(dialog)->accept();
    });
    w.findChild<QAbstractButton*>(QStringLiteral("button_select_path"))->click();
    QCOMPARE(driver.file_dialogs(), 2);
    // Paths are compared as QDir so that different spellings of the same folder still match.
    QCOMPARE(QDir(w.get_export_dir()), QDir(target));
    QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("edit_path"))->text(), w.get_export_dir());
    QSettings s;
    s.beginGroup(QStringLiteral("location_1"));
    QCOMPARE(s.value(QStringLiteral("export_dir")).toString(), w.get_export_dir());
    // Choosing a folder stores all five keys, not just export_dir.
    QCOMPARE(s.allKeys().size(), 5);
    s.endGroup();

    // Accepting at once keeps the folder the dialog opened in.
    QString const other = scratch.filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(other));
    driver.file_actions.push_back([other](QFileDialog* dialog) {
        dialog->setDirectory(other);
        static_cast<QDialog*>(dialog)->accept();
    });
    w.findChild<QAbstractButton*>(QStringLiteral("button_select_path"))->click();
    QCOMPARE(driver.file_dialogs(), 3);
    QCOMPARE(QDir(w.get_export_dir()), QDir(other));
    // The dialog opens in the current export folder, so accepting straight away keeps "other".
    driver.file_actions.push_back([](QFileDialog* dialog) { static_cast<QDialog*>(dialog)->accept(); });
    w.findChild<QAbstractButton*>(QStringLiteral("button_select_path"))->click();
    QCOMPARE(driver.file_dialogs(), 4);
    QCOMPARE(QDir(w.get_export_dir()), QDir(other));
}

void tst_export_settings::folder_dialog_start_data()
{
    // Each row names the folder to store, the folder to delete after the widget is built, and the
    // folder the dialog is expected to open in.
    QTest::addColumn<QString>("stored"); // empty: nothing stored
    QTest::addColumn<QString>("gone"); // removed once the location is up
    QTest::addColumn<QString>("start"); // where the dialog opens
    QString const folder = scratch.filePath(QStringLiteral("start/deep"));
    QTest::addRow("its folder there") << folder << QString() << folder;
    // With "start/deep" removed, the nearest existing ancestor is "start".
    QTest::addRow("its folder removed") << folder << folder << scratch.filePath(QStringLiteral("start"));
    // Nothing is stored, so the widget uses Pictures; removing Pictures sends the dialog to the
    // home folder.
    QTest::addRow("no Pictures folder") << QString() << pictures << QDir::homePath();
}

// The folder dialog opens in the nearest folder that is there, with nothing
// typed: given a folder that is not there, Qt's dialog would type its name,
// which its Choose button then refuses.
void tst_export_settings::folder_dialog_start()
{
    QFETCH(QString, stored);
    QFETCH(QString, gone);
    QFETCH(QString, start);
    if (!stored.isEmpty()) {
        QVERIFY(QDir().mkpath(stored));
        store(3, {{QStringLiteral("export_dir"), stored}});
    }
    export_settings_widget w(3, nullptr);
    w.show();
    // Removal happens after construction, so the widget still holds the path when the dialog is
    // opened.
    QVERIFY(gone.isEmpty() || QDir(gone).removeRecursively());

    QString folder, typed;
    app_test::modal_driver driver;
    driver.file_actions.push_back(app_test::note_start(folder, typed));
    w.findChild<QAbstractButton*>(QStringLiteral("button_select_path"))->click();
    // The "no Pictures folder" row deleted the default folder; recreating it restores the state
    // the other tests rely on.
    QVERIFY(QDir().mkpath(pictures));
    QCOMPARE(driver.file_dialogs(), 1);
    QCOMPARE(folder, start);
    QCOMPARE(typed, QString());
}

void tst_export_settings::do_export_data()
{
    QTest::addColumn<QVariantMap>("flags");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<int>("cube_size");

    // Arguments in order: 3dl, cube 17, cube 32, mga.
    auto flags = [](bool a, bool b, bool c, bool d) {
        return QVariantMap{{QStringLiteral("export_3dl"), a},
                           {QStringLiteral("export_cube17"), b},
                           {QStringLiteral("export_cube32"), c},
                           {QStringLiteral("export_mga"), d}};
    };
    QTest::addRow("defaults") << flags(true, true, false, false)
                              << QStringList{QStringLiteral("sunset_warm.3dl"), QStringLiteral("sunset_warm.cube")}
                              << 17;
    QTest::addRow("all but cube 17") << flags(true, false, true, true)
                                     << QStringList{QStringLiteral("sunset_warm.3dl"),
                                                    QStringLiteral("sunset_warm.cube"),
                                                    QStringLiteral("sunset_warm.mga")}
                                     << 32;
    // Both cube sizes are stored, but only the 32-point file is written, and it has the shared
    // .cube name.
    QTest::addRow("both cubes stored: cube 32 alone")
        << flags(false, true, true, false) << QStringList{QStringLiteral("sunset_warm.cube")} << 32;
    // With every format off nothing is written, and cube_size 0 skips the header check.
    QTest::addRow("nothing") << flags(false, false, false, false) << QStringList() << 0;
}

void tst_export_settings::do_export()
{
    QFETCH(QVariantMap, flags);
    QFETCH(QStringList, written);
    QFETCH(int, cube_size);

    QTemporaryDir out;
    flags.insert(QStringLiteral("export_dir"), out.path());
    store(1, flags);
    export_settings_widget w(1, nullptr);

    // The file base name becomes each file's stem, with one extension per ticked format.
    QCOMPARE(failures(w.do_export(QStringLiteral("sunset_warm"), lookup)), QStringList());
    QCOMPARE(test_files::entries(out.path()), written);
    // A cube_size of 0 means no cube file was expected.
    if (cube_size) {
        QFile cube(out.filePath(QStringLiteral("sunset_warm.cube")));
        QVERIFY(cube.open(QIODevice::ReadOnly));
        QVERIFY(cube.readAll().contains(QByteArray("LUT_3D_SIZE ") + QByteArray::number(cube_size)));
    }
}

void tst_export_settings::do_export_reports_unwritable_files()
{
    // A file where the folder should be, and a folder deleted after start-up.
    QString const blocker = scratch.filePath(QStringLiteral("blocker"));
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // With mga added to the default 3dl and cube 17, three writes are tried and all three fail.
    store(1, {{QStringLiteral("export_dir"), blocker}, {QStringLiteral("export_mga"), true}});
    export_settings_widget w1(1, nullptr);
    QCOMPARE(failures(w1.do_export(QStringLiteral("look"), lookup)),
             (QStringList{blocker + QStringLiteral("/look.3dl: Not a directory"),
                          blocker + QStringLiteral("/look.cube: Not a directory"),
                          blocker + QStringLiteral("/look.mga: Not a directory")}));

    QString const gone = scratch.filePath(QStringLiteral("soon_gone"));
    QVERIFY(QDir().mkpath(gone));
    store(2, {{QStringLiteral("export_dir"), gone}});
    export_settings_widget w2(2, nullptr);
    // The folder vanishes after start-up, so the default 3dl and cube writes each fail with a
    // message that names the missing folder.
    QVERIFY(QDir(gone).removeRecursively());
    QCOMPARE(failures(w2.do_export(QStringLiteral("look"), lookup)),
             (QStringList{gone + QStringLiteral("/look.3dl: No such file or directory; the folder ") + gone
                              + QStringLiteral(" does not exist"),
                          gone + QStringLiteral("/look.cube: No such file or directory; the folder ") + gone
                              + QStringLiteral(" does not exist")}));
}

void tst_export_settings::unwritten_luts_data()
{
    // "path" written, "path: reason" not, "path?: reason" written without
    // the disk's confirmation.
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("unconfirmed");
    QStringList const none;
    QTest::addRow("all written") << QStringList{"a.3dl", "a.cube"} << none << none;
    // Failures keep the order in which they first appear; a.3dl's success drops nothing else.
    QTest::addRow("in order of failure") << QStringList{"b.3dl: full", "a.3dl", "a.cube: gone"}
                                         << QStringList{"b.3dl: full", "a.cube: gone"} << none;
    QTest::addRow("a shared folder lists a file once") << QStringList{"a.3dl: full", "a.3dl: full", "b.3dl: full"}
                                                       << QStringList{"a.3dl: full", "b.3dl: full"} << none;
    // A later success for the same path clears its earlier failure.
    QTest::addRow("written by the second location") << QStringList{"a.3dl: full", "a.3dl"} << none << none;
    QTest::addRow("failed after being written")
        << QStringList{"a.3dl", "a.3dl: busy"} << QStringList{"a.3dl: busy"} << none;
    // The last reason replaces the earlier one, but a.3dl keeps its first place: a busy, then b
    // full.
    QTest::addRow("the last reason counts") << QStringList{"a.3dl: full", "b.3dl: full", "a.3dl: busy"}
                                            << QStringList{"a.3dl: busy", "b.3dl: full"} << none;
    // At its name, so not among the files not written.
    QTest::addRow("written without confirmation")
        << QStringList{"a.3dl?: no flush", "b.3dl: full", "c.3dl?: no flush"} << QStringList{"b.3dl: full"}
        << QStringList{"a.3dl: no flush", "c.3dl: no flush"};
    QTest::addRow("unconfirmed, then confirmed") << QStringList{"a.3dl?: no flush", "a.3dl"} << none << none;
    // An unconfirmed write after a failure means the file now stands at its name, so it moves to
    // the unconfirmed list.
    QTest::addRow("not written, then unconfirmed")
        << QStringList{"a.3dl: full", "a.3dl?: no flush"} << none << QStringList{"a.3dl: no flush"};
    QTest::addRow("unconfirmed, then not written")
        << QStringList{"a.3dl?: no flush", "a.3dl: full"} << QStringList{"a.3dl: full"} << none;
}

void tst_export_settings::unwritten_luts()
{
    QFETCH(QStringList, writes);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, unconfirmed);
    ::unwritten_luts collected;
    // One location's writes at a time, as the run hands them over.
    for (QString const& w : writes) {
        int const colon = w.indexOf(QStringLiteral(": "));
        if (colon < 0) {
            // A bare path is a confirmed success: no error, and the third field marks the file as
            // present at its name.
            collected.add({lut_write{w, QString(), true}});
            continue;
        }
        // A '?' just before ": " marks a write that left the file at its name but unconfirmed. The
        // '?' is cut from the path, and the third field is true only in this case among failures.
        bool const at_name = w.at(colon - 1) == QLatin1Char('?');
        collected.add({lut_write{w.left(at_name ? colon - 1 : colon), w.mid(colon + 2), at_name}});
    }
    QCOMPARE(collected.lines(), lines);
    QCOMPARE(collected.unconfirmed_lines(), unconfirmed);
}

int main(int argc, char** argv)
{
    // QApplication rather than a core application, because the tests build widgets and file
    // dialogs.
    QApplication app(argc, argv);
    tst_export_settings test;
    // Sets the source folder that QFINDTESTDATA searches, which a hand-written main must do
    // itself.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_export_settings.moc"
