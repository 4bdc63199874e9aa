#include <file_replacement/new_file.h>

#include <file_replacement/descriptor.h>

#include <cerrno>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A hidden name of 15 bytes, which fits wherever the file's own name fits.
QByteArray hidden_name()
{
    static char const letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random(std::random_device{}());
    QByteArray name = QByteArrayLiteral(".huemill-");
    for (int i = 0; i < 6; ++i)
        name += letters[random() % (sizeof letters - 1)];
    return name;
}

int const attempts = 100;

} // namespace

new_file::new_file(int folder, kind how, mode_t mode)
    : folder(folder)
    , how(how)
{
    if (how == kind::unnamed) {
#if defined(O_TMPFILE)
        // EOPNOTSUPP where the file system has none, EISDIR where the kernel
        // predates them. Made again after a signal: an unnamed file that was
        // not handed over is gone.
        file = descriptor(
            retried([&] { return ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY, mode); }));
        if (!file.valid())
            made = write_failure::last_system();
#else
        made = write_failure::system(EOPNOTSUPP);
#endif
        return;
    }
    // Not made again after a signal: a file made all the same would keep its
    // hidden name, as the next try takes another.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        QByteArray name = hidden_name();
        file = descriptor(
            ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode));
        if (file.valid()) {
            hidden = std::move(name);
            return;
        }
        if (errno != EEXIST)
            break;
    }
    made = write_failure::last_system();
}

new_file::~new_file()
{
    discard();
}

QByteArray new_file::discard()
{
    file.close();
    QByteArray left;
    if (!hidden.isEmpty() && ::unlinkat(folder, hidden.constData(), 0) != 0 && errno != ENOENT)
        left = hidden;
    hidden.clear();
    return left;
}

// 0 or errno. Needs CAP_DAC_READ_SEARCH.
int new_file::link_by_descriptor(QByteArray const& name) const
{
#if defined(__linux__)
    return ::linkat(fd(), "", folder, name.constData(), AT_EMPTY_PATH) == 0 ? 0 : errno;
#else
    (void)name;
    return EOPNOTSUPP;
#endif
}

// 0 or errno. Needs /proc, and no capability.
int new_file::link_through_proc(QByteArray const& name) const
{
#if defined(__linux__)
    return ::linkat(AT_FDCWD, descriptor_path(fd()).constData(), folder, name.constData(), AT_SYMLINK_FOLLOW) == 0
        ? 0
        : errno;
#else
    (void)name;
    return EOPNOTSUPP;
#endif
}

write_failure new_file::give_name()
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        QByteArray name = hidden_name();
        int error = link_by_descriptor(name);
        if (error != 0 && error != EEXIST)
            error = link_through_proc(name);
        if (error == 0) {
            hidden = std::move(name);
            return write_failure();
        }
        if (error != EEXIST)
            return write_failure::system(error);
    }
    return write_failure::system(EEXIST);
}

new_file::taken new_file::take_over(QByteArray const& name)
{
    if (how == kind::unnamed) {
        if (write_failure unnamed = give_name())
            return taken{unnamed, true};
    } else if (int const closed = file.close()) {
        return taken{write_failure::system(closed)};
    }
    // Nothing between the naming and the rename, where a crash would leave
    // the hidden file. rename replaces a link at the name, never follows it.
    if (retried([&] { return ::renameat(folder, hidden.constData(), folder, name.constData()); }) != 0)
        return taken{write_failure::last_system()};
    hidden.clear();
    file.close();
    return taken{};
}
