#pragma once

// A reflink copy: `to` made anew (0644) to share all of `from`'s blocks, as
// `cp --reflink=always` makes it. Needs a file system that shares blocks
// (XFS made with reflink=1, btrfs); false where the copy could not be made.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

inline bool reflink(QString const& from, QString const& to)
{
    int const source = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    int const copy = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool const cloned = source >= 0 && copy >= 0 && ::ioctl(copy, FICLONE, source) == 0;
    if (source >= 0)
        ::close(source);
    if (copy >= 0)
        ::close(copy);
    return cloned;
}
