// LUT writing onto file systems that fail: a full device and a read-only
// folder, each a small tmpfs mounted by the test (root ignores permissions,
// so a read-only mount is the only way to refuse it), a target that cannot
// be renamed over, and a flush to the disk that fails. A failed write reports
// false with the system's reason, keeps the old file byte for byte and leaves
// no temporary file. Whatever stands at the LUT's name, nothing outside its
// folder changes: a link is replaced, not followed, and what is neither a
// file nor a link is left alone, never opened. A folder closed to new files,
// or marked append-only, still lets an existing LUT be rewritten in place,
// but never through a link, and never one that cannot be finished: on btrfs
// that takes room for the whole LUT. (An XFS LUT shared with a reflink copy
// is tst_replace_file's: the exporter adds nothing there.)

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

#include <support/call_fault.h>
#include <support/file_flag.h>
#include <support/loop_mount.h>
#include <support/lut_fixtures.h>
#include <support/test_files.h>
#include <support/tmpfs_mount.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <vector>

#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/fsuid.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using test_files::entries;
using test_files::put;
using test_files::read_all;
using test_lut::formula_filter;
using test_lut::make_exporter;
using test_lut::written_afresh;

formula_filter fault_filter(bool invert)
{
    if (!invert)
        return test_lut::identity(QStringLiteral("fault test"));
    return formula_filter(QStringLiteral("fault test"), [](kv::pixel_argb const& c) {
        return kv::pixel_argb(std::uint8_t(255 - c.r), std::uint8_t(255 - c.g), std::uint8_t(255 - c.b), 255);
    });
}

QString const comment = QStringLiteral("Huemill");

// A small tmpfs of the row's own that holds look.lut, a good LUT of the
// format, for a row that makes the device fail under it. Room for a LUT of
// any format (an .mga is about 800 kB) and its rewrite.
struct tmpfs_with_lut
{
    explicit tmpfs_with_lut(QString const& format)
    {
        formula_filter const identity = fault_filter(false);
        if (device.mounted && make_exporter(format)->write(&identity, lut, comment, QString()))
            good = read_all(lut);
    }

    QTemporaryDir dir;
    tmpfs_mount device{dir.path(), "size=2m,mode=0755"};
    QString const lut = device.file(QStringLiteral("look.lut"));
    QByteArray good; // what look.lut holds; empty where it could not be written
};

// 0666 less the umask: the mode of a new file.
mode_t new_file_mode()
{
    mode_t const mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// What stands at path, links not followed: its kind, inode and mode, and what
// it holds (a file's bytes, a link's target, a folder's entries).
QString describe(QString const& path)
{
    QByteArray const native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return QStringLiteral("nothing");
    QString held;
    if (S_ISREG(st.st_mode)) {
        held = QString::fromLatin1(read_all(path).toHex());
    } else if (S_ISLNK(st.st_mode)) {
        held = QFile::symLinkTarget(path);
    } else if (S_ISDIR(st.st_mode)) {
        for (QString const& name : entries(path))
            held += name + QLatin1Char('=') + describe(path + QLatin1Char('/') + name) + QLatin1Char(';');
    }
    return QStringLiteral("mode %1, inode %2, %3").arg(st.st_mode, 0, 8).arg(st.st_ino).arg(held);
}

// Opens of one file system entry, and changes to what it holds, from the
// moment the watch is made; a link is watched itself, not its target.
class open_watch
{
public:
    explicit open_watch(QString const& path)
        : fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        watching = fd >= 0
            && ::inotify_add_watch(fd, QFile::encodeName(path).constData(), IN_OPEN | IN_MODIFY | IN_DONT_FOLLOW) >= 0;
    }
    open_watch(open_watch const&) = delete;
    open_watch& operator=(open_watch const&) = delete;
    ~open_watch()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Opens and changes seen since the last call; -1 when nothing is watched.
    int seen()
    {
        if (!watching)
            return -1;
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
            for (char const* p = buffer; p < buffer + n;) {
                auto const* event = reinterpret_cast<inotify_event const*>(p);
                count += (event->mask & (IN_OPEN | IN_MODIFY)) != 0;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }

private:
    int const fd;
    bool watching = false;
};

// A mount for the time of one row, undone however the row ends.
class scoped_mount
{
public:
    scoped_mount(char const* source, QString const& target, char const* type, unsigned long flags, char const* data)
        : native(QFile::encodeName(target))
    {
        mounted = ::mount(source ? source : native.constData(), native.constData(), type, flags, data) == 0;
        if (!mounted)
            error = QString::fromLocal8Bit(std::strerror(errno));
    }
    scoped_mount(scoped_mount const&) = delete;
    scoped_mount& operator=(scoped_mount const&) = delete;
    ~scoped_mount()
    {
        if (mounted)
            ::umount2(native.constData(), MNT_DETACH);
    }
    QByteArray const native;
    bool mounted = false;
    QString error;
};

// A file bound onto itself is a mount point, which rename refuses to replace
// (EBUSY): the atomic replace then fails at its very last step.
scoped_mount bound_onto_itself(QString const& path)
{
    return scoped_mount(nullptr, path, nullptr, MS_BIND, nullptr);
}

// This thread's capabilities.
struct capabilities
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    bool get() { return ::syscall(SYS_capget, &header, data) == 0; }
    bool set() { return ::syscall(SYS_capset, &header, data) == 0; }
};

