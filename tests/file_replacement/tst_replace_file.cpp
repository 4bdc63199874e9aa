// What a replaced LUT keeps, and what its temporary file shows while it is
// written. The test binary watches the first write into the new file, where
// it looks at that file and at the folder: by then the file must belong to
// the old LUT's owner with its bits, attributes and ACL, and, where the file
// system makes unnamed files, the folder must show no new name. Through
// support/call_fault.h it can also refuse O_TMPFILE or the linking of an
// unnamed file, to show the named temporary file that is used instead, make
// one system call fail once as a broken disk, a full one or a signal would,
// and log the calls that name and place the new file. In a folder closed to
// new files, the rewrite in place is made to fail the same way, and two
// writers are let in on it at once.

#include <file_replacement/descriptor.h>
#include <file_replacement/replace_file.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <support/bound_by_bits.h>
#include <support/call_fault.h>
#include <support/file_flag.h>
#include <support/loop_mount.h>
#include <support/reflink.h>

namespace {

// Called once, at the first write after it is set, with that write's file.
std::function<void(int)> at_first_write;

// The calls that name, place and close files, while logging is on.
std::atomic<bool> logging{false};
std::vector<std::string> calls;

// Called with each call while a row sets it.
std::function<void(char const* call)> also_watch;

void watch(char const* call, int fd)
{
    if (also_watch)
        also_watch(call);
    if (logging
        && (std::strcmp(call, "linkat") == 0 || std::strcmp(call, "renameat") == 0 || std::strcmp(call, "close") == 0))
        calls.emplace_back(call);
    if (at_first_write && std::strcmp(call, "pwrite") == 0) {
        auto const hook = std::move(at_first_write);
        at_first_write = nullptr;
        hook(fd);
    }
}

} // namespace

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

QByteArray const content = QByteArray("#Generated by Korvane - Huemill\n") + QByteArray(200 * 1024, 'n');
QByteArray const old_content = "#Generated by Korvane - Huemill\nan earlier LUT\n";

// What the old LUT has besides its bytes: 0640 unless it says otherwise.
enum class old_lut
{
    plain,
    private_bits, // 0600
    setuid, // 06750: setuid and setgid
    acl, // an ACL entry for a named user
    attribute, // a user. attribute
    trusted_attribute, // a trusted. attribute (root)
    read_only, // 0444 with a user. attribute (root, whom the bits do not bind)
    another_owner, // another user's, 0600 (root)
    default_acl, // none of its own, a default ACL on its folder
    on_vfat, // plain, on a file system that keeps no bits, as fstatfs tells
};

// How the old LUT ends.
// Whose LUT the user writes as_a_user(), and how it is.
enum class users_lut
{
    own, // 0640
    own_two_names, // 0640, with a hard link
    own_read_only, // 0444, with a user. attribute
    another_users, // 0640
    another_users_group_writable, // 0660
};

// What stands at the name in refusals().
enum class standing
{
    file,
    file_no_room, // a file, and the device full at the first write
    immutable_file,
    two_names_immutable_folder, // a file of two names in an immutable folder
    inside_a_file, // a name in a "folder" that is a file
    fifo,
    read_only_file, // a file of 0444, written by root bound by its bits
};

// What the test binary refuses in while_written().
enum class unnamed_refusal
{
    none,
    made, // O_TMPFILE
    named, // the link that names an unnamed file
};

// How a run of while_written() ends.
enum class ending
{
    written,
    killed, // at its first write
    out_of_memory, // a bad_alloc thrown at its first write
};

enum class outcome
{
    replaced, // by a new file
    in_place, // rewritten with the new content
    kept, // as it was
};

