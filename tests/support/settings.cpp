/*
 * Gives each test process one home folder, fixed before main by the static at the end: the folder
 * named in HUEMILL_TEST_HOME when it exists, otherwise a temporary folder kept for the whole run.
 * HOME points at it and the XDG folder variables are cleared; every later call returns the same
 * path.
 */
#include "settings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace test_support {

namespace {
char const* const inherited_home = "HUEMILL_TEST_HOME";
}

QString isolate_settings()
{
    static QString const home = [] {
        QString path = QString::fromLocal8Bit(qgetenv(inherited_home));
        if (path.isEmpty() || !QDir(path).exists()) {
            static QTemporaryDir own;
            if (!own.isValid()) {
                // Better no test at all than one on the user's settings.
                std::fprintf(stderr, "cannot make a home folder for the test: %s\n", qPrintable(own.errorString()));
                std::abort();
            }
            path = own.path();
        }
        qputenv("HOME", QFile::encodeName(path));
        // Exported so that a child process started by the test reuses this home instead of making
        // its own.
        qputenv(inherited_home, QFile::encodeName(path));
        for (char const* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_PICTURES_DIR"})
            qunsetenv(name);
        return path;
    }();
    return home;
}

namespace {
[[maybe_unused]] QString const home_before_main = isolate_settings();
}

} // namespace test_support
