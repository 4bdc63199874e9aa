/*
 * Builds write_failure values, either from a system error number or from a description of what
 * stands in the way (error then stays 0), with details chained on through add(). refused() turns a
 * failure into a yes/no decision, and text() turns it into a message.
 */
#include <lut/write_failure.h>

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

// Keeps the details gathered so far but takes `code` as the cause, dropping any `what`.
write_failure write_failure::under(int code) const
{
    write_failure failure = system(code);
    failure.details = details;
    return failure;
}

bool write_failure::refused() const
{
    if (!failed)
        return false;
    // An in_the_way failure keeps error 0, so it counts as refused.
    switch (error) {
    case 0: // something in the way
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
    case EISDIR:
    case ENOTDIR:
    case ENOENT:
    case ELOOP:
    case ENAMETOOLONG:
    case EEXIST:
    case EXDEV:
    case EINVAL:
        return true;
    default:
        return false;
    }
}

QString write_failure::text() const
{
    if (!failed)
        return QString();
    // A set `what` replaces the system text; e.g. what "a folder" with detail "x" gives "a folder;
    // x".
    QString text = what.isEmpty() ? qt_error_string(error) : what;
    for (QString const& detail : details)
        text += QStringLiteral("; ") + detail;
    return text;
}
