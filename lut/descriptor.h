#pragma once

#include <cerrno>
#include <utility>

#include <unistd.h>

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
