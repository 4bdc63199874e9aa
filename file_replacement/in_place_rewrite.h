#pragma once

#include <file_replacement/write_failure.h>

#include <QByteArray>

// Rewrites the regular file `name` in the folder with `content`, for `why` a
// new file cannot take its place (the folder takes no new file, or the user
// may not give a new file the old one's owner, group, ACL, an attribute or
// its bits). A file of several names is refused.
//
// Not atomic: a kill or a power loss part-way can leave the file part new
// and part old. So the first byte is overwritten only once the rewrite can
// finish: the new length is set aside, blocks shared with a reflink copy are
// given a copy of their own, and a file system that writes every overwrite
// to new blocks has free room for the whole content. Another rewrite of the
// same file through here waits until this one is flushed. Setuid, setgid and
// sticky are dropped before the first byte, as a replaced file drops them.
//
// A write that fails all the same says that the old file was partly
// overwritten; a flush or close that fails once all is written says that the
// new file was written but may not have reached the disk. Where the file
// cannot be opened, the open's error comes with `why`'s details.
write_failure rewrite_in_place(int folder, QByteArray const& name, QByteArray const& content, write_failure const& why);
