#include <file_replacement/in_place_rewrite.h>

#include <file_replacement/file_system_probes.h>
#include <file_replacement/write_and_flush.h>
#include <system_io/descriptor.h>

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file may grow to `size` and the room for it is set aside. EOPNOTSUPP
// where the file system cannot set room aside and the file would grow.
write_failure reserve(int fd, off_t old_size, off_t size)
{
    rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && rlim_t(size) > limit.rlim_cur)
        return write_failure::system(EFBIG);
#if defined(__linux__)
    if (retried([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size); }) == 0)
        return write_failure();
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return write_failure::last_system();
#else
    (void)fd;
#endif
    // Overwriting blocks the file holds already needs no new ones.
    return size <= old_size ? write_failure() : write_failure::system(EOPNOTSUPP);
}

// The blocks the overwrite will go to are there before its first byte.
write_failure make_room(int fd, off_t old_size, QByteArray const& content, write_failure const& why)
{
    overwrite const how = overwrite_of(fd);
    bool needs_room = how == overwrite::new_blocks;
    if (how == overwrite::unshares) {
        write_failure const unshared = unshare(fd, old_size);
        // A kernel that cannot unshare writes the shared blocks anew, as btrfs does.
        if (unshared.code() == EOPNOTSUPP)
            needs_room = true;
        else if (unshared)
            return write_failure(unshared).add(
                QStringLiteral("the file shares its blocks with a copy and cannot be given blocks of its own, so it is "
                               "not rewritten in place"));
    }
    if (needs_room) {
        if (write_failure room = room_for(fd, content.size())) {
            if (room.code() == ENOSPC)
                room.add(QStringLiteral("the file system writes a rewrite to new blocks and has too little room for "
                                        "the whole file, so it is not rewritten in place"));
            return room;
        }
    }
    write_failure reserved = reserve(fd, old_size, off_t(content.size()));
    if (reserved.code() == EOPNOTSUPP)
        return write_failure(why).add(QStringLiteral(
            "the file system cannot set room aside for the longer file, so it is not rewritten in place"));
    return reserved;
}

// Setuid, setgid and sticky go before the first byte, as a replaced file
// goes without them. The kernel takes the first two from a writer who is not
// root, but not from root. EPERM: the file is not this user's, and the
// kernel takes them at the first write.
write_failure drop_privileges(int fd, mode_t mode)
{
    if ((mode & 07000) == 0 || retried([&] { return ::fchmod(fd, mode & 0777); }) == 0 || errno == EPERM)
        return write_failure();
    return write_failure::last_system();
}

// Another writer of the program that rewrites the same file waits here until
// this one's content is whole and flushed: two rewrites never interleave,
// where one would cut the file to its length and the other then grow it back
// with zeros. The lock goes with the descriptor. A file system that keeps no
// locks (ENOLCK: an NFS share without its lock service) is rewritten
// unguarded rather than not at all. The wait is bounded: a lock that another
// program keeps would else hold the window or the run for as long as it is
// kept, where a rewrite of this program's holds it only while it writes and
// flushes one file.
int const lock_tries = 60;
timespec const between_lock_tries = {0, 50 * 1000 * 1000};

write_failure hold_alone(int fd)
{
    for (int tried = 1;; ++tried) {
        if (retried([fd] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0 || errno == ENOLCK || errno == EOPNOTSUPP)
            return write_failure();
        if (errno != EWOULDBLOCK)
            return write_failure::last_system();
        if (tried == lock_tries)
            return write_failure::system(EWOULDBLOCK).add(QStringLiteral("the file is locked by another program"));
        // Cut short by a signal, it is one shorter wait among many.
        ::nanosleep(&between_lock_tries, nullptr);
    }
}

// The file's length now, or -1.
off_t length_of(int fd)
{
    struct stat info;
    return retried([&] { return ::fstat(fd, &info); }) == 0 ? info.st_size : off_t(-1);
}

} // namespace

rewrite rewrite_in_place(int folder, QByteArray const& name, QByteArray const& content, write_failure const& why)
{
    // O_NOFOLLOW and O_NONBLOCK: a link or a pipe swapped in since the name
    // was looked at is neither followed nor waited for.
    descriptor file(retried(
        [&] { return ::openat(folder, name.constData(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC); }));
    if (!file.valid())
        return {why.under(errno)};
    if (write_failure locked = hold_alone(file.get()))
        return {locked};
    // Looked at once no other rewrite is under way: its length is the last one's.
    struct stat info;
    if (retried([&] { return ::fstat(file.get(), &info); }) != 0)
        return {write_failure::last_system()};
    // A writer that replaced the file while this one waited for the lock
    // left the descriptor on a file of no name; one that removed it, the name
    // on nothing.
    struct stat at_name;
    if (retried([&] { return ::fstatat(folder, name.constData(), &at_name, AT_SYMLINK_NOFOLLOW); }) != 0)
        return errno == ENOENT ? rewrite{write_failure(), true} : rewrite{write_failure::last_system()};
    if (at_name.st_dev != info.st_dev || at_name.st_ino != info.st_ino)
        return {write_failure(), true};
    if (!S_ISREG(info.st_mode))
        return {write_failure::system(EINVAL)};
    if (info.st_nlink != 1)
        return {write_failure(why).add(
            QStringLiteral("the file has other names (hard links), so it is not rewritten in place"))};
    if (write_failure room = make_room(file.get(), info.st_size, content, why))
        return {room};
    if (write_failure dropped = drop_privileges(file.get(), info.st_mode))
        return {dropped};

    // Overwritten first and cut to size after: the blocks the old file holds
    // are used again, so a nearly full disk still takes the new one.
    QString const cut_into = QStringLiteral("the earlier file was partly overwritten");
    qint64 written = 0;
    if (write_failure failed = write_all(file.get(), content, 0, &written))
        return {written > 0 ? failed.add(cut_into) : failed};
    write_failure failure;
    if (retried([&] { return ::ftruncate(file.get(), off_t(content.size())); }) != 0) {
        failure = write_failure::last_system();
        // A content no shorter than the old file left no tail to cut.
        if (length_of(file.get()) != off_t(content.size()))
            return {failure.add(cut_into)};
    }
    // The file holds the whole new content from here on; only its way to the
    // disk is in doubt.
    if (write_failure flushed = flush(file.get()); flushed && !failure)
        failure = flushed;
    if (int const closed = file.close(); closed != 0 && !failure)
        failure = write_failure::system(closed);
    if (failure)
        failure.add(QStringLiteral("the new file was written but may not have reached the disk")).written_unconfirmed();
    return {failure};
}
