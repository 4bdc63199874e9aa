#include <file_replacement/replace_file.h>

#include <file_replacement/descriptor.h>
#include <file_replacement/file_metadata.h>
#include <file_replacement/file_system_probes.h>
#include <file_replacement/in_place_rewrite.h>
#include <file_replacement/new_file.h>
#include <file_replacement/write_failure.h>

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
    // The user may not give a new file what the old one has.
    rewrite_in_place,
};

struct attempt
{
    then next;
    write_failure failure;
};

attempt done(write_failure failure)
{
    return attempt{then::done, std::move(failure)};
}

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
        if (write_failure looked = look_at_name())
            return looked;
        // A file its user made read-only is kept as it is, as an open for
        // writing would keep it; root, whom the bits do not bind, replaces it.
        // The in-place rewrite is for a file the user may write but may not
        // replace, so only a file the user may not write at all is refused.
        if (at_name == entry::regular && ::faccessat(folder, name.constData(), W_OK, AT_EACCESS) != 0
            && errno == EACCES)
            return write_failure::system(EACCES).add(QStringLiteral("the file is read-only"));
        // Nothing may be renamed over the name: the kernel's EPERM.
        if (append_only(folder))
            return in_place(write_failure::system(EPERM));
        attempt tried = through(new_file::kind::unnamed);
        if (tried.next == then::try_named)
            tried = through(new_file::kind::named);
        if (tried.next == then::rewrite_in_place)
            return in_place(tried.failure);
        return tried.failure;
    }

private:
    write_failure look_at_name()
    {
        if (retried([&] { return ::fstatat(folder, name.constData(), &old, AT_SYMLINK_NOFOLLOW); }) != 0)
            return errno == ENOENT ? write_failure() : write_failure::last_system();
        if (S_ISREG(old.st_mode))
            at_name = entry::regular;
        else if (S_ISLNK(old.st_mode))
            at_name = entry::link;
        else
            return in_the_way(old.st_mode);
        return write_failure();
    }

    // The new file made, given the old one's metadata, written, flushed and
    // renamed over the name.
    attempt through(new_file::kind how)
    {
        bool const unnamed = how == new_file::kind::unnamed;
        // Made with no more access than the old file gave, and given its
        // owner, bits and ACL before the first byte. A new file gets 0666
        // less the umask (or the folder's default ACL) as it is made.
        new_file file(folder, how, at_name == entry::regular ? 0600 : 0666);
        if (write_failure const& made = file.failure()) {
            if (unnamed)
                return attempt{then::try_named, made};
            return attempt{made.refuses_new_file() ? then::rewrite_in_place : then::done, made};
        }
        if (at_name == entry::regular) {
            if (write_failure kept = keep_metadata(file.fd(), old, attribute_path(folder, name, path))) {
                if (!kept.refuses_new_file())
                    return done(kept);
                file.discard();
                return attempt{then::rewrite_in_place, kept};
            }
        }
        if (write_failure written = write_all(file.fd(), content, 0))
            return done(written);
        if (write_failure flushed = flush(file.fd()))
            return done(flushed);
        new_file::taken const placed = file.take_over(name);
        if (placed.unnameable)
            return attempt{then::try_named, placed.failure};
        if (placed.failure)
            return done(placed.failure);
        return done(flush_folder(folder));
    }

    // A file that is there already, and that the user may write, is
    // rewritten in place. A new name and a link are refused.
    write_failure in_place(write_failure const& why)
    {
        if (at_name == entry::none)
            return why;
        if (at_name == entry::link)
            return write_failure(why).add(
                QStringLiteral("the file is a symbolic link, so it is not rewritten in place"));
        return rewrite_in_place(folder, name, content, why);
    }

    int const folder;
    QByteArray const& name;
    QByteArray const& path;
    QByteArray const& content;
    struct stat old = {};
    entry at_name = entry::none;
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
    if (!folder.valid())
        return write_failure::last_system();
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