// Permission bits bind root only under another file-system user id, which
// this thread takes while the guard lives. A normal user's test runs as root
// of a user namespace of its own (tmpfs_mount.h), which has no other id to
// take: there the thread drops its effective capabilities instead, and the
// mode of the user's own folder binds it as it binds that user.
class not_root
{
public:
    not_root()
    {
        if (::geteuid() != 0)
            return;
        ::setfsuid(65534);
        other_id = int(::setfsuid(uid_t(-1))) == 65534;
        if (other_id)
            return;
        capabilities none;
        dropped = saved.get() && none.get();
        for (auto& set : none.data)
            set.effective = 0;
        dropped = dropped && none.set();
        active = dropped;
    }
    ~not_root()
    {
        if (other_id)
            ::setfsuid(0);
        if (dropped)
            saved.set();
    }
    bool active = true;

private:
    bool other_id = false;
    bool dropped = false;
    capabilities saved;
};

// ramfs counts no room, so it cannot set any aside: it has no fallocate.
std::unique_ptr<scoped_mount> ramfs_mount(QString const& folder)
{
    return std::make_unique<scoped_mount>("huemill-test", folder, "ramfs", 0, "mode=0755");
}

// The format of the rows where the LUT's size does not matter: every
// exporter writes through one save.
QString const any_format = QStringLiteral("3dl");

// What closes a folder to new files.
enum class closure
{
    no_write_permission, // mode 0555, under a user whom the mode binds
    immutable,
    append_only,
    // Mode 0333 too: the folder can be opened only as a path, which takes no ioctl.
    append_only_unreadable,
};

// Where a LUT is rewritten in place.
enum class file_system
{
    tmpfs,
    ramfs, // counts no room, so it cannot set any aside
    btrfs, // writes an overwrite to new blocks
};

// What goes wrong while a LUT is rewritten in place.
enum class rewrite_fault
{
    none,
    full_device,
    size_limit, // the file size limit (RLIMIT_FSIZE) of 4 KiB
    io_error, // pwrite fails after 1000 bytes
    flush_fails,
    too_little_room, // less room left than the LUT takes
};

// What stands at the LUT's name.
enum class at_name
{
    nothing,
    file,
    link, // to a file in another folder
    dangling_link,
    sticky_link, // another user's, in a sticky folder
    sticky_link_third_user, // the same, written by a third user
    hard_link,
    socket,
    device,
    folder,
};

} // namespace

