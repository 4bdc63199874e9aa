/*
 * Checks the 3dl, cube, cube32 and mga exporters by writing a filter to a file and comparing the
 * text that is read back. The checks cover header lines, line counts and line endings, every data
 * line against an independent printf rendering, and how titles, comments and authors are encoded
 * and cleaned of control characters. Most slots go through the write helper, which removes
 * out.<format> in the shared temporary folder, writes it with a fresh exporter from make_exporter
 * and returns the bytes. The fault slots instead use their own folder holding earlier_lut and arm
 * a system-call fault or a memory limit around one write. They then check the error string, that
 * only look.lut remains, and that the same exporter's next write succeeds.
 */
#include <lut/nb_exporter_3dl.h>
#include <lut/nb_exporter_cube.h>
#include <lut/nb_exporter_cube32.h>
#include <lut/nb_exporter_mga.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include <support/address_space_limit.h>
#include <support/call_fault.h>
#include <support/lut_fixtures.h>
#include <support/test_files.h>

namespace {

// Set, the next write into a file throws std::bad_alloc, as the replacement
// of a file does where memory runs short while it names and fills the new one.
std::atomic<bool> short_at_write{false};

// Fault hook that receives the name of each watched call. On the first pwrite after short_at_write
// is set, exchange(false) reads and clears the flag in one step and the hook throws, so exactly
// one write fails. Later calls, and every call other than pwrite, pass through untouched.
void throw_at_write(char const* call, int)
{
    if (std::strcmp(call, "pwrite") == 0 && short_at_write.exchange(false))
        throw std::bad_alloc();
}

using test_files::earlier_lut;
using test_files::entries;
using test_files::put;
using test_files::read_all;
using test_lut::formats;
using test_lut::formula_filter;
using test_lut::identity;
using test_lut::make_exporter;
using test_lut::written_afresh;

// The format of the rows where the LUT's size does not matter: every
// exporter writes through one save.
QString const any_format = QStringLiteral("3dl");

// Every channel value appears, each output channel depends on all three inputs,
// and the alpha of the answer is not opaque.
formula_filter scrambled()
{
    // The uint8_t casts wrap each channel modulo 256. For input (16, 0, 0) the answer is (112, 32,
    // 239) with alpha 17, so a swapped channel, a wrong grid order or a dropped channel changes
    // the written text.
    return formula_filter(QStringLiteral("scrambled"), [](kv::pixel_argb const& c) {
        return kv::pixel_argb(std::uint8_t(c.r * 7 + c.g * 3 + c.b), std::uint8_t(c.g * 5 + c.b * 11 + c.r * 2),
                              std::uint8_t(255 - c.b * 3 - c.r), 17);
    });
}

// The lines of a file that ends in a line feed (the last, empty piece dropped).
QList<QByteArray> lines_of(QByteArray const& text)
{
    // Splitting "a\nb\n" gives a, b and one empty piece, and only that trailing empty piece is
    // dropped. Empty lines inside the file, such as those in the 3dl and mga headers, keep their
    // places, and an empty text gives an empty list.
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Input levels of the 17-point grid: steps of 16, with the last one clamped to 255 instead of 256.
int const levels17[17] = {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 255};
// Input levels of the 32-point grid; each equals k * 255 / 31 rounded to nearest, e.g. k = 3 gives
// 24.68, which becomes 25.
int const levels32[32] = {0,   8,   16,  25,  33,  41,  49,  58,  66,  74,  82,  90,  99,  107, 115, 123,
                          132, 140, 148, 156, 165, 173, 181, 189, 197, 206, 214, 222, 230, 239, 247, 255};

// The data lines a format must hold for a filter, formatted with printf
// rather than with Qt.
QList<QByteArray> expected_data(QString const& format, nb_base_filter const& filter)
{
    QList<QByteArray> lines;
    char buffer[64];
    // Each format scales outputs differently. cube and cube32 write v / 255 with four decimals (16
    // gives 0.0627), 3dl writes 4 * v on a 0..1023 scale with 255 mapped to 1023 rather than 1020,
    // and mga writes v * 257 (255 gives 65535).
    auto const unit = [](int v) { return double(v) / 255.0; };
    if (format == QLatin1String("3dl")) {
        auto const ten = [](int v) { return v == 255 ? 1023 : 4 * v; };
        // In 3dl red is outermost and blue varies fastest, so the second data line is the answer
        // for input (0, 0, 16).
        for (int r : levels17)
            for (int g : levels17)
                for (int b : levels17) {
                    kv::pixel_argb const o = filter.get_replacement_color(kv::pixel_argb(r, g, b, 255));
                    std::snprintf(buffer, sizeof buffer, "%d %d %d", ten(o.r), ten(o.g), ten(o.b));
                    lines << buffer;
                }
    } else if (format == QLatin1String("cube") || format == QLatin1String("cube32")) {
        bool const big = format == QLatin1String("cube32");
        int const n = big ? 32 : 17;
        int const* levels = big ? levels32 : levels17;
        // The cube formats use the reverse order, with blue outermost and red varying fastest.
        // This is why the second identity line there is 0.0627 0.0000 0.0000.
        for (int b = 0; b < n; ++b)
            for (int g = 0; g < n; ++g)
                for (int r = 0; r < n; ++r) {
                    kv::pixel_argb const o =
                        filter.get_replacement_color(kv::pixel_argb(levels[r], levels[g], levels[b], 255));
                    std::snprintf(buffer, sizeof buffer, "%.4f %.4f %.4f", unit(o.r), unit(o.g), unit(o.b));
                    lines << buffer;
                }
    } else {
        // In mga, a picks the red input, b the green and c the blue, and blue varies fastest.
        for (int a = 0; a < 32; ++a)
            for (int b = 0; b < 32; ++b)
                for (int c = 0; c < 32; ++c) {
                    kv::pixel_argb const o =
                        filter.get_replacement_color(kv::pixel_argb(levels32[a], levels32[b], levels32[c], 255));
                    // * and % group left to right, so this is (3 * index) % 65536, with a counting
                    // fastest in the index. For the last line a = b = c = 31, so the index is
                    // 32767, and 3 * 32767 = 98301 wraps to 32765.
                    int const entry = 3 * (c * 1024 + b * 32 + a) % 65536;
                    // Outputs are scaled by 257, so 8 becomes 2056 and 255 becomes 65535; the four
                    // fields are separated by tabs.
                    std::snprintf(buffer, sizeof buffer, "%d\t%d\t%d\t%d", entry, o.r * 257, o.g * 257, o.b * 257);
                    lines << buffer;
                }
    }
    return lines;
}

// Counts the lines before the first data line. 3dl has header, 3DMESH, mesh size, grid and an
// empty line; cube has header and size; cube32 has header, title, empty, size and empty; mga has
// the 16 lines spelled out in mga_header.
int header_lines(QString const& format)
{
    if (format == QLatin1String("3dl"))
        return 5;
    if (format == QLatin1String("cube"))
        return 2;
    if (format == QLatin1String("cube32"))
        return 5;
    return 16;
}

} // namespace

// QTest runs the slots in declaration order, and each _data slot feeds rows to the slot of the
// same name without the suffix.
class tst_nb_exporter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void grid_levels();
    void identity_lines_data();
    void identity_lines();
    void line_counts_data();
    void line_counts();
    void every_data_line_data();
    void every_data_line();
    void header_variants_data();
    void header_variants();
    void mga_header();
    void titles_data();
    void titles();
    void control_characters_in_headers_data();
    void control_characters_in_headers();
    void no_filter();
    void write_faults_data();
    void write_faults();
    void replaces_existing_file();
    void memory_short_data();
    void memory_short();

private:
    // Writes the filter in the given format with the given comment and author, then returns the
    // file's bytes. A failed write returns the text "write failed" instead, which matches no
    // expected line or count, so the slot fails at its first comparison.
    QByteArray write(QString const& format, nb_base_filter const& filter,
                     QString const& comment = QStringLiteral("Huemill"), QString const& author = QString());
    // Shared by every slot that calls write; each format reuses one file name in it.
    QTemporaryDir m_dir;
    // Every file system is one without unnamed files here, as NFS, FUSE and
    // vfat are: a LUT not written leaves a hidden file to remove.
    test_unnamed::refusal const m_named_only{true};
};

