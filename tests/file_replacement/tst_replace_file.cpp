// What a replaced LUT keeps, and what its temporary file shows while it is
// written. The test binary watches the first write into the new file, where
// it looks at that file and at the folder: by then the file must belong to
// the old LUT's owner with its bits, attributes and ACL, and, where the file
// system makes unnamed files, the folder must show no new name. Through
// support/call_fault.h it can also refuse O_TMPFILE or the linking of an
// unnamed file, to show the named temporary file that is used instead, make
// one system call fail once as a broken disk, a full one or a signal would,
// and log the calls that name and place the new file. In a folder closed to
// new files, the rewrite in place is made to fail the same way, two writers
// are let in on it at once, another program holds the file's lock (its
// waits pass at once, counted), and another writer replaces the file while
// its lock is waited for. Besides: whatever stands at the name, folders
// closed by their mode or a flag, and names as long as a name may be. What
// needs a device of the test's own (full, read-only, copy-on-write) is
// tst_device_faults'.

#include <file_replacement/replace_file.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>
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
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <support/bound_by_bits.h>
#include <support/call_fault.h>
#include <support/closed_folder.h>
#include <support/file_flag.h>
#include <support/file_size_limit.h>
#include <support/loop_mount.h>
#include <support/reflink.h>
#include <support/test_files.h>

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

using test_files::earlier_lut;
using test_files::entries;
using test_files::put;
using test_files::read_all;

QByteArray native(QString const& path)
{
    return QFile::encodeName(path);
}

// The file a descriptor is open on, by a path.
QByteArray descriptor_path(int fd)
{
    return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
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

QByteArray const& content = test_files::new_content;

// The name as it was before a write that did not happen: the old file, or
// nothing.
void left_as_it_was(QString const& lut, bool existing)
{
    if (existing)
        QCOMPARE(read_all(lut), earlier_lut);
    else
        QVERIFY(!QFileInfo::exists(lut));
}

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
    file_folder_unflushed, // a file, and the folder's flush fails after the rename
    file_no_room, // a file, and the device full at the first write
    immutable_file,
    two_names_immutable_folder, // a file of two names in an immutable folder
    inside_a_file, // a name in a "folder" that is a file
    missing_folder, // a name in a folder that is not there
    folder_name_too_long, // a name in a folder whose name is longer than any
    read_only_file, // a file of 0444, written by root bound by its bits
};

// What stands at the name in rename_refused().
enum class entry_at_name
{
    nothing,
    file,
    link,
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

// The earlier LUT at `lut` in `folder` made as `old` says: empty, or why
// this row cannot run here.
QString give_lut(old_lut old, QString const& folder, QString const& lut)
{
    QByteArray const path = native(lut);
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

// A folder of the row's own that holds look.cube, the earlier LUT made as
// `old` says.
struct earlier
{
    explicit earlier(old_lut old)
        : made(put(lut, earlier_lut))
        , skip(made ? give_lut(old, dir.path(), lut) : QString())
        , before(attributes(path))
        , number(inode(lut))
    {
    }

    QTemporaryDir dir;
    QString const lut = dir.filePath(QStringLiteral("look.cube"));
    QByteArray const path = native(lut);
    // Whether the earlier LUT could be written at all.
    bool const made;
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
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0)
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
        watching =
            fd >= 0 && ::inotify_add_watch(fd, native(path).constData(), IN_OPEN | IN_MODIFY | IN_DONT_FOLLOW) >= 0;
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

// What stands at the name in targets().
enum class target_kind
{
    nothing,
    file, // 0640
    link, // to a file in another folder
    dangling_link,
    sticky_link, // a second user's, in a sticky folder of another's
    sticky_link_third_user, // the same, written by a third user
    hard_link, // 0604, its other name in another folder
    fifo,
    socket,
    device,
    folder,
};

// What closes a folder to new files in closed_folders().
enum class closure
{
    no_write_permission, // mode 0555, under a user whom the mode binds
    immutable,
    append_only,
    // Mode 0333 too: the folder can be opened only as a path, which takes no ioctl.
    append_only_unreadable,
};

// What stands at the long name in long_names().
enum class long_named
{
    nothing,
    file,
    symbolic_link, // to a file of the same name in another folder
    hard_link, // its other name in another folder
};

} // namespace

Q_DECLARE_METATYPE(old_lut)
Q_DECLARE_METATYPE(users_lut)
Q_DECLARE_METATYPE(standing)
Q_DECLARE_METATYPE(entry_at_name)
Q_DECLARE_METATYPE(unnamed_refusal)
Q_DECLARE_METATYPE(ending)
Q_DECLARE_METATYPE(outcome)
Q_DECLARE_METATYPE(target_kind)
Q_DECLARE_METATYPE(closure)
Q_DECLARE_METATYPE(long_named)
Q_DECLARE_METATYPE(replacement::outcome)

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
    void locked_by_another_program_data();
    void locked_by_another_program();
    void two_writers();
    void replaced_while_waiting_data();
    void replaced_while_waiting();
    void rename_refused_data();
    void rename_refused();
    void refusals_data();
    void refusals();
    void targets_data();
    void targets();
    void closed_folders_data();
    void closed_folders();
    void long_names_data();
    void long_names();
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
    QVERIFY(at.made);
    if (!at.skip.isEmpty())
        QSKIP(qPrintable(at.skip));
    QString expected = at.before;
    if (old == old_lut::setuid)
        expected.replace(QStringLiteral("mode 106750"), QStringLiteral("mode 100750"));

