#pragma once

// The system's open64, openat and openat64, unless a test makes them refuse
// O_TMPFILE as NFS, FUSE and vfat do (EOPNOTSUPP): Qt's file classes open
// with open64, the LUT writers make their files with openat.
//
// It can also show each file as it is made, before anything else is done to
// it.
//
// Defines the functions for the whole program, ahead of the C library's:
// include it in one source file of a test executable only.

#include <atomic>
#include <cerrno>
#include <cstdarg>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace test_unnamed {

inline std::atomic<bool> refused{false};
// Called with each file made (O_CREAT or O_TMPFILE), right after it is made.
inline void (*made)(int fd) = nullptr;

inline int open_at(int folder, char const* path, int flags, va_list args)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        mode = mode_t(va_arg(args, int));
    if (refused && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    int const fd = int(::syscall(SYS_openat, folder, path, flags, mode));
    if (fd >= 0 && made && ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE))
        made(fd);
    return fd;
}

} // namespace test_unnamed

extern "C" int open64(char const* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    int const fd = test_unnamed::open_at(AT_FDCWD, path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int openat(int folder, char const* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    int const fd = test_unnamed::open_at(folder, path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int openat64(int folder, char const* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    int const fd = test_unnamed::open_at(folder, path, flags, args);
    va_end(args);
    return fd;
}
