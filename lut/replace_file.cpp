#include <lut/replace_file.h>

#include <QFile>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif

namespace {

QString system_error(int code)
{
    return qt_error_string(code);
}

// Closes the descriptor when it goes, unless release() took it.
class descriptor
{
public:
    explicit descriptor(int fd = -1)
        : fd(fd)
    {
    }
    descriptor(descriptor const&) = delete;
    descriptor& operator=(descriptor const&) = delete;
    ~descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int get() const { return fd; }
    int release() { return std::exchange(fd, -1); }

private:
    int fd;
};

// What stands at the LUT's name before anything is written.
enum class entry
{
    none,
    regular,
    link,
};

// The folder's own descriptor: every step below names the file relative to
// it, so the temporary file and the rename stay in the folder the path named
// when the write began, and a long path costs no name length. Read-only, so
// that the folder can be flushed too; a folder that may not be read but may
// be written to is flushed by the system in its own time.
int open_folder(QByteArray const& folder)
{
    int const fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#if defined(O_PATH)
    if (fd < 0 && errno == EACCES)
        return ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    return fd;
}

QString what_is_there(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("A folder has this name; it is left as it is");
    if (S_ISFIFO(mode))
        return QStringLiteral("A named pipe (FIFO) has this name; it is left as it is");
    if (S_ISSOCK(mode))
        return QStringLiteral("A socket has this name; it is left as it is");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("A device has this name; it is left as it is");
    return QStringLiteral("Something other than a file has this name; it is left as it is");
}

// A hidden name of 15 bytes, which fits wherever the LUT's own name fits.
QByteArray temporary_name()
{
    static char const letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random(std::random_device{}());
    QByteArray name = QByteArrayLiteral(".huemill-");
    for (int i = 0; i < 6; ++i)
        name += letters[random() % (sizeof letters - 1)];
    return name;
}

// The new file, or -1 with errno set.
int create_temporary(int folder, QByteArray& name, mode_t mode)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporary_name();
        int const fd =
            ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// A file of no name in the folder, which a crash takes with it, or -1 with
// errno set: EOPNOTSUPP where the file system has none, EISDIR where the
// kernel predates them.
int create_unnamed(int folder, mode_t mode)
{
#if defined(O_TMPFILE)
    return ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY, mode);
#else
    (void)folder;
    (void)mode;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

QByteArray descriptor_path(int fd)
{
    return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
}

// The unnamed file's hidden name, given only once all of it is on the disk:
// 0, or errno where it cannot be named. By its descriptor needs
// CAP_DAC_READ_SEARCH, through /proc needs /proc.
int give_name(int fd, int folder, QByteArray& name)
{
#if defined(__linux__)
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporary_name();
        if (::linkat(fd, "", folder, name.constData(), AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != EEXIST
            && ::linkat(AT_FDCWD, descriptor_path(fd).constData(), folder, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST) {
            name.clear();
            return errno;
        }
    }
    name.clear();
    return EEXIST;
#else
    (void)fd;
    (void)folder;
    name.clear();
    return EOPNOTSUPP;
#endif
}

// Where the old file's extended attributes are read, by a path, as an O_PATH
// descriptor takes no xattr calls: through the folder's descriptor where
// /proc is there, else the path the caller gave.
QByteArray attribute_path(int folder, QByteArray const& name, QByteArray const& native)
{
    QByteArray const through_folder = descriptor_path(folder) + '/' + name;
    struct stat info;
    return ::lstat(through_folder.constData(), &info) == 0 ? through_folder : native;
}

#if defined(__linux__)
char const access_list[] = "system.posix_acl_access";

// An attribute's value, or errno.
int read_attribute(QByteArray const& path, char const* attribute, QByteArray& value)
{
    for (;;) {
        ssize_t const size = ::lgetxattr(path.constData(), attribute, nullptr, 0);
        if (size < 0)
            return errno;
        value.resize(int(size));
        ssize_t const n = ::lgetxattr(path.constData(), attribute, value.data(), size_t(size));
        if (n >= 0) {
            value.resize(int(n));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
}

// The old file's access ACL on the new one, or none where the old had none
// (the folder's default ACL gives a new file entries of its own). 0, or
// errno where the new file could grant someone what the old did not.
int keep_access_list(int fd, QByteArray const& path)
{
    QByteArray value;
    int const read = read_attribute(path, access_list, value);
    if (read == EOPNOTSUPP)
        return 0; // the file system keeps none
    if (read == ENODATA)
        return ::fremovexattr(fd, access_list) == 0 || errno == ENODATA || errno == EOPNOTSUPP ? 0 : errno;
    if (read != 0)
        return read;
    return ::fsetxattr(fd, access_list, value.constData(), size_t(value.size()), 0) == 0 ? 0 : errno;
}

// Best effort: a file system may take none, or not from this user. The IMA
// and EVM attributes vouch for the old bytes, not for these.
void copy_attributes(int fd, QByteArray const& path)
{
    QByteArray names;
    for (;;) {
        ssize_t const size = ::llistxattr(path.constData(), nullptr, 0);
        if (size <= 0)
            return;
        names.resize(int(size));
        ssize_t const n = ::llistxattr(path.constData(), names.data(), size_t(size));
        if (n >= 0) {
            names.resize(int(n));
            break;
        }
        if (errno != ERANGE)
            return;
    }
    for (QByteArray const& attribute : names.split('\0')) {
        if (attribute.isEmpty() || attribute == access_list || attribute == "security.ima"
            || attribute == "security.evm")
            continue;
        QByteArray value;
        if (read_attribute(path, attribute.constData(), value) == 0)
            (void)::fsetxattr(fd, attribute.constData(), value.constData(), size_t(value.size()), 0);
    }
}
#endif

// The old file's owner and group, then its permission bits (never the
// setuid, setgid and sticky ones), then its extended attributes with its
// ACL, all on the new file before its first byte: 0, or errno where the owner,
// the group or the ACL cannot be carried over, so that the new file could
// grant someone what the old did not.
int keep_attributes(int fd, struct stat const& old, QByteArray const& path)
{
    struct stat created;
    if (::fstat(fd, &created) != 0)
        return errno;
    // A normal user may give the file only a group of theirs.
    if ((created.st_uid != old.st_uid || created.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return errno;
#if defined(__linux__)
    // Before the bits, so that a default ACL's entries do not get the old group bits as their mask.
    if (int const failure = keep_access_list(fd, path))
        return failure;
#endif
    // Best effort: some file systems (vfat) keep no permission bits, and the
    // new file is then no more open than it was made.
    if ((created.st_mode & 07777) != (old.st_mode & 0777))
        (void)::fchmod(fd, old.st_mode & 0777);
#if defined(__linux__)
    copy_attributes(fd, path);
#else
    (void)path;
#endif
    return 0;
}

int write_all(int fd, QByteArray const& content)
{
    for (qint64 done = 0; done < content.size();) {
        ssize_t const n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0)
            return EIO;
        else if (errno != EINTR)
            return errno;
    }
    return 0;
}

// The data on the disk, which a device that fails its write-back, a network
// share or a quota only reports here.
int flush(int fd)
{
#if defined(__linux__)
    int const result = ::fdatasync(fd);
#else
    int const result = ::fsync(fd);
#endif
    // EINVAL: the file system has nothing to flush (it keeps no cache).
    return result == 0 || errno == EINVAL ? 0 : errno;
}

// A reservation that cannot be made.
int const no_reservation = -1;

// 0 when the file may grow to size and the room for it is set aside, else
// errno, or no_reservation where the file system cannot set room aside and
// the file would grow.
int reserve(int fd, off_t old_size, off_t size)
{
    rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && rlim_t(size) > limit.rlim_cur)
        return EFBIG;
#if defined(__linux__)
    int result;
    do
        result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
#else
    (void)fd;
#endif
    // Overwriting blocks the file holds already needs no new ones.
    return size <= old_size ? 0 : no_reservation;
}

#if defined(__linux__)
// Any extent of the file that another file shares (a reflink copy), or that
// cannot be told.
bool shares_blocks(int fd)
{
    int const count = 32;
    alignas(fiemap) char buffer[sizeof(fiemap) + count * sizeof(fiemap_extent)];
    auto* const map = reinterpret_cast<fiemap*>(buffer);
    for (__u64 start = 0;;) {
        std::memset(buffer, 0, sizeof buffer);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = count;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0)
            return true;
        if (map->fm_mapped_extents == 0)
            return false;
        for (__u32 i = 0; i < map->fm_mapped_extents; ++i) {
            if (map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED)
                return true;
            if (map->fm_extents[i].fe_flags & FIEMAP_EXTENT_LAST)
                return false;
        }
        fiemap_extent const& last = map->fm_extents[map->fm_mapped_extents - 1];
        start = last.fe_logical + last.fe_length;
    }
}
#endif

// Whether an overwrite of the file goes to new blocks, as on btrfs, ZFS and
// bcachefs, and on XFS where a reflink copy shares them: a reservation
// there sets nothing aside for the blocks the file holds already.
bool rewrites_to_new_blocks(int fd)
{
#if defined(__linux__)
    long const zfs = 0x2fc12fc1, bcachefs = 0xca451a4e;
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return false;
    long const type = long(fs.f_type);
    if (type == long(BTRFS_SUPER_MAGIC) || type == zfs || type == bcachefs)
        return true;
    if (type == long(XFS_SUPER_MAGIC))
        return shares_blocks(fd);
#else
    (void)fd;
#endif
    return false;
}

// Only once the new length is set aside is the first byte overwritten, so that
// a rewrite that cannot finish leaves the old file as it was.
QString write_in_place(int fd, QByteArray const& content, QString const& refusal)
{
    struct stat info;
    int failure = ::fstat(fd, &info) == 0 ? 0 : errno;
    // Swapped in after the name was looked at.
    if (failure == 0 && !S_ISREG(info.st_mode))
        failure = EINVAL;
    if (failure == 0 && info.st_nlink != 1) {
        ::close(fd);
        return refusal + QStringLiteral("; the file has other names (hard links), so it is not rewritten in place");
    }
    if (failure == 0 && rewrites_to_new_blocks(fd)) {
        struct statvfs room;
        if (::fstatvfs(fd, &room) != 0)
            failure = errno;
        else if (qint64(room.f_bavail) * qint64(room.f_frsize) < content.size()) {
            ::close(fd);
            return QStringLiteral("No space left on device; the file system writes a rewrite to new blocks and has "
                                  "too little room for the whole LUT, so it is not rewritten in place");
        }
    }
    if (failure == 0)
        failure = reserve(fd, info.st_size, off_t(content.size()));
    if (failure == no_reservation) {
        ::close(fd);
        return refusal
            + QStringLiteral(
                   "; the file system cannot set room aside for the longer LUT, so it is not rewritten in place");
    }
    // Overwritten first and cut to size after: the blocks the old file holds
    // are used again, so a nearly full disk still takes the new one.
    qint64 written = 0;
    while (failure == 0 && written < content.size()) {
        ssize_t const n = ::pwrite(fd, content.constData() + written, size_t(content.size() - written), off_t(written));
        if (n > 0)
            written += n;
        else if (n == 0)
            failure = EIO;
        else if (errno != EINTR)
            failure = errno;
    }
    if (failure == 0 && ::ftruncate(fd, off_t(content.size())) != 0)
        failure = errno;
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0)
        return QString();
    QString reason = system_error(failure);
    if (written > 0)
        reason += QStringLiteral("; the earlier file was partly overwritten");
    return reason;
}

// The folder takes no new file (its mode, an immutable or append-only flag),
// or a new file cannot keep the old one's owner, group or ACL: a LUT that is
// there already and that the user may write is rewritten in place. A new
// name, a link and a file of several names are refused.
QString rewrite_in_place(int folder, QByteArray const& name, entry at_name, QByteArray const& content,
                         QString const& reason, bool& opened)
{
    if (at_name == entry::none)
        return reason;
    if (at_name == entry::link)
        return reason + QStringLiteral("; the file is a symbolic link, so it is not rewritten in place");
    // O_NOFOLLOW and O_NONBLOCK: a link or a pipe swapped in since is neither
    // followed nor waited for, and refused by write_in_place.
    int const fd = ::openat(folder, name.constData(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return system_error(errno);
    opened = true;
    return write_in_place(fd, content, reason);
}

// A folder marked append-only takes new names but lets none be renamed over
// or removed: each temporary file would stay. Unknown where its file system
// keeps no such flag.
bool append_only(int folder)
{
#if defined(__linux__)
    int flags = 0;
    if (::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0)
        return (flags & FS_APPEND_FL) != 0;
#if defined(STATX_ATTR_APPEND)
    // A folder that may not be read is open only as a path (O_PATH), which
    // takes no ioctl.
    struct statx info;
    if (::statx(folder, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, 0, &info) == 0)
        return (info.stx_attributes_mask & info.stx_attributes & STATX_ATTR_APPEND) != 0;
#endif
#else
    (void)folder;
#endif
    return false;
}

} // namespace

QString replace_file(QString const& path, QByteArray const& content, bool* opened)
{
    bool unasked = false;
    bool& made = opened ? *opened : unasked;
    made = false;
    QByteArray const native = QFile::encodeName(path);
    int const slash = native.lastIndexOf('/');
    QByteArray const folder_path = slash < 0 ? QByteArrayLiteral(".")
        : slash == 0                         ? QByteArrayLiteral("/")
                                             : native.left(slash);
    QByteArray const name = native.mid(slash + 1);
    if (name.isEmpty())
        return system_error(EISDIR);

    descriptor const folder(open_folder(folder_path));
    if (folder.get() < 0)
        return system_error(errno);

    struct stat old;
    entry at_name = entry::none;
    if (::fstatat(folder.get(), name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISREG(old.st_mode))
            at_name = entry::regular;
        else if (S_ISLNK(old.st_mode))
            at_name = entry::link;
        else
            return what_is_there(old.st_mode);
    } else if (errno != ENOENT) {
        return system_error(errno);
    }

    if (append_only(folder.get()))
        return rewrite_in_place(folder.get(), name, at_name, content, system_error(EPERM), made);

    // Made with no more access than the old file gave, and given its owner,
    // bits and ACL before the first byte. A new file gets 0666 less the umask
    // (or the folder's default ACL) as it is made.
    mode_t const mode = at_name == entry::regular ? 0600 : 0666;
    QByteArray const attributes = at_name == entry::regular ? attribute_path(folder.get(), name, native) : QByteArray();
    QByteArray temporary;
    int failure = 0;
    // Unnamed first, so that a crash leaves nothing; where the file system
    // has no such file or it cannot be named, a named one, whose refusal is
    // the one that counts.
    for (bool const unnamed : {true, false}) {
        descriptor file(unnamed ? create_unnamed(folder.get(), mode) : create_temporary(folder.get(), temporary, mode));
        if (file.get() < 0) {
            if (unnamed)
                continue;
            int const refusal = errno;
            if (refusal == EACCES || refusal == EPERM)
                return rewrite_in_place(folder.get(), name, at_name, content, system_error(refusal), made);
            return system_error(refusal);
        }
        made = true;
        if (at_name == entry::regular) {
            if (int const kept = keep_attributes(file.get(), old, attributes)) {
                ::close(file.release());
                if (!unnamed)
                    ::unlinkat(folder.get(), temporary.constData(), 0);
                // Nothing was written: whether the LUT opens decides.
                made = false;
                return rewrite_in_place(folder.get(), name, at_name, content,
                                        system_error(kept)
                                            + QStringLiteral("; a new file cannot keep the LUT's owner, group or "
                                                             "access list"),
                                        made);
            }
        }
        failure = write_all(file.get(), content);
        if (failure == 0)
            failure = flush(file.get());
        if (failure == 0 && unnamed && give_name(file.get(), folder.get(), temporary) != 0)
            continue;
        // A network share may report the failed write-back only here.
        if (::close(file.release()) != 0 && failure == 0)
            failure = errno;
        break;
    }
    // rename replaces a link at the name rather than following it.
    if (failure == 0 && ::renameat(folder.get(), temporary.constData(), folder.get(), name.constData()) != 0)
        failure = errno;
    if (failure != 0) {
        if (!temporary.isEmpty())
            ::unlinkat(folder.get(), temporary.constData(), 0);
        return system_error(failure);
    }
    // The new name on the disk too. EBADF: the folder could not be opened to
    // be read (O_PATH); EINVAL: its file system keeps no cache.
    if (::fsync(folder.get()) != 0 && errno != EBADF && errno != EINVAL)
        return system_error(errno)
            + QStringLiteral("; the folder did not reach the disk, so the new LUT may not survive a restart");
    return QString();
}