void tst_nb_exporter::initTestCase()
{
    // The Latin-1 locale set next means that any conversion through the local 8-bit codec would
    // yield Latin-1 bytes, which the UTF-8 expectations in header_variants, titles and
    // control_characters_in_headers would reject.
    QVERIFY(m_dir.isValid());
    // The text must be UTF-8 whatever the locale says.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
}

QByteArray tst_nb_exporter::write(QString const& format, nb_base_filter const& filter, QString const& comment,
                                  QString const& author)
{
    QString const path = m_dir.filePath(QStringLiteral("out.") + format);
    // Removed first, so that an earlier slot's file can never be read back as the result of a
    // write that left nothing at the path.
    QFile::remove(path);
    if (!make_exporter(format)->write(&filter, path, comment, author))
        return QByteArray("write failed");
    return read_all(path);
}

void tst_nb_exporter::grid_levels()
{
    // The library's grid levels must equal the tables that expected_data samples with, or every
    // data-line comparison would be made against the wrong inputs.
    for (int k = 0; k < 17; ++k)
        QCOMPARE(nb_filter::node_level(k), levels17[k]);
    for (int k = 0; k < 32; ++k)
        QCOMPARE(nb_exporter::level32(k), levels32[k]);
}

void tst_nb_exporter::identity_lines_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("line"); // from 0; negative counts from the end
    QTest::addColumn<QByteArray>("text");

    QByteArray const header = "#Generated by Korvane - Huemill";
    QTest::addRow("3dl header") << "3dl" << 0 << header;
    QTest::addRow("3dl mesh") << "3dl" << 1 << QByteArray("3DMESH");
    QTest::addRow("3dl mesh size") << "3dl" << 2 << QByteArray("Mesh 4 10");
    QTest::addRow("3dl grid") << "3dl" << 3
                              << QByteArray("0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 960 1023");
    QTest::addRow("3dl empty") << "3dl" << 4 << QByteArray();
    QTest::addRow("3dl first") << "3dl" << 5 << QByteArray("0 0 0");
    QTest::addRow("3dl second") << "3dl" << 6 << QByteArray("0 0 64");
    QTest::addRow("3dl third") << "3dl" << 7 << QByteArray("0 0 128");
    QTest::addRow("3dl 17th") << "3dl" << 21 << QByteArray("0 0 1023");
    QTest::addRow("3dl 18th") << "3dl" << 22 << QByteArray("0 64 0");
    QTest::addRow("3dl last") << "3dl" << -1 << QByteArray("1023 1023 1023");

    QTest::addRow("cube header") << "cube" << 0 << header;
    QTest::addRow("cube size") << "cube" << 1 << QByteArray("LUT_3D_SIZE 17");
    QTest::addRow("cube first") << "cube" << 2 << QByteArray("0.0000 0.0000 0.0000");
    QTest::addRow("cube second") << "cube" << 3 << QByteArray("0.0627 0.0000 0.0000");
    QTest::addRow("cube third") << "cube" << 4 << QByteArray("0.1255 0.0000 0.0000");
    QTest::addRow("cube 17th") << "cube" << 18 << QByteArray("1.0000 0.0000 0.0000");
    QTest::addRow("cube 18th") << "cube" << 19 << QByteArray("0.0000 0.0627 0.0000");
    QTest::addRow("cube last") << "cube" << -1 << QByteArray("1.0000 1.0000 1.0000");

    QTest::addRow("cube32 header") << "cube32" << 0 << header;
    QTest::addRow("cube32 title") << "cube32" << 1 << QByteArray("TITLE \"identity\"");
    QTest::addRow("cube32 empty after title") << "cube32" << 2 << QByteArray();
    QTest::addRow("cube32 size") << "cube32" << 3 << QByteArray("LUT_3D_SIZE 32");
    QTest::addRow("cube32 empty after size") << "cube32" << 4 << QByteArray();
    QTest::addRow("cube32 first") << "cube32" << 5 << QByteArray("0.0000 0.0000 0.0000");
    QTest::addRow("cube32 second") << "cube32" << 6 << QByteArray("0.0314 0.0000 0.0000");
    QTest::addRow("cube32 third") << "cube32" << 7 << QByteArray("0.0627 0.0000 0.0000");
    QTest::addRow("cube32 33rd") << "cube32" << 37 << QByteArray("0.0000 0.0314 0.0000");
    QTest::addRow("cube32 last") << "cube32" << -1 << QByteArray("1.0000 1.0000 1.0000");

    QTest::addRow("mga values line") << "mga" << 15 << QByteArray("values red green blue");
    QTest::addRow("mga first") << "mga" << 16 << QByteArray("0\t0\t0\t0");
    QTest::addRow("mga second") << "mga" << 17 << QByteArray("3072\t0\t0\t2056");
    QTest::addRow("mga third") << "mga" << 18 << QByteArray("6144\t0\t0\t4112");
    QTest::addRow("mga n = 32") << "mga" << 16 + 32 << QByteArray("96\t0\t2056\t0");
    QTest::addRow("mga n = 1024") << "mga" << 16 + 1024 << QByteArray("3\t2056\t0\t0");
    QTest::addRow("mga last") << "mga" << -1 << QByteArray("32765\t65535\t65535\t65535");
}

