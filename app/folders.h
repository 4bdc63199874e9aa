#pragma once

#include <QStandardPaths>
#include <QString>

// The user's Pictures folder: where patterns and LUTs go until the user
// chooses another folder.
inline QString pictures_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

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