    QString while_written;
    at_first_write = [&while_written](int fd) { while_written = attributes(descriptor_path(fd)); };
    QString reason;
    {
        test_unnamed::refusal const no_unnamed(named);
        reason = replace_file(at.lut, content);
    }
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
    QTest::addRow("owner check interrupted") << old_lut::plain << QByteArray("fstat") << QByteArray() << EINTR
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
    QVERIFY(at.made);
    if (!at.skip.isEmpty())
        QSKIP(qPrintable(at.skip));

    // As if on a file system that keeps no bits of its own.
    if (old == old_lut::on_vfat)
        test_fault::file_system = MSDOS_SUPER_MAGIC;
    test_fault::fail_once(call.constData(), error, attribute.toStdString());
    replacement const got = replace_file_with_outcome(at.lut, content);
    bool const made = !test_fault::pending();
    test_fault::clear();
    test_fault::file_system = 0;

    QVERIFY(made);
    QCOMPARE(got.reason, reason);
    QCOMPARE(got.result, how == outcome::kept ? replacement::failed : replacement::confirmed);
    QCOMPARE(read_all(at.lut), how == outcome::kept ? earlier_lut : content);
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
    QVERIFY(put(path, earlier_lut));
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
    QCOMPARE(read_all(path), how == outcome::kept ? earlier_lut : content);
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
        QVERIFY(put(lut, earlier_lut));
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
        left_as_it_was(lut, existing);
        return;
    }

    QStringList while_written;
    at_first_write = [&](int) {
        while_written = entries(dir.path());
        if (end == ending::out_of_memory)
            throw std::bad_alloc();
    };
    made_modes.clear();
    test_unnamed::made = note_mode;
    mode_t const mask = ::umask(022);
    calls.clear();
    logging = true;
    QString reason;
    bool thrown = false;
    {
        test_unnamed::refusal const refusal(
            named, refused == unnamed_refusal::made ? test_unnamed::refused : test_unnamed::unlinkable);
        try {
            reason = replace_file(lut, content);
        } catch (std::bad_alloc const&) {
            thrown = true;
        }
    }
    logging = false;
    ::umask(mask);
    test_unnamed::made = nullptr;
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
        left_as_it_was(lut, existing);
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
    QTest::addColumn<bool>("existing"); // the earlier LUT at the name, else a new name
    QTest::addColumn<QByteArray>("call"); // the call that fails once on the new file or its folder
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason"); // empty: written
    QTest::addColumn<outcome>("how");
    QTest::addColumn<replacement::outcome>("result");
    // Flushed and renamed over the name: nothing is lost.
    QTest::addRow("close after the rename fails")
        << false << true << QByteArray("close") << EIO << QString() << outcome::replaced << replacement::confirmed;
    // At the name, but the new name may not survive a restart.
    QString const folder_unflushed =
        QStringLiteral("Input/output error; the folder did not reach the disk, so the new file may not survive a "
                       "restart");
    QTest::addRow("folder flush fails") << false << true << QByteArray("fsync") << EIO << folder_unflushed
                                        << outcome::replaced << replacement::unconfirmed;
    QTest::addRow("folder flush fails, new name") << false << false << QByteArray("fsync") << EIO << folder_unflushed
                                                  << outcome::replaced << replacement::unconfirmed;
    QTest::addRow("flush fails") << false << true << QByteArray("fdatasync") << EIO << "Input/output error"
                                 << outcome::kept << replacement::failed;
    QTest::addRow("flush fails, new name") << false << false << QByteArray("fdatasync") << EIO << "Input/output error"
                                           << outcome::kept << replacement::failed;
    // Only a refusal sends the LUT to a rewrite in place.
    QTest::addRow("named file refused") << true << true << QByteArray("openat") << EACCES << QString()
                                        << outcome::in_place << replacement::confirmed;
    QTest::addRow("named file, no room") << true << true << QByteArray("openat") << ENOSPC << "No space left on device"
                                         << outcome::kept << replacement::failed;
    QTest::addRow("named file, over quota") << true << true << QByteArray("openat") << EDQUOT << "Disk quota exceeded"
                                            << outcome::kept << replacement::failed;
    QTest::addRow("named file, I/O error")
        << true << true << QByteArray("openat") << EIO << "Input/output error" << outcome::kept << replacement::failed;
    // A network share's late write-back error, before the rename.
    QTest::addRow("named file's close fails")
        << true << true << QByteArray("close") << EIO << "Input/output error" << outcome::kept << replacement::failed;
}

// Making the new file and putting it at the name: a failure that is no
// refusal is reported with the old LUT left whole, or the new name left
// free, and one after the new LUT is flushed and at the name is none, unless
// the folder's flush fails.
void tst_replace_file::placed()
{
    QFETCH(bool, named);
    QFETCH(bool, existing);
    QFETCH(QByteArray, call);
    QFETCH(int, error);
    QFETCH(QString, reason);
    QFETCH(outcome, how);
    QFETCH(replacement::outcome, result);
    earlier const at(old_lut::plain);
    QVERIFY(at.made);
    if (!at.skip.isEmpty())
        QSKIP(qPrintable(at.skip));
    // A new name beside the earlier LUT.
    QString const lut = existing ? at.lut : at.dir.filePath(QStringLiteral("new.cube"));
    QString const folder = QFileInfo(at.dir.path()).canonicalFilePath();
    // The folder's for the making and its flush, the new file's for the
    // others: an unnamed one keeps the path it was made with.
    QString const on = call == "openat" || call == "fsync" ? folder
        : named                                            ? folder + QStringLiteral("/.huemill-")
                                                           : folder + QStringLiteral("/#");

    replacement got;
    {
        test_unnamed::refusal const no_unnamed(named);
        test_fault::fail_once(call.toStdString(), error, native(on).toStdString());
        got = replace_file_with_outcome(lut, content);
    }
    bool const made = !test_fault::pending();
    test_fault::clear();

    QVERIFY(made);
    QCOMPARE(got.reason, reason);
    QCOMPARE(got.result, result);
    if (how != outcome::kept)
        QCOMPARE(read_all(lut), content);
    else
        left_as_it_was(lut, existing);
    if (existing)
        QCOMPARE(inode(lut) == at.number, how != outcome::replaced);
    QStringList expected{QStringLiteral("look.cube")};
    if (!existing && how != outcome::kept)
        expected << QStringLiteral("new.cube");
    QCOMPARE(entries(at.dir.path()), expected);
}