void tst_nb_exporter::identity_lines()
{
    QFETCH(QString, format);
    QFETCH(int, line);
    QFETCH(QByteArray, text);
    // Requiring more than 16 lines rules out the one-line failure marker before at() indexes; a
    // negative row counts from the end, so -1 is the last line.
    QList<QByteArray> const lines = lines_of(write(format, identity()));
    QVERIFY(lines.size() > 16);
    QCOMPARE(lines.at(line < 0 ? lines.size() + line : line), text);
}

void tst_nb_exporter::line_counts_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("count");
    // Header plus data lines: 3dl 5 + 17^3 = 4918, cube 2 + 4913 = 4915, cube32 5 + 32^3 = 32773,
    // mga 16 + 32768.
    QTest::addRow("3dl") << "3dl" << 4918;
    QTest::addRow("cube") << "cube" << 4915;
    QTest::addRow("cube32") << "cube32" << 32773;
    QTest::addRow("mga") << "mga" << 16 + 32768;
}

void tst_nb_exporter::line_counts()
{
    QFETCH(QString, format);
    QFETCH(int, count);
    QByteArray const text = write(format, identity());
    // Because the text ends in a line feed and holds no carriage return, the line-feed count
    // equals the number of lines. No line may end in a space or a tab, and an offending line is
    // printed in the failure message.
    QVERIFY(text.endsWith('\n'));
    QVERIFY(!text.contains('\r'));
    QCOMPARE(text.count('\n'), count);
    for (QByteArray const& line : lines_of(text))
        QVERIFY2(!line.endsWith(' ') && !line.endsWith('\t'), line.constData());
}

