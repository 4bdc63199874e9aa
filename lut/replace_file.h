#pragma once

#include <QByteArray>
#include <QString>

// Puts `content` at `path` as one whole file, or leaves what is there as it
// was. The bytes go into a new file of a short hidden name in the same
// folder, are flushed to the disk, and that file is renamed over the name:
// a link at the name is replaced, never followed, and anything there that is
// neither a regular file nor a link is left alone. A replaced file keeps its
// permission bits; a new one gets 0666 less the umask.
//
// Where the folder takes no new file, an existing regular file of a single
// name is rewritten in place instead, and only once its new length is set
// aside, so that a rewrite that cannot finish does not start.
//
// Empty when written, else why not, in the system's words ("No space left on
// device"), with what the file system did not allow appended. `opened`, when
// given, tells whether a file to write into was made (or opened) at all.
QString replace_file(QString const& path, QByteArray const& content, bool* opened = nullptr);
