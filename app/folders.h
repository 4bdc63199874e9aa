#pragma once

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

// The user's Pictures folder: where patterns and LUTs go until the user
// chooses another folder.
inline QString pictures_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

// The folder itself where it is there, else the nearest of its parents that
// is. Qt's own dialog, given a folder that is not there, would open in its
// parent with the missing folder's name typed as the file's.
inline QString nearest_folder(QString const& folder)
{
    if (folder.isEmpty())
        return folder;
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo(path).isDir()) {
        QString const parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    return path;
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