void tst_replace_file::rewritten_in_place_data()
{
    QTest::addColumn<old_lut>("old");
    QTest::addColumn<bool>("shorter"); // the old LUT shorter than the new one, else longer
    QTest::addColumn<QByteArray>("call"); // the call that fails once on the LUT or its folder
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason"); // empty: written
    QTest::addColumn<replacement::outcome>("result");
    QString const unflushed = QStringLiteral("; the new file was written but may not have reached the disk");
    QString const cut_into = QStringLiteral("; the earlier file was partly overwritten");
    QTest::addRow("open interrupted") << old_lut::plain << false << QByteArray("openat") << EINTR << QString()
                                      << replacement::confirmed;
    QTest::addRow("lock interrupted") << old_lut::plain << false << QByteArray("flock") << EINTR << QString()
                                      << replacement::confirmed;
    QTest::addRow("look at the file interrupted")
        << old_lut::plain << false << QByteArray("fstat") << EINTR << QString() << replacement::confirmed;
    QTest::addRow("cut to length interrupted")
        << old_lut::plain << false << QByteArray("ftruncate") << EINTR << QString() << replacement::confirmed;
    // As a replaced LUT loses them; the kernel itself keeps them for root.
    QTest::addRow("setuid and setgid bits")
        << old_lut::setuid << false << QByteArray() << 0 << QString() << replacement::confirmed;
    QTest::addRow("write fails") << old_lut::plain << false << QByteArray("pwrite") << EIO
                                 << "Input/output error" + cut_into << replacement::failed;
    // The old LUT's tail stays after the new content.
    QTest::addRow("cut to length fails") << old_lut::plain << false << QByteArray("ftruncate") << EIO
                                         << "Input/output error" + cut_into << replacement::failed;
    // Nothing of the old LUT is left to cut.
    QTest::addRow("cut to length fails, old LUT shorter")
        << old_lut::plain << true << QByteArray("ftruncate") << EIO << "Input/output error" + unflushed
        << replacement::unconfirmed;
    QTest::addRow("flush fails") << old_lut::plain << false << QByteArray("fdatasync") << EIO
                                 << "Input/output error" + unflushed << replacement::unconfirmed;
    QTest::addRow("close fails") << old_lut::plain << false << QByteArray("close") << EIO
                                 << "Input/output error" + unflushed << replacement::unconfirmed;
}

// In a folder that takes no new file, the LUT is rewritten in place: the
// calls that a signal interrupts are made again, and a failure says what
// the file holds: the whole new content, unconfirmed, or part of it.
void tst_replace_file::rewritten_in_place()
{
    QFETCH(old_lut, old);
    QFETCH(bool, shorter);
    QFETCH(QByteArray, call);
    QFETCH(int, error);
    QFETCH(QString, reason);
    QFETCH(replacement::outcome, result);
    earlier const at(old);
    QVERIFY(at.made);
    if (!at.skip.isEmpty())
        QSKIP(qPrintable(at.skip));
    QString const& lut = at.lut;
    // Longer than the new LUT, its tail must go; shorter, nothing is left to cut.
    QByteArray const before = shorter ? earlier_lut : QByteArray(300 * 1024, 'o');
    QVERIFY(put(lut, before));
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
    replacement const got = replace_file_with_outcome(lut, content);
    bool const made = !test_fault::pending();
    test_fault::clear();

    QVERIFY(made);
    QCOMPARE(got.reason, reason);
    QCOMPARE(got.result, result);
    QCOMPARE(inode(lut), at.number);
    QByteArray const now = read_all(lut);
    if (got.at_name())
        QCOMPARE(now, content);
    else
        QVERIFY(now != before && now != content);
    QCOMPARE(attributes(native(lut)), expected);
    QCOMPARE(entries(at.dir.path()), QStringList{QStringLiteral("look.cube")});
}

void tst_replace_file::locked_by_another_program_data()
{
    QTest::addColumn<int>("released"); // at the nth wait for the lock; 0: held throughout
    QTest::addRow("lock held throughout") << 0;
    QTest::addRow("lock released while waited for") << 3;
}

