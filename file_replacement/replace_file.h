#pragma once

#include <QByteArray>
#include <QString>

// Puts new content at a file's name. The bytes go into a new file in the
// same folder, are flushed to the disk, and that file is renamed over the
// name: the name then holds either the whole old file or the whole new one.
// A link at the name is replaced, never followed, and anything there that is
// neither a regular file nor a link is left alone. Where the file system
// offers it (O_TMPFILE), the new file has no name while it is written and
// gets a short hidden one only just before the rename, so that a crash
// leaves nothing behind; else it has that name from the start.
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
// flag) or lets none be renamed over the name, or the user may not give a
// new file the old one's owner, group, ACL, an attribute or its bits, an
// existing regular file of a single name that the user may write is
// rewritten in place instead, and only once the rewrite can finish. That
// rewrite is not atomic: a kill or a power loss during it can leave the file
// part new and part old (in_place_rewrite.h). It waits a few seconds at most
// for a lock that another program holds on the file, and leaves the file as
// it is after that.
//
// Precondition: SIGXFSZ is ignored (main does so), so that a write over the
// file size limit fails with EFBIG rather than ending the program.

// What became of new content put at a file's name.
struct replacement
{
    enum outcome
    {
        // The whole new content is at the name, and the disk confirmed it.
        confirmed,
        // The whole new content is at the name, but the disk did not confirm
        // that it got there: a flush of the folder after the rename failed,
        // or a rewrite in place failed to cut, flush or close the file once
        // it held every byte. It may not survive a restart.
        unconfirmed,
        // Not written: the name refused the write (permissions, flags, what
        // stands there, a file that may not be replaced, a folder that is
        // not there). What was at the name is as it was.
        refused,
        // Not written: the device failed while it was written (room, quota,
        // I/O), or the file was locked by another program. What was at the
        // name is as it was, unless the reason says that a rewrite in place
        // partly overwrote it.
        failed,
    };

    outcome result = confirmed;
    // Empty exactly when confirmed; else why, in the system's words ("No
    // space left on device"), with what the program found or did appended
    // ("; the file is read-only").
    QString reason;

    // Returns whether the whole new content is at the name.
    bool at_name() const { return result == confirmed || result == unconfirmed; }
};

// Puts `content` at `path`. Returns what became of it, and why where it is
// not confirmed.
replacement replace_file_with_outcome(QString const& path, QByteArray const& content);

// Puts `content` at `path`. Returns an empty text when the whole content is
// at the name and confirmed. On failure, or where the disk did not confirm
// it, returns why (replacement::reason). `opened`, when given, is false where
// the name refused the write (replacement::refused), else true.
QString replace_file(QString const& path, QByteArray const& content, bool* opened = nullptr);
