#pragma once

#include <lut/write_failure.h>

#include <QByteArray>

// Rewrites the regular file `name` in the folder with `content`, for `why` a
// new file cannot take its place (the folder takes no new file, or a new
// file could not keep the old one's owner, group or ACL). A file of several
// names is refused. The first byte is overwritten only once the rewrite can
// finish: the new length is set aside, blocks shared with a reflink copy are
// given a copy of their own, and a file system that writes every overwrite
// to new blocks has free room for the whole content. A rewrite that fails
// all the same says that the old file was partly overwritten.
//
// Where the file cannot be opened, the open's error comes with `why`'s
// details.
write_failure rewrite_in_place(int folder, QByteArray const& name, QByteArray const& content, write_failure const& why);
