#include <file_replacement/write_failure.h>

#include <cerrno>

write_failure write_failure::system(int code)
{
    write_failure failure;
    failure.failed = true;
    failure.error = code;
    return failure;
}

write_failure write_failure::last_system()
{
    return system(errno);
}

write_failure write_failure::in_the_way(QString const& what)
{
    write_failure failure;
    failure.failed = true;
    failure.what = what;
    return failure;
}

write_failure& write_failure::add(QString const& detail)
{
    details << detail;
    return *this;
}

write_failure write_failure::under(int code) const
{
    write_failure failure = system(code);
    failure.details = details;
    return failure;
}

write_failure& write_failure::written_unconfirmed()
{
    content_at_name = true;
    return *this;
}

bool write_failure::refused() const
{
    if (!failed)
        return false;
    switch (error) {
    case 0: // something other than a file stands at the name
    case EACCES: // the folder's or the file's permissions
    case EPERM: // an immutable or append-only flag, a sticky folder, an owner not given
    case EROFS: // a file system mounted read-only
    case EBUSY: // a mount point at the name
    case ETXTBSY: // a program running from the file
    case EISDIR: // a folder at the name, or no name after the last slash
    case ENOTDIR: // a part of the path that is no folder
    case ENOENT: // a folder of the path that is not there
    case ELOOP: // a link where none is followed, or too many on the path
    case ENAMETOOLONG: // a name longer than the file system takes
    case EEXIST: // no hidden name left free in the folder
    case EXDEV: // a file mounted over the name, on another file system
    case EINVAL: // a name the file system does not take (vfat's characters), or no file there now
        return true;
    default:
        return false;
    }
}

bool write_failure::refuses_new_file() const
{
    return failed && (error == EACCES || error == EPERM);
}

QString write_failure::text() const
{
    if (!failed)
        return QString();
    QString text = what.isEmpty() ? qt_error_string(error) : what;
    for (QString const& detail : details)
        text += QStringLiteral("; ") + detail;
    return text;
}
