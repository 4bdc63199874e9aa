#pragma once

// Folders closed to new files for the time of one row: by their mode (0555:
// no entry made or removed; 0333: nor the folder read either), under a user
// whom the bits bind, as they do not bind root (bound_by_bits.h); and by an
// inode flag where one is given (file_flag.h), set after the mode, as a flag
// keeps the mode from changing. At reopen() or at the end, however the row
// ends, the thread is as before, then the flags are lifted, then the modes
// are as before.

#include <support/bound_by_bits.h>
#include <support/file_flag.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>

class closed_folder
{
public:
    // The folders keep their mode, closed by the flag alone, and the thread
    // is not bound.
    static constexpr mode_t mode_kept = mode_t(-1);

    closed_folder(QStringList const& folders, mode_t mode, int flag = 0)
    {
        if (mode != mode_kept) {
            for (QString const& folder : folders) {
                QByteArray const native = QFile::encodeName(folder);
                struct stat info;
                bool const changed = ::stat(native.constData(), &info) == 0 && ::chmod(native.constData(), mode) == 0;
                if (changed)
                    modes.emplace_back(native, info.st_mode & 07777);
                modes_set = modes_set && changed;
            }
        }
        if (flag != 0) {
            for (QString const& folder : folders) {
                flags.push_back(std::make_unique<file_flag>(folder, flag));
                flags_set = flags_set && flags.back()->set;
            }
        }
        if (mode != mode_kept) {
            user.emplace();
            bound = user->active;
        }
    }
    ~closed_folder() { reopen(); }
    closed_folder(closed_folder const&) = delete;
    closed_folder& operator=(closed_folder const&) = delete;

    void reopen()
    {
        user.reset();
        flags.clear();
        for (auto const& [native, mode] : modes)
            ::chmod(native.constData(), mode);
        modes.clear();
    }

    // Whether every folder took the mode, and every one the flag.
    bool modes_set = true;
    bool flags_set = true;
    // Whether the thread is bound by the bits; true where the mode is kept.
    bool bound = true;

private:
    std::vector<std::pair<QByteArray, mode_t>> modes;
    std::vector<std::unique_ptr<file_flag>> flags;
    std::optional<bound_by_bits> user;
};
