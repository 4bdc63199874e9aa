/*
 * Answers, before a replacement writes, how the file system under a descriptor will treat it:
 * whether a folder is append-only, whether permission bits are kept, how an overwrite finds
 * blocks, and whether there is free room. unshare() gives a reflinked file blocks of its own. On
 * Linux the answers come from ioctl, statx and the statfs magic number. Elsewhere each probe falls
 * back to false, true, in_place or EOPNOTSUPP. overwrite_of() relies on shares_blocks(), which
 * walks the file's extent map.
 */
#include <file_replacement/file_system_probes.h>

#include <system_io/descriptor.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#if defined(__linux__)
#include <linux/falloc.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#endif

namespace {

#if defined(__linux__)
// Any extent of the file that another file shares (a reflink copy), or that
// cannot be told.
bool shares_blocks(int fd)
{
    int const count = 32;
    alignas(fiemap) char buffer[sizeof(fiemap) + count * sizeof(fiemap_extent)];
    auto* const map = reinterpret_cast<fiemap*>(buffer);
    // Reads the extent map in batches of 32, each asking from `start` to the end. The next batch
    // starts just past the last extent returned.
    for (__u64 start = 0;;) {
        std::memset(buffer, 0, sizeof buffer);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = count;
        // A failed ioctl counts as shared, since sharing cannot then be ruled out.
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0)
            return true;
        // No extents from `start` on means nothing shared is left, for example an empty file.
        if (map->fm_mapped_extents == 0)
            return false;
        for (__u32 i = 0; i < map->fm_mapped_extents; ++i) {
            if (map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED)
                return true;
            if (map->fm_extents[i].fe_flags & FIEMAP_EXTENT_LAST)
                return false;
        }
        fiemap_extent const& last = map->fm_extents[map->fm_mapped_extents - 1];
        start = last.fe_logical + last.fe_length;
    }
}
#endif

} // namespace

bool append_only(int folder)
{
#if defined(__linux__)
    int flags = 0;
    if (::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0)
        return (flags & FS_APPEND_FL) != 0;
#if defined(STATX_ATTR_APPEND)
    // A folder that may not be read is open only as a path (O_PATH), which
    // takes no ioctl.
    struct statx info;
    // Only attributes the mask reports as supported count, so an unset bit the file system cannot
    // report reads as not append-only.
    if (::statx(folder, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, 0, &info) == 0)
        return (info.stx_attributes_mask & info.stx_attributes & STATX_ATTR_APPEND) != 0;
#endif
#else
    (void)folder;
#endif
    return false;
}

bool keeps_bits(int fd)
{
#if defined(__linux__)
    struct statfs fs;
    if (::fstatfs(fd, &fs) == 0) {
        long const type = long(fs.f_type);
        // The FAT family (msdos, vfat, exFAT) has no permission bits of its own.
        return type != long(MSDOS_SUPER_MAGIC) && type != long(EXFAT_SUPER_MAGIC);
    }
#else
    (void)fd;
#endif
    return true;
}

overwrite overwrite_of(int fd)
{
#if defined(__linux__)
    long const zfs = 0x2fc12fc1, bcachefs = 0xca451a4e;
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return overwrite::in_place;
    long const type = long(fs.f_type);
    if (type == long(BTRFS_SUPER_MAGIC) || type == zfs || type == bcachefs)
        return overwrite::new_blocks;
    // Only XFS is walked for shared extents.
    if (type == long(XFS_SUPER_MAGIC) && shares_blocks(fd))
        return overwrite::unshares;
#else
    (void)fd;
#endif
    return overwrite::in_place;
}

write_failure unshare(int fd, qint64 length)
{
#if defined(__linux__) && defined(FALLOC_FL_UNSHARE_RANGE)
    // An empty range has nothing to unshare.
    if (length <= 0)
        return write_failure();
    if (retried([&] { return ::fallocate(fd, FALLOC_FL_UNSHARE_RANGE, 0, off_t(length)); }) == 0)
        return write_failure();
    // ENOSYS, EINVAL: a kernel or file system that predates it.
    if (errno == ENOSYS || errno == EINVAL)
        return write_failure::system(EOPNOTSUPP);
    return write_failure::last_system();
#else
    (void)fd;
    (void)length;
    return write_failure::system(EOPNOTSUPP);
#endif
}

write_failure room_for(int fd, qint64 size)
{
    struct statvfs room;
    if (::fstatvfs(fd, &room) != 0)
        return write_failure::last_system();
    // This is the room available to an unprivileged user: 1000 free blocks of 4096 bytes give
    // 4,096,000 bytes, so a size of 5,000,000 fails with ENOSPC.
    if (qint64(room.f_bavail) * qint64(room.f_frsize) < size)
        return write_failure::system(ENOSPC);
    return write_failure();
}
