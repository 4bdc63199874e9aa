#pragma once

// The system's fdatasync and fsync, unless a test makes them fail as a device
// does that fails its write-back: set the errno they are to give, 0 to flush
// again. The writers flush a new file's data with fdatasync, and a folder and
// a file rewritten in place with fsync.
//
// Defines both functions for the whole program, ahead of the C library's:
// include it in one source file of a test executable only.

#include <atomic>
#include <cerrno>

#include <sys/syscall.h>
#include <unistd.h>

namespace test_flush {

inline std::atomic<int> fdatasync_failure{0};
inline std::atomic<int> fsync_failure{0};

} // namespace test_flush

extern "C" int fdatasync(int fd)
{
    if (int const failure = test_flush::fdatasync_failure.load()) {
        errno = failure;
        return -1;
    }
    return int(::syscall(SYS_fdatasync, fd));
}

extern "C" int fsync(int fd)
{
    if (int const failure = test_flush::fsync_failure.load()) {
        errno = failure;
        return -1;
    }
    return int(::syscall(SYS_fsync, fd));
}
