// Saving the application log onto a desktop that is a small, full tmpfs
// mounted by the test: the file opens but its bytes do not fit. The save must
// show the incomplete-write warning with the counts, report no path, and
// leave what was written in place.

#include <kv/application_log.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <support/modal.h>
#include <support/settings.h>
#include <support/tmpfs_mount.h>

namespace {

// Set as the application name in initTestCase; saved log file names begin with it, as the name
// pattern checked below shows.
QString const app_name = QStringLiteral("Huemill");

// Title and text of a message box, captured by the handler before it closes the box.
struct seen_box
{
    QString title;
    QString text;
};

// Answers the next modal message box with OK and records it.
void answer_next_box(QList<seen_box>& seen)
{
    test_support::on_modal<QMessageBox>([&seen](QMessageBox* box) {
        seen.append({box->windowTitle(), box->text()});
        box->accept();
    });
}

} // namespace

// desktop is the isolated desktop directory and device is the tmpfs mounted on it for all rows;
// cleanupTestCase releases the mount.
class tst_log_save_faults : public QObject
{
    Q_OBJECT

    QString desktop;
    std::unique_ptr<tmpfs_mount> device;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void full_desktop_data();
    void full_desktop();
};

void tst_log_save_faults::initTestCase()
{
    // Settings and standard paths are redirected under a temporary home. The check on the desktop
    // path below ensures the mount lands inside that home.
    QString const home = test_support::isolate_settings();
    QVERIFY(QFileInfo(home).isDir());
    QCoreApplication::setApplicationName(app_name);
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0"));
    desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QVERIFY(desktop.startsWith(home));
    // The directory has to exist before the tmpfs is mounted onto it.
    QVERIFY(QDir().mkpath(desktop));
    device = std::make_unique<tmpfs_mount>(desktop);
}

void tst_log_save_faults::cleanupTestCase()
{
    // Destroys the mount object while the test is still running, not during static teardown.
    device.reset();
}

void tst_log_save_faults::full_desktop_data()
{
    // room is passed to fill(). With 0, the write is expected to report -1 bytes; with 8192, part
    // of the report is expected to reach the disk.
    QTest::addColumn<qint64>("room");
    QTest::addRow("no room at all") << qint64(0);
    QTest::addRow("room for a part") << qint64(8192);
}

void tst_log_save_faults::full_desktop()
{
    QFETCH(qint64, room);
    if (!device->mounted)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: %1").arg(device->error)));

    // Files left by the previous row are removed first, so exactly one log file is found
    // afterwards.
    for (QString const& name : QDir(desktop).entryList(QDir::Files))
        QVERIFY(QFile::remove(desktop + QLatin1Char('/') + name));
    QVERIFY(device->fill(room));

    kv::application_log log(nullptr);
    // 40000 characters make the report larger than the room in either row, which the next check
    // confirms.
    log.add_data(app_name, QString(40000, QLatin1Char('x')) + QLatin1Char('\n'));
    qint64 const report_size = log.compose_report().toUtf8().size();
    QVERIFY(report_size > room);

    QList<seen_box> seen;
    answer_next_box(seen);
    // The handler is registered before save_log because save_log runs the warning box modally and
    // only returns once the box is answered.
    QString const saved = log.save_log();

    QVERIFY(saved.isEmpty());
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].title, QStringLiteral("Failed to save application logs"));
    QStringList logs = QDir(desktop).entryList({QStringLiteral("Huemill Log *.log")}, QDir::Files);
    QCOMPARE(logs.size(), 1);
    QString const path = desktop + QLatin1Char('/') + logs[0];
    qint64 const kept = QFileInfo(path).size();
    // With no room the write itself fails and the message shows -1; otherwise it shows the bytes
    // that reached the file, which equal the kept file's size.
    QString const written = room == 0 ? QStringLiteral("-1") : QString::number(kept);
    QCOMPARE(seen[0].text,
             QStringLiteral("Failed to write the complete application logs to\n%1\n\nCould only write %2/%3 bytes. The "
                            "disk might be full.")
                 .arg(path, written, QString::number(report_size)));
    // With some room, a partial file stays in place: larger than nothing and smaller than the full
    // report.
    if (room > 0)
        QVERIFY(kept > 0 && kept < report_size);
}

QTEST_MAIN(tst_log_save_faults)
#include "tst_log_save_faults.moc"
