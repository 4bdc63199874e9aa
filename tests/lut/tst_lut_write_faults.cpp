// LUT writing onto file systems that fail: a full device and a read-only
// folder, each a small tmpfs mounted by the test (root ignores permissions,
// so a read-only mount is the only way to refuse it), and a target that cannot
// be renamed over. A failed write reports false with the system's reason,
// keeps the old file byte for byte and leaves no temporary file. A folder
// closed to new files still lets an existing LUT be rewritten in place.

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

#include <support/lut_fixtures.h>
#include <support/tmpfs_mount.h>

#include <memory>

#include <linux/fs.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace {

using test_lut::formula_filter;
using test_lut::make_exporter;

formula_filter fault_filter(bool invert)
{
    if (!invert)
        return test_lut::identity(QStringLiteral("fault test"));
    return formula_filter(QStringLiteral("fault test"), [](kv::pixel_argb const& c) {
        return kv::pixel_argb(std::uint8_t(255 - c.r), std::uint8_t(255 - c.g), std::uint8_t(255 - c.b), 255);
    });
}

QByteArray read_all(QString const& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList entries(QString const& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

QString const comment = QStringLiteral("Huemill");

void put(QString const& path, QByteArray const& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// A file bound onto itself is a mount point, which rename refuses to replace
// (EBUSY): the atomic replace then fails at its very last step.
class bound_onto_itself
{
public:
    explicit bound_onto_itself(QString const& path)
        : native(QFile::encodeName(path))
    {
        bound = ::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) == 0;
        if (!bound)
            error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~bound_onto_itself()
    {
        if (bound)
            ::umount2(native.constData(), MNT_DETACH);
    }
    QByteArray const native;
    bool bound = false;
    QString error;
};

// Permission bits bind root only under another file-system user id, which
// this thread takes while the guard lives. Others are bound by them anyway.
class not_root
{
public:
    not_root()
    {
        if (::geteuid() != 0)
            return;
        ::setfsuid(65534);
        active = int(::setfsuid(uid_t(-1))) == 65534;
    }
    ~not_root()
    {
        if (::geteuid() == 0)
            ::setfsuid(0);
    }
    bool active = true;
};

// The immutable flag on a folder: no entry may be made in it, even by root,
// while the files in it stay writable (EPERM rather than EACCES).
class immutable_folder
{
public:
    explicit immutable_folder(QString const& path)
        : fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        int flags = 0;
        set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        saved = flags;
        flags |= FS_IMMUTABLE_FL;
        set = set && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ~immutable_folder()
    {
        if (set)
            ::ioctl(fd, FS_IOC_SETFLAGS, &saved);
        if (fd >= 0)
            ::close(fd);
    }
    int const fd;
    int saved = 0;
    bool set = false;
};

// One row for each format.
void format_rows()
{
    QTest::addColumn<QString>("format");
    for (QString const& format : test_lut::formats)
        QTest::addRow("%s", qPrintable(format)) << format;
}

} // namespace

class tst_lut_write_faults : public QObject
{
    Q_OBJECT

private slots:
    void full_device_data();
    void full_device();
    void read_only_folder_data();
    void read_only_folder();
    void failed_commit_data();
    void failed_commit();
    void folder_closed_to_new_files_data();
    void folder_closed_to_new_files();
};

void tst_lut_write_faults::full_device_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("room"); // bytes left on the device
    for (QString const& format : test_lut::formats) {
        QTest::addRow("%s, no room left", qPrintable(format)) << format << 0;
        // The write gets part of the way before the device refuses.
        QTest::addRow("%s, 40 KiB left", qPrintable(format)) << format << 40 * 1024;
    }
}

void tst_lut_write_faults::full_device()
{
    QFETCH(QString, format);
    QFETCH(int, room);
    // Room for a LUT of any format (an .mga is about 800 kB) and its rewrite.
    QTemporaryDir dir;
    tmpfs_mount device(dir.path(), "size=2m,mode=0755");
    if (!device.mounted)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: %1").arg(device.error)));

    formula_filter const identity = fault_filter(false), inverted = fault_filter(true);
    QString const lut = device.file(QStringLiteral("look.lut"));
    QVERIFY(make_exporter(format)->write(&identity, lut, comment, QString()));
    QByteArray const good = read_all(lut);
    QVERIFY(good.size() > room);

    QVERIFY(device.fill(room));

    auto exporter = make_exporter(format);
    QVERIFY(!exporter->write(&inverted, lut, comment, QString()));
    QCOMPARE(exporter->error_string(), QStringLiteral("No space left on device"));
    QCOMPARE(read_all(lut), good);
    QString const fresh = device.file(QStringLiteral("fresh.lut"));
    QVERIFY(!exporter->write(&inverted, fresh, comment, QString()));
    QCOMPARE(exporter->error_string(), QStringLiteral("No space left on device"));
    QCOMPARE(entries(device.folder), (QStringList{QStringLiteral("filler"), QStringLiteral("look.lut")}));

    // Once there is room again the same exporter writes the next file.
    QVERIFY(QFile::remove(device.file(QStringLiteral("filler"))));
    QVERIFY(exporter->write(&inverted, lut, comment, QString()));
    QVERIFY(read_all(lut) != good);
    QCOMPARE(read_all(lut).size(), good.size());
}

void tst_lut_write_faults::read_only_folder_data()
{
    format_rows();
}

void tst_lut_write_faults::read_only_folder()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    tmpfs_mount folder(dir.path(), "size=2m,mode=0755");
    if (!folder.mounted)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: %1").arg(folder.error)));

    formula_filter const identity = fault_filter(false), inverted = fault_filter(true);
    QString const lut = folder.file(QStringLiteral("look.lut"));
    QVERIFY(make_exporter(format)->write(&identity, lut, comment, QString()));
    QByteArray const good = read_all(lut);
    if (!folder.remount_read_only())
        QSKIP("cannot remount the tmpfs read-only");

    auto exporter = make_exporter(format);
    QVERIFY(!exporter->write(&inverted, lut, comment, QString()));
    QCOMPARE(exporter->error_string(), QStringLiteral("Read-only file system"));
    QCOMPARE(read_all(lut), good);
    QVERIFY(!exporter->write(&inverted, folder.file(QStringLiteral("fresh.lut")), comment, QString()));
    QCOMPARE(exporter->error_string(), QStringLiteral("Read-only file system"));
    QCOMPARE(entries(folder.folder), QStringList{QStringLiteral("look.lut")});
}

