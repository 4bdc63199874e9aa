// What a replaced LUT keeps, and what its temporary file shows while it is
// written. The test binary watches the first write into the new file, where
// it looks at that file and at the folder: by then the file must belong to
// the old LUT's owner with its bits, attributes and ACL, and, where the file
// system makes unnamed files, the folder must show no new name. It can also
// refuse O_TMPFILE or the linking of an unnamed file, to show the named
// temporary file that is used instead, make one system call fail once as a
// broken disk, a full one or a signal would, and log the calls that name and
// place the new file.

#include <lut/replace_file.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <support/file_flag.h>
#include <support/loop_mount.h>
#include <support/unnamed_refusal.h>

namespace {

// Called once, at the first write after it is set, with that write's file.
std::function<void(int)> at_first_write;
std::atomic<bool> refuse_links{false};

// One system call that fails once with `error`: for the attribute calls,
// only on an attribute whose name starts with `attribute`.
struct planned_fault
{
    char const* call = nullptr;
    char const* attribute = "";
    int error = 0;
};
planned_fault fault;

bool fails(char const* call, char const* attribute = "")
{
    if (!fault.call || std::strcmp(fault.call, call) != 0
        || std::strncmp(attribute, fault.attribute, std::strlen(fault.attribute)) != 0)
        return false;
    errno = fault.error;
    fault = planned_fault();
    return true;
}

// The calls that name, place and close files, while logging is on.
std::atomic<bool> logging{false};
std::vector<std::string> calls;

void log_call(char const* call)
{
    if (logging)
        calls.emplace_back(call);
}

} // namespace

extern "C" ssize_t write(int fd, void const* buffer, size_t count)
{
    if (at_first_write) {
        auto const hook = std::move(at_first_write);
        at_first_write = nullptr;
        hook(fd);
    }
    if (fails("write"))
        return -1;
    return ::syscall(SYS_write, fd, buffer, count);
}

// Neither by the descriptor nor through /proc, as for a user without
// CAP_DAC_READ_SEARCH where /proc is not mounted.
extern "C" int linkat(int from_folder, char const* from, int to_folder, char const* to, int flags)
{
    if (refuse_links) {
        errno = ENOENT;
        return -1;
    }
    int const linked = int(::syscall(SYS_linkat, from_folder, from, to_folder, to, flags));
    if (linked == 0)
        log_call("linkat");
    return linked;
}

extern "C" int renameat(int from_folder, char const* from, int to_folder, char const* to)
{
    log_call("renameat");
    if (fails("renameat"))
        return -1;
    return int(::syscall(SYS_renameat, from_folder, from, to_folder, to));
}

extern "C" int close(int fd)
{
    log_call("close");
    return int(::syscall(SYS_close, fd));
}

extern "C" int fdatasync(int fd)
{
    if (fails("fdatasync"))
        return -1;
    return int(::syscall(SYS_fdatasync, fd));
}

extern "C" int fsync(int fd)
{
    if (fails("fsync"))
        return -1;
    return int(::syscall(SYS_fsync, fd));
}

extern "C" int fchown(int fd, uid_t owner, gid_t group)
{
    if (fails("fchown"))
        return -1;
    return int(::syscall(SYS_fchown, fd, owner, group));
}

extern "C" int fchmod(int fd, mode_t mode)
{
    if (fails("fchmod"))
        return -1;
    return int(::syscall(SYS_fchmod, fd, mode));
}

extern "C" int fsetxattr(int fd, char const* name, void const* value, size_t size, int flags)
{
    if (fails("fsetxattr", name))
        return -1;
    return int(::syscall(SYS_fsetxattr, fd, name, value, size, flags));
}

extern "C" int fremovexattr(int fd, char const* name)
{
    if (fails("fremovexattr", name))
        return -1;
    return int(::syscall(SYS_fremovexattr, fd, name));
}

