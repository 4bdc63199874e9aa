#pragma once

// A mount(2) for the time of one row, undone however the row ends: a file
// bound onto itself (a mount point, which rename refuses to replace) or a
// file system that needs no device, such as ramfs. Only root may mount; a
// test that includes tmpfs_mount.h mounts in a namespace of its own when it
// is not root. Where the mount fails, `mounted` is false and `error` says why.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

class scoped_mount
{
public:
    // `source` null: the target itself, as a bind mount takes it.
    scoped_mount(char const* source, QString const& target, char const* type, unsigned long flags, char const* data)
        : native(QFile::encodeName(target))
    {
        mounted = ::mount(source ? source : native.constData(), native.constData(), type, flags, data) == 0;
        if (!mounted)
            error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~scoped_mount()
    {
        if (mounted)
            ::umount2(native.constData(), MNT_DETACH);
    }
    scoped_mount(scoped_mount const&) = delete;
    scoped_mount& operator=(scoped_mount const&) = delete;

    QByteArray const native;
    bool mounted = false;
    QString error;
};