Q_DECLARE_METATYPE(closure)
Q_DECLARE_METATYPE(file_system)
Q_DECLARE_METATYPE(rewrite_fault)
Q_DECLARE_METATYPE(at_name)

class tst_lut_write_faults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void full_device_data();
    void full_device();
    void read_only_folder();
    void failed_commit();
    void folder_closed_to_new_files_data();
    void folder_closed_to_new_files();
    void in_place_rewrite_data();
    void in_place_rewrite();
    void targets_data();
    void targets();
    void failed_flush_data();
    void failed_flush();
};

void tst_lut_write_faults::initTestCase()
{
    // As the program does: a write over the file size limit fails with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
}

void tst_lut_write_faults::full_device_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("room"); // bytes left on the device
    for (QString const& format : test_lut::formats) {
        QTest::addRow("%s, no room left", qPrintable(format)) << format << 0;
        // The write gets part of the way before the device refuses.
        QTest::addRow("%s, 40 KiB left", qPrintable(format)) << format << 40 * 1024;
    }
}

void tst_lut_write_faults::full_device()
{
    QFETCH(QString, format);
    QFETCH(int, room);
    tmpfs_with_lut fixture(format);
    tmpfs_mount& device = fixture.device;
    if (!device.mounted)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: %1").arg(device.error)));
    QString const& lut = fixture.lut;
    QByteArray const& good = fixture.good;
    QVERIFY(good.size() > room);
    formula_filter const inverted = fault_filter(true);

    QVERIFY(device.fill(room));

    auto exporter = make_exporter(format);
    QVERIFY(!exporter->write(&inverted, lut, comment, QString()));
    QCOMPARE(exporter->error_string(), QStringLiteral("No space left on device"));
    QCOMPARE(read_all(lut), good);
    QString const fresh = device.file(QStringLiteral("fresh.lut"));
    QVERIFY(!exporter->write(&inverted, fresh, comment, QString()));
    QCOMPARE(exporter->error_string(), QStringLiteral("No space left on device"));
    QCOMPARE(entries(device.folder), (QStringList{QStringLiteral("filler"), QStringLiteral("look.lut")}));

    // Once there is room again the same exporter writes the next file.
    QVERIFY(QFile::remove(device.file(QStringLiteral("filler"))));
    QVERIFY(exporter->write(&inverted, lut, comment, QString()));
    QVERIFY(read_all(lut) != good);
    QCOMPARE(read_all(lut).size(), good.size());
}

void tst_lut_write_faults::read_only_folder()
{
    QString const& format = any_format;
    tmpfs_with_lut fixture(format);
    tmpfs_mount& folder = fixture.device;
    if (!folder.mounted)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: %1").arg(folder.error)));
    QString const& lut = fixture.lut;
    QByteArray const& good = fixture.good;
    QVERIFY(!good.isEmpty());
    if (!folder.remount_read_only())
        QSKIP("cannot remount the tmpfs read-only");
    formula_filter const inverted = fault_filter(true);

    auto exporter = make_exporter(format);
    QVERIFY(!exporter->write(&inverted, lut, comment, QString()));
    QCOMPARE(exporter->error_string(), QStringLiteral("Read-only file system"));
    QCOMPARE(read_all(lut), good);
    QVERIFY(!exporter->write(&inverted, folder.file(QStringLiteral("fresh.lut")), comment, QString()));
    QCOMPARE(exporter->error_string(), QStringLiteral("Read-only file system"));
    QCOMPARE(entries(folder.folder), QStringList{QStringLiteral("look.lut")});
}