// A LUT that another program holds a lock on is waited for a few seconds at
// most, then left as it was and reported; one whose lock goes within that
// time is written. The waits pass at once and only their time is counted.
void tst_replace_file::locked_by_another_program()
{
    QFETCH(int, released);
    earlier const at(old_lut::plain);
    QVERIFY(at.made);
    if (!at.skip.isEmpty())
        QSKIP(qPrintable(at.skip));
    // Another open of the file, as another program's.
    int holder = ::open(at.path.constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(holder >= 0);
    auto const release = qScopeGuard([&holder] {
        if (holder >= 0)
            ::close(holder);
    });
    QCOMPARE(::flock(holder, LOCK_EX), 0);

    int waits = 0;
    also_watch = [&](char const* call) {
        if (std::strcmp(call, "nanosleep") == 0 && ++waits == released) {
            ::close(holder);
            holder = -1;
        }
    };
    test_fault::slept_ns = 0;
    test_fault::sleeps_pass = true;
    // The new file may not take the LUT's bits: only a rewrite in place can write it.
    test_fault::fail_once("fchmod", EPERM);
    replacement const got = replace_file_with_outcome(at.lut, content);
    bool const made = !test_fault::pending();
    test_fault::clear();
    test_fault::sleeps_pass = false;
    also_watch = nullptr;

    QVERIFY(made);
    double const waited = double(test_fault::slept_ns) / 1e9;
    if (released == 0) {
        QCOMPARE(got.reason, QStringLiteral("Resource temporarily unavailable; the file is locked by another program"));
        QCOMPARE(got.result, replacement::failed);
        QCOMPARE(read_all(at.lut), earlier_lut);
        QVERIFY2(waited >= 1 && waited <= 5, qPrintable(QStringLiteral("waited %1 s").arg(waited)));
    } else {
        QCOMPARE(got.reason, QString());
        QCOMPARE(got.result, replacement::confirmed);
        QCOMPARE(read_all(at.lut), content);
        QCOMPARE(waits, released);
    }
    QCOMPARE(inode(at.lut), at.number);
    QCOMPARE(entries(at.dir.path()), QStringList{QStringLiteral("look.cube")});
}

// Two writers that rewrite one LUT in place at once never tear it: the
// second, let in where it would tear the first (as the first cuts to
// length), waits for the first, then writes its own whole content, and both
// say it was written. Untorn, the LUT is always wholly one of the two.
void tst_replace_file::two_writers()
{
    QTemporaryDir dir;
    QString const lut = dir.filePath(QStringLiteral("lut.mga"));
    QByteArray const longer(759040, 'l');
    QByteArray const shorter(300000, 's');
    QVERIFY(put(lut, longer));
    // Only the rewrite in place can replace it here.
    file_flag const append_only(dir.path(), FS_APPEND_FL);
    if (!append_only.set)
        QSKIP("needs root, to mark a folder append-only");

    // The first writer, on this thread, lets the second in as it cuts the
    // file to length, and goes on once the second waits for it or is done.
    // The second's waits for the lock end only once the first is done.
    std::mutex turn;
    std::condition_variable changed;
    bool second_waits = false, second_done = false, first_done = false;
    thread_local bool second = false;
    std::thread writer;
    QString second_reason;
    also_watch = [&](char const* call) {
        if (second && std::strcmp(call, "flock") == 0) {
            std::lock_guard<std::mutex> lock(turn);
            second_waits = true;
            changed.notify_all();
        } else if (second && std::strcmp(call, "nanosleep") == 0) {
            std::unique_lock<std::mutex> lock(turn);
            changed.wait(lock, [&] { return first_done; });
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
    test_fault::sleeps_pass = true;
    QString const first_reason = replace_file(lut, longer);
    {
        std::lock_guard<std::mutex> lock(turn);
        first_done = true;
        changed.notify_all();
    }
    bool const let_in = writer.joinable();
    if (let_in)
        writer.join();
    test_fault::sleeps_pass = false;
    also_watch = nullptr;

    QVERIFY(let_in);
    QCOMPARE(first_reason, QString());
    QCOMPARE(second_reason, QString());
    QByteArray const now = read_all(lut);
    QVERIFY2(now == longer || now == shorter, qPrintable(QStringLiteral("%1 bytes").arg(now.size())));
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("lut.mga")});
}

void tst_replace_file::replaced_while_waiting_data()
{
    QTest::addColumn<bool>("removed"); // else another file renamed over it
    QTest::addColumn<bool>("every_time"); // at each wait, in a folder that takes no new file
    QTest::addColumn<QString>("reason"); // empty: written
    QTest::addRow("replaced by another writer") << false << false << QString();
    QTest::addRow("removed by another writer") << true << false << QString();
    QTest::addRow("replaced at every wait")
        << false << true
        << "Resource temporarily unavailable; other programs kept replacing the file, so it is not rewritten in "
           "place";
}

// A writer that is to rewrite the LUT in place opens it, then waits for its
// lock; meanwhile another writer replaces the LUT, or removes it. The first
// then writes what stands at the name now, not the file of no name it holds
// open: its own whole content ends at the name. Replaced every time it
// waits, it gives up after a few rounds and says why.
void tst_replace_file::replaced_while_waiting()
{
    QFETCH(bool, removed);
    QFETCH(bool, every_time);
    QFETCH(QString, reason);
    earlier const at(old_lut::plain);
    QVERIFY(at.made);
    if (!at.skip.isEmpty())
        QSKIP(qPrintable(at.skip));
    QString const other = at.dir.filePath(QStringLiteral("other writer's"));
    QByteArray const others = "the other writer's LUT\n";
    std::optional<file_flag> append_only;
    if (every_time) {
        append_only.emplace(at.dir.path(), FS_APPEND_FL);
        if (!append_only->set)
            QSKIP("needs root, to mark a folder append-only");
    }

    int replaced = 0;
    bool put_there = true;
    also_watch = [&](char const* call) {
        if (std::strcmp(call, "flock") != 0 || (replaced > 0 && !every_time))
            return;
        ++replaced;
        if (removed) {
            ::unlink(at.path.constData());
            return;
        }
        // The flag lifted for the other writer alone.
        int flags = 0;
        if (every_time) {
            ::ioctl(append_only->fd, FS_IOC_GETFLAGS, &flags);
            int const lifted = flags & ~FS_APPEND_FL;
            ::ioctl(append_only->fd, FS_IOC_SETFLAGS, &lifted);
        }
        put_there = put(other, others) && put_there;
        ::chmod(native(other).constData(), 0640);
        ::rename(native(other).constData(), at.path.constData());
        if (every_time)
            ::ioctl(append_only->fd, FS_IOC_SETFLAGS, &flags);
    };
    // Else the new file may not take the LUT's bits: only a rewrite in place
    // can write it.
    if (!every_time)
        test_fault::fail_once("fchmod", EPERM);
    replacement const got = replace_file_with_outcome(at.lut, content);
    test_fault::clear();
    also_watch = nullptr;
    append_only.reset();

    QVERIFY(replaced > 0);
    QVERIFY(put_there);
    QCOMPARE(got.reason, reason);
    QCOMPARE(got.result, reason.isEmpty() ? replacement::confirmed : replacement::failed);
    QCOMPARE(read_all(at.lut), reason.isEmpty() ? content : others);
    QCOMPARE(entries(at.dir.path()), QStringList{QStringLiteral("look.cube")});
}

void tst_replace_file::rename_refused_data()
{
    QTest::addColumn<entry_at_name>("at_name");
    QTest::addColumn<bool>("named"); // no unnamed files: the named one from the start
    QTest::addColumn<QString>("reason"); // with <hidden> for the hidden file's name; empty: written
    QString const left = QStringLiteral("; the hidden file <hidden> is left in the folder, which does not let it be "
                                        "removed");
    for (bool const named : {false, true}) {
        char const* const how = named ? ", no unnamed files" : "";
        QTest::addRow("file%s", how) << entry_at_name::file << named << QString();
        QTest::addRow("nothing%s", how) << entry_at_name::nothing << named << "Operation not permitted" + left;
    }
    QTest::addRow("symbolic link")
        << entry_at_name::link << false
        << "Operation not permitted; the file is a symbolic link, so it is not rewritten in place" + left;
    // The named file cannot take the content, nor be removed after.
    QTest::addRow("file, no unnamed files, over the file size limit")
        << entry_at_name::file << true << "File too large" + left;
}

// An append-only folder lets no file be renamed over a name, nor removed.
// Where its flag cannot be read (here: the folder may not be read, so it is
// open only as a path, and statx fails), the new file is made all the same
// and its rename refused: the LUT is then rewritten in place, as where the
// flag is seen, and the hidden file that stays is named, in the reason where
// there is one, else in the log.
void tst_replace_file::rename_refused()
{
    QFETCH(entry_at_name, at_name);
    QFETCH(bool, named);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString const folder = dir.filePath(QStringLiteral("append-only"));
    QVERIFY(QDir().mkpath(folder));
    QString const lut = folder + QStringLiteral("/look.cube");
    if (at_name == entry_at_name::file)
        QVERIFY(put(lut, earlier_lut));
    else if (at_name == entry_at_name::link)
        QCOMPARE(::symlink("elsewhere.cube", native(lut).constData()), 0);
    // Mode 0333: else root opens the folder to be read all the same.
    std::optional<closed_folder> closed(std::in_place, QStringList{folder}, 0333, FS_APPEND_FL);
    QVERIFY(closed->modes_set);
    if (!closed->flags_set)
        QSKIP("needs root, to mark a folder append-only");
    if (!closed->bound)
        QSKIP("cannot drop root's capabilities here");

    bool const limited = reason.startsWith(QLatin1String("File too large"));
    if (reason.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QRegularExpression::escape(lut)
                                                + QStringLiteral(": the hidden file \\.huemill-\\w{6} is left in the "
                                                                 "folder, which does not let it be removed$")));
    replacement got;
    {
        std::optional<file_size_limit> limit;
        if (limited) {
            limit.emplace(4096);
            QVERIFY(limit->active);
        }
        test_unnamed::refusal const no_unnamed(named);
        test_fault::fail_once("statx", ENOSYS, native(QFileInfo(folder).canonicalFilePath()).toStdString());
        got = replace_file_with_outcome(lut, content);
    }
    bool const made = !test_fault::pending();
    test_fault::clear();
    closed.reset();

    QVERIFY(made);
    QStringList const now = entries(folder);
    QStringList const hidden = now.filter(QRegularExpression(QStringLiteral("^\\.huemill-")));
    QCOMPARE(hidden.size(), 1);
    QCOMPARE(got.reason, QString(reason).replace(QStringLiteral("<hidden>"), hidden.first()));
    QCOMPARE(got.result,
             reason.isEmpty() ? replacement::confirmed
                 : limited    ? replacement::failed
                              : replacement::refused);
    if (at_name == entry_at_name::file)
        QCOMPARE(read_all(lut), limited ? earlier_lut : content);
    else
        QCOMPARE(now.size(), at_name == entry_at_name::link ? 2 : 1);
}

