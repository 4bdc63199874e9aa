#pragma once

#include <lut/write_failure.h>

#include <QByteArray>

#include <sys/stat.h>

// Gives a new file, made 0600 and not yet written, what the old file (`old`,
// its attributes read at `old_path`) had: its owner and group, its extended
// attributes while the new file may still be changed by its owner, its ACL,
// then its permission bits without setuid, setgid and sticky. The new file
// then grants nobody more than the old one did.
//
// A file system that keeps no attributes, or an attribute in a namespace the
// user may not set (trusted., security.), is passed over. Everything else
// fails: EPERM or EACCES where the owner, group or ACL may not be given (the
// caller may then rewrite the old file in place), and any other error (no
// room, no quota, I/O) for whatever part could not be carried over.
write_failure keep_metadata(int fd, struct stat const& old, QByteArray const& old_path);

// Where the old file's attributes are read, by a path, as the folder's
// descriptor may be one that takes no attribute calls (O_PATH): through that
// descriptor in /proc where /proc is there, else the path the caller gave.
QByteArray attribute_path(int folder, QByteArray const& name, QByteArray const& path);
