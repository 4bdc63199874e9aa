#pragma once

#include <QString>

// Where a file or folder dialog opens for a folder. The macOS dialog opens
// inside a folder only when given a file name in it; Qt's own dialog would
// put that name in its field, so that accepting the folder at once fails.
inline QString dialog_start_path(QString const& folder)
{
#if defined(Q_OS_MACOS)
    return folder + QStringLiteral("/dummy.file");
#else
    return folder;
#endif
}