void tst_replace_file::refusals_data()
{
    QTest::addColumn<standing>("at_name"); // and where
    QTest::addColumn<QString>("reason"); // with <folder> for the folder; empty: written
    QTest::addColumn<replacement::outcome>("result");
    QString const hard_links =
        QStringLiteral("; the file has other names (hard links), so it is not rewritten in place");
    QTest::addRow("file") << standing::file << QString() << replacement::confirmed;
    QTest::addRow("folder's flush fails")
        << standing::file_folder_unflushed
        << "Input/output error; the folder did not reach the disk, so the new file may not survive a restart"
        << replacement::unconfirmed;
    QTest::addRow("no room") << standing::file_no_room << "No space left on device" << replacement::failed;
    QTest::addRow("immutable file") << standing::immutable_file << "Operation not permitted" << replacement::refused;
    QTest::addRow("read-only file") << standing::read_only_file << "Permission denied; the file is read-only"
                                    << replacement::refused;
    QTest::addRow("file of two names in an immutable folder")
        << standing::two_names_immutable_folder << "Operation not permitted" + hard_links << replacement::refused;
    QTest::addRow("folder that is a file") << standing::inside_a_file << "Not a directory" << replacement::refused;
    QTest::addRow("missing folder") << standing::missing_folder
                                    << "No such file or directory; the folder <folder>/missing does not exist"
                                    << replacement::refused;
    // The folder is not missing, its name is wrong.
    QTest::addRow("folder's name too long")
        << standing::folder_name_too_long << "File name too long" << replacement::refused;
}