namespace {

QByteArray read_all(QString const& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void put(QString const& path, QByteArray const& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

QStringList entries(QString const& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray native(QString const& path)
{
    return QFile::encodeName(path);
}

ino_t inode(QString const& path)
{
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// A POSIX ACL as the kernel keeps it in system.posix_acl_access.
struct acl_entry
{
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id;
};
std::uint16_t const user_obj = 0x01, user = 0x02, group_obj = 0x04, mask = 0x10, other = 0x20;
std::uint32_t const no_id = 0xffffffff;

QByteArray acl(std::initializer_list<acl_entry> list)
{
    QByteArray value;
    auto const add = [&value](auto number) { value.append(reinterpret_cast<char const*>(&number), sizeof number); };
    add(std::uint32_t(2));
    for (acl_entry const& e : list) {
        add(e.tag);
        add(e.perm);
        add(e.id);
    }
    return value;
}

// `setfacl -m u:65533:rw` on a 0640 file: the group bits show the mask.
QByteArray const named_user_acl =
    acl({{user_obj, 6, no_id}, {user, 6, 65533}, {group_obj, 4, no_id}, {mask, 6, no_id}, {other, 0, no_id}});

// Owner, group, mode and every extended attribute of what path names.
QString attributes(QByteArray const& path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return QStringLiteral("nothing");
    QString text = QStringLiteral("owner %1, group %2, mode %3").arg(st.st_uid).arg(st.st_gid).arg(st.st_mode, 0, 8);
    char names[4096];
    ssize_t const n = ::listxattr(path.constData(), names, sizeof names);
    QList<QByteArray> list = n > 0 ? QByteArray(names, int(n)).split('\0') : QList<QByteArray>();
    std::sort(list.begin(), list.end());
    for (QByteArray const& name : list) {
        if (name.isEmpty())
            continue;
        char value[4096];
        ssize_t const size = ::getxattr(path.constData(), name.constData(), value, sizeof value);
        text += QStringLiteral(", %1=%2").arg(
            QString::fromLatin1(name), QString::fromLatin1(QByteArray(value, int(qMax<ssize_t>(size, 0))).toHex()));
    }
    return text;
}

QByteArray descriptor_path(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

QByteArray const content = QByteArray("#Generated by Korvane - Huemill\n") + QByteArray(200 * 1024, 'n');
QByteArray const old_content = "#Generated by Korvane - Huemill\nan earlier LUT\n";

// Makes the LUT at `lut` in `folder` as `old` names (0640 unless it says
// otherwise): empty, or why this row cannot run here.
QString give_lut(QString const& old, QString const& folder, QString const& lut)
{
    QByteArray const path = native(lut);
    put(lut, old_content);
    if (::chmod(path.constData(), 0640) != 0)
        return QStringLiteral("cannot set the LUT's bits");
    bool done = true;
    if (old == QLatin1String("0600")) {
        done = ::chmod(path.constData(), 0600) == 0;
    } else if (old == QLatin1String("setuid")) {
        done = ::chmod(path.constData(), 06750) == 0;
    } else if (old == QLatin1String("ACL")) {
        if (::setxattr(path.constData(), "system.posix_acl_access", named_user_acl.constData(),
                       size_t(named_user_acl.size()), 0)
            != 0)
            return QStringLiteral("the file system here keeps no ACL");
    } else if (old == QLatin1String("attribute")) {
        if (::setxattr(path.constData(), "user.huemill.look", "warm", 4, 0) != 0)
            return QStringLiteral("the file system here keeps no user attributes");
    } else if (old == QLatin1String("trusted attribute")) {
        if (::geteuid() != 0 || ::setxattr(path.constData(), "trusted.huemill.look", "warm", 4, 0) != 0)
            return QStringLiteral("needs root, to set a trusted attribute");
    } else if (old == QLatin1String("owner")) {
        if (::geteuid() != 0)
            return QStringLiteral("needs root, to give the LUT to another user");
        done = ::chown(path.constData(), 65534, 65533) == 0 && ::chmod(path.constData(), 0600) == 0;
    } else if (old == QLatin1String("default ACL")) {
        QByteArray const inherited =
            acl({{user_obj, 7, no_id}, {user, 6, 65533}, {group_obj, 5, no_id}, {mask, 7, no_id}, {other, 5, no_id}});
        if (::setxattr(native(folder).constData(), "system.posix_acl_default", inherited.constData(),
                       size_t(inherited.size()), 0)
            != 0)
            return QStringLiteral("the file system here keeps no ACL");
    }
    return done ? QString() : QStringLiteral("cannot give the LUT its owner or bits");
}

// What a child run as another user got back from replace_file: its reason,
// or "<died>".
QString replace_as(uid_t uid, gid_t gid, std::vector<gid_t> const& groups, QString const& path)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return QStringLiteral("<no pipe>");
    pid_t const child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        bool const became = ::setgroups(groups.size(), groups.data()) == 0 && ::setresgid(gid, gid, gid) == 0
            && ::setresuid(uid, uid, uid) == 0;
        QByteArray const reason = became ? replace_file(path, content).toUtf8() : QByteArray("<not that user>");
        ssize_t const n = ::write(channel[1], reason.constData(), size_t(reason.size()));
        ::_exit(n == reason.size() ? 0 : 1);
    }
    ::close(channel[1]);
    QByteArray reason;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0)
        reason.append(buffer, int(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? QString::fromUtf8(reason) : QStringLiteral("<died>");
}

} // namespace

class tst_replace_file : public QObject
{
    Q_OBJECT

private slots:
    void kept_data();
    void kept();
    void system_errors_data();
    void system_errors();
    void as_a_user_data();
    void as_a_user();
    void while_written_data();
    void while_written();
    void refusals_data();
    void refusals();
    void reflinked_rewrite_data();
    void reflinked_rewrite();
};

void tst_replace_file::kept_data()
{
    QTest::addColumn<QString>("old"); // what the replaced LUT has
    QTest::addColumn<bool>("named"); // no unnamed files: the named one from the start
    for (bool const named : {false, true}) {
        char const* const how = named ? ", no unnamed files" : "";
        QTest::addRow("private LUT%s", how) << "0600" << named;
        QTest::addRow("setuid and setgid bits%s", how) << "setuid" << named;
        QTest::addRow("ACL entry for a user%s", how) << "ACL" << named;
        QTest::addRow("user attribute%s", how) << "attribute" << named;
        QTest::addRow("another user's LUT, replaced by root%s", how) << "owner" << named;
        QTest::addRow("folder's default ACL, none on the LUT%s", how) << "default ACL" << named;
    }
}

// The new file has the old one's owner, group, bits (less setuid and
// setgid), attributes and ACL already at its first byte, and keeps them.
void tst_replace_file::kept()
{
    QFETCH(QString, old);
    QFETCH(bool, named);
    QTemporaryDir dir;
    QString const lut = dir.filePath(QStringLiteral("look.cube"));
    QByteArray const path = native(lut);
    QString const skip = give_lut(old, dir.path(), lut);
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    QString expected = attributes(path);
    if (old == QLatin1String("setuid"))
        expected.replace(QStringLiteral("mode 106750"), QStringLiteral("mode 100750"));

    QString while_written;
    at_first_write = [&while_written](int fd) { while_written = attributes(descriptor_path(fd)); };
    test_unnamed::refused = named;
    QString const reason = replace_file(lut, content);
    test_unnamed::refused = false;
    at_first_write = nullptr;

    QCOMPARE(reason, QString());
    QCOMPARE(while_written, expected);
    QCOMPARE(attributes(path), expected);
    // Inherited from the folder, the named user would read the new LUT.
    if (old == QLatin1String("default ACL"))
        QVERIFY(::getxattr(path.constData(), "system.posix_acl_access", nullptr, 0) < 0);
    QCOMPARE(read_all(lut), content);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("look.cube")});
}

void tst_replace_file::system_errors_data()
{
    QTest::addColumn<QString>("old"); // what the replaced LUT has, as in kept()
    QTest::addColumn<QByteArray>("call"); // the call that fails once
    QTest::addColumn<QByteArray>("attribute"); // for attribute calls, on what
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason"); // empty: written
    QTest::addColumn<QString>("how"); // "replaced", "in place" or "kept"
    QTest::addColumn<QString>("lost"); // what the new LUT lacks: an attribute, "bits", or nothing
    QString const owner = QStringLiteral("; a new file cannot keep the LUT's owner, group or access list");
    QString const attributes = QStringLiteral("; the new file cannot take the LUT's extended attributes");
    QByteArray const acl = "system.posix_acl_access";
    // No refusal: reported, and the LUT stays as it was.
    QTest::addRow("owner, I/O error") << "owner" << QByteArray("fchown") << QByteArray() << EIO
                                      << "Input/output error" + owner << "kept" << QString();
    QTest::addRow("owner, out of memory") << "owner" << QByteArray("fchown") << QByteArray() << ENOMEM
                                          << "Cannot allocate memory" + owner << "kept" << QString();
    QTest::addRow("ACL, no room") << "ACL" << QByteArray("fsetxattr") << acl << ENOSPC
                                  << "No space left on device" + owner << "kept" << QString();
    QTest::addRow("inherited ACL, I/O error") << "default ACL" << QByteArray("fremovexattr") << acl << EIO
                                              << "Input/output error" + owner << "kept" << QString();
    QTest::addRow("attribute, no room") << "attribute" << QByteArray("fsetxattr") << QByteArray("user.") << ENOSPC
                                        << "No space left on device" + attributes << "kept" << QString();
    QTest::addRow("attribute, over quota") << "attribute" << QByteArray("fsetxattr") << QByteArray("user.") << EDQUOT
                                           << "Disk quota exceeded" + attributes << "kept" << QString();
    QTest::addRow("attribute, I/O error") << "attribute" << QByteArray("fsetxattr") << QByteArray("user.") << EIO
                                          << "Input/output error" + attributes << "kept" << QString();
    QTest::addRow("bits, I/O error") << "0640" << QByteArray("fchmod") << QByteArray() << EIO
                                     << "Input/output error; the new file cannot take the LUT's permission bits"
                                     << "kept" << QString();
    // Refused: rewritten in place, which keeps all the LUT had.
    QTest::addRow("owner, not permitted")
        << "owner" << QByteArray("fchown") << QByteArray() << EPERM << QString() << "in place" << QString();
    QTest::addRow("ACL, not permitted") << "ACL" << QByteArray("fsetxattr") << acl << EPERM << QString() << "in place"
                                        << QString();
    QTest::addRow("attribute, not permitted") << "attribute" << QByteArray("fsetxattr") << QByteArray("user.") << EACCES
                                              << QString() << "in place" << QString();
    // Best effort: nowhere to keep them, or not this user's to set.
    QTest::addRow("attribute, file system keeps none")
        << "attribute" << QByteArray("fsetxattr") << QByteArray("user.") << EOPNOTSUPP << QString() << "replaced"
        << "user.huemill.look";
    QTest::addRow("trusted attribute, not this user's to set")
        << "trusted attribute" << QByteArray("fsetxattr") << QByteArray("trusted.") << EPERM << QString() << "replaced"
        << "trusted.huemill.look";
    QTest::addRow("bits, file system keeps none")
        << "0640" << QByteArray("fchmod") << QByteArray() << EPERM << QString() << "replaced"
        << "bits";
    // Interrupted by a signal: made again.
    QTest::addRow("flush interrupted") << "0640" << QByteArray("fdatasync") << QByteArray() << EINTR << QString()
                                       << "replaced" << QString();
    QTest::addRow("rename interrupted") << "0640" << QByteArray("renameat") << QByteArray() << EINTR << QString()
                                        << "replaced" << QString();
    QTest::addRow("folder flush interrupted")
        << "0640" << QByteArray("fsync") << QByteArray() << EINTR << QString() << "replaced" << QString();
}

// Only a refusal of the owner, group, ACL or an attribute sends the LUT to a
// rewrite in place; any other error in carrying them over is reported with
// the old LUT left whole. "Written" means the new LUT has all the old one
// had, but what the file system or the user's rights cannot hold at all.
void tst_replace_file::system_errors()
{
    QFETCH(QString, old);
    QFETCH(QByteArray, call);
    QFETCH(QByteArray, attribute);
    QFETCH(int, error);
    QFETCH(QString, reason);
    QFETCH(QString, how);
    QFETCH(QString, lost);
    QTemporaryDir dir;
    QString const lut = dir.filePath(QStringLiteral("look.cube"));
    QByteArray const path = native(lut);
    QString const skip = give_lut(old, dir.path(), lut);
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    QString const before = attributes(path);
    ino_t const old_inode = inode(lut);

    fault = planned_fault{call.constData(), attribute.constData(), error};
    QString const got = replace_file(lut, content);
    bool const made = fault.call == nullptr;
    fault = planned_fault();

    QVERIFY(made);
    QCOMPARE(got, reason);
    QCOMPARE(read_all(lut), how == QLatin1String("kept") ? old_content : content);
    QCOMPARE(inode(lut) == old_inode, how != QLatin1String("replaced"));
    QString expected = before;
    if (lost == QLatin1String("bits"))
        expected.replace(QStringLiteral("mode 100640"), QStringLiteral("mode 100600"));
    else if (!lost.isEmpty())
        expected.remove(QRegularExpression(QStringLiteral(", ") + QRegularExpression::escape(lost) + "=[0-9a-f]*"));
    QCOMPARE(attributes(path), expected);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("look.cube")});
}

