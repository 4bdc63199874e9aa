// The generated corpus of awkward pattern files through a real conversion
// run of the main window, and a run whose first export location is a full
// device: refused files are reported with their size, damage or kind, in one
// box in the order of the files (a pipe is never opened, neither as a pattern
// nor as an image a vector drawing refers to), damaged ones keep
// the LUTs there were, failed LUT writes keep the files that were there, and
// the run goes on with the next file. Saving the neutral pattern onto the full
// device keeps the earlier copy.

#include "app_test_support.h"

#include <app/hm_dialog_conversion.h>
#include <app/main_window.h>
#include <kv/image.h>

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QProcess>
#include <QProgressBar>
#include <QSettings>
#include <QtTest>

#include <support/fifo_release.h>
#include <support/test_files.h>
#include <support/tmpfs_mount.h>

namespace {

using app_test::store_location;
using test_files::entries;
using test_files::put;
using test_files::read_all;

// Hands the names over as a platform's own dialog may: Qt's dialog hides
// pipes and opens folders, so its checks are passed by.
std::function<void(QFileDialog*)> hand_over(QString const& folder, QStringList const& names)
{
    return [folder, names](QFileDialog* dialog) {
        dialog->setDirectory(folder);
        QStringList quoted;
        for (QString const& n : names)
            quoted << QLatin1Char('"') + n + QLatin1Char('"');
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(quoted.join(QLatin1Char(' ')));
        // Typing selects the visible files alone; without a selection the typed names count.
        dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"))->selectionModel()->clear();
        dialog->QDialog::done(QDialog::Accepted);
    };
}

} // namespace

class tst_bad_pattern_run : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch;
    QString corpus;

    // Runs the convert action with the given files and waits for its end.
    hm_dialog_conversion* convert(MainWindow& w, app_test::modal_driver& driver, QStringList const& names)
    {
        driver.file_actions.push_back(app_test::choose_files(corpus, names));
        return run(w);
    }

    // Runs the convert action with whatever the driver's file dialog action
    // gives. The end of a run hides its dialog and then shows each of its
    // boxes, modal, all in one call: the wait's loop sees the dialog hidden
    // only once that call has returned, so every box of the run is seen then.
    hm_dialog_conversion* run(MainWindow& w)
    {
        w.findChild<QAbstractButton*>(QStringLiteral("button_convert"))->click();
        auto const dialogs = w.findChildren<hm_dialog_conversion*>();
        hm_dialog_conversion* dialog = dialogs.isEmpty() ? nullptr : dialogs.last();
        if (dialog)
            (void)QTest::qWaitFor([dialog] { return dialog->isHidden(); }, 300000);
        return dialog;
    }

private slots:
    void initTestCase();
    void init();
    void corpus_run();
    void full_location_run();
    void save_pattern_to_full_device();
    void plugin_out_of_memory_run();
};

void tst_bad_pattern_run::initTestCase()
{
    init_app_test_resources();
    app_test::set_identity();
    QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)));
    corpus = scratch.filePath(QStringLiteral("corpus"));
    QCOMPARE(QProcess::execute(QStringLiteral(HUEMILL_MAKE_BAD_PATTERNS), {corpus}), 0);
}

void tst_bad_pattern_run::init()
{
    QSettings().clear();
}

