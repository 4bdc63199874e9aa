// The four formats as real LUT readers see them: OpenColorIO's ociochecklut
// (all four) and ffmpeg's lut3d filter (the .cube files).
#include <lut/nb_exporter_3dl.h>
#include <lut/nb_exporter_cube.h>
#include <lut/nb_exporter_cube32.h>
#include <lut/nb_exporter_mga.h>
#include <lut/nb_filter.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include <support/lut_fixtures.h>
#include <support/pattern.h>

namespace {

// One node of a 3D lookup grid, given by its index along each colour axis.
struct grid_point
{
    int a, b, c; // red, green, blue grid index
};

// Six nodes per grid size: the black and white corners, then mixed nodes that touch both ends of
// some axes. Indices run up to 16 for the 17-point grid and up to 31 for the 32-point grid.
std::array<grid_point, 6> const points17 = {{{0, 0, 0}, {16, 16, 16}, {8, 4, 16}, {3, 11, 7}, {16, 0, 9}, {1, 15, 2}}};
std::array<grid_point, 6> const points32 = {
    {{0, 0, 0}, {31, 31, 31}, {15, 7, 31}, {5, 22, 13}, {31, 0, 17}, {1, 30, 2}}};

// Maps a 17-grid index to the 8-bit level the filter uses for that node, so expected colours are
// taken at exactly the nodes the exporter wrote.
int level17(int k)
{
    return nb_filter::node_level(k);
}
// The same for the 32-point grid, using the exporter's own mapping.
int level32(int k)
{
    return nb_exporter::level32(k);
}

// The neutral pattern after a warm treatment, converted as the application does.
std::shared_ptr<nb_filter> edited_lookup()
{
    // Rounds to the nearest level and saturates into 0..255, e.g. 250 * 1.08 + 12 = 282 becomes
    // 255.
    auto const clamp = [](double v) { return std::uint8_t(std::lround(std::min(255.0, std::max(0.0, v)))); };
    // Warm treatment. For grey 100 it gives red 100 * 1.08 + 12 = 120, green 95 + 10 = 105 and
    // blue 75 + 20 = 95.
    kv::image const img = test_pattern::paint_treated([&](kv::pixel_argb const& c) {
        double const r = c.r, g = c.g, b = c.b;
        return kv::pixel_argb(clamp(r * 1.08 + 12), clamp(g * 0.95 + 0.1 * r), clamp(b * 0.75 + 20), 255);
    });
    // The title's first word, "warm", later names the exported file.
    return nb_filter::interpolate_mobile(nb_filter(img, QStringLiteral("warm edit")));
}

// Runs a tool; its standard output and error, or an empty text when it failed.
QString run(QString const& program, QStringList const& arguments,
            QProcessEnvironment const& env = QProcessEnvironment::systemEnvironment())
{
    // The returned text merges output and error, so one string holds both the reader's log and its
    // result.
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    // A hang past 60 seconds, a crash or a non-zero exit all count as failure. The output is
    // logged and an empty text is returned, so the callers' content checks fail.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), p.readAll().constData());
        return QString();
    }
    return QString::fromLocal8Bit(p.readAll());
}

} // namespace

// Writes identity and edited lookups in each format, runs external readers on them at chosen grid
// nodes, and compares the readers' colours with the filter's own replacement colours.
class tst_lut_readers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void opencolorio_data();
    void opencolorio();
    void ffmpeg_data();
    void ffmpeg();

private:
    // Exports a filter in one format into the temporary directory. Returns the path, or an empty
    // text if the exporter failed.
    QString write(QString const& format, nb_filter const& filter);

    // Holds every exported and raw file; later rows overwrite files of the same name.
    QTemporaryDir m_dir;
    QString m_ocio;
    QString m_ffmpeg;
    std::shared_ptr<nb_filter> m_identity;
    std::shared_ptr<nb_filter> m_edited;
};

// Runs once before any row, so a missing tool fails the whole run instead of each row.
void tst_lut_readers::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_ocio = QStandardPaths::findExecutable(QStringLiteral("ociochecklut"));
    m_ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QVERIFY2(!m_ocio.isEmpty(), "ociochecklut (opencolorio-tools) is not installed");
    QVERIFY2(!m_ffmpeg.isEmpty(), "ffmpeg is not installed");
    m_identity = test_lut::identity_lookup();
    m_edited = edited_lookup();
    // OpenColorIO reads a .3dl file's bit depth from its largest value.
    QVERIFY(m_edited->get_replacement_color(kv::pixel_argb(255, 255, 255)).r * 4 > 512);
}

