#pragma once

#include <file_replacement/write_failure.h>

#include <QByteArray>

#include <sys/stat.h>

// Gives a new file, made 0600 and not yet written, what the old file (`old`,
// its attributes read at `old_path`) had: its owner and group, its extended
// attributes while the new file may still be changed by its owner, its ACL,
// then its permission bits without setuid, setgid and sticky. The new file
// then grants nobody more than the old one did. Passed over: a file system
// that keeps no attributes or no bits (vfat), and an attribute in a
// namespace that only the system's rules let a user set (trusted.,
// security., system.).
//
// Returns no failure once the new file has all of that. On failure returns
// why: a refusal (EPERM, EACCES) of the owner, group, ACL, another attribute
// or the bits fails with that code (write_failure::refuses_new_file), and
// the caller may then rewrite the old file in place; any other error (no
// room, no quota, I/O) fails for whatever part could not be carried over.
write_failure keep_metadata(int fd, struct stat const& old, QByteArray const& old_path);

// Returns the path at which the old file's attributes are read, as the
// folder's descriptor may be one that takes no attribute calls (O_PATH):
// through that descriptor in /proc where /proc is there, else `path`.
QByteArray attribute_path(int folder, QByteArray const& name, QByteArray const& path);
