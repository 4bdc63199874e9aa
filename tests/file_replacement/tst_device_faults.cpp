// The replacement on file systems of the test's own that fail it for real: a
// small tmpfs that is full, read-only or holds a mount point at the name, the
// file size limit, and a rewrite in place (its folder closed to new files by
// its mode, under a user whom the mode binds) on tmpfs, on ramfs, which
// cannot set room aside, and on btrfs, which writes an overwrite to new
// blocks. A test that is not root mounts in a namespace of its own
// (tmpfs_mount.h); btrfs needs root. (The same faults made by the fault
// helper, and an XFS file shared with a reflink copy: tst_replace_file.)

#include <file_replacement/replace_file.h>

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

#include <sys/mount.h>
#include <sys/stat.h>

#include <support/call_fault.h>
#include <support/closed_folder.h>
#include <support/file_size_limit.h>
#include <support/loop_mount.h>
#include <support/scoped_mount.h>
#include <support/test_files.h>
#include <support/tmpfs_mount.h>

namespace {

using test_files::earlier_lut;
using test_files::entries;
using test_files::put;
using test_files::read_all;

QByteArray const& content = test_files::new_content;

// Room for the content and its rewrite.
char const* const small_tmpfs = "size=2m,mode=0755";

// What fails the write in mounts().
enum class device_fault
{
    no_room, // the device full
    little_room, // 40 KiB left, which the write gets part of the way into
    read_only, // the file system remounted read-only
    mount_point, // the file bound onto itself: rename refuses to replace it
    size_limit, // the file size limit (RLIMIT_FSIZE) of 4 KiB, with no unnamed files
};

// Where the file is rewritten in place.
enum class file_system
{
    tmpfs,
    ramfs, // counts no room, so it cannot set any aside: it has no fallocate
    btrfs, // writes an overwrite to new blocks
};

// What stands in the way of a rewrite in place.
enum class rewrite_fault
{
    none,
    full_device,
    size_limit, // the file size limit (RLIMIT_FSIZE) of 4 KiB
    too_little_room, // less room left than the content takes
};

} // namespace

Q_DECLARE_METATYPE(device_fault)
Q_DECLARE_METATYPE(file_system)
Q_DECLARE_METATYPE(rewrite_fault)
Q_DECLARE_METATYPE(replacement::outcome)

class tst_device_faults : public QObject
{
    Q_OBJECT

private slots:
    void mounts_data();
    void mounts();
    void in_place_faults_data();
    void in_place_faults();
};

void tst_device_faults::mounts_data()
{
    QTest::addColumn<device_fault>("fault");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<replacement::outcome>("result");
    QTest::addRow("full device") << device_fault::no_room << "No space left on device" << replacement::failed;
    QTest::addRow("40 KiB left") << device_fault::little_room << "No space left on device" << replacement::failed;
    QTest::addRow("read-only file system")
        << device_fault::read_only << "Read-only file system" << replacement::refused;
    QTest::addRow("mount point at the name")
        << device_fault::mount_point << "Device or resource busy" << replacement::refused;
    QTest::addRow("file size limit, no unnamed files")
        << device_fault::size_limit << "File too large" << replacement::failed;
}

// A device that refuses the write, or fails it part of the way, leaves the
// earlier file byte for byte, a new name free, and no hidden file; the
// reason is the system's.
void tst_device_faults::mounts()
{
    QFETCH(device_fault, fault);
    QFETCH(QString, reason);
    QFETCH(replacement::outcome, result);
    QTemporaryDir dir;
    tmpfs_mount device(dir.path(), small_tmpfs);
    if (!device.mounted)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: %1").arg(device.error)));
    QString const lut = device.file(QStringLiteral("look.cube"));
    QVERIFY(put(lut, earlier_lut));
    QStringList expected{QStringLiteral("look.cube")};

    std::unique_ptr<scoped_mount> mount_point;
    std::optional<file_size_limit> limit;
    // The hidden file that the limit cuts short has a name to remove.
    test_unnamed::refusal const no_unnamed(fault == device_fault::size_limit);
    if (fault == device_fault::no_room || fault == device_fault::little_room) {
        qint64 const room = fault == device_fault::little_room ? 40 * 1024 : 0;
        QVERIFY(content.size() > room);
        QVERIFY(device.fill(room));
        expected << QStringLiteral("filler");
    } else if (fault == device_fault::read_only) {
        if (!device.remount_read_only())
            QSKIP("cannot remount the tmpfs read-only");
    } else if (fault == device_fault::mount_point) {
        mount_point = std::make_unique<scoped_mount>(nullptr, lut, nullptr, MS_BIND, nullptr);
        if (!mount_point->mounted)
            QSKIP(qPrintable(QStringLiteral("cannot bind-mount here: %1").arg(mount_point->error)));
        // A new file is made and written there: only its rename fails.
        QSaveFile probe(lut);
        QVERIFY(probe.open(QIODevice::WriteOnly));
        QCOMPARE(probe.write("x"), qint64(1));
        QVERIFY(!probe.commit());
    } else if (fault == device_fault::size_limit) {
        limit.emplace(4096);
        QVERIFY(limit->active);
    }

    replacement const got = replace_file_with_outcome(lut, content);
    // A new name is no mount point.
    std::optional<replacement> fresh;
    if (fault != device_fault::mount_point)
        fresh = replace_file_with_outcome(device.file(QStringLiteral("fresh.cube")), content);
    limit.reset();

    QCOMPARE(got.reason, reason);
    QCOMPARE(got.result, result);
    QCOMPARE(read_all(lut), earlier_lut);
    if (fresh) {
        QCOMPARE(fresh->reason, reason);
        QCOMPARE(fresh->result, result);
    }
    expected.sort();
    QCOMPARE(entries(device.folder), expected);
}