// The LUT at `lut` in `folder` made as `old` says: empty, or why this row
// cannot run here.
QString give_lut(old_lut old, QString const& folder, QString const& lut)
{
    QByteArray const path = native(lut);
    put(lut, old_content);
    if (::chmod(path.constData(), 0640) != 0)
        return QStringLiteral("cannot set the LUT's bits");
    auto const attribute = [&](char const* name) {
        return ::setxattr(path.constData(), name, "warm", 4, 0) == 0
            ? QString()
            : QStringLiteral("the file system here keeps no user attributes");
    };
    bool done = true;
    switch (old) {
    case old_lut::plain:
    case old_lut::on_vfat:
        break;
    case old_lut::private_bits:
        done = ::chmod(path.constData(), 0600) == 0;
        break;
    case old_lut::setuid:
        done = ::chmod(path.constData(), 06750) == 0;
        break;
    case old_lut::acl:
        if (::setxattr(path.constData(), "system.posix_acl_access", named_user_acl.constData(),
                       size_t(named_user_acl.size()), 0)
            != 0)
            return QStringLiteral("the file system here keeps no ACL");
        break;
    case old_lut::attribute:
        return attribute("user.huemill.look");
    case old_lut::trusted_attribute:
        if (::geteuid() != 0)
            return QStringLiteral("needs root, to set a trusted attribute");
        return attribute("trusted.huemill.look");
    case old_lut::read_only:
        if (::geteuid() != 0)
            return QStringLiteral("needs root, whom the bits let write a read-only LUT");
        if (QString const none = attribute("user.huemill.look"); !none.isEmpty())
            return none;
        done = ::chmod(path.constData(), 0444) == 0;
        break;
    case old_lut::another_owner:
        if (::geteuid() != 0)
            return QStringLiteral("needs root, to give the LUT to another user");
        done = ::chown(path.constData(), 65534, 65533) == 0 && ::chmod(path.constData(), 0600) == 0;
        break;
    case old_lut::default_acl: {
        QByteArray const inherited =
            acl({{user_obj, 7, no_id}, {user, 6, 65533}, {group_obj, 5, no_id}, {mask, 7, no_id}, {other, 5, no_id}});
        if (::setxattr(native(folder).constData(), "system.posix_acl_default", inherited.constData(),
                       size_t(inherited.size()), 0)
            != 0)
            return QStringLiteral("the file system here keeps no ACL");
        break;
    }
    }
    return done ? QString() : QStringLiteral("cannot give the LUT its owner or bits");
}

// A folder of the row's own that holds look.cube, made as `old` says.
struct earlier
{
    explicit earlier(old_lut old)
        : skip(give_lut(old, dir.path(), lut))
        , before(attributes(path))
        , number(inode(lut))
    {
    }

    QTemporaryDir dir;
    QString const lut = dir.filePath(QStringLiteral("look.cube"));
    QByteArray const path = native(lut);
    // Empty, or why the row cannot run here.
    QString const skip;
    // Its owner, group, mode and attributes, and its inode, as made.
    QString const before;
    ino_t const number;
};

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

Q_DECLARE_METATYPE(old_lut)
Q_DECLARE_METATYPE(users_lut)
Q_DECLARE_METATYPE(standing)
Q_DECLARE_METATYPE(unnamed_refusal)
Q_DECLARE_METATYPE(ending)
Q_DECLARE_METATYPE(outcome)

class tst_replace_file : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void kept_data();
    void kept();
    void system_errors_data();
    void system_errors();
    void as_a_user_data();
    void as_a_user();
    void while_written_data();
    void while_written();
    void placed_data();
    void placed();
    void rewritten_in_place_data();
    void rewritten_in_place();
    void two_writers_data();
    void two_writers();
    void refusals_data();
    void refusals();
    void reflinked_rewrite_data();
    void reflinked_rewrite();
};

void tst_replace_file::initTestCase()
{
    test_fault::watch = watch;
}

void tst_replace_file::kept_data()
{
    QTest::addColumn<old_lut>("old");
    QTest::addColumn<bool>("named"); // no unnamed files: the named one from the start
    for (bool const named : {false, true}) {
        char const* const how = named ? ", no unnamed files" : "";
        QTest::addRow("private LUT%s", how) << old_lut::private_bits << named;
        QTest::addRow("setuid and setgid bits%s", how) << old_lut::setuid << named;
        QTest::addRow("ACL entry for a user%s", how) << old_lut::acl << named;
        QTest::addRow("user attribute%s", how) << old_lut::attribute << named;
        QTest::addRow("another user's LUT, replaced by root%s", how) << old_lut::another_owner << named;
        QTest::addRow("read-only LUT with an attribute, replaced by root%s", how) << old_lut::read_only << named;
        QTest::addRow("folder's default ACL, none on the LUT%s", how) << old_lut::default_acl << named;
    }
}

