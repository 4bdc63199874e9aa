#pragma once

#include <QString>
#include <QStringList>

// Why a file could not be written, or nothing: the system's error in its own
// words ("No space left on device"), or what stands in the way, followed by
// what the program did about it ("; it is left as it is").
class write_failure
{
public:
    // No failure.
    write_failure() = default;
    static write_failure system(int code);
    // errno as it is now.
    static write_failure last_system();
    // Not the system's error: something at the name that is not written to.
    static write_failure in_the_way(QString const& what);

    explicit operator bool() const { return failed; }
    int code() const { return error; }

    // Appends "; " and the detail.
    write_failure& add(QString const& detail);
    // The same details after another system error: what was tried instead
    // failed for a reason of its own.
    write_failure under(int code) const;

    // The name refused the write (permissions, flags, what stands there, a
    // file that may not be replaced), rather than the device failing while
    // it was written (room, quota, I/O): what the caller tells as "could not
    // open" from "could not write".
    bool refused() const;

    // The user may not make or shape a new file as the old one was (its
    // owner, group, ACL, an attribute or its bits; the folder's mode): the
    // old file may still be rewritten in place. Any other failure, such as
    // no room, is reported as it is.
    bool refuses_new_file() const;

    // The whole new content is at the name all the same: only its way to
    // the disk is in doubt (a failed flush once every byte was written).
    write_failure& written_unconfirmed();
    bool unconfirmed() const { return failed && content_at_name; }

    // Empty when there is no failure.
    QString text() const;

private:
    bool failed = false;
    bool content_at_name = false;
    int error = 0;
    QString what;
    QStringList details;
};