void tst_nb_exporter::every_data_line_data()
{
    QTest::addColumn<QString>("format");
    // One row per entry of the fixtures' format list.
    for (QString const& format : formats)
        QTest::addRow("%s", qPrintable(format)) << format;
}

// Grid order, channel order and value conversion of every line, for a filter
// that is not symmetric in its channels and answers with every channel value.
void tst_nb_exporter::every_data_line()
{
    QFETCH(QString, format);
    formula_filter const filter = scrambled();
    QList<QByteArray> lines = lines_of(write(format, filter));
    // The header is cut off by its known length, so that data line n lines up with expected line
    // n; the first mismatch is reported with its index and both texts.
    QVERIFY(lines.size() > header_lines(format));
    lines.erase(lines.begin(), lines.begin() + header_lines(format));
    QList<QByteArray> const expected = expected_data(format, filter);
    QCOMPARE(lines.size(), expected.size());
    for (int n = 0; n < lines.size(); ++n)
        if (lines[n] != expected[n])
            QFAIL(qPrintable(QStringLiteral("data line %1: %2, expected %3")
                                 .arg(n)
                                 .arg(QString::fromLatin1(lines[n]), QString::fromLatin1(expected[n]))));
}

void tst_nb_exporter::header_variants_data()
{
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("created");
    QTest::addColumn<QByteArray>("owner");
    // With an empty comment, the generated line loses the separator, while the created line keeps
    // two spaces before n/a. With an empty author, the generated line has no Author part and the
    // owner line reads n/a.
    QTest::addRow("application") << "Huemill"
                                 << "" << QByteArray("#Generated by Korvane - Huemill")
                                 << QByteArray("#created: Korvane - Huemill") << QByteArray("#owner: n/a");
    QTest::addRow("nothing") << ""
                             << "" << QByteArray("#Generated by Korvane") << QByteArray("#created:  n/a")
                             << QByteArray("#owner: n/a");
    QTest::addRow("both") << "Huemill"
                          << "Ana Lima" << QByteArray("#Generated by Korvane - Huemill - Author: Ana Lima")
                          << QByteArray("#created: Korvane - Huemill") << QByteArray("#owner: Ana Lima");
    QTest::addRow("author only") << ""
                                 << "Ana" << QByteArray("#Generated by Korvane - Author: Ana")
                                 << QByteArray("#created:  n/a") << QByteArray("#owner: Ana");
    // Non-ASCII comment and author must come out as UTF-8 bytes, even though initTestCase set a
    // Latin-1 locale.
    QTest::addRow("not ascii") << QString::fromUtf8("Café ü") << QString::fromUtf8("Zoë")
                               << QByteArray("#Generated by Korvane - Caf\xc3\xa9 \xc3\xbc - Author: Zo\xc3\xab")
                               << QByteArray("#created: Korvane - Caf\xc3\xa9 \xc3\xbc")
                               << QByteArray("#owner: Zo\xc3\xab");
}