// The new file has the old one's owner, group, bits (less setuid and
// setgid), attributes and ACL already at its first byte, and keeps them.
void tst_replace_file::kept()
{
    QFETCH(old_lut, old);
    QFETCH(bool, named);
    earlier const at(old);
    if (!at.skip.isEmpty())
        QSKIP(qPrintable(at.skip));
    QString expected = at.before;
    if (old == old_lut::setuid)
        expected.replace(QStringLiteral("mode 106750"), QStringLiteral("mode 100750"));

    QString while_written;
    at_first_write = [&while_written](int fd) { while_written = attributes(descriptor_path(fd)); };
    test_unnamed::refused = named;
    QString const reason = replace_file(at.lut, content);
    test_unnamed::refused = false;
    at_first_write = nullptr;

    QCOMPARE(reason, QString());
    QCOMPARE(while_written, expected);
    QCOMPARE(attributes(at.path), expected);
    // Inherited from the folder, the named user would read the new LUT.
    if (old == old_lut::default_acl)
        QVERIFY(::getxattr(at.path.constData(), "system.posix_acl_access", nullptr, 0) < 0);
    QCOMPARE(read_all(at.lut), content);
    QCOMPARE(entries(at.dir.path()), QStringList{QStringLiteral("look.cube")});
}

void tst_replace_file::system_errors_data()
{
    QTest::addColumn<old_lut>("old");
    QTest::addColumn<QByteArray>("call"); // the call that fails once
    QTest::addColumn<QByteArray>("attribute"); // for attribute calls, on what
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason"); // empty: written
    QTest::addColumn<outcome>("how");
    QTest::addColumn<QString>("lost"); // what the new LUT lacks: an attribute, "bits", or nothing
    QString const owner = QStringLiteral("; a new file cannot keep the file's owner, group or access list");
    QString const attributes = QStringLiteral("; the new file cannot take the file's extended attributes");
    QByteArray const acl = "system.posix_acl_access";
    // No refusal: reported, and the LUT stays as it was.
    QTest::addRow("owner, I/O error") << old_lut::another_owner << QByteArray("fchown") << QByteArray() << EIO
                                      << "Input/output error" + owner << outcome::kept << QString();
    QTest::addRow("owner, out of memory") << old_lut::another_owner << QByteArray("fchown") << QByteArray() << ENOMEM
                                          << "Cannot allocate memory" + owner << outcome::kept << QString();
    QTest::addRow("ACL, no room") << old_lut::acl << QByteArray("fsetxattr") << acl << ENOSPC
                                  << "No space left on device" + owner << outcome::kept << QString();
    QTest::addRow("inherited ACL, I/O error") << old_lut::default_acl << QByteArray("fremovexattr") << acl << EIO
                                              << "Input/output error" + owner << outcome::kept << QString();
    QTest::addRow("attribute, no room") << old_lut::attribute << QByteArray("fsetxattr") << QByteArray("user.")
                                        << ENOSPC << "No space left on device" + attributes << outcome::kept
                                        << QString();
    QTest::addRow("attribute, over quota")
        << old_lut::attribute << QByteArray("fsetxattr") << QByteArray("user.") << EDQUOT
        << "Disk quota exceeded" + attributes << outcome::kept << QString();
    QTest::addRow("attribute, I/O error") << old_lut::attribute << QByteArray("fsetxattr") << QByteArray("user.") << EIO
                                          << "Input/output error" + attributes << outcome::kept << QString();
    QTest::addRow("bits, I/O error") << old_lut::plain << QByteArray("fchmod") << QByteArray() << EIO
                                     << "Input/output error; the new file cannot take the file's permission bits"
                                     << outcome::kept << QString();
    // Refused: rewritten in place, which keeps all the LUT had.
    QTest::addRow("owner, not permitted") << old_lut::another_owner << QByteArray("fchown") << QByteArray() << EPERM
                                          << QString() << outcome::in_place << QString();
    QTest::addRow("ACL, not permitted") << old_lut::acl << QByteArray("fsetxattr") << acl << EPERM << QString()
                                        << outcome::in_place << QString();
    QTest::addRow("bits, not permitted") << old_lut::plain << QByteArray("fchmod") << QByteArray() << EPERM << QString()
                                         << outcome::in_place << QString();
    QTest::addRow("attribute, not permitted") << old_lut::attribute << QByteArray("fsetxattr") << QByteArray("user.")
                                              << EACCES << QString() << outcome::in_place << QString();
    // Best effort: nowhere to keep them, or not this user's to set.
    QTest::addRow("attribute, file system keeps none")
        << old_lut::attribute << QByteArray("fsetxattr") << QByteArray("user.") << EOPNOTSUPP << QString()
        << outcome::replaced << "user.huemill.look";
    QTest::addRow("trusted attribute, not this user's to set")
        << old_lut::trusted_attribute << QByteArray("fsetxattr") << QByteArray("trusted.") << EPERM << QString()
        << outcome::replaced << "trusted.huemill.look";
    QTest::addRow("bits, file system keeps none") << old_lut::on_vfat << QByteArray("fchmod") << QByteArray() << EPERM
                                                  << QString() << outcome::replaced << "bits";
    // Interrupted by a signal: made again.
    QTest::addRow("flush interrupted") << old_lut::plain << QByteArray("fdatasync") << QByteArray() << EINTR
                                       << QString() << outcome::replaced << QString();
    QTest::addRow("rename interrupted") << old_lut::plain << QByteArray("renameat") << QByteArray() << EINTR
                                        << QString() << outcome::replaced << QString();
    QTest::addRow("folder flush interrupted") << old_lut::plain << QByteArray("fsync") << QByteArray() << EINTR
                                              << QString() << outcome::replaced << QString();
    QTest::addRow("folder open interrupted")
        << old_lut::plain << QByteArray("open") << QByteArray() << EINTR << QString() << outcome::replaced << QString();
    QTest::addRow("look at the name interrupted") << old_lut::plain << QByteArray("fstatat") << QByteArray() << EINTR
                                                  << QString() << outcome::replaced << QString();
    QTest::addRow("owner interrupted") << old_lut::another_owner << QByteArray("fchown") << QByteArray() << EINTR
                                       << QString() << outcome::replaced << QString();
    QTest::addRow("attribute list interrupted") << old_lut::attribute << QByteArray("llistxattr") << QByteArray()
                                                << EINTR << QString() << outcome::replaced << QString();
    QTest::addRow("attribute read interrupted") << old_lut::attribute << QByteArray("lgetxattr") << QByteArray("user.")
                                                << EINTR << QString() << outcome::replaced << QString();
    QTest::addRow("attribute interrupted") << old_lut::attribute << QByteArray("fsetxattr") << QByteArray("user.")
                                           << EINTR << QString() << outcome::replaced << QString();
    QTest::addRow("ACL interrupted") << old_lut::acl << QByteArray("fsetxattr") << acl << EINTR << QString()
                                     << outcome::replaced << QString();
    QTest::addRow("inherited ACL interrupted") << old_lut::default_acl << QByteArray("fremovexattr") << acl << EINTR
                                               << QString() << outcome::replaced << QString();
    QTest::addRow("bits interrupted") << old_lut::plain << QByteArray("fchmod") << QByteArray() << EINTR << QString()
                                      << outcome::replaced << QString();
}