// Everything is written, and only the rename onto the target fails.
void tst_lut_write_faults::failed_commit()
{
    QString const& format = any_format;
    QTemporaryDir dir;
    QString const lut = dir.filePath(QStringLiteral("look.lut"));
    QByteArray const old("#Generated by Korvane - Huemill\nan earlier LUT\n");
    put(lut, old);
    scoped_mount const mount_point = bound_onto_itself(lut);
    if (!mount_point.mounted)
        QSKIP(qPrintable(QStringLiteral("cannot bind-mount here: %1").arg(mount_point.error)));
    {
        // The temporary file is made and written: only the commit can fail.
        QSaveFile probe(lut);
        QVERIFY(probe.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(probe.write("x"), qint64(1));
        QVERIFY(!probe.commit());
    }
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("look.lut")});

    formula_filter const identity = fault_filter(false);
    auto exporter = make_exporter(format);
    QVERIFY(!exporter->write(&identity, lut, comment, QString()));
    QCOMPARE(exporter->error_string(), QStringLiteral("Device or resource busy"));
    QCOMPARE(read_all(lut), old);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("look.lut")});
}

void tst_lut_write_faults::folder_closed_to_new_files_data()
{
    QTest::addColumn<closure>("closed_by");
    QTest::addColumn<bool>("symbolic"); // the LUT's name a link to a file in another such folder
    struct
    {
        char const* name;
        closure how;
    } const closures[] = {{"no write permission", closure::no_write_permission},
                          {"immutable", closure::immutable},
                          {"append-only", closure::append_only},
                          {"append-only, unreadable", closure::append_only_unreadable}};
    for (auto const& c : closures) {
        QTest::addRow("file, %s", c.name) << c.how << false;
        QTest::addRow("symbolic link, %s", c.name) << c.how << true;
    }
}

// The atomic replace cannot make its temporary file here, or (append-only)
// could not rename it over the LUT nor remove it again, but the LUT the
// folder holds may be written: it is rewritten in place, unless its name is a
// link to a file in another such folder. A new file is refused, and nothing
// is left in the folder. (A file of several names is refused by the rewrite
// itself, whatever closed the folder: tst_replace_file.)
void tst_lut_write_faults::folder_closed_to_new_files()
{
    QFETCH(closure, closed_by);
    QFETCH(bool, symbolic);
    QString const& format = any_format;
    bool const append_only = closed_by == closure::append_only || closed_by == closure::append_only_unreadable;
    bool const unreadable = closed_by == closure::append_only_unreadable;
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                      | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    QString const folder = dir.filePath(QStringLiteral("closed"));
    QString const elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QStringList const closed = symbolic ? QStringList{folder, elsewhere} : QStringList{folder};
    for (QString const& f : closed)
        QVERIFY(QDir().mkpath(f));
    QString const lut = folder + QStringLiteral("/look.lut");
    // The file the LUT's name reaches.
    QString const file = symbolic ? elsewhere + QStringLiteral("/look.lut") : lut;
    QByteArray const old(2 * 1024 * 1024, 'x');
    put(file, old);
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0666) == 0);
    if (symbolic)
        QCOMPARE(::symlink(QFile::encodeName(file).constData(), QFile::encodeName(lut).constData()), 0);
    formula_filter const inverted = fault_filter(true);

    // Closed by the flag the row asks for where it can be set, else (and on
    // rows that ask for it) by mode 0555 under a user that the mode binds.
    std::vector<std::unique_ptr<file_flag>> frozen;
    std::unique_ptr<not_root> user;
    auto const reopen = [&] {
        user.reset();
        frozen.clear();
        for (QString const& f : closed)
            ::chmod(QFile::encodeName(f).constData(), 0755);
    };
    auto reopen_at_exit = qScopeGuard(reopen);
    bool by_mode = closed_by == closure::no_write_permission;
    if (!by_mode)
        for (QString const& f : closed) {
            int const flag = closed_by == closure::immutable ? FS_IMMUTABLE_FL : FS_APPEND_FL;
            if (unreadable)
                QCOMPARE(::chmod(QFile::encodeName(f).constData(), 0333), 0);
            frozen.push_back(std::make_unique<file_flag>(f, flag));
            by_mode = by_mode || !frozen.back()->set;
        }
    // Only the flag shows an append-only folder.
    if (by_mode && append_only)
        QSKIP("cannot mark a folder append-only here");
    // Else root opens it to be read all the same.
    if (unreadable) {
        user = std::make_unique<not_root>();
        if (!user->active)
            QSKIP("cannot become a user whom the folder's mode binds here");
    }
    if (by_mode) {
        frozen.clear();
        for (QString const& f : closed)
            QVERIFY(::chmod(QFile::encodeName(f).constData(), 0555) == 0);
        user = std::make_unique<not_root>();
        if (!user->active)
            QSKIP("cannot become a user whom the folder's mode binds here");
    }

    auto exporter = make_exporter(format);
    bool const written = exporter->write(&inverted, lut, comment, QString());
    QString const reason = exporter->error_string();
    bool const fresh = exporter->write(&inverted, folder + QStringLiteral("/fresh.lut"), comment, QString());
    QString const fresh_reason = exporter->error_string();
    reopen();
    reopen_at_exit.dismiss();

    QString const refusal = by_mode ? QStringLiteral("Permission denied") : QStringLiteral("Operation not permitted");
    if (symbolic) {
        QVERIFY(!written);
        QCOMPARE(reason, refusal + QStringLiteral("; the file is a symbolic link, so it is not rewritten in place"));
        QCOMPARE(read_all(file), old);
        QVERIFY(QFileInfo(lut).isSymLink());
    } else {
        QVERIFY2(written, qPrintable(reason));
        QCOMPARE(read_all(lut), written_afresh(format, inverted));
    }
    QVERIFY(!fresh);
    QCOMPARE(fresh_reason, refusal);
    QCOMPARE(entries(folder), QStringList{QStringLiteral("look.lut")});
    if (symbolic)
        QCOMPARE(entries(elsewhere), QStringList{QStringLiteral("look.lut")});
}

