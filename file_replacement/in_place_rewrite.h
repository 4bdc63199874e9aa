#pragma once

#include <file_replacement/write_failure.h>

#include <QByteArray>

// What became of a rewrite in place.
struct rewrite
{
    // None when the file holds the whole new content and the disk has it.
    write_failure failure;
    // By the time no other rewrite was under way, the name held another file
    // than the one opened, or none (another writer replaced or removed it):
    // nothing was written, and the caller looks at the name again.
    bool name_moved = false;
};

// Rewrites the regular file `name` in the folder with `content`, for `why` a
// new file cannot take its place (the folder takes no new file, or the user
// may not give a new file the old one's owner, group, ACL, an attribute or
// its bits).
//
// Not atomic: a kill or a power loss part-way can leave the file part new
// and part old. So the first byte is overwritten only once the rewrite can
// finish: the new length is set aside, blocks shared with a reflink copy are
// given a copy of their own, and a file system that writes every overwrite
// to new blocks has free room for the whole content. Another rewrite of the
// same file through here, in this run of the program or another, waits
// until this one is flushed. Setuid, setgid and sticky are dropped before
// the first byte, as a replaced file drops them.
//
// Returns no failure once the file holds the whole new content, flushed;
// name_moved where the name no longer held the file opened. On failure
// returns why, and says what the file holds:
// - before the first byte (a file of several names, too little room, a lock
//   another program holds for more than a few seconds): it is as it was;
//   where it cannot be opened, the open's error comes with `why`'s details;
// - part-way: "the earlier file was partly overwritten";
// - once it holds the whole new content, exactly (a failed cut to length,
//   flush or close): "the new file was written but may not have reached the
//   disk", marked written_unconfirmed().
rewrite rewrite_in_place(int folder, QByteArray const& name, QByteArray const& content, write_failure const& why);