// replace_file's text is empty exactly when the whole LUT is at the name and
// confirmed. `opened` tells the pattern save which box to show: false where
// the name refused the write, true where the device failed while it was
// written, or did not confirm it.
void tst_replace_file::refusals()
{
    QFETCH(standing, at_name);
    QFETCH(QString, reason);
    QFETCH(replacement::outcome, result);
    QTemporaryDir dir;
    QString const folder = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    QString lut = folder + QStringLiteral("/look.3dl");
    QVERIFY(put(lut, earlier_lut));
    if (at_name == standing::two_names_immutable_folder)
        QCOMPARE(::link(native(lut).constData(), native(dir.filePath(QStringLiteral("other.3dl"))).constData()), 0);
    if (at_name == standing::inside_a_file)
        lut += QStringLiteral("/look.3dl");
    else if (at_name == standing::missing_folder)
        lut = folder + QStringLiteral("/missing/look.3dl");
    else if (at_name == standing::folder_name_too_long)
        lut = folder + QLatin1Char('/') + QString(300, QLatin1Char('m')) + QStringLiteral("/look.3dl");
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
    else if (at_name == standing::file_folder_unflushed)
        test_fault::fail_once("fsync", EIO);
    bool opened = result == replacement::refused;
    QString const got = replace_file(lut, content, &opened);
    test_fault::clear();
    user.reset();
    flag.reset();

    QCOMPARE(got, QString(reason).replace(QStringLiteral("<folder>"), folder));
    QCOMPARE(opened, result != replacement::refused);
    QCOMPARE(entries(folder), before);
    if (at_name == standing::file || at_name == standing::file_folder_unflushed || at_name == standing::file_no_room
        || at_name == standing::read_only_file)
        QCOMPARE(read_all(lut),
                 result == replacement::confirmed || result == replacement::unconfirmed ? content : earlier_lut);
}

void tst_replace_file::targets_data()
{
    QTest::addColumn<target_kind>("target");
    QTest::addColumn<bool>("closed"); // the folder closed to new files
    QTest::addColumn<QString>("reason"); // empty: written
    QTest::addColumn<replacement::outcome>("result");
    QString const left = QStringLiteral("; it is left as it is");
    QTest::addRow("nothing") << target_kind::nothing << false << QString() << replacement::confirmed;
    QTest::addRow("file") << target_kind::file << false << QString() << replacement::confirmed;
    QTest::addRow("link to a file in another folder")
        << target_kind::link << false << QString() << replacement::confirmed;
    QTest::addRow("dangling link") << target_kind::dangling_link << false << QString() << replacement::confirmed;
    QTest::addRow("link of another user in a sticky folder")
        << target_kind::sticky_link << false << QString() << replacement::confirmed;
    // The folder lets only a link's owner or its own replace it, and a link
    // is not rewritten in place.
    QTest::addRow("link of another user in a sticky folder, written by a third")
        << target_kind::sticky_link_third_user << false
        << "Operation not permitted; the file is a symbolic link, so it is not rewritten in place"
        << replacement::refused;
    QTest::addRow("hard link") << target_kind::hard_link << false << QString() << replacement::confirmed;
    QTest::addRow("FIFO") << target_kind::fifo << false << QStringLiteral("A named pipe (FIFO) has this name") + left
                          << replacement::refused;
    QTest::addRow("socket") << target_kind::socket << false << QStringLiteral("A socket has this name") + left
                            << replacement::refused;
    QTest::addRow("device") << target_kind::device << false << QStringLiteral("A device has this name") + left
                            << replacement::refused;
    QTest::addRow("device, folder closed to new files")
        << target_kind::device << true << QStringLiteral("A device has this name") + left << replacement::refused;
    QTest::addRow("folder") << target_kind::folder << false << QStringLiteral("A folder has this name") + left
                            << replacement::refused;
}