// Only a refusal of the owner, group, ACL or an attribute sends the LUT to a
// rewrite in place; any other error in carrying them over is reported with
// the old LUT left whole. "Written" means the new LUT has all the old one
// had, but what the file system or the user's rights cannot hold at all.
void tst_replace_file::system_errors()
{
    QFETCH(old_lut, old);
    QFETCH(QByteArray, call);
    QFETCH(QByteArray, attribute);
    QFETCH(int, error);
    QFETCH(QString, reason);
    QFETCH(outcome, how);
    QFETCH(QString, lost);
    earlier const at(old);
    if (!at.skip.isEmpty())
        QSKIP(qPrintable(at.skip));

    // As if on a file system that keeps no bits of its own.
    if (old == old_lut::on_vfat)
        test_fault::file_system = MSDOS_SUPER_MAGIC;
    test_fault::fail_once(call.constData(), error, attribute.toStdString());
    QString const got = replace_file(at.lut, content);
    bool const made = !test_fault::pending();
    test_fault::clear();
    test_fault::file_system = 0;

    QVERIFY(made);
    QCOMPARE(got, reason);
    QCOMPARE(read_all(at.lut), how == outcome::kept ? old_content : content);
    QCOMPARE(inode(at.lut) == at.number, how != outcome::replaced);
    QString expected = at.before;
    if (lost == QLatin1String("bits"))
        expected.replace(QStringLiteral("mode 100640"), QStringLiteral("mode 100600"));
    else if (!lost.isEmpty())
        expected.remove(QRegularExpression(QStringLiteral(", ") + QRegularExpression::escape(lost) + "=[0-9a-f]*"));
    QCOMPARE(attributes(at.path), expected);
    QCOMPARE(entries(at.dir.path()), QStringList{QStringLiteral("look.cube")});
}