void tst_replace_file::as_a_user_data()
{
    QTest::addColumn<QString>("lut"); // whose LUT, and how
    QTest::addColumn<bool>("member"); // the user in the LUT's group
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("how"); // "replaced", "in place" or "kept"
    QString const not_kept = QStringLiteral("Operation not permitted; a new file cannot keep the LUT's owner, group or "
                                            "access list");
    QTest::addRow("own LUT, in its group") << "own" << true << QString() << "replaced";
    QTest::addRow("own LUT, not in its group") << "own" << false << QString() << "in place";
    QTest::addRow("own LUT of two names, not in its group") << "hard link" << false
                                                            << not_kept
            + QStringLiteral("; the file has other names (hard links), so it is not "
                             "rewritten in place") << "kept";
    // The reason a rewrite in place was tried for stays with its own.
    QTest::addRow("another user's LUT")
        << "another user's" << true << "Permission denied; a new file cannot keep the LUT's owner, group or access list"
        << "kept";
    // Its attributes are copied before the bits refuse them to the owner.
    QTest::addRow("own read-only LUT with an attribute") << "read-only" << true << QString() << "replaced";
}

// A user may give the new LUT only a group of theirs. Where the new file
// cannot have the LUT's owner or group, the LUT is rewritten in place, if
// that user may write it.
void tst_replace_file::as_a_user()
{
    QFETCH(QString, lut);
    QFETCH(bool, member);
    QFETCH(QString, reason);
    QFETCH(QString, how);
    if (::geteuid() != 0)
        QSKIP("needs root, to run as users and groups of its choice");
    uid_t const writer = 65534, other_user = 65533;
    gid_t const primary = 65534, lut_group = 65533;
    QTemporaryDir dir;
    QCOMPARE(::chmod(native(dir.path()).constData(), 0755), 0);
    QString const folder = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(::chown(native(folder).constData(), writer, primary), 0);
    QString const path = folder + QStringLiteral("/look.cube");
    put(path, old_content);
    uid_t const owner = lut == QLatin1String("another user's") ? other_user : writer;
    QCOMPARE(::chown(native(path).constData(), owner, lut_group), 0);
    QCOMPARE(::chmod(native(path).constData(), 0640), 0);
    if (lut == QLatin1String("read-only")) {
        if (::setxattr(native(path).constData(), "user.note", "graded", 6, 0) != 0)
            QSKIP("the file system here keeps no user attributes");
        QCOMPARE(::chmod(native(path).constData(), 0444), 0);
    }
    QString const other_name = dir.filePath(QStringLiteral("other name.cube"));
    if (lut == QLatin1String("hard link"))
        QCOMPARE(::link(native(path).constData(), native(other_name).constData()), 0);
    QString const before = attributes(native(path));
    ino_t const old_inode = inode(path);

    std::vector<gid_t> groups{primary};
    if (member)
        groups.push_back(lut_group);
    QCOMPARE(replace_as(writer, primary, groups, path), reason);

    QCOMPARE(attributes(native(path)), before);
    QCOMPARE(read_all(path), how == QLatin1String("kept") ? old_content : content);
    QCOMPARE(inode(path) == old_inode, how != QLatin1String("replaced"));
    QCOMPARE(entries(folder), QStringList{QStringLiteral("look.cube")});
}

