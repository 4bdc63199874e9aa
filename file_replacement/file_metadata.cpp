#include <file_replacement/file_metadata.h>

#include <file_replacement/descriptor.h>
#include <file_replacement/file_system_probes.h>
#include <system_io/descriptor.h>

#include <QList>

#include <cerrno>

#include <unistd.h>

#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace {

QString const not_kept = QStringLiteral("a new file cannot keep the file's owner, group or access list");

// A normal user may give the file only a group of theirs.
write_failure keep_owner(int fd, struct stat const& old)
{
    struct stat made;
    if (retried([&] { return ::fstat(fd, &made); }) != 0)
        return write_failure::last_system().add(not_kept);
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid)
        && retried([&] { return ::fchown(fd, old.st_uid, old.st_gid); }) != 0)
        return write_failure::last_system().add(not_kept);
    return write_failure();
}

#if defined(__linux__)
char const access_list[] = "system.posix_acl_access";

// Namespaces that only the system's own rules let a user set: an attribute
// there that is refused is passed over.
bool guarded(QByteArray const& attribute, int error)
{
    return (error == EPERM || error == EACCES)
        && (attribute.startsWith("trusted.") || attribute.startsWith("security.") || attribute.startsWith("system."));
}

// The attribute's value, or errno.
int read_attribute(QByteArray const& path, char const* attribute, QByteArray& value)
{
    for (;;) {
        ssize_t const size = retried([&] { return ::lgetxattr(path.constData(), attribute, nullptr, 0); });
        if (size < 0)
            return errno;
        value.resize(int(size));
        ssize_t const n = retried([&] { return ::lgetxattr(path.constData(), attribute, value.data(), size_t(size)); });
        if (n >= 0) {
            value.resize(int(n));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
}

int set_attribute(int fd, char const* attribute, QByteArray const& value)
{
    return retried([&] { return ::fsetxattr(fd, attribute, value.constData(), size_t(value.size()), 0); });
}

// The names of the file's attributes, or errno.
int attribute_names(QByteArray const& path, QList<QByteArray>& names)
{
    QByteArray list;
    for (;;) {
        ssize_t const size = retried([&] { return ::llistxattr(path.constData(), nullptr, 0); });
        if (size < 0)
            return errno;
        list.resize(int(size));
        ssize_t const n = retried([&] { return ::llistxattr(path.constData(), list.data(), size_t(size)); });
        if (n >= 0) {
            list.resize(int(n));
            break;
        }
        if (errno != ERANGE)
            return errno;
    }
    names = list.split('\0');
    return 0;
}

// Copied while the new file is still its owner's to change: a read-only
// file's bits would refuse them. The ACL comes on its own; the IMA and EVM
// attributes vouch for the old bytes, not for these.
write_failure copy_attributes(int fd, QByteArray const& path)
{
    QString const not_taken = QStringLiteral("the new file cannot take the file's extended attributes");
    QList<QByteArray> names;
    if (int const listed = attribute_names(path, names))
        return listed == EOPNOTSUPP ? write_failure() : write_failure::system(listed).add(not_taken);
    for (QByteArray const& attribute : names) {
        if (attribute.isEmpty() || attribute == access_list || attribute == "security.ima"
            || attribute == "security.evm")
            continue;
        QByteArray value;
        if (int const read = read_attribute(path, attribute.constData(), value)) {
            // ENODATA: gone since it was listed.
            if (read == ENODATA || read == EOPNOTSUPP || guarded(attribute, read))
                continue;
            return write_failure::system(read).add(not_taken);
        }
        if (set_attribute(fd, attribute.constData(), value) != 0) {
            int const set = errno;
            if (set == EOPNOTSUPP || guarded(attribute, set))
                continue;
            return write_failure::system(set).add(not_taken);
        }
    }
    return write_failure();
}

// The old file's access ACL, or none where the old had none: the folder's
// default ACL gives a new file entries of its own, which the old file did
// not grant. Before the bits, so that the inherited entries do not get the
// old group bits as their mask.
write_failure keep_access_list(int fd, QByteArray const& path)
{
    QByteArray value;
    int const read = read_attribute(path, access_list, value);
    if (read == EOPNOTSUPP)
        return write_failure(); // the file system keeps none
    if (read == ENODATA) {
        if (retried([fd] { return ::fremovexattr(fd, access_list); }) == 0 || errno == ENODATA || errno == EOPNOTSUPP)
            return write_failure();
        return write_failure::last_system().add(not_kept);
    }
    if (read != 0)
        return write_failure::system(read).add(not_kept);
    if (set_attribute(fd, access_list, value) != 0)
        return write_failure::last_system().add(not_kept);
    return write_failure();
}
#endif

// A file system that keeps no permission bits (vfat) may refuse to change
// them, or say it cannot: the new file is then no more open than it was
// made, and the old one had no bits of its own to lose. Elsewhere EPERM is a
// refusal like the owner's.
write_failure keep_bits(int fd, struct stat const& old)
{
    if (retried([&] { return ::fchmod(fd, old.st_mode & 0777); }) == 0 || errno == EOPNOTSUPP)
        return write_failure();
    if (errno == EPERM && !keeps_bits(fd))
        return write_failure();
    return write_failure::last_system().add(QStringLiteral("the new file cannot take the file's permission bits"));
}

} // namespace

write_failure keep_metadata(int fd, struct stat const& old, QByteArray const& old_path)
{
    if (write_failure owner = keep_owner(fd, old))
        return owner;
#if defined(__linux__)
    if (write_failure attributes = copy_attributes(fd, old_path))
        return attributes;
    if (write_failure acl = keep_access_list(fd, old_path))
        return acl;
#else
    (void)old_path;
#endif
    return keep_bits(fd, old);
}

QByteArray attribute_path(int folder, QByteArray const& name, QByteArray const& path)
{
    QByteArray const through_folder = descriptor_path(folder) + '/' + name;
    struct stat info;
    return ::lstat(through_folder.constData(), &info) == 0 ? through_folder : path;
}