void tst_replace_file::as_a_user_data()
{
    QTest::addColumn<users_lut>("lut");
    QTest::addColumn<bool>("member"); // the user in the LUT's group
    QTest::addColumn<QString>("reason");
    QTest::addColumn<outcome>("how");
    QString const not_kept =
        QStringLiteral("Operation not permitted; a new file cannot keep the file's owner, group or "
                       "access list");
    QTest::addRow("own LUT, in its group") << users_lut::own << true << QString() << outcome::replaced;
    QTest::addRow("own LUT, not in its group") << users_lut::own << false << QString() << outcome::in_place;
    QTest::addRow("own LUT of two names, not in its group") << users_lut::own_two_names << false
                                                            << not_kept
            + QStringLiteral("; the file has other names (hard links), so it is not "
                             "rewritten in place") << outcome::kept;
    // Refused before anything is made: a file this user may not write.
    QString const read_only = QStringLiteral("Permission denied; the file is read-only");
    QTest::addRow("another user's LUT") << users_lut::another_users << true << read_only << outcome::kept;
    QTest::addRow("own read-only LUT with an attribute")
        << users_lut::own_read_only << true << read_only << outcome::kept;
    // This user may write it, but a new file could not be given its owner.
    QTest::addRow("another user's group-writable LUT")
        << users_lut::another_users_group_writable << true << QString() << outcome::in_place;
}

// A user may give the new LUT only a group of theirs. Where the new file
// cannot have the LUT's owner or group, the LUT is rewritten in place, if
// that user may write it.
void tst_replace_file::as_a_user()
{
    QFETCH(users_lut, lut);
    QFETCH(bool, member);
    QFETCH(QString, reason);
    QFETCH(outcome, how);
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
    uid_t const owner =
        lut == users_lut::another_users || lut == users_lut::another_users_group_writable ? other_user : writer;
    QCOMPARE(::chown(native(path).constData(), owner, lut_group), 0);
    QCOMPARE(::chmod(native(path).constData(), lut == users_lut::another_users_group_writable ? 0660 : 0640), 0);
    if (lut == users_lut::own_read_only) {
        if (::setxattr(native(path).constData(), "user.note", "graded", 6, 0) != 0)
            QSKIP("the file system here keeps no user attributes");
        QCOMPARE(::chmod(native(path).constData(), 0444), 0);
    }
    QString const other_name = dir.filePath(QStringLiteral("other name.cube"));
    if (lut == users_lut::own_two_names)
        QCOMPARE(::link(native(path).constData(), native(other_name).constData()), 0);
    QString const before = attributes(native(path));
    ino_t const old_inode = inode(path);

    std::vector<gid_t> groups{primary};
    if (member)
        groups.push_back(lut_group);
    QCOMPARE(replace_as(writer, primary, groups, path), reason);

    QCOMPARE(attributes(native(path)), before);
    QCOMPARE(read_all(path), how == outcome::kept ? old_content : content);
    QCOMPARE(inode(path) == old_inode, how != outcome::replaced);
    QCOMPARE(entries(folder), QStringList{QStringLiteral("look.cube")});
}

void tst_replace_file::while_written_data()
{
    QTest::addColumn<bool>("existing"); // an earlier LUT of that name
    QTest::addColumn<unnamed_refusal>("refused");
    QTest::addColumn<ending>("end");
    for (bool const existing : {false, true}) {
        char const* const lut = existing ? "earlier LUT" : "new LUT";
        QTest::addRow("%s", lut) << existing << unnamed_refusal::none << ending::written;
        QTest::addRow("%s, no unnamed files", lut) << existing << unnamed_refusal::made << ending::written;
        QTest::addRow("%s, unnamed file cannot be named", lut) << existing << unnamed_refusal::named << ending::written;
        QTest::addRow("%s, killed", lut) << existing << unnamed_refusal::none << ending::killed;
        QTest::addRow("%s, out of memory", lut) << existing << unnamed_refusal::none << ending::out_of_memory;
        QTest::addRow("%s, no unnamed files, out of memory", lut)
            << existing << unnamed_refusal::made << ending::out_of_memory;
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
    QFETCH(unnamed_refusal, refused);
    QFETCH(ending, end);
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
    bool const named = refused != unnamed_refusal::none;

    if (end == ending::killed) {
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
        if (end == ending::out_of_memory)
            throw std::bad_alloc();
    };
    (refused == unnamed_refusal::made ? test_unnamed::refused : test_unnamed::unlinkable) = named;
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
    test_unnamed::unlinkable = false;
    at_first_write = nullptr;

    if (refused == unnamed_refusal::made) {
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
    if (end == ending::out_of_memory) {
        QVERIFY(thrown);
        QCOMPARE(entries(dir.path()), before);
        QCOMPARE(read_all(lut), existing ? old_content : QByteArray("<unreadable>"));
        return;
    }
    QCOMPARE(reason, QString());
    QCOMPARE(read_all(lut), content);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("look.mga")});
    if (!named) {
        // The last try at a name is the one that gave it.
        auto const link = std::find(calls.rbegin(), calls.rend(), "linkat");
        QVERIFY(link != calls.rend());
        // base(): the call after it.
        QVERIFY(link.base() != calls.end());
        QCOMPARE(QString::fromStdString(*link.base()), QStringLiteral("renameat"));
    }
}