void tst_replace_file::while_written_data()
{
    QTest::addColumn<bool>("existing"); // an earlier LUT of that name
    QTest::addColumn<QString>("refused"); // what the test binary refuses
    QTest::addColumn<QString>("end"); // "written", or how the run ends at its first write
    for (bool const existing : {false, true}) {
        char const* const lut = existing ? "earlier LUT" : "new LUT";
        QTest::addRow("%s", lut) << existing << QString() << "written";
        QTest::addRow("%s, no unnamed files", lut) << existing << "O_TMPFILE"
                                                   << "written";
        QTest::addRow("%s, unnamed file cannot be named", lut) << existing << "linkat"
                                                               << "written";
        QTest::addRow("%s, killed", lut) << existing << QString() << "killed";
        QTest::addRow("%s, out of memory", lut) << existing << QString() << "out of memory";
        QTest::addRow("%s, no unnamed files, out of memory", lut) << existing << "O_TMPFILE"
                                                                  << "out of memory";
    }
}

namespace {

// The modes of the files made, as they were made.
std::vector<mode_t> made_modes;

void note_mode(int fd)
{
    struct stat st;
    made_modes.push_back(::fstat(fd, &st) == 0 ? st.st_mode & 07777 : mode_t(-1));
}

} // namespace

// Where the file system makes unnamed files, the new LUT has no name while it
// is written, and is renamed over the LUT right as it is named, so that a run
// killed at any time leaves nothing behind. Where it makes none, or one
// cannot be named, the named temporary file does the work and is gone at the
// end, however the run ends. A file made to replace a LUT opens to nobody
// but its owner until it has the old one's bits.
void tst_replace_file::while_written()
{
    QFETCH(bool, existing);
    QFETCH(QString, refused);
    QFETCH(QString, end);
    QTemporaryDir dir;
    QString const lut = dir.filePath(QStringLiteral("look.mga"));
    if (existing)
        put(lut, old_content);
    QStringList const before = entries(dir.path());
    {
        int const probe = ::open(native(dir.path()).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (probe < 0)
            QSKIP("the file system here makes no unnamed files");
        ::close(probe);
    }
    bool const named = !refused.isEmpty();

    if (end == QLatin1String("killed")) {
        // A child that stops at its first write, and is killed there.
        pid_t const child = ::fork();
        if (child == 0) {
            at_first_write = [](int) { ::raise(SIGSTOP); };
            replace_file(lut, content);
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, WUNTRACED), child);
        bool const stopped = WIFSTOPPED(status);
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        QVERIFY(stopped);
        QCOMPARE(entries(dir.path()), before);
        QCOMPARE(read_all(lut), existing ? old_content : QByteArray("<unreadable>"));
        return;
    }

    QStringList while_written;
    at_first_write = [&](int) {
        while_written = entries(dir.path());
        if (end == QLatin1String("out of memory"))
            throw std::bad_alloc();
    };
    (refused == QLatin1String("O_TMPFILE") ? test_unnamed::refused : refuse_links) = named;
    made_modes.clear();
    test_unnamed::made = note_mode;
    mode_t const mask = ::umask(022);
    calls.clear();
    logging = true;
    QString reason;
    bool thrown = false;
    try {
        reason = replace_file(lut, content);
    } catch (std::bad_alloc const&) {
        thrown = true;
    }
    logging = false;
    ::umask(mask);
    test_unnamed::made = nullptr;
    test_unnamed::refused = false;
    refuse_links = false;
    at_first_write = nullptr;

    if (refused == QLatin1String("O_TMPFILE")) {
        QCOMPARE(while_written.size(), before.size() + 1);
        QVERIFY(while_written.first().startsWith(QLatin1String(".huemill-")));
    } else {
        // The first write went into the unnamed file, even where it could
        // then not be named and a named one was written after it.
        QCOMPARE(while_written, before);
    }
    QVERIFY(!made_modes.empty());
    for (mode_t const mode : made_modes)
        QCOMPARE(mode, mode_t(existing ? 0600 : 0644));
    if (end == QLatin1String("out of memory")) {
        QVERIFY(thrown);
        QCOMPARE(entries(dir.path()), before);
        QCOMPARE(read_all(lut), existing ? old_content : QByteArray("<unreadable>"));
        return;
    }
    QCOMPARE(reason, QString());
    QCOMPARE(read_all(lut), content);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("look.mga")});
    if (!named) {
        auto const link = std::find(calls.begin(), calls.end(), "linkat");
        QVERIFY(link != calls.end());
        QVERIFY(link + 1 != calls.end());
        QCOMPARE(QString::fromStdString(*(link + 1)), QStringLiteral("renameat"));
    }
}