void tst_lut_write_faults::in_place_rewrite_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<file_system>("on");
    QTest::addColumn<rewrite_fault>("fault");
    QTest::addColumn<bool>("longer"); // the new LUT longer than the old file
    QTest::addColumn<QString>("reason"); // empty: written
    QString const not_reserved = QStringLiteral("Permission denied; the file system cannot set room aside for the "
                                                "longer file, so it is not rewritten in place");
    QString const cut_into = QStringLiteral("; the earlier file was partly overwritten");
    QString const copy_on_write = QStringLiteral("No space left on device; the file system writes a rewrite to new "
                                                 "blocks and has too little room for the whole file, so it is not "
                                                 "rewritten in place");
    for (QString const& format : test_lut::formats) {
        QByteArray const f = format.toLatin1();
        QTest::addRow("%s, full device", f.data())
            << format << file_system::tmpfs << rewrite_fault::full_device << true << "No space left on device";
        QTest::addRow("%s, file size limit", f.data())
            << format << file_system::tmpfs << rewrite_fault::size_limit << true << "File too large";
        QTest::addRow("%s, no reservation, longer", f.data())
            << format << file_system::ramfs << rewrite_fault::none << true << not_reserved;
        QTest::addRow("%s, no reservation, shorter", f.data())
            << format << file_system::ramfs << rewrite_fault::none << false << QString();
        // Not stopped by the file system's own checks, which ramfs does not make.
        QTest::addRow("%s, no reservation, file size limit", f.data())
            << format << file_system::ramfs << rewrite_fault::size_limit << false << "File too large";
        QTest::addRow("%s, I/O error", f.data()) << format << file_system::tmpfs << rewrite_fault::io_error << true
                                                 << QStringLiteral("Input/output error") + cut_into;
        QTest::addRow("%s, flush fails", f.data())
            << format << file_system::tmpfs << rewrite_fault::flush_fails << true
            << "No space left on device; the new file was written but may not have reached the disk";
        // A reservation there sets nothing aside for the blocks the file holds.
        QTest::addRow("%s, btrfs, too little room", f.data())
            << format << file_system::btrfs << rewrite_fault::too_little_room << false << copy_on_write;
        QTest::addRow("%s, btrfs, room for the LUT", f.data())
            << format << file_system::btrfs << rewrite_fault::none << false << QString();
    }
}

