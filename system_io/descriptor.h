#pragma once

#include <cerrno>
#include <utility>

#include <unistd.h>

// What both the pattern reader and the file replacement need of the system:
// an owned descriptor, and a call made again while a signal interrupts it.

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

    // Returns 0, or errno; never repeated after EINTR, as the descriptor is
    // gone whatever close says. A network share may report a failed
    // write-back only here.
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

// Returns the call's result (a count, as pread gives it, or 0), the call
// made again while a signal interrupts it. For calls that fail with -1 and
// errno; not for close, whose descriptor is gone however it ends.
template<class Call>
auto retried(Call call) -> decltype(call())
{
    decltype(call()) result;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}