void tst_replace_file::refusals_data()
{
    QTest::addColumn<QString>("at_name"); // what stands at the name, and where
    QTest::addColumn<QString>("reason"); // empty: written
    QTest::addColumn<bool>("opened");
    QString const hard_links =
        QStringLiteral("; the file has other names (hard links), so it is not rewritten in place");
    QTest::addRow("file") << "file" << QString() << true;
    QTest::addRow("no room") << "file, no room"
                             << "No space left on device" << true;
    QTest::addRow("immutable file") << "immutable file"
                                    << "Operation not permitted" << false;
    QTest::addRow("file of two names in an immutable folder") << "hard link, immutable folder"
                                                              << "Operation not permitted" + hard_links << false;
    QTest::addRow("folder that is a file") << "in a file"
                                           << "Not a directory" << false;
    QTest::addRow("FIFO") << "FIFO"
                          << "A named pipe (FIFO) has this name; it is left as it is" << false;
}

// `opened` tells the pattern save which box to show: false where the name
// refused the write, true where the device failed while it was written.
void tst_replace_file::refusals()
{
    QFETCH(QString, at_name);
    QFETCH(QString, reason);
    QFETCH(bool, opened);
    QTemporaryDir dir;
    QString const folder = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    QString lut = folder + QStringLiteral("/look.3dl");
    if (at_name == QLatin1String("FIFO"))
        QCOMPARE(::mkfifo(native(lut).constData(), 0644), 0);
    else
        put(lut, old_content);
    if (at_name.startsWith(QLatin1String("hard link")))
        QCOMPARE(::link(native(lut).constData(), native(dir.filePath(QStringLiteral("other.3dl"))).constData()), 0);
    if (at_name == QLatin1String("in a file"))
        lut += QStringLiteral("/look.3dl");
    std::unique_ptr<file_flag> flag;
    if (at_name.startsWith(QLatin1String("immutable")) || at_name.endsWith(QLatin1String("immutable folder"))) {
        flag =
            std::make_unique<file_flag>(at_name.startsWith(QLatin1String("immutable")) ? lut : folder, FS_IMMUTABLE_FL);
        if (!flag->set)
            QSKIP("cannot mark a file immutable here");
    }
    QStringList const before = entries(folder);

    if (at_name.endsWith(QLatin1String("no room")))
        fault = planned_fault{"write", "", ENOSPC};
    bool was_opened = !opened;
    QString const got = replace_file(lut, content, &was_opened);
    fault = planned_fault();
    flag.reset();

    QCOMPARE(got, reason);
    QCOMPARE(was_opened, opened);
    QCOMPARE(entries(folder), before);
    if (at_name.startsWith(QLatin1String("file")))
        QCOMPARE(read_all(lut), reason.isEmpty() ? content : old_content);
}