// A rewrite in place that cannot finish must not start: the old file stays
// byte for byte. One that fails all the same says that it was cut into. On a
// file system that writes an overwrite to new blocks (btrfs) it starts only
// with room for the whole LUT.
void tst_lut_write_faults::in_place_rewrite()
{
    QFETCH(QString, format);
    QFETCH(file_system, on);
    QFETCH(rewrite_fault, fault);
    QFETCH(bool, longer);
    QFETCH(QString, reason);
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
        ramfs = ramfs_mount(dir.path());
        if (!ramfs->mounted)
            QSKIP(qPrintable(QStringLiteral("cannot mount a ramfs here: %1").arg(ramfs->error)));
    } else {
        tmpfs = std::make_unique<tmpfs_mount>(dir.path(), "size=2m,mode=0755");
        if (!tmpfs->mounted)
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: %1").arg(tmpfs->error)));
    }
    QString const lut = dir.filePath(QStringLiteral("look.lut"));
    QByteArray const old =
        longer ? QByteArray("#Generated by Korvane - Huemill\nan earlier LUT\n") : QByteArray(2 * 1024 * 1024, 'x');
    put(lut, old);
    QVERIFY(::chmod(QFile::encodeName(lut).constData(), 0666) == 0);
    formula_filter const inverted = fault_filter(true);
    if (fault == rewrite_fault::full_device)
        QVERIFY(tmpfs->fill());
    QStringList expected{QStringLiteral("look.lut")};
    if (image) {
        qint64 const size = written_afresh(format, inverted).size();
        bool const room_enough = fault != rewrite_fault::too_little_room;
        qint64 const room_left = room_enough ? 2 * size : size / 2;
        QVERIFY(image->fill(room_left));
        QVERIFY(room_enough ? image->room() >= size : image->room() < size);
        expected << QStringLiteral("filler");
    }

    rlimit const saved = [] {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        return limit;
    }();
    // Closed to new files, so that only the rewrite in place can replace it.
    std::unique_ptr<not_root> user;
    auto const restore = [&] {
        test_fault::clear();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        user.reset();
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    };
    auto restore_at_exit = qScopeGuard(restore);
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0555) == 0);
    user = std::make_unique<not_root>();
    if (!user->active)
        QSKIP("cannot become a user whom the folder's mode binds here");
    if (fault == rewrite_fault::size_limit) {
        rlimit small = saved;
        small.rlim_cur = 4096;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    } else if (fault == rewrite_fault::io_error) {
        test_fault::fail_once("pwrite", EIO, "", 1000);
    } else if (fault == rewrite_fault::flush_fails) {
        test_fault::fail_once("fdatasync", ENOSPC);
    }
    auto exporter = make_exporter(format);
    bool const written = exporter->write(&inverted, lut, comment, QString());
    restore();
    restore_at_exit.dismiss();

    QCOMPARE(exporter->error_string(), reason);
    // A flush that fails once every byte is in the file leaves the LUT
    // written, though unconfirmed.
    QCOMPARE(written, reason.isEmpty() || fault == rewrite_fault::flush_fails);
    if (fault == rewrite_fault::full_device)
        expected << QStringLiteral("filler");
    expected.sort();
    QCOMPARE(entries(dir.path()), expected);
    if (written || fault == rewrite_fault::flush_fails)
        QCOMPARE(read_all(lut), written_afresh(format, inverted));
    else if (!reason.endsWith(QLatin1String("partly overwritten")))
        QCOMPARE(read_all(lut), old);
}