void tst_replace_file::placed_data()
{
    QTest::addColumn<bool>("named"); // no unnamed files: the named one from the start
    QTest::addColumn<QByteArray>("call"); // the call that fails once on the new file or its folder
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason"); // empty: written
    QTest::addColumn<outcome>("how");
    // Flushed and renamed over the name: nothing is lost.
    QTest::addRow("close after the rename fails")
        << false << QByteArray("close") << EIO << QString() << outcome::replaced;
    // Only a refusal sends the LUT to a rewrite in place.
    QTest::addRow("named file refused") << true << QByteArray("openat") << EACCES << QString() << outcome::in_place;
    QTest::addRow("named file, no room") << true << QByteArray("openat") << ENOSPC << "No space left on device"
                                         << outcome::kept;
    QTest::addRow("named file, over quota")
        << true << QByteArray("openat") << EDQUOT << "Disk quota exceeded" << outcome::kept;
    QTest::addRow("named file, I/O error")
        << true << QByteArray("openat") << EIO << "Input/output error" << outcome::kept;
    // A network share's late write-back error, before the rename.
    QTest::addRow("named file's close fails")
        << true << QByteArray("close") << EIO << "Input/output error" << outcome::kept;
}

// Making the new file and putting it at the name: a failure that is no
// refusal is reported with the old LUT left whole, and one after the new
// LUT is flushed and at the name is none.
void tst_replace_file::placed()
{
    QFETCH(bool, named);
    QFETCH(QByteArray, call);
    QFETCH(int, error);
    QFETCH(QString, reason);
    QFETCH(outcome, how);
    earlier const at(old_lut::plain);
    if (!at.skip.isEmpty())
        QSKIP(qPrintable(at.skip));
    QString const folder = QFileInfo(at.dir.path()).canonicalFilePath();
    // The folder's for the making, the new file's for the close: an unnamed
    // one keeps the path it was made with.
    QString const on = call == "openat" ? folder
        : named                         ? folder + QStringLiteral("/.huemill-")
                                        : folder + QStringLiteral("/#");

    test_unnamed::refused = named;
    test_fault::fail_once(call.toStdString(), error, native(on).toStdString());
    QString const got = replace_file(at.lut, content);
    bool const made = !test_fault::pending();
    test_fault::clear();
    test_unnamed::refused = false;

    QVERIFY(made);
    QCOMPARE(got, reason);
    QCOMPARE(read_all(at.lut), how == outcome::kept ? old_content : content);
    QCOMPARE(inode(at.lut) == at.number, how != outcome::replaced);
    QCOMPARE(entries(at.dir.path()), QStringList{QStringLiteral("look.cube")});
}

void tst_replace_file::rewritten_in_place_data()
{
    QTest::addColumn<old_lut>("old");
    QTest::addColumn<QByteArray>("call"); // the call that fails once on the LUT or its folder
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason"); // empty: written
    QTest::addColumn<bool>("whole"); // the LUT holds all the new content after
    QString const unflushed = QStringLiteral("; the new file was written but may not have reached the disk");
    QTest::addRow("open interrupted") << old_lut::plain << QByteArray("openat") << EINTR << QString() << true;
    QTest::addRow("lock interrupted") << old_lut::plain << QByteArray("flock") << EINTR << QString() << true;
    QTest::addRow("cut to length interrupted")
        << old_lut::plain << QByteArray("ftruncate") << EINTR << QString() << true;
    // As a replaced LUT loses them; the kernel itself keeps them for root.
    QTest::addRow("setuid and setgid bits") << old_lut::setuid << QByteArray() << 0 << QString() << true;
    QTest::addRow("write fails") << old_lut::plain << QByteArray("pwrite") << EIO
                                 << "Input/output error; the earlier file was partly overwritten" << false;
    QTest::addRow("flush fails") << old_lut::plain << QByteArray("fdatasync") << EIO << "Input/output error" + unflushed
                                 << true;
    QTest::addRow("close fails") << old_lut::plain << QByteArray("close") << EIO << "Input/output error" + unflushed
                                 << true;
}

