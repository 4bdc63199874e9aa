#pragma once

#include <file_replacement/write_failure.h>
#include <system_io/descriptor.h>

#include <QByteArray>

#include <cerrno>

#include <unistd.h>

// The write of a file's content and its flush to the disk, for a new file
// and a file rewritten in place alike.

// Writes all of `bytes` into the file from `offset` on. Returns no failure
// once every byte is written. On failure returns the system's error; a write
// that takes nothing is a broken device (EIO). `written`, when given, counts
// what went to the file, also when it fails part-way.
inline write_failure write_all(int fd, QByteArray const& bytes, off_t offset, qint64* written = nullptr)
{
    qint64 done = 0;
    write_failure failure;
    while (!failure && done < bytes.size()) {
        ssize_t const n = retried(
            [&] { return ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), offset + off_t(done)); });
        if (n > 0)
            done += n;
        else
            failure = n == 0 ? write_failure::system(EIO) : write_failure::last_system();
    }
    if (written)
        *written = done;
    return failure;
}

// Flushes the file's content to the disk, with what reading it back needs
// (its length). Returns no failure once the disk has it, or where the file
// system has nothing to flush (EINVAL: it keeps no cache). On failure returns
// the system's error: a device that fails its write-back, a network share or
// a quota may report it only here.
inline write_failure flush(int fd)
{
#if defined(__linux__)
    int const result = retried([fd] { return ::fdatasync(fd); });
#else
    int const result = retried([fd] { return ::fsync(fd); });
#endif
    return result == 0 || errno == EINVAL ? write_failure() : write_failure::last_system();
}