void tst_lut_write_faults::targets_data()
{
    QTest::addColumn<at_name>("target");
    QTest::addColumn<bool>("closed"); // the folder closed to new files
    QTest::addColumn<QString>("reason"); // empty: written
    QString const left = QStringLiteral("; it is left as it is");
    QTest::addRow("nothing") << at_name::nothing << false << QString();
    QTest::addRow("file") << at_name::file << false << QString();
    QTest::addRow("link to a file in another folder") << at_name::link << false << QString();
    QTest::addRow("dangling link") << at_name::dangling_link << false << QString();
    QTest::addRow("link of another user in a sticky folder") << at_name::sticky_link << false << QString();
    // The folder lets only a link's owner replace it, and a link is not
    // rewritten in place.
    QTest::addRow("link of another user in a sticky folder, written by a third")
        << at_name::sticky_link_third_user << false
        << "Operation not permitted; the file is a symbolic link, so it is not rewritten in place";
    QTest::addRow("hard link") << at_name::hard_link << false << QString();
    QTest::addRow("socket") << at_name::socket << false << QStringLiteral("A socket has this name") + left;
    QTest::addRow("device") << at_name::device << false << QStringLiteral("A device has this name") + left;
    QTest::addRow("device, folder closed to new files")
        << at_name::device << true << QStringLiteral("A device has this name") + left;
    QTest::addRow("folder") << at_name::folder << false << QStringLiteral("A folder has this name") + left;
}