// In a folder that takes no new file, the LUT is rewritten in place: the
// calls that a signal interrupts are made again, and a failure says what
// the file holds.
void tst_replace_file::rewritten_in_place()
{
    QFETCH(old_lut, old);
    QFETCH(QByteArray, call);
    QFETCH(int, error);
    QFETCH(QString, reason);
    QFETCH(bool, whole);
    earlier const at(old);
    if (!at.skip.isEmpty())
        QSKIP(qPrintable(at.skip));
    QString const& lut = at.lut;
    // Longer than the new LUT: its tail must go.
    put(lut, QByteArray(300 * 1024, 'o'));
    QString expected = at.before;
    expected.replace(QStringLiteral("mode 106750"), QStringLiteral("mode 100750"));
    file_flag const append_only(at.dir.path(), FS_APPEND_FL);
    if (!append_only.set)
        QSKIP("needs root, to mark a folder append-only");

    if (!call.isEmpty()) {
        // The folder's for the open, the LUT's for the others.
        QString const on = call == "openat" ? at.dir.path() : lut;
        test_fault::fail_once(call.toStdString(), error, native(QFileInfo(on).canonicalFilePath()).toStdString(),
                              call == "pwrite" ? 1000 : 0);
    }
    QString const got = replace_file(lut, content);
    bool const made = !test_fault::pending();
    test_fault::clear();

    QVERIFY(made);
    QCOMPARE(got, reason);
    QCOMPARE(inode(lut), at.number);
    if (whole)
        QCOMPARE(read_all(lut), content);
    QCOMPARE(attributes(native(lut)), expected);
    QCOMPARE(entries(at.dir.path()), QStringList{QStringLiteral("look.cube")});
}

void tst_replace_file::two_writers_data()
{
    // Two processes at once, many times over; else two threads, the second
    // let in where it would tear the first: as the first cuts to length.
    QTest::addColumn<bool>("processes");
    QTest::addRow("second writer as the first cuts to length") << false;
    QTest::addRow("two processes at once, 200 times") << true;
}

// Two writers that rewrite one LUT in place at once never tear it: the
// second waits for the first, then writes its own whole content, and both
// say it was written. Untorn, the LUT is always wholly one of the two.
void tst_replace_file::two_writers()
{
    QFETCH(bool, processes);
    QTemporaryDir dir;
    QString const lut = dir.filePath(QStringLiteral("lut.mga"));
    QByteArray const longer(759040, 'l');
    QByteArray const shorter(300000, 's');
    put(lut, longer);
    // Only the rewrite in place can replace it here.
    file_flag const append_only(dir.path(), FS_APPEND_FL);
    if (!append_only.set)
        QSKIP("needs root, to mark a folder append-only");

    if (processes) {
        for (int round = 0; round < 200; ++round) {
            // Both wait for the gate's end, and start as one.
            int gate[2];
            QCOMPARE(::pipe(gate), 0);
            pid_t writers[2];
            for (int i = 0; i < 2; ++i) {
                writers[i] = ::fork();
                if (writers[i] == 0) {
                    ::close(gate[1]);
                    char none;
                    (void)::read(gate[0], &none, 1);
                    ::_exit(replace_file(lut, i == 0 ? longer : shorter).isEmpty() ? 0 : 1);
                }
            }
            ::close(gate[0]);
            ::close(gate[1]);
            for (pid_t const writer : writers) {
                int status = 0;
                QCOMPARE(::waitpid(writer, &status, 0), writer);
                QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            QByteArray const now = read_all(lut);
            QVERIFY2(now == longer || now == shorter, qPrintable(QStringLiteral("round %1").arg(round)));
        }
        return;
    }

    // The first writer, on this thread, lets the second in as it cuts the
    // file to length, and goes on once the second waits for it or is done.
    std::mutex turn;
    std::condition_variable changed;
    bool second_waits = false, second_done = false;
    thread_local bool second = false;
    std::thread writer;
    QString second_reason;
    also_watch = [&](char const* call) {
        if (second && std::strcmp(call, "flock") == 0) {
            std::lock_guard<std::mutex> lock(turn);
            second_waits = true;
            changed.notify_all();
        } else if (!second && !writer.joinable() && std::strcmp(call, "ftruncate") == 0) {
            writer = std::thread([&] {
                second = true;
                second_reason = replace_file(lut, shorter);
                std::lock_guard<std::mutex> lock(turn);
                second_done = true;
                changed.notify_all();
            });
            std::unique_lock<std::mutex> lock(turn);
            changed.wait(lock, [&] { return second_waits || second_done; });
        }
    };
    QString const first_reason = replace_file(lut, longer);
    bool const let_in = writer.joinable();
    if (let_in)
        writer.join();
    also_watch = nullptr;

    QVERIFY(let_in);
    QCOMPARE(first_reason, QString());
    QCOMPARE(second_reason, QString());
    QByteArray const now = read_all(lut);
    QVERIFY2(now == longer || now == shorter, qPrintable(QStringLiteral("%1 bytes").arg(now.size())));
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("lut.mga")});
}