void tst_bad_pattern_run::corpus_run()
{
    QString const out = scratch.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    store_location(1, {out, true, false, false, false});
    store_location(2, {out, false, false, false, false});
    store_location(3, {out, false, false, false, false});

    QStringList const converted{QStringLiteral("baseline.jpg"),
                                QStringLiteral("progressive.jpg"),
                                QStringLiteral("greyscale.jpg"),
                                QStringLiteral("cmyk.jpg"),
                                QStringLiteral("ycck.jpg"),
                                QStringLiteral("chroma 420.jpg"),
                                QStringLiteral("restart markers.jpg"),
                                QStringLiteral("arithmetic.jpg"),
                                QStringLiteral("trailing bytes.jpg"),
                                QStringLiteral("extraneous bytes.jpg"),
                                QStringLiteral("exif.jpg"),
                                QStringLiteral("no end marker.jpg"),
                                QStringLiteral("link to baseline.jpg"),
                                QStringLiteral("png inside.jpg"),
                                QStringLiteral("top-down bmp.jpg"),
                                QStringLiteral("rle8 bmp, size 0.jpg"),
                                QStringLiteral("warm tone.jpg"),
                                QString::fromUtf8("café crème.jpg"),
                                QStringLiteral("cool_tone_final.jpg"),
                                QStringLiteral("sunset.final.v2.jpeg")};
    auto const size = [](char const* name, char const* got) {
        return qMakePair(
            QString::fromUtf8(name),
            QStringLiteral("its resolution is not correct (expected: 1496x1360, got: %1).").arg(QLatin1String(got)));
    };
    auto const because = [](char const* name, char const* reason) {
        return qMakePair(QString::fromUtf8(name), QString::fromUtf8(reason));
    };
    char const* const not_file = "it is not a file but a folder, pipe or device.";
    char const* const damaged = "the file is damaged or incomplete.";
    QStringList const damaged_names{QStringLiteral("cut in half.jpg"),
                                    QStringLiteral("cut at 60 %.jpg"),
                                    QStringLiteral("cut, then end marker.jpg"),
                                    QStringLiteral("16x16 claims 1496x1360.jpg"),
                                    QStringLiteral("progressive cut.jpg"),
                                    QStringLiteral("progressive, last scan missing.jpg"),
                                    QStringLiteral("progressive, bad table.jpg"),
                                    QStringLiteral("arithmetic cut.jpg"),
                                    QStringLiteral("restart interval lost.jpg"),
                                    QStringLiteral("restart out of turn.jpg"),
                                    QStringLiteral("scrambled scan.jpg"),
                                    QStringLiteral("png cut short.jpg"),
                                    QStringLiteral("rle8 bmp, size 0, cut in half.jpg")};
    QList<QPair<QString, QString>> refused{
        because("pipe.jpg", not_file),
        because("x.jpg", not_file),
        because("link to pipe.jpg", not_file),
        size("narrow 1495x1360.jpg", "1495x1360"),
        size("gedreht_1360x1496.jpg", "1360x1496"),
        size("lookup.size.4096.jpg", "4096x4096"),
        size("small png.jpg", "64x48"),
        size("huge header.jpg", "60000x60000"),
        size("cut in header.jpg", "0x0"),
        size("empty.jpg", "0x0"),
        size("text.jpg", "0x0"),
        size("svg inside.jpg", "0x0"),
        size("svgz inside.jpg", "0x0"),
        size("svg, refers to itself.jpg", "0x0"),
        size("svg, refers to a pipe.jpg", "0x0"),
    };
    for (QString const& name : damaged_names)
        refused << qMakePair(name, QString::fromUtf8(damaged));

    // A damaged pattern keeps the LUT of an earlier run.
    QByteArray const& earlier = test_files::earlier_lut;
    for (QString const& name : damaged_names)
        QVERIFY(put(QDir(out).filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".3dl")), earlier));

    // Refused files between converted ones, so that each refusal is followed by work.
    QStringList names;
    QStringList expected_messages;
    for (int i = 0; i < converted.size() || i < refused.size(); ++i) {
        if (i < refused.size()) {
            names << refused[i].first;
            expected_messages << QStringLiteral("Could not convert %1 to a LUT because %2")
                                     .arg(QDir(corpus).filePath(refused[i].first), refused[i].second);
        }
        if (i < converted.size())
            names << converted[i];
    }

    fifo_release release(
        {QDir(corpus).filePath(QStringLiteral("pipe.jpg")), QDir(corpus).filePath(QStringLiteral("image pipe"))});
    MainWindow window(nullptr);
    window.show();
    app_test::modal_driver driver;
    driver.file_actions.push_back(hand_over(corpus, names));
    hm_dialog_conversion* dialog = run(window);
    QVERIFY(dialog);
    QVERIFY(dialog->isHidden());
    QVERIFY2(!release.released(), "the pipe was opened");
    // One box for the run's refusals, in the order of the files.
    QCOMPARE(driver.box_texts(),
             QStringList{QStringLiteral("Could not convert %1 files to LUTs.").arg(expected_messages.size())});
    QCOMPARE(driver.seen.last().details.split(QLatin1Char('\n')), expected_messages);
    QCOMPARE(dialog->progress_bar->maximum(), names.size());
    QCOMPARE(dialog->progress_bar->value(), converted.size());

    QStringList expected_files;
    for (QString const& name : converted + damaged_names)
        expected_files << QFileInfo(name).completeBaseName() + QStringLiteral(".3dl");
    expected_files.sort();
    QCOMPARE(entries(out), expected_files);
    for (QString const& name : damaged_names)
        QCOMPARE(read_all(QDir(out).filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".3dl"))), earlier);
}

