#pragma once

// The files a test makes and looks at: what a file holds, a file written in
// one step, what a folder holds, and a folder of a row's own.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

namespace test_files {

// What the file holds. One that cannot be read gives a marker no file of a
// test holds, with the reason, so that a comparison fails and says why
// rather than matching an empty file.
inline QByteArray read_all(QString const& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable: " + f.errorString().toLocal8Bit() + '>';
    return f.readAll();
}

// A file of the given bytes, made or truncated; a failure fails the test.
inline void put(QString const& path, QByteArray const& bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path + QStringLiteral(": ") + f.errorString()));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// Every entry of the folder, sorted by name: hidden ones, folders, links,
// pipes, sockets and devices too, so that nothing left behind goes unseen.
inline QStringList entries(QString const& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A new, empty folder under `parent` for the row that runs now, named after
// its test function and counted over the whole run, so that no two rows, nor
// a row run again, share one. Empty when it cannot be made.
inline QString row_folder(QString const& parent)
{
    static int rows = 0;
    QString const path =
        QDir(parent).filePath(QStringLiteral("%1_%2").arg(QLatin1String(QTest::currentTestFunction())).arg(++rows));
    return QDir().mkpath(path) ? path : QString();
}

} // namespace test_files
