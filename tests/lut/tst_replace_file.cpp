// What a replaced LUT keeps, and what its temporary file shows while it is
// written. The test binary watches the first write into the new file, where
// it looks at that file and at the folder: by then the file must belong to
// the old LUT's owner with its bits, attributes and ACL, and, where the file
// system makes unnamed files, the folder must show no new name. It can also
// refuse O_TMPFILE or the linking of an unnamed file, to show the named
// temporary file that is used instead.

#include <lut/replace_file.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Called once, at the first write after it is set, with that write's file.
std::function<void(int)> at_first_write;
std::atomic<bool> refuse_unnamed{false};
std::atomic<bool> refuse_links{false};

int system_openat(int folder, char const* path, int flags, va_list args)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        mode = mode_t(va_arg(args, int));
    if (refuse_unnamed && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP; // as NFS, FUSE and vfat answer
        return -1;
    }
    return int(::syscall(SYS_openat, folder, path, flags, mode));
}

} // namespace

extern "C" ssize_t write(int fd, void const* buffer, size_t count)
{
    if (at_first_write) {
        auto const hook = std::move(at_first_write);
        at_first_write = nullptr;
        hook(fd);
    }
    return ::syscall(SYS_write, fd, buffer, count);
}

extern "C" int openat(int folder, char const* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    int const fd = system_openat(folder, path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int openat64(int folder, char const* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    int const fd = system_openat(folder, path, flags, args);
    va_end(args);
    return fd;
}

// Neither by the descriptor nor through /proc, as for a user without
// CAP_DAC_READ_SEARCH where /proc is not mounted.
extern "C" int linkat(int from_folder, char const* from, int to_folder, char const* to, int flags)
{
    if (refuse_links) {
        errno = ENOENT;
        return -1;
    }
    return int(::syscall(SYS_linkat, from_folder, from, to_folder, to, flags));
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
    void as_a_user_data();
    void as_a_user();
    void while_written_data();
    void while_written();
};

void tst_replace_file::kept_data()
{
    QTest::addColumn<QString>("old"); // what the replaced LUT has
    QTest::addRow("private LUT") << "0600";
    QTest::addRow("setuid and setgid bits") << "setuid";
    QTest::addRow("ACL entry for a user") << "ACL";
    QTest::addRow("user attribute") << "attribute";
    QTest::addRow("another user's LUT, replaced by root") << "owner";
    QTest::addRow("folder's default ACL, none on the LUT") << "default ACL";
}

// The new file has the old one's owner, group, bits (less setuid and
// setgid), attributes and ACL already at its first byte, and keeps them.
void tst_replace_file::kept()
{
    QFETCH(QString, old);
    QTemporaryDir dir;
    QString const lut = dir.filePath(QStringLiteral("look.cube"));
    QByteArray const path = native(lut);
    put(lut, old_content);
    QCOMPARE(::chmod(path.constData(), 0640), 0);
    if (old == QLatin1String("0600")) {
        QCOMPARE(::chmod(path.constData(), 0600), 0);
    } else if (old == QLatin1String("setuid")) {
        QCOMPARE(::chmod(path.constData(), 06750), 0);
    } else if (old == QLatin1String("ACL")) {
        if (::setxattr(path.constData(), "system.posix_acl_access", named_user_acl.constData(),
                       size_t(named_user_acl.size()), 0)
            != 0)
            QSKIP("the file system here keeps no ACL");
    } else if (old == QLatin1String("attribute")) {
        if (::setxattr(path.constData(), "user.huemill.look", "warm", 4, 0) != 0)
            QSKIP("the file system here keeps no user attributes");
    } else if (old == QLatin1String("owner")) {
        if (::geteuid() != 0)
            QSKIP("needs root, to give the LUT to another user");
        QCOMPARE(::chown(path.constData(), 65534, 65533), 0);
        QCOMPARE(::chmod(path.constData(), 0600), 0);
    } else if (old == QLatin1String("default ACL")) {
        QByteArray const inherited =
            acl({{user_obj, 7, no_id}, {user, 6, 65533}, {group_obj, 5, no_id}, {mask, 7, no_id}, {other, 5, no_id}});
        if (::setxattr(native(dir.path()).constData(), "system.posix_acl_default", inherited.constData(),
                       size_t(inherited.size()), 0)
            != 0)
            QSKIP("the file system here keeps no ACL");
    }
    QString expected = attributes(path);
    if (old == QLatin1String("setuid"))
        expected.replace(QStringLiteral("mode 106750"), QStringLiteral("mode 100750"));

    QString while_written;
    at_first_write = [&while_written](int fd) { while_written = attributes(descriptor_path(fd)); };
    QString const reason = replace_file(lut, content);
    at_first_write = nullptr;

    QCOMPARE(reason, QString());
    QCOMPARE(while_written, expected);
    QCOMPARE(attributes(path), expected);
    QCOMPARE(read_all(lut), content);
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
    QTest::addRow("another user's LUT") << "another user's" << true << "Permission denied"
                                        << "kept";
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
    QTest::addColumn<bool>("killed"); // the run killed at its first write
    QTest::addRow("new LUT") << false << QString() << false;
    QTest::addRow("earlier LUT") << true << QString() << false;
    QTest::addRow("earlier LUT, no unnamed files") << true << "O_TMPFILE" << false;
    QTest::addRow("new LUT, no unnamed files") << false << "O_TMPFILE" << false;
    QTest::addRow("earlier LUT, unnamed file cannot be named") << true << "linkat" << false;
    QTest::addRow("new LUT, killed") << false << QString() << true;
    QTest::addRow("earlier LUT, killed") << true << QString() << true;
}

// Where the file system makes unnamed files, the new LUT has no name while it
// is written, so that a run killed then leaves nothing behind. Where it makes
// none, or one cannot be named, the named temporary file does the work and is
// gone at the end.
void tst_replace_file::while_written()
{
    QFETCH(bool, existing);
    QFETCH(QString, refused);
    QFETCH(bool, killed);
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

    if (killed) {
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
    at_first_write = [&](int) { while_written = entries(dir.path()); };
    (refused == QLatin1String("O_TMPFILE") ? refuse_unnamed : refuse_links) = named;
    QString const reason = replace_file(lut, content);
    refuse_unnamed = false;
    refuse_links = false;
    at_first_write = nullptr;

    QCOMPARE(reason, QString());
    QCOMPARE(read_all(lut), content);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("look.mga")});
    if (refused == QLatin1String("O_TMPFILE")) {
        QCOMPARE(while_written.size(), before.size() + 1);
        QVERIFY(while_written.first().startsWith(QLatin1String(".huemill-")));
    } else {
        // The first write went into the unnamed file, even where it could
        // then not be named and a named one was written after it.
        QCOMPARE(while_written, before);
    }
}

QTEST_GUILESS_MAIN(tst_replace_file)
#include "tst_replace_file.moc"