void tst_bad_pattern_run::full_location_run()
{
    QString const full = scratch.filePath(QStringLiteral("full"));
    QString const spare = scratch.filePath(QStringLiteral("spare"));
    QVERIFY(QDir().mkpath(full));
    QVERIFY(QDir().mkpath(spare));
    tmpfs_mount device(full);
    if (!device.mounted)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: %1").arg(device.error)));

    // LUTs of an earlier run, then not a byte of room.
    QByteArray const& earlier = test_files::earlier_lut;
    QVERIFY(put(full + QStringLiteral("/baseline.3dl"), earlier));
    QVERIFY(put(full + QStringLiteral("/warm tone.3dl"), earlier));
    QVERIFY(device.fill());

    store_location(1, {full, true, false, false, false});
    store_location(2, {spare, true, false, false, false});
    store_location(3, {spare, false, false, false, false});
    MainWindow window(nullptr);
    window.show();

    app_test::modal_driver driver;
    hm_dialog_conversion* dialog =
        convert(window, driver, {QStringLiteral("baseline.jpg"), QStringLiteral("warm tone.jpg")});
    QVERIFY(dialog);
    QVERIFY(dialog->isHidden());

    QCOMPARE(read_all(full + QStringLiteral("/baseline.3dl")), earlier);
    QCOMPARE(read_all(full + QStringLiteral("/warm tone.3dl")), earlier);
    QCOMPARE(entries(full),
             (QStringList{QStringLiteral("baseline.3dl"), QStringLiteral("filler"), QStringLiteral("warm tone.3dl")}));
    QCOMPARE(entries(spare), (QStringList{QStringLiteral("baseline.3dl"), QStringLiteral("warm tone.3dl")}));
    QCOMPARE(dialog->progress_bar->value(), 2);

    // One report for the run, naming each file that was not written and why.
    QCOMPARE(driver.box_texts(), QStringList{QStringLiteral("Could not write 2 LUT files.")});
    QCOMPARE(driver.seen.last().details,
             full + QStringLiteral("/baseline.3dl: No space left on device\n") + full
                 + QStringLiteral("/warm tone.3dl: No space left on device"));
}

void tst_bad_pattern_run::save_pattern_to_full_device()
{
    QString const folder = scratch.filePath(QStringLiteral("full pattern"));
    tmpfs_mount device(folder);
    if (!device.mounted)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: %1").arg(device.error)));
    QString const target = folder + QStringLiteral("/filter.jpg");
    QByteArray const earlier("an earlier copy");
    QVERIFY(put(target, earlier));
    QVERIFY(device.fill());

    MainWindow window(nullptr);
    window.show();
    app_test::modal_driver driver;
    driver.file_actions.push_back(app_test::type_path(target));
    window.findChild<QAbstractButton*>(QStringLiteral("button_save_pattern"))->click();
    QTRY_VERIFY(
        driver.box_texts().contains(QStringLiteral("Could not write data to disk. Please check that the device you are "
                                                   "writing to has enough free space and is available.")));
    QCOMPARE(read_all(target), earlier);
    QCOMPARE(entries(folder), (QStringList{QStringLiteral("filler"), QStringLiteral("filter.jpg")}));
}

// An image plug-in that throws std::bad_alloc, from the tests' own folder of
// plug-ins: the shortage is reported for each such pattern, as kv::image
// reports its own, and the run goes on with the next file.
void tst_bad_pattern_run::plugin_out_of_memory_run()
{
    QCoreApplication::addLibraryPath(QStringLiteral(HUEMILL_TEST_PLUGIN_PATH));
    QString const out = scratch.filePath(QStringLiteral("plug-in out"));
    QVERIFY(QDir().mkpath(out));
    store_location(1, {out, true, false, false, false});
    store_location(2, {out, false, false, false, false});
    store_location(3, {out, false, false, false, false});
    MainWindow window(nullptr);
    window.show();

    QList<QSize> reported;
    kv::image::set_out_of_memory_reporter([&](QSize s) { reported << s; });
    app_test::modal_driver driver;
    hm_dialog_conversion* dialog =
        convert(window, driver,
                {QStringLiteral("plug-in out of memory in size.jpg"),
                 QStringLiteral("plug-in out of memory in read.jpg"), QStringLiteral("baseline.jpg")});
    kv::image::set_out_of_memory_reporter({});
    QVERIFY(dialog);
    QVERIFY(dialog->isHidden());

    QCOMPARE(reported, (QList<QSize>{QSize(1496, 1360), QSize(1496, 1360)}));
    QCOMPARE(dialog->progress_bar->value(), 1);
    QCOMPARE(entries(out), QStringList{QStringLiteral("baseline.3dl")});
    QCOMPARE(driver.box_texts(), QStringList());
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    tst_bad_pattern_run test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bad_pattern_run.moc"
