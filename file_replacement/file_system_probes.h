#pragma once

#include <file_replacement/write_failure.h>

#include <QtGlobal>

// What the file system under a folder or file does with a replacement, each
// asked before the first byte of the new content is written; unshare() also
// changes the file then, though not its content.

// Returns whether the folder is marked append-only: it takes new names but
// lets none be renamed over or removed, so each temporary file would stay.
// False where its file system keeps no such flag, or the flag cannot be read.
bool append_only(int folder);

// Returns false where the file system keeps no permission bits of its own
// (vfat, msdos, exFAT), so that a refused change of them takes nothing from
// the file; true elsewhere, or where it cannot be told.
bool keeps_bits(int fd);

// How an overwrite of the file finds its blocks.
enum class overwrite
{
    // In the blocks the file holds (ext4, tmpfs, XFS without shared extents).
    in_place,
    // In new blocks for those another file shares (XFS with a reflink copy),
    // which can be given a copy of their own first.
    unshares,
    // Always in new blocks (btrfs, ZFS, bcachefs): it takes free room for
    // the whole new content.
    new_blocks,
};
// Returns how the file's overwrite finds its blocks; in_place where the file
// system cannot be told.
overwrite overwrite_of(int fd);

// Gives the first `length` bytes of the file blocks of their own, where
// another file shares them: an overwrite then needs no new ones. Returns no
// failure once they are the file's own. On failure returns the system's
// error; EOPNOTSUPP where the file system cannot unshare.
write_failure unshare(int fd, qint64 length);

// Returns no failure where the file system holds `size` free bytes for the
// user. On failure returns ENOSPC, or the error of the call that asks.
write_failure room_for(int fd, qint64 size);
