#pragma once

#include <file_replacement/write_failure.h>

#include <QByteArray>

#include <cerrno>
#include <utility>

#include <unistd.h>

// Small helpers of the file code: an owned descriptor, a call made again
// while a signal interrupts it, a descriptor's path in /proc, and the write
// and flush of a file's content.

// A file descriptor closed when it goes, unless close() or release() took it.
class descriptor
{
public:
    explicit descriptor(int fd = -1)
        : fd(fd)
    {
    }
    descriptor(descriptor&& other) noexcept
        : fd(other.release())
    {
    }
    descriptor& operator=(descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd = other.release();
        }
        return *this;
    }
    descriptor(descriptor const&) = delete;
    descriptor& operator=(descriptor const&) = delete;
    ~descriptor() { reset(); }

    int get() const { return fd; }
    bool valid() const { return fd >= 0; }
    int release() { return std::exchange(fd, -1); }

    // Never repeated after EINTR: the descriptor is gone whatever close says.
    // 0, or errno; a network share may report a failed write-back only here.
    int close()
    {
        if (fd < 0)
            return 0;
        return ::close(release()) == 0 ? 0 : errno;
    }

private:
    void reset()
    {
        if (fd >= 0)
            ::close(release());
    }

    int fd;
};

// A system call that fails with -1 and errno, made again while a signal
// interrupts it; its result, a count (pread) or 0, as the call gives it.
// Not for close, whose descriptor is gone however it ends.
template<class Call>
auto retried(Call call) -> decltype(call())
{
    decltype(call()) result;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

// The file a descriptor stands for, by a path: for calls that take none.
inline QByteArray descriptor_path(int fd)
{
    return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
}

// All of `bytes`, from `offset` on; a write that takes nothing is a broken
// device (EIO). `written`, when given, counts what went to the file, also
// when it fails part-way.
inline write_failure write_all(int fd, QByteArray const& bytes, off_t offset, qint64* written = nullptr)
{
    qint64 done = 0;
    write_failure failure;
    while (!failure && done < bytes.size()) {
        ssize_t const n = retried(
            [&] { return ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), offset + off_t(done)); });
        if (n > 0)
            done += n;
        else
            failure = n == 0 ? write_failure::system(EIO) : write_failure::last_system();
    }
    if (written)
        *written = done;
    return failure;
}

// The file's content on the disk, with what reading it back needs (its
// length), for a new file and a file rewritten in place alike: a device that
// fails its write-back, a network share or a quota may report it only here.
// EINVAL: the file system has nothing to flush (it keeps no cache).
inline write_failure flush(int fd)
{
#if defined(__linux__)
    int const result = retried([fd] { return ::fdatasync(fd); });
#else
    int const result = retried([fd] { return ::fsync(fd); });
#endif
    return result == 0 || errno == EINVAL ? write_failure() : write_failure::last_system();
}
