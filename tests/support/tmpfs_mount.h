#pragma once

// A small tmpfs of the test's own, mounted on a folder and unmounted again at
// the end: a full or read-only device binds root too, unlike file permissions.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class tmpfs_mount
{
public:
    explicit tmpfs_mount(QString const& folder, char const* options = "size=256k,mode=0755")
        : folder(folder), native(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        mounted = ::mount("huemill-test", native.constData(), "tmpfs", 0, options) == 0;
        if (!mounted)
            error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~tmpfs_mount()
    {
        if (mounted)
            ::umount2(native.constData(), MNT_DETACH);
    }
    tmpfs_mount(tmpfs_mount const&) = delete;
    tmpfs_mount& operator=(tmpfs_mount const&) = delete;

    bool remount_read_only()
    {
        return ::mount("huemill-test", native.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    QString file(QString const& name) const { return folder + QLatin1Char('/') + name; }

    // Writes the file "filler" until the device refuses another byte, then
    // gives back `room` bytes.
    bool fill(qint64 room = 0)
    {
        int const fd = ::open(QFile::encodeName(file(QStringLiteral("filler"))).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        char block[4096];
        std::memset(block, 'f', sizeof block);
        while (::write(fd, block, sizeof block) > 0) {
        }
        bool const full = errno == ENOSPC;
        // Byte by byte for the last partial page.
        while (::write(fd, block, 1) > 0) {
        }
        off_t const size = ::lseek(fd, 0, SEEK_END);
        bool const freed = room == 0 || ::ftruncate(fd, size - off_t(room)) == 0;
        ::close(fd);
        return full && freed;
    }

    QString const folder;
    QByteArray const native;
    bool mounted = false;
    QString error;
};