// A LUT goes into its folder and nowhere else: a link at its name is replaced
// by the LUT, the other name of a hard link keeps the old bytes, and a
// socket, device or folder is never opened and stays (a pipe at the name is
// tst_replace_file's). A replaced file keeps its permission bits, a new one
// gets the usual ones.
void tst_lut_write_faults::targets()
{
    QFETCH(at_name, target);
    QFETCH(bool, closed);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // Open to the other users the rows write as.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    QString const out = dir.filePath(QStringLiteral("out"));
    QString const elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(QDir().mkpath(elsewhere));
    QString const lut = out + QStringLiteral("/look.lut");
    QByteArray const native = QFile::encodeName(lut);
    QByteArray const old("#Generated by Korvane - Huemill\nan earlier LUT\n");
    put(elsewhere + QStringLiteral("/notes.txt"), "notes, not a LUT\n");
    formula_filter const inverted = fault_filter(true);

    mode_t mode = new_file_mode();
    int socket = -1;
    auto close_socket = qScopeGuard([&socket] {
        if (socket >= 0)
            ::close(socket);
    });
    if (target == at_name::file) {
        put(lut, old);
        QCOMPARE(::chmod(native.constData(), 0640), 0);
        mode = 0640;
    } else if (target == at_name::link) {
        QCOMPARE(::symlink("../elsewhere/notes.txt", native.constData()), 0);
    } else if (target == at_name::dangling_link) {
        QCOMPARE(::symlink("../elsewhere/new", native.constData()), 0);
    } else if (target == at_name::sticky_link || target == at_name::sticky_link_third_user) {
        // A shared folder such as /tmp, owned by root, with a link another
        // user planted there.
        QCOMPARE(::chmod(QFile::encodeName(out).constData(), 01777), 0);
        QCOMPARE(::symlink("../elsewhere/notes.txt", native.constData()), 0);
        uid_t const owner = target == at_name::sticky_link_third_user ? 65533 : 65534;
        if (::geteuid() != 0 || ::lchown(native.constData(), owner, owner) != 0)
            QSKIP("needs root, to give a link to another user");
    } else if (target == at_name::hard_link) {
        QString const other = elsewhere + QStringLiteral("/other name.lut");
        put(other, old);
        QCOMPARE(::chmod(QFile::encodeName(other).constData(), 0604), 0);
        QCOMPARE(::link(QFile::encodeName(other).constData(), native.constData()), 0);
        mode = 0604;
    } else if (target == at_name::socket) {
        socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(native.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        QCOMPARE(::bind(socket, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
    } else if (target == at_name::device) {
        // The null device, which opens and takes any write.
        if (::mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("cannot make a device here");
        QCOMPARE(::chmod(native.constData(), 0666), 0);
    } else if (target == at_name::folder) {
        QCOMPARE(::mkdir(native.constData(), 0755), 0);
        put(lut + QStringLiteral("/inside.txt"), "kept\n");
    }
    QString const entry_before = describe(lut);
    QString const elsewhere_before = describe(elsewhere);
    open_watch watch(lut);

    std::unique_ptr<not_root> user;
    auto const reopen = [&] {
        user.reset();
        if (closed)
            ::chmod(QFile::encodeName(out).constData(), 0755);
    };
    auto reopen_at_exit = qScopeGuard(reopen);
    if (closed)
        QCOMPARE(::chmod(QFile::encodeName(out).constData(), 0555), 0);
    if (closed || target == at_name::sticky_link_third_user) {
        user = std::make_unique<not_root>();
        if (!user->active)
            QSKIP("cannot become a user whom the folder's mode binds here");
    }
    auto exporter = make_exporter(any_format);
    bool const written = exporter->write(&inverted, lut, comment, QString());
    reopen();
    reopen_at_exit.dismiss();

    QCOMPARE(exporter->error_string(), reason);
    QCOMPARE(written, reason.isEmpty());
    if (target != at_name::nothing)
        QCOMPARE(watch.seen(), 0);
    QCOMPARE(describe(elsewhere), elsewhere_before);
    if (written) {
        struct stat st;
        QCOMPARE(::lstat(native.constData(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_mode & 0777, mode);
        QCOMPARE(read_all(lut), written_afresh(any_format, inverted));
    } else {
        QCOMPARE(describe(lut), entry_before);
    }
    // No temporary file is left.
    QCOMPARE(entries(out), QStringList{QStringLiteral("look.lut")});
}

void tst_lut_write_faults::failed_flush_data()
{
    QTest::addColumn<bool>("existing"); // an earlier LUT of that name
    QTest::addColumn<bool>("folder"); // the folder's flush fails, not the file's
    QTest::addRow("earlier LUT") << true << false;
    QTest::addRow("new LUT") << false << false;
    QTest::addRow("new LUT, folder") << false << true;
}

// A device that fails its write-back says so only when the file is flushed:
// the new LUT must not replace the old one then. When only the folder fails,
// the new LUT is in place, written, but with the reason it may not stay.
void tst_lut_write_faults::failed_flush()
{
    QFETCH(bool, existing);
    QFETCH(bool, folder);
    QString const& format = any_format;
    QTemporaryDir dir;
    QString const lut = dir.filePath(QStringLiteral("look.lut"));
    QByteArray const old("#Generated by Korvane - Huemill\nan earlier LUT\n");
    if (existing)
        put(lut, old);
    formula_filter const identity = fault_filter(false);
    QByteArray const fresh = written_afresh(format, identity);

    auto exporter = make_exporter(format);
    test_fault::fail_once(folder ? "fsync" : "fdatasync", ENOSPC);
    bool const written = exporter->write(&identity, lut, comment, QString());
    test_fault::clear();

    QCOMPARE(written, folder);
    QString reason = QStringLiteral("No space left on device");
    if (folder)
        reason += QStringLiteral("; the folder did not reach the disk, so the new file may not survive a restart");
    QCOMPARE(exporter->error_string(), reason);
    if (folder)
        QCOMPARE(read_all(lut), fresh);
    else if (existing)
        QCOMPARE(read_all(lut), old);
    QCOMPARE(entries(dir.path()), existing || folder ? QStringList{QStringLiteral("look.lut")} : QStringList());

    // The same exporter writes once the disk takes the data.
    QVERIFY(exporter->write(&identity, lut, comment, QString()));
    QCOMPARE(read_all(lut), fresh);
}

QTEST_GUILESS_MAIN(tst_lut_write_faults)
#include "tst_lut_write_faults.moc"
