#pragma once

// The system calls of the file code and the pattern reader, each of which a test can make fail once
// with the errno it names, as a full or broken disk, a refusal, a late
// write-back error or a signal would; watch as they are made; let sleeps
// pass at once and count their time; or make refuse unnamed files
// (O_TMPFILE) and their naming, as NFS, FUSE and vfat do, and as a user
// without CAP_DAC_READ_SEARCH where /proc is not mounted meets.
//
// Defines the functions for the whole program, ahead of the C library's:
// include it in one source file of a test executable only. Qt's file classes
// call the 64-bit names (open64, pwrite64), the file code the plain ones;
// Qt reads with read, the pattern reader with pread.

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace test_fault {

// Fixed buffers, so that the state is set up before any constructor runs
// and outlives every destructor: the C library's calls come in from the
// start of the program to its end.
struct plan
{
    char call[32] = {};
    int error = 0;
    // Only on what starts so: for the attribute calls the attribute's name,
    // for the other calls on a descriptor the file's path (an unnamed file's
    // is its folder's, followed by "/#").
    char on[4096] = {};
    // The write calls fail only once these bytes have gone through: the call
    // that would pass them writes up to them.
    long long after = 0;
};

inline std::mutex guard;
inline plan planned;

// The next `call` ("pwrite", "openat", "close", ...) fails with `error`, once.
inline void fail_once(std::string const& call, int error, std::string const& on = std::string(), long long after = 0)
{
    std::lock_guard<std::mutex> lock(guard);
    planned = plan();
    std::snprintf(planned.call, sizeof planned.call, "%s", call.c_str());
    std::snprintf(planned.on, sizeof planned.on, "%s", on.c_str());
    planned.error = error;
    planned.after = after;
}

// Whether the planned failure is still to come; clear() drops it.
inline bool pending()
{
    std::lock_guard<std::mutex> lock(guard);
    return planned.call[0] != '\0';
}
inline void clear()
{
    std::lock_guard<std::mutex> lock(guard);
    planned = plan();
}

// While set, a sleep (nanosleep) returns at once, as if its time had passed,
// and adds that time to `slept_ns`: a wait is measured without the clock.
inline std::atomic<bool> sleeps_pass{false};
inline std::atomic<long long> slept_ns{0};

// The type that fstatfs reports (f_type, e.g. MSDOS_SUPER_MAGIC), as if the
// file were on such a file system; 0: the file system's own.
inline std::atomic<long> file_system{0};

// Called before each call with its name and descriptor (-1: none), from the
// calling thread; it may throw, as a failed allocation there would.
inline void (*watch)(char const* call, int fd) = nullptr;
// Called with the path of each open, before it is made; it may throw too.
inline void (*opening)(char const* path) = nullptr;

inline std::string path_of(int fd)
{
    char link[4096];
    std::string const proc = "/proc/self/fd/" + std::to_string(fd);
    ssize_t const n = ::readlink(proc.c_str(), link, sizeof link);
    return n > 0 ? std::string(link, size_t(n)) : std::string();
}

// Whether `call` fails now, with errno set; `count`, for the write calls, is
// cut to what may still go through.
inline bool fails(char const* call, int fd, char const* attribute = nullptr, size_t* count = nullptr)
{
    if (watch)
        watch(call, fd);
    std::lock_guard<std::mutex> lock(guard);
    if (std::strcmp(planned.call, call) != 0)
        return false;
    if (planned.on[0] != '\0') {
        std::string const what = attribute ? std::string(attribute) : fd >= 0 ? path_of(fd) : std::string();
        if (what.compare(0, std::strlen(planned.on), planned.on) != 0)
            return false;
    }
    if (planned.after > 0) {
        if (count && *count > size_t(planned.after))
            *count = size_t(planned.after);
        if (count)
            planned.after -= (long long)(*count);
        return false;
    }
    errno = planned.error;
    planned = plan();
    return true;
}

} // namespace test_fault