QString tst_lut_readers::write(QString const& format, nb_filter const& filter)
{
    std::unique_ptr<nb_exporter> const exporter = test_lut::make_exporter(format);
    QString const suffix = format == QLatin1String("cube32") ? QStringLiteral("cube") : format;
    QString const path =
        m_dir.filePath(QStringLiteral("%1_%2.%3").arg(format, filter.title.split(QLatin1Char(' ')).first(), suffix));
    return exporter->write(&filter, path, QStringLiteral("Huemill"), QString()) ? path : QString();
}

// One row per format and filter. The reader column is the OpenColorIO reader name that must appear
// in its log. Tolerances widen with the format's coarseness.
void tst_lut_readers::opencolorio_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<double>("tolerance"); // in 8-bit levels
    // .3dl holds 10 bits: 4v / 1023 is up to 0.75 of a level below v / 255.
    QTest::addRow("3dl identity") << "3dl"
                                  << "flame" << false << 0.76;
    QTest::addRow("3dl edited") << "3dl"
                                << "flame" << true << 0.76;
    QTest::addRow("cube identity") << "cube"
                                   << "iridas_cube" << false << 0.02;
    QTest::addRow("cube edited") << "cube"
                                 << "iridas_cube" << true << 0.02;
    QTest::addRow("cube32 identity") << "cube32"
                                     << "iridas_cube" << false << 0.02;
    QTest::addRow("cube32 edited") << "cube32"
                                   << "iridas_cube" << true << 0.02;
    QTest::addRow("mga identity") << "mga"
                                  << "pandora_mga" << false << 0.001;
    QTest::addRow("mga edited") << "mga"
                                << "pandora_mga" << true << 0.001;
}

void tst_lut_readers::opencolorio()
{
    QFETCH(QString, format);
    QFETCH(QString, reader);
    QFETCH(bool, edited);
    QFETCH(double, tolerance);
    // Both filters are built in initTestCase, so each row only exports and reads.
    nb_filter const& filter = edited ? *m_edited : *m_identity;
    QString const path = write(format, filter);
    QVERIFY(!path.isEmpty());

    // cube32 and mga files carry 32-point grids; the others carry 17.
    bool const big = format == QLatin1String("cube32") || format == QLatin1String("mga");
    int const last = big ? 31 : 16;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Debug logging makes ociochecklut report which reader loaded the file, which the check below
    // relies on.
    env.insert(QStringLiteral("OCIO_LOGGING_LEVEL"), QStringLiteral("debug"));
    for (grid_point const& p : big ? points32 : points17) {
        // Grid index k of n points is the normalised input k / (n - 1).
        QStringList args{path};
        // Index 8 of a 17-point grid is passed as 8 / 16 = 0.5, with 10 significant digits so the
        // value lands on the node.
        for (int k : {p.a, p.b, p.c})
            args << QString::number(double(k) / last, 'g', 10);
        QString const out = run(m_ocio, args, env);
        // OpenColorIO tries other readers when one fails: the format's own must have read it.
        QVERIFY2(out.contains(QStringLiteral("Loaded primary format ") + reader), qPrintable(out.right(2000)));
        // The result is the last output line. simplified collapses the spacing so the split yields
        // exactly three numbers.
        QStringList const fields = out.trimmed().split(QLatin1Char('\n')).last().simplified().split(QLatin1Char(' '));
        QCOMPARE(fields.size(), 3);

        auto const level = big ? level32 : level17;
        kv::pixel_argb const want =
            filter.get_replacement_color(kv::pixel_argb(level(p.a), level(p.b), level(p.c), 255));
        int const expected[3] = {want.r, want.g, want.b};
        for (int ch = 0; ch < 3; ++ch) {
            bool ok = false;
            // The reader prints normalised values, so 0.5 becomes 127.5 levels before the
            // comparison.
            double const got = fields[ch].toDouble(&ok) * 255.0;
            QVERIFY(ok);
            if (std::abs(got - expected[ch]) > tolerance)
                QFAIL(qPrintable(QStringLiteral("grid %1 %2 %3 channel %4: %5, expected %6")
                                     .arg(p.a)
                                     .arg(p.b)
                                     .arg(p.c)
                                     .arg(ch)
                                     .arg(got)
                                     .arg(expected[ch])));
        }
    }
}