void tst_nb_exporter::header_variants()
{
    QFETCH(QString, comment);
    QFETCH(QString, author);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, created);
    QFETCH(QByteArray, owner);
    for (QString const& format : {QStringLiteral("3dl"), QStringLiteral("cube"), QStringLiteral("cube32")})
        QCOMPARE(lines_of(write(format, identity(), comment, author)).value(0), header);
    QList<QByteArray> const mga = lines_of(write(QStringLiteral("mga"), identity(), comment, author));
    QCOMPARE(mga.value(4), created);
    QCOMPARE(mga.value(5), owner);
}

void tst_nb_exporter::mga_header()
{
    // The filter's title fills both the filename line, with .mga appended, and the title line.
    QByteArray const text = write(QStringLiteral("mga"), identity(QStringLiteral("warm tone")));
    QByteArray const header = "#HEADER\n"
                              "#filename: warm tone.mga\n"
                              "#type: Pandora 3D LUT file\n"
                              "#format: 1.00\n"
                              "#created: Korvane - Huemill\n"
                              "#owner: n/a\n"
                              "#title: warm tone\n"
                              "#END\n"
                              "\n"
                              "channel 3d\n"
                              "in 32768\n"
                              "out 65536\n"
                              "\n"
                              "format lut\n"
                              "\n"
                              "values red green blue\n"
                              "0\t0\t0\t0\n";
    // Only the start of the file is compared, up to and including the first data line, so the
    // check shows the header, the blank lines between its sections and where the data begins.
    QCOMPARE(text.left(header.size()), header);
}

void tst_nb_exporter::titles_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("quoted"); // between the .cube TITLE's quotes
    // Each title must appear as its UTF-8 bytes. Only the text inside the cube32 TITLE quotes may
    // differ, and only in its double quotes, which become single quotes.
    QTest::addRow("blank") << "warm tone" << QByteArray("warm tone") << QByteArray("warm tone");
    QTest::addRow("empty") << "" << QByteArray() << QByteArray();
    QTest::addRow("not ascii") << QString::fromUtf8("ünïcödé pattern")
                               << QByteArray("\xc3\xbcn\xc3\xaf\x63\xc3\xb6\x64\xc3\xa9 pattern")
                               << QByteArray("\xc3\xbcn\xc3\xaf\x63\xc3\xb6\x64\xc3\xa9 pattern");
    // The TITLE line keeps two double quotes, or a strict reader refuses it.
    QTest::addRow("double quotes") << "q\"uote \"" << QByteArray("q\"uote \"") << QByteArray("q'uote '");
}