namespace test_unnamed {

// O_TMPFILE refused with EOPNOTSUPP, and every link of an unnamed file with
// ENOENT, until set back.
inline std::atomic<bool> refused{false};
inline std::atomic<bool> unlinkable{false};
// Called with each file made (O_CREAT or O_TMPFILE), right after it is made.
inline void (*made)(int fd) = nullptr;

// Sets `refused`, or the flag given, for its own life, and gives it back
// its value after, however the row ends.
class refusal
{
public:
    explicit refusal(bool on, std::atomic<bool>& flag = refused)
        : flag(flag)
        , saved(flag.exchange(on))
    {
    }
    ~refusal() { flag = saved; }
    refusal(refusal const&) = delete;
    refusal& operator=(refusal const&) = delete;

private:
    std::atomic<bool>& flag;
    bool const saved;
};

inline int open_at(char const* call, int folder, char const* path, int flags, va_list args)
{
    mode_t mode = 0;
    bool const making = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    if (making)
        mode = mode_t(va_arg(args, int));
    if (refused && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (test_fault::opening)
        test_fault::opening(path);
    if (test_fault::fails(call, folder))
        return -1;
    int const fd = int(::syscall(SYS_openat, folder, path, flags, mode));
    if (fd >= 0 && made && making)
        made(fd);
    return fd;
}

} // namespace test_unnamed

extern "C" int open(char const* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    int const fd = test_unnamed::open_at("open", AT_FDCWD, path, flags, args);
    va_end(args);
    return fd;
}

// The same call under its 64-bit name.
extern "C" int open64(char const* path, int flags, ...) __attribute__((alias("open")));

extern "C" int openat(int folder, char const* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    int const fd = test_unnamed::open_at("openat", folder, path, flags, args);
    va_end(args);
    return fd;
}

// The same call under its 64-bit name.
extern "C" int openat64(int folder, char const* path, int flags, ...) __attribute__((alias("openat")));

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    if (test_fault::fails("read", fd))
        return -1;
    return ::syscall(SYS_read, fd, buffer, count);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    if (test_fault::fails("pread", fd))
        return -1;
    return ::syscall(SYS_pread64, fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset)
{
    return pread(fd, buffer, count, offset);
}

extern "C" ssize_t write(int fd, void const* buffer, size_t count)
{
    if (test_fault::fails("write", fd, nullptr, &count))
        return -1;
    return ::syscall(SYS_write, fd, buffer, count);
}

extern "C" ssize_t pwrite(int fd, void const* buffer, size_t count, off_t offset)
{
    if (test_fault::fails("pwrite", fd, nullptr, &count))
        return -1;
    return ::syscall(SYS_pwrite64, fd, buffer, count, offset);
}

extern "C" ssize_t pwrite64(int fd, void const* buffer, size_t count, off_t offset)
{
    return pwrite(fd, buffer, count, offset);
}

extern "C" int ftruncate(int fd, off_t length)
{
    if (test_fault::fails("ftruncate", fd))
        return -1;
    return int(::syscall(SYS_ftruncate, fd, length));
}

extern "C" int ftruncate64(int fd, off_t length)
{
    return ftruncate(fd, length);
}

extern "C" int fdatasync(int fd)
{
    if (test_fault::fails("fdatasync", fd))
        return -1;
    return int(::syscall(SYS_fdatasync, fd));
}

extern "C" int fsync(int fd)
{
    if (test_fault::fails("fsync", fd))
        return -1;
    return int(::syscall(SYS_fsync, fd));
}

extern "C" int close(int fd)
{
    bool const failing = test_fault::fails("close", fd);
    int const error = errno;
    int const closed = int(::syscall(SYS_close, fd));
    // Gone all the same, as after a failed write-back.
    if (failing) {
        errno = error;
        return -1;
    }
    return closed;
}

extern "C" int flock(int fd, int operation)
{
    if (test_fault::fails("flock", fd))
        return -1;
    return int(::syscall(SYS_flock, fd, operation));
}

extern "C" int fstatat(int folder, char const* path, struct stat* info, int flags)
{
    if (test_fault::fails("fstatat", folder))
        return -1;
    return int(::syscall(SYS_newfstatat, folder, path, info, flags));
}

extern "C" int fstatat64(int folder, char const* path, struct stat64* info, int flags)
{
    if (test_fault::fails("fstatat", folder))
        return -1;
    return int(::syscall(SYS_newfstatat, folder, path, info, flags));
}

extern "C" int fchown(int fd, uid_t owner, gid_t group)
{
    if (test_fault::fails("fchown", fd))
        return -1;
    return int(::syscall(SYS_fchown, fd, owner, group));
}

extern "C" int fchmod(int fd, mode_t mode)
{
    if (test_fault::fails("fchmod", fd))
        return -1;
    return int(::syscall(SYS_fchmod, fd, mode));
}

extern "C" int fsetxattr(int fd, char const* name, void const* value, size_t size, int flags)
{
    if (test_fault::fails("fsetxattr", fd, name))
        return -1;
    return int(::syscall(SYS_fsetxattr, fd, name, value, size, flags));
}

extern "C" int fremovexattr(int fd, char const* name)
{
    if (test_fault::fails("fremovexattr", fd, name))
        return -1;
    return int(::syscall(SYS_fremovexattr, fd, name));
}

extern "C" ssize_t lgetxattr(char const* path, char const* name, void* value, size_t size)
{
    if (test_fault::fails("lgetxattr", -1, name))
        return -1;
    return ::syscall(SYS_lgetxattr, path, name, value, size);
}

extern "C" ssize_t llistxattr(char const* path, char* list, size_t size)
{
    if (test_fault::fails("llistxattr", -1))
        return -1;
    return ::syscall(SYS_llistxattr, path, list, size);
}

extern "C" int linkat(int from_folder, char const* from, int to_folder, char const* to, int flags)
{
    if (test_fault::fails("linkat", from_folder))
        return -1;
    if (test_unnamed::unlinkable) {
        errno = ENOENT;
        return -1;
    }
    return int(::syscall(SYS_linkat, from_folder, from, to_folder, to, flags));
}

extern "C" int renameat(int from_folder, char const* from, int to_folder, char const* to)
{
    if (test_fault::fails("renameat", from_folder))
        return -1;
    return int(::syscall(SYS_renameat, from_folder, from, to_folder, to));
}

extern "C" int fstatfs(int fd, struct statfs* info)
{
    if (test_fault::fails("fstatfs", fd))
        return -1;
    int const result = int(::syscall(SYS_fstatfs, fd, info));
    if (result == 0 && test_fault::file_system != 0)
        info->f_type = test_fault::file_system;
    return result;
}

// The same call under its 64-bit name, whose record is laid out alike here.
extern "C" int fstatfs64(int fd, struct statfs64* info)
{
    static_assert(sizeof(struct statfs64) == sizeof(struct statfs), "one layout for both records");
    return fstatfs(fd, reinterpret_cast<struct statfs*>(info));
}

extern "C" int fstat(int fd, struct stat* info)
{
    if (test_fault::fails("fstat", fd))
        return -1;
    return int(::syscall(SYS_fstat, fd, info));
}

// The same call under its 64-bit name, whose record is laid out alike here.
extern "C" int fstat64(int fd, struct stat64* info)
{
    static_assert(sizeof(struct stat64) == sizeof(struct stat), "one layout for both records");
    return fstat(fd, reinterpret_cast<struct stat*>(info));
}

extern "C" int statx(int folder, char const* path, int flags, unsigned int mask, struct statx* info)
{
    if (test_fault::fails("statx", folder))
        return -1;
    return int(::syscall(SYS_statx, folder, path, flags, mask, info));
}

extern "C" int nanosleep(timespec const* request, timespec* remaining)
{
    if (test_fault::fails("nanosleep", -1))
        return -1;
    if (test_fault::sleeps_pass) {
        test_fault::slept_ns += (long long)request->tv_sec * 1000000000 + request->tv_nsec;
        return 0;
    }
    return int(::syscall(SYS_nanosleep, request, remaining));
}
