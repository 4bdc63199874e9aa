#pragma once

// A file system of a given type (btrfs, XFS) in a sparse image of the test's
// own, loop-mounted on a folder for the time of one row and unmounted
// however the row ends. Needs root, a free loop device and the type's mkfs;
// where one is missing, `mounted` is false and `error` says why.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

class loop_mount
{
public:
    loop_mount(QString const& folder, QString const& type, qint64 size, QStringList const& options = {})
        : folder(folder)
    {
        QString const mkfs = QStandardPaths::findExecutable(
            QStringLiteral("mkfs.") + type,
            {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
        if (mkfs.isEmpty()) {
            error = QStringLiteral("mkfs.%1 is not installed").arg(type);
            return;
        }
        QString const image = images.filePath(QStringLiteral("image"));
        QFile file(image);
        if (!images.isValid() || !file.open(QIODevice::WriteOnly) || !file.resize(size)) {
            error = QStringLiteral("cannot make a sparse image");
            return;
        }
        file.close();
        if (!run(mkfs, QStringList(options) << QStringLiteral("-q") << image))
            return;
        QDir().mkpath(folder);
        mounted = run(QStringLiteral("mount"),
                      {QStringLiteral("-t"), type, QStringLiteral("-o"), QStringLiteral("loop"), image, folder});
    }
    ~loop_mount()
    {
        if (mounted && !run(QStringLiteral("umount"), {folder}))
            run(QStringLiteral("umount"), {QStringLiteral("-l"), folder});
    }
    loop_mount(loop_mount const&) = delete;
    loop_mount& operator=(loop_mount const&) = delete;

    // The room the file system reports free to a user, once all is on the disk.
    qint64 room() const
    {
        ::sync();
        struct statvfs info;
        return ::statvfs(QFile::encodeName(folder).constData(), &info) == 0
            ? qint64(info.f_bavail) * qint64(info.f_frsize)
            : -1;
    }

    // Writes the file "filler" until the room left is at most `room`, or
    // the file system takes no more: false when the filler cannot be made.
    // In steps, each flushed: a copy-on-write file system knows its free
    // room only once the data is on the disk.
    bool fill(qint64 room_left)
    {
        int const fd = ::open(QFile::encodeName(folder + QStringLiteral("/filler")).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        QByteArray const block(1024 * 1024, 'f');
        // Near the end in pages: XFS may refuse a larger write that it
        // would take in pieces.
        qint64 piece = block.size();
        for (qint64 left; (left = room() - room_left) > 0;) {
            qint64 step = left > 8 * block.size() ? left - 4 * block.size() : std::min<qint64>(left, 256 * 1024);
            bool taken = true;
            for (step = (step + 4095) / 4096 * 4096; taken && step > 0; step -= piece)
                taken = ::write(fd, block.constData(), size_t(std::min(step, piece))) > 0;
            if (::fsync(fd) != 0 || (!taken && piece == 4096))
                break;
            if (!taken)
                piece = 4096;
        }
        ::close(fd);
        return true;
    }

    // Sets blocks aside for the file "filler" until the room left is at most
    // `room`, page by page near the end: unlike writes, which XFS gives room
    // beyond their end in advance, this takes just what it asks for. False
    // when the filler cannot be made or the file system sets nothing aside.
    bool set_aside(qint64 room_left)
    {
        int const fd = ::open(QFile::encodeName(folder + QStringLiteral("/filler")).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        off_t end = ::lseek(fd, 0, SEEK_END);
        bool taken = true;
        for (qint64 left; taken && (left = room() - room_left) > 0;) {
            off_t const step = left > (1 << 20) ? off_t(left - (1 << 20)) / 4096 * 4096 : 4096;
            taken = ::fallocate(fd, 0, end, step) == 0;
            end += step;
        }
        ::fsync(fd);
        ::close(fd);
        return room() <= room_left;
    }

    QString const folder;
    bool mounted = false;
    QString error;

private:
    bool run(QString const& program, QStringList const& arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        bool const done =
            process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        if (!done) {
            // Without the row's own paths, so that rows that skip for one
            // reason say it in one way.
            QString said = QString::fromLocal8Bit(process.readAll()).trimmed().section(QLatin1Char('\n'), 0, 0);
            said.replace(images.filePath(QStringLiteral("image")), QStringLiteral("<image>"))
                .replace(folder, QStringLiteral("<folder>"));
            error = QStringLiteral("%1 failed: %2").arg(QFileInfo(program).fileName(), said);
        }
        return done;
    }

    QTemporaryDir images;
};
