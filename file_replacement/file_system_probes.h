#pragma once

#include <file_replacement/write_failure.h>

#include <QtGlobal>

// What the file system under a folder or file does with a replacement, each
// asked before the first byte of the new content is written; unshare() also
// changes the file then, though not its content.

// A folder marked append-only takes new names but lets none be renamed over
// or removed: each temporary file would stay. False where its file system
// keeps no such flag.
bool append_only(int folder);

// False where the file system keeps no permission bits of its own (vfat,
// msdos, exFAT), so that a refused change of them takes nothing from the file.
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
overwrite overwrite_of(int fd);

// Gives the first `length` bytes of the file blocks of their own, where
// another file shares them: an overwrite then needs no new ones. Fails with
// EOPNOTSUPP where the file system cannot.
write_failure unshare(int fd, qint64 length);

// Whether the file system holds `size` free bytes for the user.
write_failure room_for(int fd, qint64 size);
