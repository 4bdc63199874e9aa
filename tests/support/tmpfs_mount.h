#pragma once

// A small tmpfs of the test's own, mounted on a folder and unmounted again at
// the end: a full or read-only device binds root too, unlike file permissions.
//
// Only root may mount. A test that includes this header and is not run as root
// enters a user and a mount namespace of its own before main, as that
// namespace's root: it then mounts as in CI, and its mounts stay its own.
// Like real root, it is not stopped by permission bits on the user's own
// files: a refusal must come from the device, never from chmod.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace tmpfs_detail {

inline bool write_proc(char const* path, std::string const& text)
{
    int const fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    bool const written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    int const saved = errno;
    ::close(fd);
    errno = saved;
    return written;
}

// Empty when mounting is possible, else why not. Runs before main, while the
// process has one thread: a process with more may not change its user namespace.
inline std::string enter_mount_namespace()
{
    if (::geteuid() == 0)
        return {};
    uid_t const uid = ::geteuid();
    gid_t const gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return std::string("not root, and no user namespace allowed: ") + std::strerror(errno);
    if (!write_proc("/proc/self/setgroups", "deny")
        || !write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
        || !write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return std::string("not root, and the user namespace cannot map root: ") + std::strerror(errno);
    // Best effort: a namespace made by a user receives the parent's mounts as slaves anyway.
    (void)::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    return {};
}

inline std::string const namespace_error = enter_mount_namespace();

} // namespace tmpfs_detail

class tmpfs_mount
{
public:
    explicit tmpfs_mount(QString const& folder, char const* options = "size=256k,mode=0755")
        : folder(folder)
        , native(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        mounted = ::mount("huemill-test", native.constData(), "tmpfs", 0, options) == 0;
        if (!mounted) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            if (!tmpfs_detail::namespace_error.empty())
                error += QStringLiteral(" (%1)").arg(QString::fromStdString(tmpfs_detail::namespace_error));
        }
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
        int const fd =
            ::open(QFile::encodeName(file(QStringLiteral("filler"))).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        char block[4096];
        std::memset(block, 'f', sizeof block);
        while (::write(fd, block, sizeof block) > 0) {}
        bool const full = errno == ENOSPC;
        // Byte by byte for the last partial page.
        while (::write(fd, block, 1) > 0) {}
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
