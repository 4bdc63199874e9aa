#pragma once

#include <QByteArray>
#include <QString>

// Puts `content` at `path`. The bytes go into a new file in the same folder,
// are flushed to the disk, and that file is renamed over the name: the name
// then holds either the whole old file or the whole new one. A link at the
// name is replaced, never followed, and anything there that is neither a
// regular file nor a link is left alone. Where the file system offers it
// (O_TMPFILE), the new file has no name while it is written and gets a short
// hidden one only just before the rename, so that a crash leaves nothing
// behind; else it has that name from the start.
//
// A replaced file keeps its owner and group, its extended attributes, its ACL
// and its permission bits less setuid, setgid and sticky, all set before the
// first byte is written; the new file never grants anyone more than the old
// one did. What the new file cannot take for want of room, quota or a working
// disk fails the whole replacement. A new file gets 0666 less the umask.
//
// A file the user may not write (read-only to them, by its bits or ACL) is
// refused before anything is made, as an open for writing would refuse it;
// root replaces it.
//
// Where the folder takes no new file (its mode, an immutable or append-only
// flag), or the user may not give a new file the old one's owner, group, ACL,
// an attribute or its bits, an existing regular file of a single name that
// the user may write is rewritten in place instead, and only once the
// rewrite can finish. That rewrite is not atomic: a kill or a power loss
// during it can leave the file part new and part old (in_place_rewrite.h).
//
// Empty when written, else why not, in the system's words ("No space left on
// device"), with what the file system did not allow appended. `opened`, when
// given, is false when the name refused the write (permissions, flags, what
// stands there, a file that may not be replaced) and true when the file was
// written or the device failed while it was (room, quota, I/O).
QString replace_file(QString const& path, QByteArray const& content, bool* opened = nullptr);

// What became of new content put at a file's name.
struct replacement
{
    enum outcome
    {
        // The whole new content is at the name, and the disk confirmed it.
        confirmed,
        // The whole new content is at the name, but the disk did not confirm
        // that it got there (a failed flush of the file or its folder).
        unconfirmed,
        // Not written: the name refused the write (permissions, flags, what
        // stands there, a file that may not be replaced).
        refused,
        // Not written: the device failed while it was written (room, quota,
        // I/O), or a rewrite in place failed part-way.
        failed,
    };

    outcome result = confirmed;
    // Empty exactly when confirmed.
    QString reason;

    bool at_name() const { return result == confirmed || result == unconfirmed; }
};

// As replace_file, with what became of the content.
replacement replace_file_with_outcome(QString const& path, QByteArray const& content);
