#pragma once

#include <QByteArray>
#include <QString>

// Puts `content` at `path` as one whole file, or leaves what is there as it
// was. The bytes go into a new file in the same folder, are flushed to the
// disk, and that file is renamed over the name: a link at the name is
// replaced, never followed, and anything there that is neither a regular
// file nor a link is left alone. Where the file system offers it (O_TMPFILE),
// the new file has no name while it is written and gets a short hidden one
// only just before the rename, so that a crash leaves nothing behind; else
// it has that name from the start.
//
// A replaced file keeps its owner and group (as far as the user may give
// them), its extended attributes, its ACL and its permission bits less
// setuid, setgid and sticky, all set before the first byte is written; the
// new file never grants anyone more than the old one did. What the new file
// cannot take for want of room, quota or a working disk fails the whole
// replacement. A new file gets 0666 less the umask.
//
// Where the folder takes no new file (its mode, an immutable or append-only
// flag), or the user may not give a new file the old one's owner, group or
// ACL, an existing regular file of a single name is rewritten in place
// instead, and only once the rewrite can finish (new_file.h,
// in_place_rewrite.h).
//
// Empty when written, else why not, in the system's words ("No space left on
// device"), with what the file system did not allow appended. `opened`, when
// given, is false when the name refused the write (permissions, flags, what
// stands there, a file that may not be replaced) and true when the LUT was
// written or the device failed while it was (room, quota, I/O).
QString replace_file(QString const& path, QByteArray const& content, bool* opened = nullptr);
