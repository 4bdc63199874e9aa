#pragma once

#include <QString>
#include <QStringList>

// Why a file could not be written, or nothing: the system's error in its own
// words ("No space left on device"), or what stands in the way, followed by
// what the program did about it ("; it is left as it is"). A failure that
// came once every byte was at the name says so (written_unconfirmed).
class write_failure
{
public:
    // No failure.
    write_failure() = default;
    // Returns the failure of the system's error `code`.
    static write_failure system(int code);
    // Returns the failure of errno as it is now.
    static write_failure last_system();
    // Returns a failure that is not the system's error: `what` stands at the
    // name and is not written to.
    static write_failure in_the_way(QString const& what);

    explicit operator bool() const { return failed; }
    // Returns the system's error, or 0 for what stands in the way.
    int code() const { return error; }

    // Appends "; " and the detail; returns this failure.
    write_failure& add(QString const& detail);
    // Returns a failure of `code` with these details: what was tried instead
    // failed for a reason of its own, and wrote nothing.
    write_failure under(int code) const;

    // Returns whether the name refused the write (permissions, flags, what
    // stands there, a file that may not be replaced), rather than the device
    // failing while it was written (room, quota, I/O): what the caller tells
    // as "could not open" from "could not write".
    bool refused() const;

    // Returns whether the user may not make or shape a new file as the old
    // one was (its owner, group, ACL, an attribute or its bits; the folder's
    // mode or flags): the old file may still be rewritten in place. Any other
    // failure, such as no room, is reported as it is.
    bool refuses_new_file() const;

    // Marks a failure that came once the whole new content was at the name
    // (a flush of the file or its folder): only its way to the disk is in
    // doubt. Returns this failure.
    write_failure& written_unconfirmed();
    // Returns whether the whole new content is at the name all the same.
    bool unconfirmed() const { return failed && content_at_name; }

    // Returns the text of the failure; empty when there is none.
    QString text() const;

private:
    bool failed = false;
    bool content_at_name = false;
    int error = 0;
    QString what;
    QStringList details;
};