void tst_nb_exporter::titles()
{
    QFETCH(QString, title);
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, quoted);
    // Even an empty title gives a TITLE line with its two quotes, and an mga file name of just
    // .mga.
    QCOMPARE(lines_of(write(QStringLiteral("cube32"), identity(title))).value(1), "TITLE \"" + quoted + "\"");
    QList<QByteArray> const mga = lines_of(write(QStringLiteral("mga"), identity(title)));
    QCOMPARE(mga.value(1), "#filename: " + utf8 + ".mga");
    QCOMPARE(mga.value(6), "#title: " + utf8);
    // The 17-point formats carry no title.
    QVERIFY(!write(QStringLiteral("3dl"), identity(QStringLiteral("xyzzy"))).contains("xyzzy"));
    QVERIFY(!write(QStringLiteral("cube"), identity(QStringLiteral("xyzzy"))).contains("xyzzy"));
}

void tst_nb_exporter::control_characters_in_headers_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QByteArray>("clean_title");
    QTest::addColumn<QByteArray>("clean_comment");
    QTest::addColumn<QByteArray>("clean_author");
    // Each control character becomes exactly one space and nothing is dropped or merged, so the
    // trailing \r\n of this title turns into two trailing spaces.
    QTest::addRow("line feed") << "evil\n1 1 1\nx"
                               << "Hue\nmill"
                               << "Ana\n0 0 0" << QByteArray("evil 1 1 1 x") << QByteArray("Hue mill")
                               << QByteArray("Ana 0 0 0");
    QTest::addRow("carriage return") << "evil\r1 1 1\r\n"
                                     << "\rHuemill"
                                     << "Ana\r" << QByteArray("evil 1 1 1  ") << QByteArray(" Huemill")
                                     << QByteArray("Ana ");
    QTest::addRow("tab") << "warm\ttone"
                         << "Hue\tmill"
                         << "\tAna" << QByteArray("warm tone") << QByteArray("Hue mill") << QByteArray(" Ana");
    // 0x7f is treated like the characters below 0x20; the comment made of only that character
    // becomes a single space.
    QTest::addRow("delete") << QString::fromUtf8("warm\x7ftone") << QString::fromUtf8("\x7f")
                            << QString::fromUtf8("A\x7f") << QByteArray("warm tone") << QByteArray(" ")
                            << QByteArray("A ");
    QTest::addRow("nul and unit separator")
        << QString(QChar(0)) + QStringLiteral("a") + QChar(0x1f) << QStringLiteral("c") + QChar(0x1b)
        << QString(QChar(0x01)) << QByteArray(" a ") << QByteArray("c ") << QByteArray(" ");
    // Only those: the next code points are text and stay byte for byte.
    QTest::addRow("just above") << QString(QChar(0x80)) + QStringLiteral(" ~") << QString::fromUtf8("café")
                                << QString(QChar(0xa0)) << QByteArray("\xc2\x80 ~") << QByteArray("caf\xc3\xa9")
                                << QByteArray("\xc2\xa0");
}