void tst_lut_write_faults::failed_commit_data()
{
    format_rows();
}

// Everything is written, and only the rename onto the target fails.
void tst_lut_write_faults::failed_commit()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    QString const lut = dir.filePath(QStringLiteral("look.lut"));
    QByteArray const old("#Generated by Korvane - Huemill\nan earlier LUT\n");
    put(lut, old);
    bound_onto_itself mount_point(lut);
    if (!mount_point.bound)
        QSKIP(qPrintable(QStringLiteral("cannot bind-mount here: %1").arg(mount_point.error)));
    {
        // The temporary file is made and written: only the commit can fail.
        QSaveFile probe(lut);
        QVERIFY(probe.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(probe.write("x"), qint64(1));
        QVERIFY(!probe.commit());
    }
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("look.lut")});

    formula_filter const identity = fault_filter(false);
    auto exporter = make_exporter(format);
    QVERIFY(!exporter->write(&identity, lut, comment, QString()));
    QCOMPARE(exporter->error_string(), QStringLiteral("Device or resource busy"));
    QCOMPARE(read_all(lut), old);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("look.lut")});
}

void tst_lut_write_faults::folder_closed_to_new_files_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("immutable");
    for (QString const& format : test_lut::formats) {
        QTest::addRow("%s, no write permission", qPrintable(format)) << format << false;
        QTest::addRow("%s, immutable", qPrintable(format)) << format << true;
    }
}

// The atomic replace cannot make its temporary file here, but the LUT the
// folder holds may be written: it is rewritten in place. A new file is still
// refused.
void tst_lut_write_faults::folder_closed_to_new_files()
{
    QFETCH(QString, format);
    QFETCH(bool, immutable);
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                      | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    QString const folder = dir.filePath(QStringLiteral("closed"));
    QVERIFY(QDir().mkpath(folder));
    QString const lut = folder + QStringLiteral("/look.lut");
    put(lut, QByteArray(2 * 1024 * 1024, 'x'));
    QVERIFY(::chmod(QFile::encodeName(lut).constData(), 0666) == 0);
    formula_filter const inverted = fault_filter(true);
    QString const reference = dir.filePath(QStringLiteral("reference.lut"));
    QVERIFY(make_exporter(format)->write(&inverted, reference, comment, QString()));

    std::unique_ptr<immutable_folder> frozen;
    std::unique_ptr<not_root> user;
    if (immutable) {
        frozen = std::make_unique<immutable_folder>(folder);
        if (!frozen->set)
            QSKIP("cannot set the immutable flag here (needs root and a file system that has it)");
    } else {
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        user = std::make_unique<not_root>();
        if (!user->active)
            QSKIP("root cannot take another file-system user id here");
    }

    auto exporter = make_exporter(format);
    bool const written = exporter->write(&inverted, lut, comment, QString());
    QString const reason = exporter->error_string();
    bool const fresh = exporter->write(&inverted, folder + QStringLiteral("/fresh.lut"), comment, QString());
    QString const fresh_reason = exporter->error_string();
    user.reset();
    frozen.reset();
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);

    QVERIFY2(written, qPrintable(reason));
    QCOMPARE(read_all(lut), read_all(reference));
    QVERIFY(!fresh);
    QCOMPARE(fresh_reason, immutable ? QStringLiteral("Operation not permitted") : QStringLiteral("Permission denied"));
    QCOMPARE(entries(folder), QStringList{QStringLiteral("look.lut")});
}

QTEST_GUILESS_MAIN(tst_lut_write_faults)
#include "tst_lut_write_faults.moc"
