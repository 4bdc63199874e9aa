// LUT writing onto file systems that fail: a full device and a read-only
// folder, each a small tmpfs mounted by the test (root ignores permissions,
// so a read-only mount is the only way to refuse it). A failed write reports
// false, keeps the old file byte for byte and leaves no temporary file.

#include <lut/nb_exporter_3dl.h>
#include <lut/nb_exporter_cube.h>
#include <lut/nb_exporter_cube32.h>
#include <lut/nb_exporter_mga.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "../support/tmpfs_mount.h"

#include <memory>

namespace {

class formula_filter : public nb_base_filter
{
public:
    explicit formula_filter(bool invert)
        : nb_base_filter(kv::image(), QStringLiteral("fault test"))
        , invert(invert)
    {
    }
    kv::pixel_argb get_replacement_color(kv::pixel_argb const& c) const override
    {
        if (!invert)
            return c;
        return kv::pixel_argb(std::uint8_t(255 - c.r), std::uint8_t(255 - c.g), std::uint8_t(255 - c.b), 255);
    }
    bool image_is_valid() override { return true; }

private:
    bool invert;
};

std::unique_ptr<nb_exporter> make_exporter(QString const& format)
{
    if (format == QLatin1String("3dl"))
        return std::make_unique<nb_exporter_3dl>();
    if (format == QLatin1String("cube"))
        return std::make_unique<nb_exporter_cube>();
    if (format == QLatin1String("cube32"))
        return std::make_unique<nb_exporter_cube32>();
    return std::make_unique<nb_exporter_mga>();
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

} // namespace

class tst_lut_write_faults : public QObject
{
    Q_OBJECT

private slots:
    void full_device_data();
    void full_device();
    void read_only_folder_data();
    void read_only_folder();
};

void tst_lut_write_faults::full_device_data()
{
    QTest::addColumn<QString>("format");
    for (char const* format : { "3dl", "cube", "cube32", "mga" })
        QTest::addRow("%s", format) << QString::fromLatin1(format);
}

void tst_lut_write_faults::full_device()
{
    QFETCH(QString, format);
    // Room for a LUT of any format (an .mga is about 800 kB) and its rewrite.
    QTemporaryDir dir;
    tmpfs_mount device(dir.path(), "size=2m,mode=0755");
    if (!device.mounted)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: %1").arg(device.error)));

    formula_filter const identity(false), inverted(true);
    QString const lut = device.file(QStringLiteral("look.lut"));
    QVERIFY(make_exporter(format)->write(&identity, lut, comment, QString()));
    QByteArray const good = read_all(lut);
    QVERIFY(good.size() > 10000);

    QVERIFY(device.fill());

    auto exporter = make_exporter(format);
    QVERIFY(!exporter->write(&inverted, lut, comment, QString()));
    QCOMPARE(read_all(lut), good);
    QString const fresh = device.file(QStringLiteral("fresh.lut"));
    QVERIFY(!exporter->write(&inverted, fresh, comment, QString()));
    QCOMPARE(entries(device.folder), (QStringList{ QStringLiteral("filler"), QStringLiteral("look.lut") }));

    // Once there is room again the same exporter writes the next file.
    QVERIFY(QFile::remove(device.file(QStringLiteral("filler"))));
    QVERIFY(exporter->write(&inverted, lut, comment, QString()));
    QVERIFY(read_all(lut) != good);
    QCOMPARE(read_all(lut).size(), good.size());
}

void tst_lut_write_faults::read_only_folder_data()
{
    full_device_data();
}

void tst_lut_write_faults::read_only_folder()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    tmpfs_mount folder(dir.path(), "size=2m,mode=0755");
    if (!folder.mounted)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: %1").arg(folder.error)));

    formula_filter const identity(false), inverted(true);
    QString const lut = folder.file(QStringLiteral("look.lut"));
    QVERIFY(make_exporter(format)->write(&identity, lut, comment, QString()));
    QByteArray const good = read_all(lut);
    if (!folder.remount_read_only())
        QSKIP("cannot remount the tmpfs read-only");

    auto exporter = make_exporter(format);
    QVERIFY(!exporter->write(&inverted, lut, comment, QString()));
    QCOMPARE(read_all(lut), good);
    QVERIFY(!exporter->write(&inverted, folder.file(QStringLiteral("fresh.lut")), comment, QString()));
    QCOMPARE(entries(folder.folder), QStringList{ QStringLiteral("look.lut") });
}

QTEST_GUILESS_MAIN(tst_lut_write_faults)
#include "tst_lut_write_faults.moc"
