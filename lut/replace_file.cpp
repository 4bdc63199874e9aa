#include <lut/replace_file.h>

#include <QFile>

#include <cerrno>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
int create_temporary(int folder, QByteArray& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporary_name();
        int const fd =
            ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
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

// The folder takes no new file (its mode, an immutable flag): a LUT that is
// there already and that the user may write is rewritten in place. A new
// name, a link and a file of several names are refused.
QString rewrite_in_place(int folder, QByteArray const& name, entry at_name, QByteArray const& content, int refusal,
                         bool& opened)
{
    QString const reason = system_error(refusal);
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

    QByteArray temporary;
    descriptor file(create_temporary(folder.get(), temporary));
    if (file.get() < 0) {
        int const refusal = errno;
        if (refusal == EACCES || refusal == EPERM)
            return rewrite_in_place(folder.get(), name, at_name, content, refusal, made);
        return system_error(refusal);
    }
    made = true;

    int failure = write_all(file.get(), content);
    if (failure == 0 && at_name == entry::regular) {
        // Best effort: some file systems (vfat) keep no permission bits.
        struct stat created;
        if (::fstat(file.get(), &created) == 0 && (created.st_mode & 0777) != (old.st_mode & 0777))
            (void)::fchmod(file.get(), old.st_mode & 0777);
    }
    if (failure == 0)
        failure = flush(file.get());
    // A network share may report the failed write-back only here.
    if (::close(file.release()) != 0 && failure == 0)
        failure = errno;
    // rename replaces a link at the name rather than following it.
    if (failure == 0 && ::renameat(folder.get(), temporary.constData(), folder.get(), name.constData()) != 0)
        failure = errno;
    if (failure != 0) {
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