void tst_device_faults::in_place_faults_data()
{
    QTest::addColumn<file_system>("on");
    QTest::addColumn<rewrite_fault>("fault");
    QTest::addColumn<bool>("longer"); // the content longer than the earlier file
    QTest::addColumn<QString>("reason"); // empty: written
    QTest::addColumn<replacement::outcome>("result");
    QTest::addRow("full device") << file_system::tmpfs << rewrite_fault::full_device << true
                                 << "No space left on device" << replacement::failed;
    QTest::addRow("file size limit") << file_system::tmpfs << rewrite_fault::size_limit << true << "File too large"
                                     << replacement::failed;
    // The folder's refusal stands.
    QTest::addRow("no reservation, longer")
        << file_system::ramfs << rewrite_fault::none << true
        << "Permission denied; the file system cannot set room aside for the longer file, so it is not rewritten in "
           "place"
        << replacement::refused;
    QTest::addRow("no reservation, shorter")
        << file_system::ramfs << rewrite_fault::none << false << QString() << replacement::confirmed;
    // Not stopped by the file system's own checks, which ramfs does not make.
    QTest::addRow("no reservation, file size limit")
        << file_system::ramfs << rewrite_fault::size_limit << false << "File too large" << replacement::failed;
    // A reservation there sets nothing aside for the blocks the file holds.
    QTest::addRow("btrfs, too little room")
        << file_system::btrfs << rewrite_fault::too_little_room << false
        << "No space left on device; the file system writes a rewrite to new blocks and has too little room for the "
           "whole file, so it is not rewritten in place"
        << replacement::failed;
    QTest::addRow("btrfs, room for the content")
        << file_system::btrfs << rewrite_fault::none << false << QString() << replacement::confirmed;
}

// A rewrite in place that cannot finish must not start: the room for the
// whole content is set aside first, and the earlier file stays byte for byte
// where it cannot be. On a file system that writes an overwrite to new
// blocks (btrfs), it starts only with room for the whole content. (Faults
// once it has started: tst_replace_file::rewritten_in_place.)
void tst_device_faults::in_place_faults()
{
    QFETCH(file_system, on);
    QFETCH(rewrite_fault, fault);
    QFETCH(bool, longer);
    QFETCH(QString, reason);
    QFETCH(replacement::outcome, result);
    QTemporaryDir dir;
    std::unique_ptr<tmpfs_mount> tmpfs;
    std::unique_ptr<scoped_mount> ramfs;
    std::unique_ptr<loop_mount> image;
    if (on == file_system::btrfs) {
        // The smallest size its mkfs makes well.
        image = std::make_unique<loop_mount>(dir.path(), QStringLiteral("btrfs"), 256 << 20);
        if (!image->mounted)
            QSKIP(qPrintable(QStringLiteral("cannot loop-mount btrfs here: %1").arg(image->error)));
    } else if (on == file_system::ramfs) {
        ramfs = std::make_unique<scoped_mount>("huemill-test", dir.path(), "ramfs", 0, "mode=0755");
        if (!ramfs->mounted)
            QSKIP(qPrintable(QStringLiteral("cannot mount a ramfs here: %1").arg(ramfs->error)));
    } else {
        tmpfs = std::make_unique<tmpfs_mount>(dir.path(), small_tmpfs);
        if (!tmpfs->mounted)
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: %1").arg(tmpfs->error)));
    }
    QString const lut = dir.filePath(QStringLiteral("look.cube"));
    QByteArray const old = longer ? earlier_lut : QByteArray(2 * 1024 * 1024, 'x');
    QVERIFY(put(lut, old));
    QCOMPARE(::chmod(QFile::encodeName(lut).constData(), 0666), 0);
    QStringList expected{QStringLiteral("look.cube")};
    if (fault == rewrite_fault::full_device) {
        QVERIFY(tmpfs->fill());
        expected << QStringLiteral("filler");
    }
    if (image) {
        bool const room_enough = fault != rewrite_fault::too_little_room;
        qint64 const room_left = room_enough ? 2 * content.size() : content.size() / 2;
        QVERIFY(image->fill(room_left));
        QVERIFY(room_enough ? image->room() >= content.size() : image->room() < content.size());
        expected << QStringLiteral("filler");
    }

    // Closed to new files, so that only the rewrite in place can write it.
    std::optional<closed_folder> closed(std::in_place, QStringList{dir.path()}, 0555);
    QVERIFY(closed->modes_set);
    if (!closed->bound)
        QSKIP("cannot become a user whom the folder's mode binds here");
    std::optional<file_size_limit> limit;
    if (fault == rewrite_fault::size_limit) {
        limit.emplace(4096);
        QVERIFY(limit->active);
    }
    replacement const got = replace_file_with_outcome(lut, content);
    limit.reset();
    closed.reset();

    QCOMPARE(got.reason, reason);
    QCOMPARE(got.result, result);
    QCOMPARE(read_all(lut), got.at_name() ? content : old);
    expected.sort();
    QCOMPARE(entries(dir.path()), expected);
}

QTEST_GUILESS_MAIN(tst_device_faults)
#include "tst_device_faults.moc"
