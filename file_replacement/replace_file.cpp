#include <file_replacement/replace_file.h>

#include <file_replacement/file_metadata.h>
#include <file_replacement/file_system_probes.h>
#include <file_replacement/in_place_rewrite.h>
#include <file_replacement/new_file.h>
#include <file_replacement/write_and_flush.h>
#include <file_replacement/write_failure.h>
#include <system_io/descriptor.h>

#include <QFile>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What stands at the name before anything is written.
enum class entry
{
    none,
    regular,
    link,
};

// The folder's own descriptor: every step names the file relative to it, so
// the new file and the rename stay in the folder the path named when the
// write began, and a long path costs no name length. Read-only, so that the
// folder can be flushed too; a folder that may not be read but may be
// written to is flushed by the system in its own time.
int open_folder(QByteArray const& folder)
{
    int const fd = retried([&] { return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
#if defined(O_PATH)
    if (fd < 0 && errno == EACCES)
        return retried([&] { return ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
#endif
    return fd;
}

write_failure in_the_way(mode_t mode)
{
    QString what = QStringLiteral("Something other than a file has this name");
    if (S_ISDIR(mode))
        what = QStringLiteral("A folder has this name");
    else if (S_ISFIFO(mode))
        what = QStringLiteral("A named pipe (FIFO) has this name");
    else if (S_ISSOCK(mode))
        what = QStringLiteral("A socket has this name");
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        what = QStringLiteral("A device has this name");
    return write_failure::in_the_way(what).add(QStringLiteral("it is left as it is"));
}

// The new name on the disk too. EBADF: the folder could be opened only as a
// path; EINVAL: its file system keeps no cache.
write_failure flush_folder(int folder)
{
    if (retried([folder] { return ::fsync(folder); }) == 0 || errno == EBADF || errno == EINVAL)
        return write_failure();
    return write_failure::last_system()
        .add(QStringLiteral("the folder did not reach the disk, so the new file may not survive a restart"))
        .written_unconfirmed();
}

// What comes after one way of putting the new file at the name.
enum class then
{
    done,
    // No unnamed file can be made or named here.
    try_named,
    // The user may not give a new file what the old one has, or the folder
    // does not let one be renamed over the name.
    rewrite_in_place,
};

struct attempt
{
    then next;
    write_failure failure;
    // A hidden file the folder did not let go (append-only).
    QByteArray left_behind;
};

attempt done(write_failure failure)
{
    return attempt{then::done, std::move(failure), QByteArray()};
}

// What stands at the name before anything is written.
struct standing
{
    entry kind = entry::none;
    // Its owner, group and bits, for a regular file.
    struct stat info = {};
};

struct looked
{
    write_failure failure;
    standing found;
};

// Other writers that replace the file while this one waits to rewrite it in
// place send it back to the name this many times at most.
int const rounds = 5;

// The name the content goes to, in its folder, and the steps that put it
// there.
class target
{
public:
    target(int folder, QByteArray const& name, QByteArray const& path, QByteArray const& content)
        : folder(folder)
        , name(name)
        , path(path)
        , content(content)
    {
    }

    write_failure write()
    {
        for (int round = 0; round < rounds; ++round) {
            looked const at_name = look_at_name();
            if (at_name.failure)
                return at_name.failure;
            rewrite const put_there = put(at_name.found);
            // Another writer replaced or removed the file while a rewrite in
            // place waited for it: what is at the name now is written.
            if (!put_there.name_moved)
                return put_there.failure;
        }
        return write_failure::system(EAGAIN).add(
            QStringLiteral("other programs kept replacing the file, so it is not rewritten in place"));
    }

private:
    looked look_at_name() const
    {
        looked at_name;
        struct stat& info = at_name.found.info;
        if (retried([&] { return ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW); }) != 0) {
            if (errno != ENOENT)
                at_name.failure = write_failure::last_system();
        } else if (S_ISREG(info.st_mode)) {
            at_name.found.kind = entry::regular;
        } else if (S_ISLNK(info.st_mode)) {
            at_name.found.kind = entry::link;
        } else {
            at_name.failure = in_the_way(info.st_mode);
        }
        return at_name;
    }

    // One way or the other, the content put at the name as `found` stands
    // there.
    rewrite put(standing const& found)
    {
        // A file its user made read-only is kept as it is, as an open for
        // writing would keep it; root, whom the bits do not bind, replaces it.
        // The in-place rewrite is for a file the user may write but may not
        // replace, so only a file the user may not write at all is refused.
        if (found.kind == entry::regular && ::faccessat(folder, name.constData(), W_OK, AT_EACCESS) != 0
            && errno == EACCES)
            return {write_failure::system(EACCES).add(QStringLiteral("the file is read-only"))};
        // Nothing may be renamed over the name: the kernel's EPERM.
        if (append_only(folder))
            return in_place(write_failure::system(EPERM), found);
        attempt tried = through(new_file::kind::unnamed, found);
        // Where no unnamed file can be made, a named one is. One that was made
        // and written but cannot be named holds the whole content already:
        // the content is then written a second time, into a named file.
        if (tried.next == then::try_named)
            tried = through(new_file::kind::named, found);
        if (tried.next != then::rewrite_in_place)
            return {tried.failure};
        rewrite rewritten = in_place(tried.failure, found);
        if (!tried.left_behind.isEmpty())
            left_behind(tried.left_behind, rewritten.failure);
        return rewritten;
    }

    // The new file made, given the old one's metadata, written, flushed and
    // renamed over the name.
    attempt through(new_file::kind how, standing const& found)
    {
        bool const unnamed = how == new_file::kind::unnamed;
        bool const regular = found.kind == entry::regular;
        // Made with no more access than the old file gave, and given its
        // owner, bits and ACL before the first byte. A new file gets 0666
        // less the umask (or the folder's default ACL) as it is made.
        new_file file(folder, how, regular ? 0600 : 0666);
        if (write_failure const& made = file.failure()) {
            if (unnamed)
                return attempt{then::try_named, made, QByteArray()};
            return attempt{made.refuses_new_file() ? then::rewrite_in_place : then::done, made, QByteArray()};
        }
        if (regular) {
            if (write_failure kept = keep_metadata(file.fd(), found.info, attribute_path(folder, name, path)))
                return give_up(file, kept.refuses_new_file() ? then::rewrite_in_place : then::done, kept);
        }
        if (write_failure written = write_all(file.fd(), content, 0))
            return give_up(file, then::done, written);
        if (write_failure flushed = flush(file.fd()))
            return give_up(file, then::done, flushed);
        new_file::taken const placed = file.take_over(name);
        if (placed.unnameable)
            return attempt{then::try_named, placed.failure, QByteArray()};
        // A folder that lets nothing be renamed over the name (append-only,
        // where its flag could not be read) or lets only the owner replace
        // what is there (sticky) refuses the rename, which sends the file to a
        // rewrite in place as the other refusals do.
        if (placed.failure)
            return give_up(file, placed.failure.refuses_new_file() ? then::rewrite_in_place : then::done,
                           placed.failure);
        return done(flush_folder(folder));
    }

    // A file that is there already, and that the user may write, is
    // rewritten in place. A new name and a link are refused.
    rewrite in_place(write_failure const& why, standing const& found)
    {
        if (found.kind == entry::none)
            return {why};
        if (found.kind == entry::link)
            return {
                write_failure(why).add(QStringLiteral("the file is a symbolic link, so it is not rewritten in place"))};
        return rewrite_in_place(folder, name, content, why);
    }

    // Ends the new file other than by its rename. An append-only folder
    // keeps its hidden name: that is named with the failure, or handed on to
    // the rewrite in place.
    attempt give_up(new_file& file, then next, write_failure failure) const
    {
        QByteArray const left = file.discard();
        if (next == then::rewrite_in_place)
            return attempt{next, std::move(failure), left};
        if (!left.isEmpty())
            left_behind(left, failure);
        return attempt{next, std::move(failure), QByteArray()};
    }

    // Named where there is a reason to name it in; where the content got to
    // the name all the same, which leaves no reason, in the log.
    void left_behind(QByteArray const& hidden, write_failure& failure) const
    {
        QString const left =
            QStringLiteral("the hidden file %1 is left in the folder, which does not let it be removed")
                .arg(QFile::decodeName(hidden));
        if (failure)
            failure.add(left);
        else
            qWarning("%s: %s", path.constData(), qPrintable(left));
    }

    int const folder;
    QByteArray const& name;
    QByteArray const& path;
    QByteArray const& content;
};

// The path as its folder, opened once, and the name in it.
write_failure write_at(QString const& path, QByteArray const& content)
{
    QByteArray const native = QFile::encodeName(path);
    int const slash = native.lastIndexOf('/');
    QByteArray const folder_path = slash < 0 ? QByteArrayLiteral(".")
        : slash == 0                         ? QByteArrayLiteral("/")
                                             : native.left(slash);
    QByteArray const name = native.mid(slash + 1);
    if (name.isEmpty())
        return write_failure::system(EISDIR);
    descriptor const folder(open_folder(folder_path));
    if (!folder.valid()) {
        write_failure failure = write_failure::last_system();
        // The system's words name no part of the path.
        if (failure.code() == ENOENT)
            failure.add(QStringLiteral("the folder %1 does not exist").arg(QFile::decodeName(folder_path)));
        return failure;
    }
    return target(folder.get(), name, native, content).write();
}

} // namespace

replacement replace_file_with_outcome(QString const& path, QByteArray const& content)
{
    write_failure const failure = write_at(path, content);
    replacement done;
    if (failure.unconfirmed())
        done.result = replacement::unconfirmed;
    else if (failure)
        done.result = failure.refused() ? replacement::refused : replacement::failed;
    done.reason = failure.text();
    return done;
}

QString replace_file(QString const& path, QByteArray const& content, bool* opened)
{
    replacement const done = replace_file_with_outcome(path, content);
    if (opened)
        *opened = done.result != replacement::refused;
    return done.reason;
}