// ffmpeg is only given the .cube files, at both grid sizes.
void tst_lut_readers::ffmpeg_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("edited");
    QTest::addRow("cube identity") << "cube" << false;
    QTest::addRow("cube edited") << "cube" << true;
    QTest::addRow("cube32 identity") << "cube32" << false;
    QTest::addRow("cube32 edited") << "cube32" << true;
}

// A row of 16-bit pixels on the grid, sent through lut3d.
void tst_lut_readers::ffmpeg()
{
    QFETCH(QString, format);
    QFETCH(bool, edited);
    nb_filter const& filter = edited ? *m_edited : *m_identity;
    QString const path = write(format, filter);
    QVERIFY(!path.isEmpty());
    // The path is embedded in a filter option string, where these characters have filter-syntax
    // meaning and would break parsing.
    QVERIFY(!path.contains(QLatin1Char(':')) && !path.contains(QLatin1Char(',')) && !path.contains(QLatin1Char('\'')));

    bool const big = format == QLatin1String("cube32");
    int const last = big ? 31 : 16;
    auto const& points = big ? points32 : points17;
    QByteArray input;
    for (grid_point const& p : points)
        for (int k : {p.a, p.b, p.c}) {
            // Grid index 8 of 16 gives 65535 * 0.5 = 32767.5, which rounds to 32768. Each sample
            // sits on a node, and interp=nearest below returns that node's value.
            quint16 const v = quint16(std::lround(65535.0 * k / last));
            // Low byte first, as rgb48le expects.
            input.append(char(v & 0xFF)).append(char(v >> 8));
        }
    QString const in_path = m_dir.filePath(QStringLiteral("in.raw"));
    QString const out_path = m_dir.filePath(QStringLiteral("out.raw"));
    QFile in(in_path);
    QVERIFY(in.open(QIODevice::WriteOnly | QIODevice::Truncate));
    in.write(input);
    in.close();

    // All six nodes form a single row of pixels, e.g. "6x1".
    QString const size = QStringLiteral("%1x1").arg(points.size());
    QString const out =
        run(m_ffmpeg,
            {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
             QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb48le"), QStringLiteral("-s"),
             size, QStringLiteral("-i"), in_path, QStringLiteral("-vf"),
             QStringLiteral("lut3d=file=%1:interp=nearest").arg(path), QStringLiteral("-f"), QStringLiteral("rawvideo"),
             QStringLiteral("-pix_fmt"), QStringLiteral("rgb48le"), QStringLiteral("-y"), out_path});
    // With -loglevel error, any remaining text is an ffmpeg complaint and is shown as the failure
    // message.
    QVERIFY2(out.trimmed().isEmpty(), qPrintable(out));
    QFile result(out_path);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QByteArray const pixels = result.readAll();
    // Same pixel format and size, so the output must have the same byte count.
    QCOMPARE(pixels.size(), input.size());

    auto const level = big ? level32 : level17;
    for (std::size_t n = 0; n < points.size(); ++n) {
        grid_point const& p = points[n];
        kv::pixel_argb const want =
            filter.get_replacement_color(kv::pixel_argb(level(p.a), level(p.b), level(p.c), 255));
        int const expected[3] = {want.r, want.g, want.b};
        for (int ch = 0; ch < 3; ++ch) {
            // Each pixel takes 6 bytes: red, green and blue, two bytes apiece.
            int const at = int(n) * 6 + ch * 2;
            // The bytes are reassembled little-endian, mirroring how the input was written.
            int const v = quint8(pixels[at]) | quint8(pixels[at + 1]) << 8;
            // Four decimals in the file: within 0.02 of a level.
            double const got = v / 65535.0 * 255.0;
            if (std::abs(got - expected[ch]) > 0.02)
                QFAIL(qPrintable(QStringLiteral("grid %1 %2 %3 channel %4: %5, expected %6")
                                     .arg(p.a)
                                     .arg(p.b)
                                     .arg(p.c)
                                     .arg(ch)
                                     .arg(got)
                                     .arg(expected[ch])));
        }
    }
}

// Builds main without a GUI application, since the test only runs processes and files.
QTEST_GUILESS_MAIN(tst_lut_readers)
#include "tst_lut_readers.moc"
