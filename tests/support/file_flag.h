#pragma once

// An inode flag on a file or folder for the time of one row, binding root
// too (EPERM rather than EACCES): immutable (chattr +i), no change at all,
// and in a folder no entry made or removed; append-only (chattr +a), in a
// folder entries may be made but none renamed over or removed. Setting one
// needs CAP_LINUX_IMMUTABLE and a file system that keeps the flag: `set`
// says whether it took.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

class file_flag
{
public:
    file_flag(QString const& path, int flag)
        : fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        int flags = 0;
        set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        saved = flags;
        flags |= flag;
        set = set && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ~file_flag()
    {
        if (set)
            ::ioctl(fd, FS_IOC_SETFLAGS, &saved);
        if (fd >= 0)
            ::close(fd);
    }
    file_flag(file_flag const&) = delete;
    file_flag& operator=(file_flag const&) = delete;

    int const fd;
    int saved = 0;
    bool set = false;
};
