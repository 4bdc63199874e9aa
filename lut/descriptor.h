#pragma once

#include <QByteArray>

#include <cerrno>
#include <utility>

#include <unistd.h>

// Small helpers of the file code: an owned descriptor, a call made again
// while a signal interrupts it, and a descriptor's path in /proc.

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