void tst_replace_file::refusals_data()
{
    QTest::addColumn<standing>("at_name"); // and where
    QTest::addColumn<QString>("reason"); // empty: written
    QTest::addColumn<bool>("opened");
    QString const hard_links =
        QStringLiteral("; the file has other names (hard links), so it is not rewritten in place");
    QTest::addRow("file") << standing::file << QString() << true;
    QTest::addRow("no room") << standing::file_no_room << "No space left on device" << true;
    QTest::addRow("immutable file") << standing::immutable_file << "Operation not permitted" << false;
    QTest::addRow("read-only file") << standing::read_only_file << "Permission denied; the file is read-only" << false;
    QTest::addRow("file of two names in an immutable folder")
        << standing::two_names_immutable_folder << "Operation not permitted" + hard_links << false;
    QTest::addRow("folder that is a file") << standing::inside_a_file << "Not a directory" << false;
    QTest::addRow("FIFO") << standing::fifo << "A named pipe (FIFO) has this name; it is left as it is" << false;
}

// `opened` tells the pattern save which box to show: false where the name
// refused the write, true where the device failed while it was written.
void tst_replace_file::refusals()
{
    QFETCH(standing, at_name);
    QFETCH(QString, reason);
    QFETCH(bool, opened);
    QTemporaryDir dir;
    QString const folder = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    QString lut = folder + QStringLiteral("/look.3dl");
    if (at_name == standing::fifo)
        QCOMPARE(::mkfifo(native(lut).constData(), 0644), 0);
    else
        put(lut, old_content);
    if (at_name == standing::two_names_immutable_folder)
        QCOMPARE(::link(native(lut).constData(), native(dir.filePath(QStringLiteral("other.3dl"))).constData()), 0);
    if (at_name == standing::inside_a_file)
        lut += QStringLiteral("/look.3dl");
    std::unique_ptr<file_flag> flag;
    if (at_name == standing::immutable_file || at_name == standing::two_names_immutable_folder) {
        flag = std::make_unique<file_flag>(at_name == standing::immutable_file ? lut : folder, FS_IMMUTABLE_FL);
        if (!flag->set)
            QSKIP("cannot mark a file immutable here");
    }
    // Written by a user whom its bits bind, as root they do not.
    std::optional<bound_by_bits> user;
    if (at_name == standing::read_only_file) {
        QCOMPARE(::chmod(native(lut).constData(), 0444), 0);
        user.emplace();
        if (!user->active)
            QSKIP("cannot drop root's capabilities here");
    }
    QStringList const before = entries(folder);

    if (at_name == standing::file_no_room)
        test_fault::fail_once("pwrite", ENOSPC);
    bool was_opened = !opened;
    QString const got = replace_file(lut, content, &was_opened);
    test_fault::clear();
    user.reset();
    flag.reset();

    QCOMPARE(got, reason);
    QCOMPARE(was_opened, opened);
    QCOMPARE(entries(folder), before);
    if (at_name == standing::file || at_name == standing::file_no_room || at_name == standing::read_only_file)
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
        QVERIFY(reflink(lut, copy));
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