// A control character in a name must not start a line of its own, which a
// reader would take for data.
void tst_nb_exporter::control_characters_in_headers()
{
    QFETCH(QString, title);
    QFETCH(QString, comment);
    QFETCH(QString, author);
    QFETCH(QByteArray, clean_title);
    QFETCH(QByteArray, clean_comment);
    QFETCH(QByteArray, clean_author);
    // The title travels inside the filter, while comment and author are arguments of each write.
    formula_filter const filter = identity(title);
    QByteArray const generated = "#Generated by Korvane - " + clean_comment + " - Author: " + clean_author;

    for (QString const& format : {QStringLiteral("3dl"), QStringLiteral("cube")}) {
        QList<QByteArray> const lines = lines_of(write(format, filter, comment, author));
        QCOMPARE(lines.value(0), generated);
        // Line counts equal to those of a clean write show that no line feed or carriage return in
        // a name made an extra line.
        QCOMPARE(lines.size(), format == QLatin1String("3dl") ? 4918 : 4915);
    }
    QList<QByteArray> const cube32 = lines_of(write(QStringLiteral("cube32"), filter, comment, author));
    QCOMPARE(cube32.value(0), generated);
    QCOMPARE(cube32.value(1), "TITLE \"" + clean_title + "\"");
    // The line after TITLE must still be the empty one, so the title was not split across lines.
    QCOMPARE(cube32.value(2), QByteArray());
    QCOMPARE(cube32.size(), 32773);

    QList<QByteArray> const mga = lines_of(write(QStringLiteral("mga"), filter, comment, author));
    QCOMPARE(mga.value(1), "#filename: " + clean_title + ".mga");
    QCOMPARE(mga.value(4), "#created: Korvane - " + clean_comment);
    QCOMPARE(mga.value(5), "#owner: " + clean_author);
    QCOMPARE(mga.value(6), "#title: " + clean_title);
    QCOMPARE(mga.value(7), QByteArray("#END"));
    QCOMPARE(mga.size(), 16 + 32768);
}

// A null filter writes nothing, and leaves the exporter good for the next
// file. (What the replacement refuses: tst_replace_file.)
void tst_nb_exporter::no_filter()
{
    // One exporter serves both writes, so the refused write must leave no state that spoils the
    // second.
    QString const& format = any_format;
    QTemporaryDir dir;
    auto exporter = make_exporter(format);

    QString const path = dir.filePath(QStringLiteral("look.lut"));
    QVERIFY(!exporter->write(nullptr, path, QStringLiteral("Huemill"), QString()));
    QCOMPARE(exporter->error_string(), QStringLiteral("no filter to write"));
    // A null filter must create neither the file nor a temporary file beside it.
    QCOMPARE(entries(dir.path()), QStringList());

    formula_filter const filter = identity();
    QVERIFY(exporter->write(&filter, path, QStringLiteral("Huemill"), QString()));
    // A successful write clears the error string, and its output equals what a fresh exporter
    // writes for the same filter.
    QCOMPARE(exporter->error_string(), QString());
    QCOMPARE(read_all(path), written_afresh(format, filter));
}

void tst_nb_exporter::write_faults_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("folder"); // the folder's flush fails after the rename, else the LUT's before it
    for (QString const& format : formats) {
        QTest::addRow("%s, folder's flush fails", qPrintable(format)) << format << true;
        QTest::addRow("%s, LUT's flush fails", qPrintable(format)) << format << false;
    }
}

// Each writer passes the replacement's reason on. A LUT at its name that the
// disk did not confirm is written, with the reason; one whose own flush
// fails is not written, the earlier file stays, and nothing is left beside
// it. (The replacement's faults themselves: tst_replace_file and
// tst_device_faults.)
void tst_nb_exporter::write_faults()
{
    QFETCH(QString, format);
    QFETCH(bool, folder);
    QTemporaryDir dir;
    QString const path = dir.filePath(QStringLiteral("look.lut"));
    QVERIFY(put(path, earlier_lut));
    formula_filter const filter = scrambled();
    auto exporter = make_exporter(format);

    // fail_once makes the next fsync (the folder's) or the next fdatasync (the LUT's) fail with
    // EIO. clear() then removes any fault that was not used, so it cannot leak into later slots.
    test_fault::fail_once(folder ? "fsync" : "fdatasync", EIO);
    bool const written = exporter->write(&filter, path, QStringLiteral("Huemill"), QString());
    test_fault::clear();

    // The folder's flush fails after the rename, so write returns true but still sets an error
    // string. A failure of the LUT's own flush returns false and leaves earlier_lut at the path.
    QCOMPARE(written, folder);
    QCOMPARE(exporter->error_string(),
             folder ? QStringLiteral("Input/output error; the folder did not reach the disk, so the new file may not "
                                     "survive a restart")
                    : QStringLiteral("Input/output error"));
    QCOMPARE(read_all(path), folder ? written_afresh(format, filter) : earlier_lut);
    // Either way only look.lut remains, so no temporary file survives the failed path.
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("look.lut")});
}

