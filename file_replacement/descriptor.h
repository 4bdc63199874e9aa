#pragma once

#include <QByteArray>

// Returns the path in /proc that stands for the file a descriptor is open
// on: for the calls that take a path and no descriptor. It names the file
// only where /proc is mounted.
inline QByteArray descriptor_path(int fd)
{
    return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
}