// The content goes into the name's folder and nowhere else: a link at the
// name is replaced, and what it leads to never opened; the other name of a
// hard link keeps the old bytes; and a pipe, socket, device or folder is
// never opened and stays. A replaced file
// keeps its permission bits, a new one gets the usual ones.
void tst_replace_file::targets()
{
    QFETCH(target_kind, target);
    QFETCH(bool, closed);
    QFETCH(QString, reason);
    QFETCH(replacement::outcome, result);
    QTemporaryDir dir;
    QString const out = dir.filePath(QStringLiteral("out"));
    QString const elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(QDir().mkpath(elsewhere));
    QString const lut = out + QStringLiteral("/look.cube");
    QByteArray const path = native(lut);
    QVERIFY(put(elsewhere + QStringLiteral("/notes.txt"), "notes, not a LUT\n"));

    mode_t mode = new_file_mode();
    int socket = -1;
    auto const close_socket = qScopeGuard([&socket] {
        if (socket >= 0)
            ::close(socket);
    });
    if (target == target_kind::file) {
        QVERIFY(put(lut, earlier_lut));
        QCOMPARE(::chmod(path.constData(), 0640), 0);
        mode = 0640;
    } else if (target == target_kind::link) {
        QCOMPARE(::symlink("../elsewhere/notes.txt", path.constData()), 0);
    } else if (target == target_kind::dangling_link) {
        QCOMPARE(::symlink("../elsewhere/new", path.constData()), 0);
    } else if (target == target_kind::sticky_link || target == target_kind::sticky_link_third_user) {
        // A shared folder such as /tmp, with a link another user planted
        // there; root, bound by the bits, is neither's owner.
        if (::geteuid() != 0 || ::chown(native(out).constData(), 65533, 65533) != 0)
            QSKIP("needs root, to give a folder and a link to other users");
        QCOMPARE(::chmod(native(out).constData(), 01777), 0);
        QCOMPARE(::symlink("../elsewhere/notes.txt", path.constData()), 0);
        QCOMPARE(::lchown(path.constData(), 65534, 65534), 0);
    } else if (target == target_kind::hard_link) {
        QString const other = elsewhere + QStringLiteral("/other name.cube");
        QVERIFY(put(other, earlier_lut));
        QCOMPARE(::chmod(native(other).constData(), 0604), 0);
        QCOMPARE(::link(native(other).constData(), path.constData()), 0);
        mode = 0604;
    } else if (target == target_kind::fifo) {
        QCOMPARE(::mkfifo(path.constData(), 0644), 0);
    } else if (target == target_kind::socket) {
        socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(path.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(socket, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
    } else if (target == target_kind::device) {
        // The null device, which opens and takes any write.
        if (::mknod(path.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("cannot make a device here");
        QCOMPARE(::chmod(path.constData(), 0666), 0);
    } else if (target == target_kind::folder) {
        QCOMPARE(::mkdir(path.constData(), 0755), 0);
        QVERIFY(put(lut + QStringLiteral("/inside.txt"), "kept\n"));
    }
    QString const entry_before = describe(lut);
    QString const elsewhere_before = describe(elsewhere);
    // The folder's watch sees the opens of what it holds too.
    open_watch watch(lut), outside(elsewhere);

    std::optional<closed_folder> closing;
    std::optional<bound_by_bits> user;
    if (closed) {
        closing.emplace(QStringList{out}, 0555);
        QVERIFY(closing->modes_set);
        if (!closing->bound)
            QSKIP("cannot become a user whom the folder's mode binds here");
    } else if (target == target_kind::sticky_link_third_user) {
        user.emplace();
        if (!user->active)
            QSKIP("cannot drop root's capabilities here");
    }
    replacement const got = replace_file_with_outcome(lut, content);
    user.reset();
    closing.reset();

    QCOMPARE(got.reason, reason);
    QCOMPARE(got.result, result);
    if (target != target_kind::nothing)
        QCOMPARE(watch.seen(), 0);
    QCOMPARE(outside.seen(), 0);
    QCOMPARE(describe(elsewhere), elsewhere_before);
    if (got.at_name()) {
        struct stat st;
        QCOMPARE(::lstat(path.constData(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_mode & 0777, mode);
        QCOMPARE(read_all(lut), content);
    } else {
        QCOMPARE(describe(lut), entry_before);
    }
    // No hidden file is left.
    QCOMPARE(entries(out), QStringList{QStringLiteral("look.cube")});
}

void tst_replace_file::closed_folders_data()
{
    QTest::addColumn<closure>("closed_by");
    QTest::addColumn<bool>("symbolic"); // the name a link to a file in another such folder
    QTest::addRow("file, no write permission") << closure::no_write_permission << false;
    QTest::addRow("file, immutable") << closure::immutable << false;
    // (An append-only folder whose flag can be read: rewritten_in_place.)
    QTest::addRow("file, append-only, unreadable") << closure::append_only_unreadable << false;
    QTest::addRow("symbolic link, no write permission") << closure::no_write_permission << true;
    QTest::addRow("symbolic link, immutable") << closure::immutable << true;
    QTest::addRow("symbolic link, append-only") << closure::append_only << true;
    QTest::addRow("symbolic link, append-only, unreadable") << closure::append_only_unreadable << true;
}

// No new file can be made here, or (append-only) none renamed over the name
// nor removed again, but the file the folder holds may be written: it is
// rewritten in place, unless its name is a link to a file in another such
// folder. A new name is refused, and nothing is left in the folder. (A file
// of several names is refused by the rewrite itself, whatever closed the
// folder: refusals.)
void tst_replace_file::closed_folders()
{
    QFETCH(closure, closed_by);
    QFETCH(bool, symbolic);
    bool const append_only = closed_by == closure::append_only || closed_by == closure::append_only_unreadable;
    QTemporaryDir dir;
    QString const folder = dir.filePath(QStringLiteral("closed"));
    QString const elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QStringList const folders = symbolic ? QStringList{folder, elsewhere} : QStringList{folder};
    for (QString const& f : folders)
        QVERIFY(QDir().mkpath(f));
    QString const lut = folder + QStringLiteral("/look.cube");
    // The file the name reaches, longer than the new content.
    QString const file = symbolic ? elsewhere + QStringLiteral("/look.cube") : lut;
    QByteArray const old(2 * 1024 * 1024, 'x');
    QVERIFY(put(file, old));
    QCOMPARE(::chmod(native(file).constData(), 0666), 0);
    if (symbolic)
        QCOMPARE(::symlink(native(file).constData(), native(lut).constData()), 0);
    ino_t const number = inode(file);

    // Closed by the flag the row asks for where it can be set, else (and on
    // rows that ask for it) by mode 0555 under a user whom the mode binds.
    std::optional<closed_folder> closed;
    bool by_mode = closed_by == closure::no_write_permission;
    if (!by_mode) {
        // Mode 0333: else root opens the folder to be read all the same.
        closed.emplace(folders, closed_by == closure::append_only_unreadable ? 0333 : closed_folder::mode_kept,
                       closed_by == closure::immutable ? FS_IMMUTABLE_FL : FS_APPEND_FL);
        by_mode = !closed->flags_set;
    }
    // Only the flag shows an append-only folder.
    if (by_mode && append_only)
        QSKIP("cannot mark a folder append-only here");
    if (by_mode)
        closed.emplace(folders, 0555);
    QVERIFY(closed->modes_set);
    if (!closed->bound)
        QSKIP("cannot become a user whom the folder's mode binds here");

    replacement const got = replace_file_with_outcome(lut, content);
    replacement const fresh = replace_file_with_outcome(folder + QStringLiteral("/fresh.cube"), content);
    closed.reset();

    QString const refusal = by_mode ? QStringLiteral("Permission denied") : QStringLiteral("Operation not permitted");
    if (symbolic) {
        QCOMPARE(got.reason,
                 refusal + QStringLiteral("; the file is a symbolic link, so it is not rewritten in place"));
        QCOMPARE(got.result, replacement::refused);
        QCOMPARE(read_all(file), old);
        QVERIFY(QFileInfo(lut).isSymLink());
    } else {
        QCOMPARE(got.reason, QString());
        QCOMPARE(got.result, replacement::confirmed);
        QCOMPARE(read_all(lut), content);
    }
    QCOMPARE(inode(file), number);
    QCOMPARE(fresh.reason, refusal);
    QCOMPARE(fresh.result, replacement::refused);
    QCOMPARE(entries(folder), QStringList{QStringLiteral("look.cube")});
    if (symbolic)
        QCOMPARE(entries(elsewhere), QStringList{QStringLiteral("look.cube")});
}

void tst_replace_file::long_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<long_named>("at_name");
    QTest::addColumn<bool>("named"); // no unnamed files: the named one from the start
    // 255 bytes, as long as a name may be (NAME_MAX): no room for a temporary
    // name made by adding to it.
    QString const ascii(255, QLatin1Char('a'));
    QString const cjk(85, QChar(0x8272)); // three bytes each in UTF-8
    for (bool const named : {false, true}) {
        char const* const how = named ? ", no unnamed files" : "";
        QTest::addRow("255 ASCII bytes, new%s", how) << ascii << long_named::nothing << named;
        QTest::addRow("255 ASCII bytes, replaced%s", how) << ascii << long_named::file << named;
        QTest::addRow("85 CJK characters, new%s", how) << cjk << long_named::nothing << named;
        QTest::addRow("85 CJK characters, replaced%s", how) << cjk << long_named::file << named;
    }
    QTest::addRow("symbolic link") << ascii << long_named::symbolic_link << true;
    QTest::addRow("hard link") << ascii << long_named::hard_link << true;
}

// A name that fits takes the content, however little room it leaves; a link
// of such a name is replaced like any other, and the file it reaches in
// another folder, or the file's other name, keeps its bytes.
void tst_replace_file::long_names()
{
    QFETCH(QString, name);
    QFETCH(long_named, at_name);
    QFETCH(bool, named);
    // File names in UTF-8 here, as on any current system.
    QTextCodec* const locale = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    auto const restore = qScopeGuard([locale] { QTextCodec::setCodecForLocale(locale); });
    QCOMPARE(QFile::encodeName(name).size(), 255);
    QTemporaryDir dir, elsewhere;
    QString const path = dir.filePath(name);
    QString const other =
        elsewhere.filePath(at_name == long_named::symbolic_link ? name : QStringLiteral("other name.cube"));
    if (at_name == long_named::file)
        QVERIFY(put(path, earlier_lut));
    if (at_name == long_named::symbolic_link || at_name == long_named::hard_link) {
        QVERIFY(put(other, earlier_lut));
        QCOMPARE(at_name == long_named::symbolic_link ? ::symlink(native(other).constData(), native(path).constData())
                                                      : ::link(native(other).constData(), native(path).constData()),
                 0);
    }

    replacement got;
    {
        test_unnamed::refusal const no_unnamed(named);
        got = replace_file_with_outcome(path, content);
    }

    QCOMPARE(got.reason, QString());
    QCOMPARE(got.result, replacement::confirmed);
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(read_all(path), content);
    QCOMPARE(entries(dir.path()), QStringList{name});
    if (at_name == long_named::symbolic_link || at_name == long_named::hard_link) {
        QCOMPARE(read_all(other), earlier_lut);
        QCOMPARE(entries(elsewhere.path()), QStringList{QFileInfo(other).fileName()});
    }
}

void tst_replace_file::reflinked_rewrite_data()
{
    QTest::addColumn<int>("over"); // free room over the LUT's size, in KiB
    for (int over : {0, 32})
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
        QVERIFY(put(dir.filePath(QStringLiteral("between")), QByteArray(64 * 1024, 'b')));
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
    else if (!reason.isEmpty())
        QCOMPARE(reason,
                 QStringLiteral("No space left on device; the file shares its blocks with a copy and cannot be "
                                "given blocks of its own, so it is not rewritten in place"));
}

QTEST_GUILESS_MAIN(tst_replace_file)
#include "tst_replace_file.moc"