void tst_nb_exporter::replaces_existing_file()
{
    QString const& format = any_format;
    QTemporaryDir dir;
    QString const path = dir.filePath(QStringLiteral("look.lut"));
    QString const fresh = dir.filePath(QStringLiteral("fresh.lut"));
    formula_filter const filter = scrambled();
    QVERIFY(make_exporter(format)->write(&filter, fresh, QStringLiteral("Huemill"), QString()));
    // Any byte of the old content left past the new file's end would show in the comparison with
    // the file written fresh beside it.
    QVERIFY(put(path, QByteArray(2 * 1024 * 1024, 'x'))); // longer than any LUT
    QVERIFY(make_exporter(format)->write(&filter, path, QStringLiteral("Huemill"), QString()));
    QCOMPARE(read_all(path), read_all(fresh));
}

void tst_nb_exporter::memory_short_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("limited"); // else short while the file is written
    // Rows for every format: first the limited-address-space case, then the case where the file
    // write fails.
    for (QString const& format : formats)
        QTest::addRow("%s, its text", qPrintable(format)) << format << true;
    for (QString const& format : formats)
        QTest::addRow("%s, its file", qPrintable(format)) << format << false;
}

// Memory that runs short while a LUT's text is made (the address space held
// to what is in use) or while its file is written fails that write alone:
// the reason is the system's, the earlier file keeps every byte and nothing
// is left beside it, and the next write of the exporter succeeds.
void tst_nb_exporter::memory_short()
{
    QFETCH(QString, format);
    QFETCH(bool, limited);
    QTemporaryDir dir;
    QString const path = dir.filePath(QStringLiteral("look.lut"));
    QVERIFY(put(path, earlier_lut));
    formula_filter const filter = scrambled();
    auto exporter = make_exporter(format);

    bool written = true;
    if (limited) {
        // A limit of 0 holds the address space to what is already in use. Keeping only 72 KiB
        // free, less than any LUT's text, is what makes building the text run short.
        address_space_limit const limit(0);
        // QSKIP returns from the slot; the limit object is still destroyed on the way out.
        if (!limit.active())
            QSKIP("no address space limit here (or a sanitizer reserves it)");
        // The smallest text, the .3dl one, is 72 KiB and more.
        held_free_memory const held(72 * 1024);
        written = exporter->write(&filter, path, QStringLiteral("Huemill"), QString());
    } else {
        // The flag is armed before the hook is installed. The first pwrite of the write consumes
        // it and throws, and the hook is removed again before any check can fail.
        short_at_write = true;
        test_fault::watch = throw_at_write;
        written = exporter->write(&filter, path, QStringLiteral("Huemill"), QString());
        test_fault::watch = nullptr;
        // The cleared flag proves that the throw actually happened, rather than the write failing
        // for some other reason.
        QVERIFY(!short_at_write);
    }
    QVERIFY(!written);
    // Both paths must report the system's text for ENOMEM, and no bad_alloc may escape write.
    QCOMPARE(exporter->error_string(), QStringLiteral("Cannot allocate memory"));
    QCOMPARE(read_all(path), earlier_lut);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("look.lut")});

    // The same exporter must recover: its next write succeeds, clears the error and yields exactly
    // the file a fresh exporter writes.
    QVERIFY2(exporter->write(&filter, path, QStringLiteral("Huemill"), QString()),
             qPrintable(exporter->error_string()));
    QCOMPARE(exporter->error_string(), QString());
    QCOMPARE(read_all(path), written_afresh(format, filter));
}

QTEST_GUILESS_MAIN(tst_nb_exporter)
#include "tst_nb_exporter.moc"