void tst_replace_file::reflinked_rewrite_data()
{
    QTest::addColumn<int>("over"); // free room over the LUT's size, in KiB
    for (int over = 0; over <= 32; over += 4)
        QTest::addRow("%d KiB over the LUT's size", over) << over;
    QTest::addRow("room for a copy of the LUT") << 2048;
}

// An XFS LUT that shares its blocks with a reflink copy, in a folder closed
// to new files, is rewritten in place. Its overwrite needs new blocks for
// the shared ones, which a reservation does not set aside: they are unshared
// first, so that a rewrite the room cannot take is refused before its first
// byte, and the LUT is always wholly old or wholly new.
void tst_replace_file::reflinked_rewrite()
{
    QFETCH(int, over);
    if (::geteuid() != 0)
        QSKIP("needs root, to loop-mount XFS");
    QTemporaryDir dir;
    loop_mount xfs(dir.path(), QStringLiteral("xfs"), 300 << 20,
                   QStringList{QStringLiteral("-m"), QStringLiteral("reflink=1")});
    if (!xfs.mounted)
        QSKIP(qPrintable(QStringLiteral("cannot loop-mount XFS here: %1").arg(xfs.error)));
    QString const folder = dir.filePath(QStringLiteral("closed"));
    QVERIFY(QDir().mkpath(folder));
    QString const lut = folder + QStringLiteral("/look.cube");
    QString const copy = folder + QStringLiteral("/copy.cube");
    int const half = 512 * 1024;
    QByteArray const old(2 * half, 'o');
    QByteArray const fresh(2 * half, 'n');
    {
        // Two extents: another file's blocks between the halves.
        QFile file(lut);
        QVERIFY(file.open(QIODevice::WriteOnly));
        bool written = file.write(old.left(half)) == half && file.flush() && ::fsync(file.handle()) == 0;
        put(dir.filePath(QStringLiteral("between")), QByteArray(64 * 1024, 'b'));
        ::sync();
        written = written && file.write(old.mid(half)) == half && file.flush() && ::fsync(file.handle()) == 0;
        file.close();
        QVERIFY(written);
        int const from = ::open(native(lut).constData(), O_RDONLY | O_CLOEXEC);
        int const to = ::open(native(copy).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        bool const cloned = ::ioctl(to, FICLONE, from) == 0;
        ::close(from);
        ::close(to);
        QVERIFY(cloned);
    }
    QVERIFY(xfs.set_aside(old.size() + over * 1024));
    file_flag closed(folder, FS_IMMUTABLE_FL);
    QVERIFY(closed.set);

    QString const reason = replace_file(lut, fresh);

    QByteArray const now = read_all(lut);
    QVERIFY2(now == old || now == fresh, qPrintable(reason));
    QCOMPARE(now == fresh, reason.isEmpty());
    QVERIFY2(!reason.endsWith(QLatin1String("partly overwritten")), qPrintable(reason));
    QCOMPARE(read_all(copy), old);
    if (over >= 2048)
        QCOMPARE(reason, QString());
}

QTEST_GUILESS_MAIN(tst_replace_file)
#include "tst_replace_file.moc"
