// Every file of the generated corpus through the conversion path: header probe,
// load, size check, interpolation where the size is right; and the pattern
// reader, which refuses what is not a file and damaged data, reads no
// further than the last row, and gives one whole save of a file saved over
// while it is read.

#include <lut/nb_exporter_3dl.h>
#include <lut/nb_exporter_cube.h>
#include <lut/nb_exporter_cube32.h>
#include <lut/nb_exporter_mga.h>
#include <lut/nb_filter.h>
#include <lut/nb_pattern_reader.h>
#include <lut/pattern_bytes.h>
#include <lut/pattern_wholeness.h>

#include <QBuffer>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QVector>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <support/address_space_limit.h>
#include <support/call_fault.h>
#include <support/failing_new.h>
#include <support/fifo_release.h>

namespace {

QSize const pattern_size(nb_filter::pattern_width, nb_filter::pattern_height);

int level(int k)
{
    return k * 16 > 255 ? 255 : k * 16;
}

bool size_is_right(nb_filter& filter)
{
    return filter.image_is_valid() && !filter.is_high_resolution();
}

// Bytes this process has read through read() and its kind, or -1.
qint64 bytes_read()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray const& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// A save in place, as an editor makes it while the file is read: at read
// call number `at` on the file (counted from the last save), it is cut to
// nothing and written anew with `next`, its time of change one that no
// earlier save had. Once only, or at every `at`-th read from then on.
struct save_in_place
{
    std::string path;
    QByteArray next;
    int at = 0;
    bool again = false;
    int reads = 0;
    int saves = 0;
    int opens = 0; // by the reader, not by the saves
    bool writing = false;
};
std::atomic<save_in_place*> saving{nullptr};

void save_at_read(char const* call, int fd)
{
    save_in_place* const s = saving;
    if (!s || s->writing || (s->saves > 0 && !s->again)
        || (std::strcmp(call, "read") != 0 && std::strcmp(call, "pread") != 0) || test_fault::path_of(fd) != s->path)
        return;
    if (++s->reads < s->at)
        return;
    s->reads = 0;
    s->writing = true;
    int const out = ::open(s->path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out >= 0) {
        if (::write(out, s->next.constData(), size_t(s->next.size())) == s->next.size()) {
            timespec const times[2] = {{0, UTIME_OMIT}, {1000000000 + s->saves, 0}};
            ::futimens(out, times);
        }
        ::close(out);
    }
    ++s->saves;
    s->writing = false;
}

void count_opens(char const* path)
{
    save_in_place* const s = saving;
    if (s && !s->writing && s->path == path)
        ++s->opens;
}

// Read call number `at` on the file fails with EIO, as on a bad disk.
struct failing_read
{
    std::string path;
    int at = 0;
    int reads = 0;
};
std::atomic<failing_read*> failing{nullptr};

void fail_at_read(char const* call, int fd)
{
    failing_read* const f = failing;
    if (f && (std::strcmp(call, "read") == 0 || std::strcmp(call, "pread") == 0) && test_fault::path_of(fd) == f->path
        && ++f->reads == f->at)
        test_fault::fail_once(call, EIO);
}

// The codes packed as Qt's GIF decoder reads them: each as wide as the table
// makes it by then, `minimum` + 1 bits after a clear code and one more each
// time the table fills the width.
QByteArray lzw_data(int minimum, QVector<int> const& codes)
{
    int const clear = 1 << minimum;
    int size = minimum + 1;
    int max_code = clear + 2;
    int max_size = 2 * clear;
    bool first = true;
    quint32 bits = 0;
    int held = 0;
    QByteArray out;
    for (int code : codes) {
        bits |= quint32(code) << held;
        held += size;
        while (held >= 8) {
            out += char(bits & 0xFF);
            bits >>= 8;
            held -= 8;
        }
        if (code == clear) {
            if (!first) {
                size = minimum + 1;
                max_code = clear + 2;
                max_size = 2 * clear;
            }
            first = true;
        } else if (code != clear + 1) {
            if (first)
                first = false;
            else if (max_code < 4096 && ++max_code >= max_size && max_size < 4096) {
                max_size *= 2;
                ++size;
            }
        }
    }
    if (held > 0)
        out += char(bits & 0xFF);
    return out;
}

std::atomic<bool> starve_decoder{false};
std::atomic<bool> starve_buffers{false};
std::atomic<int> starved_allocations{0};
// Blocks libjpeg holds: a decoder not destroyed leaves some behind.
std::atomic<int> libjpeg_blocks{0};

} // namespace

// libjpeg takes its blocks from here, these definitions coming before the
// library's own: small ones first while a decoder is being created, large
// ones (sample rows, a progressive file's coefficients) once the header is
// read. While starve_decoder or starve_buffers is set, there is no memory.
extern "C" void* jpeg_get_small(void* info, std::size_t size)
{
    using allocator = void* (*)(void*, std::size_t);
    static auto const libjpeg = reinterpret_cast<allocator>(dlsym(RTLD_NEXT, "jpeg_get_small"));
    if (starve_decoder) {
        ++starved_allocations;
        return nullptr;
    }
    void* const block = libjpeg(info, size);
    libjpeg_blocks += block != nullptr;
    return block;
}

extern "C" void* jpeg_get_large(void* info, std::size_t size)
{
    using allocator = void* (*)(void*, std::size_t);
    static auto const libjpeg = reinterpret_cast<allocator>(dlsym(RTLD_NEXT, "jpeg_get_large"));
    if (starve_buffers) {
        ++starved_allocations;
        return nullptr;
    }
    void* const block = libjpeg(info, size);
    libjpeg_blocks += block != nullptr;
    return block;
}

extern "C" void jpeg_free_small(void* info, void* block, std::size_t size)
{
    using release = void (*)(void*, void*, std::size_t);
    static auto const libjpeg = reinterpret_cast<release>(dlsym(RTLD_NEXT, "jpeg_free_small"));
    --libjpeg_blocks;
    libjpeg(info, block, size);
}

extern "C" void jpeg_free_large(void* info, void* block, std::size_t size)
{
    using release = void (*)(void*, void*, std::size_t);
    static auto const libjpeg = reinterpret_cast<release>(dlsym(RTLD_NEXT, "jpeg_free_large"));
    --libjpeg_blocks;
    libjpeg(info, block, size);
}

class tst_bad_patterns : public QObject
{
    Q_OBJECT

    QTemporaryDir corpus;
    std::shared_ptr<nb_filter> baseline_lookup;

    QString path(QString const& name) const { return corpus.filePath(name); }
    std::shared_ptr<nb_filter> baseline();

private slots:
    void initTestCase();
    void refused_data();
    void refused();
    void converted_data();
    void converted();
    void progressive_decodes_like_baseline();
    void cut_file_converts_what_it_holds();
    void lookup_without_memory();
    void decoder_without_memory_data();
    void decoder_without_memory();
    void reads_to_the_last_row_only_data();
    void reads_to_the_last_row_only();
    void reader_decodes_as_qt_data();
    void reader_decodes_as_qt();
    void reader_refuses_damage_data();
    void reader_refuses_damage();
    void reader_refuses_non_files_data();
    void reader_refuses_non_files();
    void reader_refuses_vector_drawings_data();
    void reader_refuses_vector_drawings();
    void reads_as_its_twin_data();
    void reads_as_its_twin();
    void bmp_rows_fit_data();
    void bmp_rows_fit();
    void run_length_as_qt_data();
    void run_length_as_qt();
    void gif_data_as_qt_data();
    void gif_data_as_qt();
    void saved_over_while_read_data();
    void saved_over_while_read();
    void read_error_data();
    void read_error();
    void long_file_data();
    void long_file();
    void plugin_without_memory_data();
    void plugin_without_memory();
    void reader_without_memory_data();
    void reader_without_memory();
    void memory_short_while_reading_data();
    void memory_short_while_reading();
    void widened_without_threads();
};

std::shared_ptr<nb_filter> tst_bad_patterns::baseline()
{
    if (!baseline_lookup)
        baseline_lookup = nb_filter::interpolate_mobile(nb_filter(path(QStringLiteral("baseline.jpg"))));
    return baseline_lookup;
}

void tst_bad_patterns::initTestCase()
{
    QVERIFY(corpus.isValid());
    QCOMPARE(QProcess::execute(QStringLiteral(HUEMILL_MAKE_BAD_PATTERNS), {corpus.path()}), 0);
    // The tests' own image plug-in, whose reader throws std::bad_alloc; it
    // claims only files of its own format.
    QCoreApplication::addLibraryPath(QStringLiteral(HUEMILL_TEST_PLUGIN_PATH));
}

void tst_bad_patterns::refused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("header");
    QTest::addColumn<QSize>("loaded");

    QTest::addRow("one column short") << "narrow 1495x1360.jpg" << QSize(1495, 1360) << QSize(1495, 1360);
    QTest::addRow("rotated") << "gedreht_1360x1496.jpg" << pattern_size.transposed() << pattern_size.transposed();
    QTest::addRow("lookup sized") << "lookup.size.4096.jpg" << QSize(4096, 4096) << QSize(4096, 4096);
    QTest::addRow("png named jpg") << "small png.jpg" << QSize(64, 48) << QSize(64, 48);
    // Refused on its header; the image handle does not decode it either.
    QTest::addRow("claims 60000x60000") << "huge header.jpg" << QSize(60000, 60000) << QSize(0, 0);
    QTest::addRow("cut in header") << "cut in header.jpg" << QSize(0, 0) << QSize(0, 0);
    QTest::addRow("empty") << "empty.jpg" << QSize(0, 0) << QSize(0, 0);
    QTest::addRow("text") << "text.jpg" << QSize(0, 0) << QSize(0, 0);
    QTest::addRow("missing") << "no such file.jpg" << QSize(0, 0) << QSize(0, 0);
    // Vector drawings, which the reader takes for no image; Qt's SVG reader
    // tells no size of a document cut short either.
    QTest::addRow("svg cut short") << "svg cut short.jpg" << QSize(0, 0) << QSize(0, 0);
    QTest::addRow("svgz cut short") << "svgz cut short.jpg" << QSize(0, 0) << QSize(0, 0);
}

void tst_bad_patterns::refused()
{
    QFETCH(QString, name);
    QFETCH(QSize, header);
    QFETCH(QSize, loaded);

    nb_pattern_reader reader(path(name));
    QCOMPARE(reader.read(pattern_size), nb_pattern_reader::wrong_size);
    QCOMPARE(reader.size(), header);
    QVERIFY(reader.image().qimage().isNull());

    nb_filter filter(path(name));
    QCOMPARE(filter.image.size(), loaded);
    QVERIFY(!size_is_right(filter));
    if (name == QLatin1String("no such file.jpg"))
        QVERIFY(filter.title.isEmpty());
}

void tst_bad_patterns::converted_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("grey");
    QTest::addColumn<int>("tolerance");

    QTest::addRow("baseline") << "baseline.jpg"
                              << "baseline" << false << 2;
    QTest::addRow("greyscale") << "greyscale.jpg"
                               << "greyscale" << true << 2;
    QTest::addRow("cmyk") << "cmyk.jpg"
                          << "cmyk" << false << 2;
    QTest::addRow("png named jpg") << "png inside.jpg"
                                   << "png inside" << false << 0;
    QTest::addRow("top-down bmp") << "top-down bmp.jpg"
                                  << "top-down bmp" << false << 0;
    QTest::addRow("blank") << "warm tone.jpg"
                           << "warm tone" << false << 2;
    QTest::addRow("accents") << QString::fromUtf8("café crème.jpg") << QString::fromUtf8("café crème") << false << 2;
    QTest::addRow("underscores") << "cool_tone_final.jpg"
                                 << "cool tone final" << false << 2;
    QTest::addRow("several dots") << "sunset.final.v2.jpeg"
                                  << "sunset.final.v2" << false << 2;
}

// Each file holds the neutral pattern, so node (k, m, n) of the lookup is the
// grid colour itself, or its grey for the greyscale file, up to JPEG's loss.
void tst_bad_patterns::converted()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(bool, grey);
    QFETCH(int, tolerance);

    nb_pattern_reader reader(path(name));
    QCOMPARE(reader.read(pattern_size), nb_pattern_reader::read_ok);
    QCOMPARE(reader.size(), pattern_size);
    std::shared_ptr<nb_filter> lookup;
    {
        nb_filter pattern(path(name));
        QCOMPARE(pattern.image.size(), pattern_size);
        QVERIFY(size_is_right(pattern));
        QCOMPARE(pattern.title, title);
        lookup = nb_filter::interpolate_mobile(pattern);
    }
    QCOMPARE(lookup->title, title);
    QVERIFY(lookup->image_is_valid());
    QVERIFY(lookup->is_high_resolution());

    int worst = 0;
    QString where;
    for (int k = 0; k < 16; ++k)
        for (int m = 0; m < 16; ++m)
            for (int n = 0; n < 16; ++n) {
                int const r = level(k), g = level(m), b = level(n);
                kv::pixel_argb const got = lookup->get_replacement_color(
                    kv::pixel_argb(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255));
                int const want[3] = {grey ? qGray(r, g, b) : r, grey ? qGray(r, g, b) : g, grey ? qGray(r, g, b) : b};
                int const have[3] = {got.r, got.g, got.b};
                QCOMPARE(int(got.a), 255);
                for (int c = 0; c < 3; ++c) {
                    int const d = std::abs(have[c] - want[c]);
                    if (d > worst) {
                        worst = d;
                        where = QStringLiteral("node %1 %2 %3 channel %4: %5 for %6")
                                    .arg(k)
                                    .arg(m)
                                    .arg(n)
                                    .arg(c)
                                    .arg(have[c])
                                    .arg(want[c]);
                    }
                }
                if (grey) {
                    QCOMPARE(got.r, got.g);
                    QCOMPARE(got.g, got.b);
                }
            }
    QVERIFY2(worst <= tolerance, qPrintable(where));

    // Written under the file's complete base name, the title inside as UTF-8.
    QTemporaryDir out;
    QString const base = out.filePath(QFileInfo(name).completeBaseName());
    QVERIFY(nb_exporter_3dl().write(lookup.get(), base + QStringLiteral(".3dl"), QStringLiteral("Huemill"), QString()));
    QVERIFY(
        nb_exporter_cube().write(lookup.get(), base + QStringLiteral(".cube"), QStringLiteral("Huemill"), QString()));
    QVERIFY(nb_exporter_cube32().write(lookup.get(), base + QStringLiteral(".32.cube"), QStringLiteral("Huemill"),
                                       QString()));
    QVERIFY(nb_exporter_mga().write(lookup.get(), base + QStringLiteral(".mga"), QStringLiteral("Huemill"), QString()));
    QFile cube32(base + QStringLiteral(".32.cube"));
    QVERIFY(cube32.open(QIODevice::ReadOnly));
    cube32.readLine();
    QCOMPARE(cube32.readLine(), QByteArray("TITLE \"" + title.toUtf8() + "\"\n"));
    QFile mga(base + QStringLiteral(".mga"));
    QVERIFY(mga.open(QIODevice::ReadOnly));
    QVERIFY(mga.readAll().contains("#filename: " + title.toUtf8() + ".mga\n"));
}

// Progressive scans carry the same quantised coefficients as the baseline
// file, so the lookup must be the same to the last bit.
void tst_bad_patterns::progressive_decodes_like_baseline()
{
    auto const progressive = nb_filter::interpolate_mobile(nb_filter(path(QStringLiteral("progressive.jpg"))));
    auto const reference = baseline();
    QCOMPARE(progressive->image.word_count(), reference->image.word_count());
    QVERIFY(std::memcmp(progressive->image.words(), reference->image.words(), size_t(reference->image.word_count()) * 4)
            == 0);
}

// A file that ends early still has the right size in its header; Qt's reader
// gives the missing rows grey, and a filter made from that image interpolates
// without reading past it (the conversion itself refuses such a file).
void tst_bad_patterns::cut_file_converts_what_it_holds()
{
    QString const cut = path(QStringLiteral("cut in half.jpg"));
    nb_pattern_reader reader(cut);
    QCOMPARE(reader.read(pattern_size), nb_pattern_reader::damaged);
    QCOMPARE(reader.size(), pattern_size);
    nb_filter pattern(cut);
    QVERIFY(size_is_right(pattern));
    auto const lookup = nb_filter::interpolate_mobile(pattern);
    QVERIFY(lookup->is_high_resolution());
    // The first tile row lies in the half that is there.
    auto const reference = baseline();
    for (int k = 0; k < 16; ++k)
        for (int m = 0; m < 16; ++m) {
            kv::pixel_argb const c(std::uint8_t(level(k)), std::uint8_t(level(m)), 0, 255);
            QCOMPARE(lookup->get_replacement_color(c).word(), reference->get_replacement_color(c).word());
        }
}

// With no room for the 64 MiB lookup image the shortage is reported, the
// lookup stays empty and answers black, and the next conversion works again.
void tst_bad_patterns::lookup_without_memory()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than any limit leaves");
#endif
    nb_filter pattern(path(QStringLiteral("baseline.jpg")));
    QVERIFY(size_is_right(pattern));

    QFile status(QStringLiteral("/proc/self/status"));
    QVERIFY(status.open(QIODevice::ReadOnly));
    qint64 used_kb = 0;
    for (QByteArray const& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            used_kb = line.mid(7).trimmed().split(' ').first().toLongLong();
    QVERIFY(used_kb > 0);

    QSize reported;
    kv::image::set_out_of_memory_reporter([&](QSize s) { reported = s; });
    rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(used_kb + 32 * 1024) * 1024;
    QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
    auto const starved = nb_filter::interpolate_mobile(pattern);
    QCOMPARE(setrlimit(RLIMIT_AS, &saved), 0);
    kv::image::set_out_of_memory_reporter({});

    QCOMPARE(reported, QSize(4096, 4096));
    QVERIFY(starved);
    QVERIFY(!starved->image_is_valid());
    QCOMPARE(starved->image.word_count(), qint64(0));
    QCOMPARE(starved->get_replacement_color(kv::pixel_argb(200, 100, 50, 255)).word(), 0xFF000000u);
    QCOMPARE(starved->title, QStringLiteral("baseline"));

    auto const fed = nb_filter::interpolate_mobile(pattern);
    QVERIFY(fed->is_high_resolution());
    QCOMPARE(fed->get_replacement_color(kv::pixel_argb(64, 128, 32, 255)).word(),
             baseline()->get_replacement_color(kv::pixel_argb(64, 128, 32, 255)).word());
}

void tst_bad_patterns::decoder_without_memory_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("at_creation");
    QTest::addColumn<QSize>("size");
    QTest::addRow("at its creation") << "baseline.jpg" << true << QSize(0, 0);
    QTest::addRow("for its rows") << "baseline.jpg" << false << pattern_size;
    QTest::addRow("for its coefficients") << "progressive.jpg" << false << pattern_size;
}

// Without memory for libjpeg's own set-up, or for the buffers it makes once
// the header is read, the shortage is reported, and the next pattern reads
// as ever.
void tst_bad_patterns::decoder_without_memory()
{
    QFETCH(QString, name);
    QFETCH(bool, at_creation);
    QFETCH(QSize, size);
    QSize reported;
    kv::image::set_out_of_memory_reporter([&](QSize s) { reported = s; });
    starved_allocations = 0;
    (at_creation ? starve_decoder : starve_buffers) = true;
    nb_pattern_reader reader(path(name));
    nb_pattern_reader::outcome const outcome = reader.read(pattern_size);
    starve_decoder = false;
    starve_buffers = false;
    kv::image::set_out_of_memory_reporter({});

    QVERIFY(starved_allocations > 0);
    QCOMPARE(outcome, nb_pattern_reader::out_of_memory);
    QCOMPARE(reported, pattern_size);
    QCOMPARE(reader.size(), size);
    QVERIFY(reader.image().qimage().isNull());
    nb_pattern_reader next(path(name));
    QCOMPARE(next.read(pattern_size), nb_pattern_reader::read_ok);
}

void tst_bad_patterns::reads_to_the_last_row_only_data()
{
    QTest::addColumn<QString>("whole");
    QTest::addColumn<qint64>("tail");
    qint64 const gigabytes = qint64(6) << 30;
    QTest::addRow("baseline") << "baseline.jpg" << qint64(0);
    QTest::addRow("progressive") << "progressive.jpg" << qint64(0);
    QTest::addRow("separate scans") << "separate scans.jpg" << qint64(0);
    QTest::addRow("baseline, 6 GiB of zeros after") << "baseline.jpg" << gigabytes;
    QTest::addRow("arithmetic, 6 GiB of zeros after") << "arithmetic.jpg" << gigabytes;
}

// A file whose end marker is missing, and may be followed by anything, holds
// all its data all the same: it gives the whole file's pixels, and the reader
// stops after the last row instead of searching the rest for the end marker.
void tst_bad_patterns::reads_to_the_last_row_only()
{
    QFETCH(QString, whole);
    QFETCH(qint64, tail);

    QFile source(path(whole));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray const bytes = source.readAll();
    QVERIFY(bytes.endsWith("\xFF\xD9"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString const name = dir.filePath(QStringLiteral("no end marker.jpg"));
    {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        qint64 const data = bytes.size() - 2;
        QCOMPARE(file.write(bytes.constData(), data), data);
        // Sparse: it costs no room on the disk.
        QVERIFY(file.resize(data + tail));
    }

    qint64 const before = bytes_read();
    nb_pattern_reader reader(name);
    QCOMPARE(reader.read(pattern_size), nb_pattern_reader::read_ok);
    qint64 const read = bytes_read() - before;

    nb_pattern_reader reference(path(whole));
    QCOMPARE(reference.read(pattern_size), nb_pattern_reader::read_ok);
    QCOMPARE(reader.image().word_count(), reference.image().word_count());
    QVERIFY(std::memcmp(reader.image().words(), reference.image().words(), size_t(reference.image().word_count()) * 4)
            == 0);

    if (tail == 0)
        return;
    if (before < 0)
        QSKIP("no read count in /proc/self/io");
    QVERIFY2(read < bytes.size() + (qint64(1) << 20), qPrintable(QStringLiteral("%1 bytes read").arg(read)));
}

// Every right-sized file that converts must give the very pixels Qt's reader
// gives, or the LUTs written for it would change.
void tst_bad_patterns::reader_decodes_as_qt_data()
{
    QTest::addColumn<QString>("name");
    for (char const* name : {"baseline.jpg",
                             "progressive.jpg",
                             "greyscale.jpg",
                             "cmyk.jpg",
                             "cmyk, some black.jpg",
                             "ycck.jpg",
                             "chroma 420.jpg",
                             "restart markers.jpg",
                             "arithmetic.jpg",
                             "arithmetic, progressive.jpg",
                             "separate scans.jpg",
                             "trailing bytes.jpg",
                             "extraneous bytes.jpg",
                             "progressive, extraneous bytes after a scan.jpg",
                             "arithmetic, extraneous bytes.jpg",
                             "exif.jpg",
                             "no end marker.jpg",
                             "progressive, no end marker.jpg",
                             "separate scans, no end marker.jpg",
                             "progressive, most scans allowed.jpg",
                             "progressive, long scan script.jpg",
                             "progressive, odd scan script.jpg",
                             "arithmetic, odd scan script.jpg",
                             "png inside.jpg",
                             "bmp inside.jpg",
                             "gif inside.jpg",
                             "gif, control block of size 0.jpg",
                             "gif, compressed inside.jpg",
                             "gif, interlaced inside.jpg",
                             "pbm inside.jpg",
                             "pgm inside.jpg",
                             "ppm inside.jpg",
                             "xbm inside.jpg",
                             "xpm inside.jpg",
                             "top-down bmp.jpg",
                             "os2 bmp.jpg",
                             "bit masks bmp.jpg",
                             "rle8 bmp, size given.jpg",
                             "rle8 bmp, size 0.jpg",
                             "rle4 bmp, size given.jpg",
                             "rle4 bmp, size 0.jpg",
                             "link to baseline.jpg"})
        QTest::addRow("%s", name) << QString::fromUtf8(name);
}

void tst_bad_patterns::reader_decodes_as_qt()
{
    QFETCH(QString, name);
    // Qt's reader as ours calls it: on a device without a file name, so that
    // the format is picked by content alone, not by the suffix .jpg.
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    QImage decoded = QImageReader(&buffer).read();
    // Widened to 32-bit words by Qt itself, in one piece.
    if (decoded.format() != QImage::Format_RGB32 && decoded.format() != QImage::Format_ARGB32)
        decoded = decoded.convertToFormat(decoded.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    kv::image const qt(decoded);
    QCOMPARE(qt.size(), pattern_size);

    nb_pattern_reader reader(path(name));
    QCOMPARE(reader.read(pattern_size), nb_pattern_reader::read_ok);
    QCOMPARE(reader.size(), pattern_size);
    kv::image const& ours = reader.image();
    QCOMPARE(ours.size(), qt.size());
    QCOMPARE(ours.qimage().format(), qt.qimage().format());
    QCOMPARE(ours.word_count(), qt.word_count());
    std::int64_t differ = 0;
    for (std::int64_t i = 0; i < qt.word_count(); ++i)
        differ += ours.words()[i] != qt.words()[i];
    QCOMPARE(differ, std::int64_t(0));
}

void tst_bad_patterns::reader_refuses_damage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("cut in half") << "cut in half.jpg";
    QTest::addRow("cut at 60 %%") << "cut at 60 %.jpg";
    QTest::addRow("cut, end marker appended") << "cut, then end marker.jpg";
    QTest::addRow("16x16 under a 1496x1360 header") << "16x16 claims 1496x1360.jpg";
    QTest::addRow("progressive cut") << "progressive cut.jpg";
    QTest::addRow("progressive, last scan missing") << "progressive, last scan missing.jpg";
    QTest::addRow("progressive, bad table") << "progressive, bad table.jpg";
    QTest::addRow("progressive, last scan missing, end marker") << "progressive, last scan missing, end marker.jpg";
    QTest::addRow("progressive, first scan only, end marker") << "progressive, first scan only, end marker.jpg";
    QTest::addRow("separate scans, last scan missing, end marker")
        << "separate scans, last scan missing, end marker.jpg";
    QTest::addRow("progressive, a scan too many") << "progressive, a scan too many.jpg";
    QTest::addRow("progressive, 20000 empty scans") << "progressive, 20000 empty scans.jpg";
    QTest::addRow("arithmetic cut") << "arithmetic cut.jpg";
    QTest::addRow("arithmetic, stray marker") << "arithmetic, stray marker.jpg";
    QTest::addRow("arithmetic, progressive, stray marker") << "arithmetic, progressive, stray marker.jpg";
    QTest::addRow("restart interval lost") << "restart interval lost.jpg";
    QTest::addRow("restart out of turn") << "restart out of turn.jpg";
    QTest::addRow("scrambled scan") << "scrambled scan.jpg";
    // Later refinement scans leave every coefficient at bit 0 all the same.
    QTest::addRow("progressive, first scan lost, end marker") << "progressive, first scan lost, end marker.jpg";
    QTest::addRow("arithmetic, progressive, first scan lost, end marker")
        << "arithmetic, progressive, first scan lost, end marker.jpg";
    QTest::addRow("odd scan script, a first pass lost, end marker")
        << "odd scan script, a first pass lost, end marker.jpg";
    // Each format Qt reads, cut to 60 %: Qt's own BMP, GIF and XBM readers
    // fill in the rest and report success.
    for (char const* format : {"png", "bmp", "gif", "pbm", "pgm", "ppm", "xbm", "xpm"})
        QTest::addRow("%s cut short", format) << QStringLiteral("%1 cut short.jpg").arg(QLatin1String(format));
    QTest::addRow("gif without trailer") << "gif without trailer.jpg";
    // Every block whole, but the image's data gives fewer pixels than it has:
    // Qt's reader shows its canvas for the rest, or copies of the rows above.
    QTest::addRow("gif, data ends early") << "gif, data ends early.jpg";
    QTest::addRow("gif, interlaced, data ends early") << "gif, interlaced, data ends early.jpg";
    QTest::addRow("gif, end code halfway") << "gif, end code halfway.jpg";
    QTest::addRow("top-down bmp cut short") << "top-down bmp cut short.jpg";
    // Run-length data is as long as its codes, whatever the header says.
    for (char const* bits : {"8", "4"}) {
        for (char const* size : {"size given", "size 0"})
            QTest::addRow("rle%s bmp, %s, cut in half", bits, size)
                << QStringLiteral("rle%1 bmp, %2, cut in half.jpg").arg(QLatin1String(bits), QLatin1String(size));
        // Which way up its rows go is anyone's guess.
        QTest::addRow("rle%s bmp, top-down", bits)
            << QStringLiteral("rle%1 bmp, top-down.jpg").arg(QLatin1String(bits));
    }
    // Cut inside pixels as they are or right after them, where those pixels
    // would read as an end-of-bitmap code.
    QTest::addRow("rle4 bmp, absolute runs, cut inside one") << "rle4 bmp, absolute runs, cut inside one.jpg";
    for (char const* bits : {"8", "4"})
        QTest::addRow("rle%s bmp, absolute runs, cut after one", bits)
            << QStringLiteral("rle%1 bmp, absolute runs, cut after one.jpg").arg(QLatin1String(bits));
    // A run's bytes past the end of the first row are codes to Qt's reader;
    // among them, pixels that would read as an end-of-bitmap code.
    for (char const* bits : {"8", "4"})
        QTest::addRow("rle%s bmp, a run past the first row, cut", bits)
            << QStringLiteral("rle%1 bmp, a run past the first row, cut.jpg").arg(QLatin1String(bits));
    // Qt's reader takes the extension's 0 for an empty first block, and finds
    // an image of a few pixels in what follows.
    QTest::addRow("gif, control block of size 0, an image in a comment")
        << "gif, control block of size 0, an image in a comment.jpg";
    // Qt's reader loses the values that its 299-byte pieces of the line cut.
    QTest::addRow("xbm on one line") << "xbm on one line.jpg";
    // The data starts past the headers, palette and bit masks, however
    // early the file's offset points.
    QTest::addRow("bmp, offset 0, cut by 54 bytes") << "bmp, offset 0, cut by 54 bytes.jpg";
    QTest::addRow("palette bmp, offset 0, cut by 1 KiB") << "palette bmp, offset 0, cut by 1 KiB.jpg";
    QTest::addRow("bit masks bmp, offset 0, cut by 12 bytes") << "bit masks bmp, offset 0, cut by 12 bytes.jpg";
    QTest::addRow("rle8 bmp, offset 0, 40 rows") << "rle8 bmp, offset 0, 40 rows.jpg";
}

void tst_bad_patterns::reader_refuses_damage()
{
    QFETCH(QString, name);
    nb_pattern_reader reader(path(name));
    QCOMPARE(reader.read(pattern_size), nb_pattern_reader::damaged);
    QCOMPARE(reader.size(), pattern_size);
    QVERIFY(reader.image().qimage().isNull());
}

void tst_bad_patterns::reader_refuses_non_files_data()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("pipe") << "pipe.jpg";
    QTest::addRow("link to a pipe") << "link to pipe.jpg";
    QTest::addRow("folder") << "x.jpg";
    QTest::addRow("device") << "/dev/zero";
}

// Refused without being opened: a pipe would block the reader for good.
void tst_bad_patterns::reader_refuses_non_files()
{
    QFETCH(QString, name);
    QString const file = name.startsWith(QLatin1Char('/')) ? name : path(name);
    fifo_release release({path(QStringLiteral("pipe.jpg"))});
    nb_pattern_reader reader(file);
    QCOMPARE(reader.read(pattern_size), nb_pattern_reader::not_regular_file);
    QVERIFY(reader.image().qimage().isNull());
    QVERIFY(!release.released());

    // The next file reads as ever.
    nb_pattern_reader next(path(QStringLiteral("baseline.jpg")));
    QCOMPARE(next.read(pattern_size), nb_pattern_reader::read_ok);
}

void tst_bad_patterns::reader_refuses_vector_drawings_data()
{
    QTest::addColumn<QString>("name");
    for (char const* name :
         {"svg inside.jpg", "svgz inside.jpg", "svg after a byte order mark.jpg", "svg after comments.jpg",
          "svg after a doctype.jpg", "svg in utf-16.jpg", "svg, refers to a pattern.jpg", "svg, refers to a pipe.jpg",
          "svg, refers to itself.jpg", "svg a, refers to b.jpg", "svgz, refers to itself.jpg",
          "svg after a long comment, refers to itself.jpg"})
        QTest::addRow("%s", name) << QString::fromUtf8(name);
}

// A vector drawing holds no pattern: it is refused as no image before Qt's
// SVG reader parses it, which would follow its images into a pipe, or into
// the file itself until the stack overflows.
void tst_bad_patterns::reader_refuses_vector_drawings()
{
    QFETCH(QString, name);
    fifo_release release({path(QStringLiteral("image pipe"))});
    nb_pattern_reader reader(path(name));
    QCOMPARE(reader.read(pattern_size), nb_pattern_reader::wrong_size);
    QCOMPARE(reader.size(), QSize(0, 0));
    QVERIFY(reader.image().qimage().isNull());
    QVERIFY2(!release.released(), "the pipe was opened");
}

void tst_bad_patterns::reads_as_its_twin_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("twin");
    QTest::addRow("top-down bmp") << "top-down bmp.jpg"
                                  << "bmp inside.jpg";
    QTest::addRow("rle8 bmp, size 0") << "rle8 bmp, size 0.jpg"
                                      << "rle8 bmp, size given.jpg";
    QTest::addRow("rle4 bmp, size 0") << "rle4 bmp, size 0.jpg"
                                      << "rle4 bmp, size given.jpg";
    for (char const* bits : {"8", "4"})
        QTest::addRow("rle%s bmp, absolute runs", bits)
            << QStringLiteral("rle%1 bmp, absolute runs.jpg").arg(QLatin1String(bits))
            << QStringLiteral("rle%1 bmp, size given.jpg").arg(QLatin1String(bits));
    // Qt's reader is done with the end of the last row's line.
    for (char const* bits : {"8", "4"})
        QTest::addRow("rle%s bmp, no end of bitmap", bits)
            << QStringLiteral("rle%1 bmp, no end of bitmap.jpg").arg(QLatin1String(bits))
            << QStringLiteral("rle%1 bmp, size given.jpg").arg(QLatin1String(bits));
    QTest::addRow("palette bmp, offset 0") << "palette bmp, offset 0.jpg"
                                           << "rle8 bmp, size given.jpg";
    QTest::addRow("rle8 bmp, offset 0") << "rle8 bmp, offset 0.jpg"
                                        << "rle8 bmp, size given.jpg";
    QTest::addRow("bit masks v5 bmp, offset 0") << "bit masks v5 bmp, offset 0.jpg"
                                                << "bit masks bmp.jpg";
    QTest::addRow("os2 bmp, offset 0") << "os2 bmp, offset 0.jpg"
                                       << "os2 bmp.jpg";
    QTest::addRow("os2 bmp, top-down") << "os2 bmp, top-down.jpg"
                                       << "os2 bmp.jpg";
    QTest::addRow("gif, compressed") << "gif, compressed inside.jpg"
                                     << "gif inside.jpg";
    QTest::addRow("gif, interlaced") << "gif, interlaced inside.jpg"
                                     << "gif inside.jpg";
    // Pixels that run-length codes leave out are colour 0, as in a cleared
    // bitmap.
    QTest::addRow("rle8 bmp, end of bitmap at once") << "rle8 bmp, end of bitmap at once.jpg"
                                                     << "rle8 bmp, black.jpg";
    for (char const* bits : {"8", "4"})
        QTest::addRow("rle%s bmp, rows end early", bits)
            << QStringLiteral("rle%1 bmp, rows end early.jpg").arg(QLatin1String(bits))
            << QStringLiteral("rle%1 bmp, black from column 1000.jpg").arg(QLatin1String(bits));
    QTest::addRow("rle8 bmp, a jump") << "rle8 bmp, a jump over 200 columns.jpg"
                                      << "rle8 bmp, black in 200 columns.jpg";
}

// Files that store the same pixels in other ways give the very same pattern,
// and so the same LUTs, whatever was read before: here a pattern whose
// memory, given back, Qt's reader would get for the next one of its format.
void tst_bad_patterns::reads_as_its_twin()
{
    QFETCH(QString, name);
    QFETCH(QString, twin);
    QCOMPARE(nb_pattern_reader(path(QStringLiteral("rle4 bmp, size given.jpg"))).read(pattern_size),
             nb_pattern_reader::read_ok);
    nb_pattern_reader reader(path(name));
    QCOMPARE(reader.read(pattern_size), nb_pattern_reader::read_ok);
    nb_pattern_reader reference(path(twin));
    QCOMPARE(reference.read(pattern_size), nb_pattern_reader::read_ok);
    QCOMPARE(reader.image().qimage().format(), reference.image().qimage().format());
    QCOMPARE(reader.image().word_count(), reference.image().word_count());
    QVERIFY(std::memcmp(reader.image().words(), reference.image().words(), size_t(reference.image().word_count()) * 4)
            == 0);
}

void tst_bad_patterns::bmp_rows_fit_data()
{
    QTest::addColumn<qint32>("width");
    QTest::addColumn<qint32>("height");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("data");
    QTest::addColumn<bool>("whole");
    // Rows of 3 pixels take 12 bytes with their padding.
    QTest::addRow("every row there") << 3 << 5 << 24 << 60 << true;
    QTest::addRow("a byte short") << 3 << 5 << 24 << 59 << false;
    QTest::addRow("top-down, a byte short") << 3 << -5 << 24 << 59 << false;
    // 8 GiB rows, 2^31 of them: the product of the two wraps past 2^64.
    QTest::addRow("sizes whose product wraps")
        << std::numeric_limits<qint32>::max() << std::numeric_limits<qint32>::max() << 32 << 16 << false;
}

// The header's claim against the file, whatever sizes it gives: Qt's reader
// would fill in what is not there.
void tst_bad_patterns::bmp_rows_fit()
{
    QFETCH(qint32, width);
    QFETCH(qint32, height);
    QFETCH(int, depth);
    QFETCH(int, data);
    QFETCH(bool, whole);

    QByteArray bmp("BM");
    QDataStream out(&bmp, QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint32(54 + data) << quint32(0) << quint32(54) << quint32(40) << width << height << quint16(1)
        << quint16(depth) << quint32(0) << quint32(data) << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    bmp += QByteArray(data, '\x7F');
    QCOMPARE(bmp.size(), 54 + data);
    QTemporaryFile file;
    QVERIFY(file.open());
    QCOMPARE(file.write(bmp), qint64(bmp.size()));
    QVERIFY(file.flush());
    pattern_bytes bytes(int(file.handle()));
    QCOMPARE(image_data_whole(bytes, "bmp", QSize(width, height)), whole);
}

void tst_bad_patterns::run_length_as_qt_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("height"); // of rows 4 pixels wide
    QTest::addColumn<QByteArray>("codes");
    QTest::addColumn<bool>("whole");
    auto const row = [](char const* name, int bits, int height, QByteArray const& codes, bool whole) {
        QTest::newRow(name) << bits << height << codes << whole;
    };
    // Qt's reader stops with the end of the last row's line, or at the end
    // of the file once that row is done.
    row("end of line after the last row", 8, 2, QByteArray("\x04\x05\0\0\x04\x06\0\0", 8), true);
    row("the last row done, the file ends", 8, 2, QByteArray("\x04\x05\0\0\x04\x06", 6), true);
    row("a lone 0 after the last row", 8, 2, QByteArray("\x04\x05\0\0\x04\x06\0", 7), true);
    row("end of bitmap before the last row", 8, 2, QByteArray("\x04\x05\0\x01", 4), true);
    row("the last row short", 8, 2, QByteArray("\x04\x05\0\0\x03\x06", 6), false);
    row("a row missing", 8, 2, QByteArray("\x04\x05\0\0", 4), false);
    row("a run without its colour", 8, 2, QByteArray("\x04\x05\0\0\x04", 5), false);
    row("pixels as they are, cut", 8, 2, QByteArray("\0\x04\x01\x02", 4), false);
    row("rle4 pixels as they are, cut", 4, 2, QByteArray("\0\x04\x12", 3), false);
    // A jump ends inside the image.
    row("a jump past the last row", 8, 2, QByteArray("\0\x02\0\x09\x04\x05", 6), true);
    // Pixels as they are stop at the end of the image's memory, which the
    // first row ends: the rest of the run is read as codes, here an end of
    // line and a run of four, and the padding follows the pixels taken.
    row("a run past the first row", 8, 2, QByteArray("\x02\x05\0\x06\x01\x02\0\0\x04\x07", 10), true);
    row("rle4 run past the first row", 4, 2, QByteArray("\x02\x55\0\x06\x12\0\0\0\x04\x77", 10), true);
    row("a run at the first row's end", 8, 2, QByteArray("\x04\x05\0\x03\0\0\x04\x06", 8), true);
    // A run past it is clamped even when its colour is missing.
    row("a run's count alone after the last pixel", 8, 1, QByteArray("\x04\x05\x03", 3), true);
    // Four-bit pixels as they are take half as many bytes, here two.
    row("rle4 pixels as they are, then a row", 4, 2, QByteArray("\0\x04\x12\x34\0\0\x04\x56", 8), true);
    // In a later row, a run goes on into the row before it.
    row("a run past the second row", 8, 3,
        QByteArray("\x04\x05\0\0\x02\x05\0\x06\x0A\x0B\0\x05\x0C\x0D\0\0\x04\x09", 18), true);
}

// Run-length codes as Qt's reader walks them: their data lacks nothing when
// the reader stops with every row done, and lacks data where the file ends
// first.
void tst_bad_patterns::run_length_as_qt()
{
    QFETCH(int, bits);
    QFETCH(int, height);
    QFETCH(QByteArray, codes);
    QFETCH(bool, whole);

    int const colours = 1 << bits;
    int const offset = 54 + 4 * colours;
    QByteArray bmp("BM");
    QDataStream out(&bmp, QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint32(offset + codes.size()) << quint32(0) << quint32(offset) << quint32(40) << qint32(4) << qint32(height)
        << quint16(1) << quint16(bits) << quint32(bits == 8 ? 1 : 2) << quint32(codes.size()) << qint32(2835)
        << qint32(2835) << quint32(colours) << quint32(0);
    bmp += QByteArray(4 * colours, '\0') + codes;
    QTemporaryFile file;
    QVERIFY(file.open());
    QCOMPARE(file.write(bmp), qint64(bmp.size()));
    QVERIFY(file.flush());
    pattern_bytes bytes(int(file.handle()));
    QCOMPARE(image_data_whole(bytes, "bmp", QSize(4, height)), whole);
}

void tst_bad_patterns::gif_data_as_qt_data()
{
    QTest::addColumn<int>("minimum"); // the code size byte
    QTest::addColumn<QVector<int>>("codes");
    QTest::addColumn<bool>("whole");
    // An image of 4x2 pixels in colours 0 and 1: clear code 4, end code 5,
    // and the table's strings from 6 on.
    QTest::addRow("a code for each pixel") << 2 << QVector<int>{4, 0, 1, 0, 1, 0, 1, 0, 1, 5} << true;
    QTest::addRow("no end code") << 2 << QVector<int>{4, 0, 1, 0, 1, 0, 1, 0, 1} << true;
    QTest::addRow("a pixel short") << 2 << QVector<int>{4, 0, 1, 0, 1, 0, 1, 0, 5} << false;
    QTest::addRow("more pixels than the image") << 2 << QVector<int>{4, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 5} << true;
    // 0, 1, 01, 10, 01.
    QTest::addRow("strings of the table") << 2 << QVector<int>{4, 0, 1, 6, 7, 6, 5} << true;
    QTest::addRow("strings of the table, a pixel short") << 2 << QVector<int>{4, 0, 1, 6, 7, 1, 5} << false;
    // 0, then 00 and 000 as each is made.
    QTest::addRow("strings not in the table yet") << 2 << QVector<int>{4, 0, 6, 7, 1, 1, 5} << true;
    QTest::addRow("an end code halfway") << 2 << QVector<int>{4, 0, 1, 0, 1, 5, 0, 1, 0, 1} << false;
    QTest::addRow("a clear code halfway") << 2 << QVector<int>{4, 0, 1, 6, 4, 0, 1, 6, 5} << true;
    // A first code that is no pixel, then a string made of it: Qt gives up.
    QTest::addRow("a string of no string") << 2 << QVector<int>{4, 7, 6, 0, 1, 0, 1, 0, 1, 0, 1, 5} << false;
    QTest::addRow("codes wider than 12 bits") << 13 << QVector<int>{8192, 0, 1, 0, 1, 0, 1, 0, 1, 8193} << false;
}

// LZW data whose blocks are all there gives Qt's reader the pixels it
// decodes to, and its canvas, transparent black, for the rest: the data is
// whole when Qt's reading shows no canvas, and the check says so without
// decoding a pixel.
void tst_bad_patterns::gif_data_as_qt()
{
    QFETCH(int, minimum);
    QFETCH(QVector<int>, codes);
    QFETCH(bool, whole);

    QByteArray gif("GIF89a\x04\0\x02\0\x80\0\0", 13); // a table of two colours
    gif += QByteArray("\xFF\0\0\0\0\xFF", 6); // red, blue
    gif += QByteArray("\x2C\0\0\0\0\x04\0\x02\0\0", 10);
    gif += char(minimum);
    QByteArray const data = lzw_data(minimum, codes);
    QVERIFY(data.size() < 256);
    gif += char(data.size()) + data + QByteArray("\0;", 2);

    QBuffer buffer(&gif);
    QImage decoded;
    bool shows_canvas = !QImageReader(&buffer, "gif").read(&decoded) || decoded.size() != QSize(4, 2);
    for (int y = 0; !shows_canvas && y < decoded.height(); ++y)
        for (int x = 0; x < decoded.width(); ++x)
            shows_canvas = shows_canvas || reinterpret_cast<QRgb const*>(decoded.constScanLine(y))[x] >> 24 != 0xFF;
    QCOMPARE(!shows_canvas, whole);

    QTemporaryFile file;
    QVERIFY(file.open());
    QCOMPARE(file.write(gif), qint64(gif.size()));
    QVERIFY(file.flush());
    pattern_bytes bytes(int(file.handle()));
    QCOMPARE(image_data_whole(bytes, "gif", QSize(4, 2)), whole);
}

void tst_bad_patterns::saved_over_while_read_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("then"); // another save's content, or none
    QTest::addColumn<int>("at");
    QTest::addColumn<bool>("again");
    QTest::addColumn<int>("outcome");
    // Each read of the file goes on from where the one before it stopped,
    // into the new save's bytes.
    QTest::addRow("bmp, after its first piece")
        << "bmp inside.jpg"
        << "bmp, another look.jpg" << 2 << false << int(nb_pattern_reader::read_ok);
    QTest::addRow("jpeg, inside its scan") << "baseline.jpg"
                                           << "another look.jpg" << 2 << false << int(nb_pattern_reader::read_ok);
    // An editor's save caught between the cut and its first write.
    QTest::addRow("cut to nothing") << "bmp inside.jpg" << QString() << 2 << false
                                    << int(nb_pattern_reader::wrong_size);
    QTest::addRow("saved over at every read")
        << "bmp inside.jpg"
        << "bmp, another look.jpg" << 2 << true << int(nb_pattern_reader::damaged);
}

// A pattern saved over in place while it is read gives the pixels of one
// whole save, or is refused; never a pattern of pieces of two. The saves
// come between two reads of the file, and move its time of change.
void tst_bad_patterns::saved_over_while_read()
{
    QFETCH(QString, first);
    QFETCH(QString, then);
    QFETCH(int, at);
    QFETCH(bool, again);
    QFETCH(int, outcome);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString const name = dir.filePath(QStringLiteral("look.jpg"));
    QVERIFY(QFile::copy(path(first), name));
    QByteArray const file = QFile::encodeName(QFileInfo(name).canonicalFilePath());
    timespec const long_ago[2] = {{0, UTIME_OMIT}, {999999999, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, file.constData(), long_ago, 0), 0);
    QByteArray next;
    if (!then.isEmpty()) {
        QFile source(path(then));
        QVERIFY(source.open(QIODevice::ReadOnly));
        next = source.readAll();
    }

    save_in_place save;
    save.path = file.toStdString();
    save.next = next;
    save.at = at;
    save.again = again;
    saving = &save;
    test_fault::watch = save_at_read;
    test_fault::opening = count_opens;
    nb_pattern_reader reader(QString::fromLocal8Bit(file));
    int const got = int(reader.read(pattern_size));
    test_fault::watch = nullptr;
    test_fault::opening = nullptr;
    saving = nullptr;

    QVERIFY(save.saves > 0);
    QCOMPARE(got, outcome);
    // Read again after the save, and at most as often as the reader allows.
    QCOMPARE(save.opens, again ? nb_pattern_reader::max_reads : 2);
    if (outcome != nb_pattern_reader::read_ok) {
        QVERIFY(reader.image().qimage().isNull());
        return;
    }
    nb_pattern_reader whole(path(then));
    QCOMPARE(whole.read(pattern_size), nb_pattern_reader::read_ok);
    QCOMPARE(reader.image().word_count(), whole.image().word_count());
    QVERIFY(std::memcmp(reader.image().words(), whole.image().words(), size_t(whole.image().word_count()) * 4) == 0);
}

void tst_bad_patterns::read_error_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("at");
    // Not the empty file it would look like.
    QTest::addRow("jpeg, at its start") << "baseline.jpg" << 1;
    QTest::addRow("jpeg, inside its scan") << "baseline.jpg" << 2;
    QTest::addRow("bmp, inside its rows") << "bmp inside.jpg" << 2;
}

// A file that cannot be read to the end of what its decoding needs is
// damaged, whatever the decoder made of the bytes before the error.
void tst_bad_patterns::read_error()
{
    QFETCH(QString, name);
    QFETCH(int, at);
    failing_read fail;
    fail.path = QFile::encodeName(QFileInfo(path(name)).canonicalFilePath()).toStdString();
    fail.at = at;
    failing = &fail;
    test_fault::watch = fail_at_read;
    nb_pattern_reader reader(path(name));
    nb_pattern_reader::outcome const outcome = reader.read(pattern_size);
    test_fault::watch = nullptr;
    failing = nullptr;
    test_fault::clear();

    QVERIFY(fail.reads >= at);
    QCOMPARE(outcome, nb_pattern_reader::damaged);
    QVERIFY(reader.image().qimage().isNull());
}

void tst_bad_patterns::long_file_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("before"); // the bytes the zeros come after
    QTest::addColumn<int>("outcome");
    // libjpeg looks for the end marker through them all, keeping none.
    QTest::addRow("progressive jpeg, no end marker")
        << "progressive.jpg" << QByteArray() << int(nb_pattern_reader::read_ok);
    // The values Qt's reader would find after them, which the check does
    // not keep that many bytes to look for.
    QTest::addRow("xbm, before its values") << "xbm inside.jpg" << QByteArray("{\n") << int(nb_pattern_reader::damaged);
}

// 300 MiB of zeros in a file (sparse: they cost no room on the disk) are
// read by a walk that keeps only what lies ahead, and stop one that may
// walk back: no pattern needs that many bytes.
void tst_bad_patterns::long_file()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, before);
    QFETCH(int, outcome);

    QFile source(path(name));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    // Where the zeros go: after `before`, on lines of their own, or in place
    // of the end marker.
    int const at = before.isEmpty() ? bytes.size() - 2 : bytes.indexOf(before) + before.size();
    QVERIFY(at > 0);
    QVERIFY(!before.isEmpty() || bytes.endsWith("\xFF\xD9"));
    QByteArray const rest = before.isEmpty() ? QByteArray() : '\n' + bytes.mid(at);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString const file_name = dir.filePath(QStringLiteral("long.jpg"));
    {
        QFile file(file_name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes.constData(), at), qint64(at));
        qint64 const zeros = qint64(300) << 20;
        QVERIFY(file.resize(at + zeros));
        QVERIFY(file.seek(at + zeros));
        QCOMPARE(file.write(rest), qint64(rest.size()));
    }

    nb_pattern_reader reader(file_name);
    QCOMPARE(int(reader.read(pattern_size)), outcome);
    if (outcome != nb_pattern_reader::read_ok)
        return;
    nb_pattern_reader reference(path(name));
    QCOMPARE(reference.read(pattern_size), nb_pattern_reader::read_ok);
    QCOMPARE(reader.image().word_count(), reference.image().word_count());
    QVERIFY(std::memcmp(reader.image().words(), reference.image().words(), size_t(reference.image().word_count()) * 4)
            == 0);
}

void tst_bad_patterns::plugin_without_memory_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addRow("in size()") << "plug-in out of memory in size.jpg" << QSize(0, 0);
    QTest::addRow("in read()") << "plug-in out of memory in read.jpg" << pattern_size;
}

// An image plug-in that throws std::bad_alloc ends no program: the shortage
// is reported as kv::image reports its own, and the next pattern, of a
// format Qt reads too, reads as ever.
void tst_bad_patterns::plugin_without_memory()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QVERIFY2(QImageReader::supportedImageFormats().contains("huemill-bad-alloc"), "the tests' plug-in is not loaded");

    QList<QSize> reported;
    kv::image::set_out_of_memory_reporter([&](QSize s) { reported << s; });
    nb_pattern_reader reader(path(name));
    nb_pattern_reader::outcome const outcome = reader.read(pattern_size);
    kv::image::set_out_of_memory_reporter({});

    QCOMPARE(outcome, nb_pattern_reader::out_of_memory);
    QCOMPARE(reported, QList<QSize>{pattern_size});
    QCOMPARE(reader.size(), size);
    QVERIFY(reader.image().qimage().isNull());
    for (char const* next : {"bmp inside.jpg", "baseline.jpg"}) {
        nb_pattern_reader again(path(QString::fromUtf8(next)));
        QCOMPARE(again.read(pattern_size), nb_pattern_reader::read_ok);
    }
}

void tst_bad_patterns::reader_without_memory_data()
{
    QTest::addColumn<QString>("name");
    // Qt's reader cannot make the 8 MiB image it would fill, and fails.
    QTest::addRow("png") << "png inside.jpg";
    QTest::addRow("bmp") << "bmp inside.jpg";
    QTest::addRow("ppm") << "ppm inside.jpg";
    // Its reader does not tell beforehand in what format it reads.
    QTest::addRow("gif") << "gif inside.jpg";
    // Qt's reader gives a palette image (2 MiB), which is widened to 32-bit
    // words in memory of its own.
    QTest::addRow("palette, widened") << "rle8 bmp, size given.jpg";
}

// With room for the header and a little more, but none for the 32-bit words
// of the pattern, the shortage is reported, no pattern without pixels is
// passed on, and the file reads as ever once there is memory again.
void tst_bad_patterns::reader_without_memory()
{
    QFETCH(QString, name);
    QSize reported;
    kv::image::set_out_of_memory_reporter([&](QSize s) { reported = s; });
    nb_pattern_reader reader(path(name));
    nb_pattern_reader::outcome outcome;
    bool limited;
    {
        address_space_limit const limit(5 * 1024);
        limited = limit.active();
        // Free blocks the heap holds from earlier tests would give the words
        // room all the same: none of 7 MiB or more is left free.
        std::vector<void*> hoard;
        hoard.reserve(4096);
        while (limited && hoard.size() < hoard.capacity()) {
            void* const block = std::malloc(7 << 20);
            if (!block)
                break;
            hoard.push_back(block);
        }
        outcome = reader.read(pattern_size);
        for (void* block : hoard)
            std::free(block);
    }
    kv::image::set_out_of_memory_reporter({});
    if (!limited)
        QSKIP("no address space limit here (or a sanitizer reserves it)");

    QCOMPARE(outcome, nb_pattern_reader::out_of_memory);
    QCOMPARE(reported, pattern_size);
    QVERIFY(reader.image().qimage().isNull());
    nb_pattern_reader again(path(name));
    QCOMPARE(again.read(pattern_size), nb_pattern_reader::read_ok);
}

void tst_bad_patterns::memory_short_while_reading_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("failing");
    if (!failing_new::new_is_ours) {
        QTest::addRow("none") << QString() << 0;
        return;
    }
    for (char const* name : {"baseline.jpg", "cmyk.jpg"}) {
        nb_pattern_reader reader(path(QString::fromUtf8(name)));
        int made = 0;
        {
            failing_new::scope const count;
            reader.read(pattern_size);
            made = count.made();
        }
        for (int k = 1; k <= made; ++k)
            QTest::addRow("%s, allocation %d of %d", name, k, made) << QString::fromUtf8(name) << k;
    }
    // Of Qt's path only the first, for the file Qt reads through: Qt's image
    // reader keeps its plug-in lock when one of its own allocations fails,
    // and the next read waits for it for ever.
    QTest::addRow("png inside.jpg, Qt's file") << "png inside.jpg" << 1;
}

// Each allocation a good pattern's reading makes besides the pixels (the
// image's handle, Qt's record of it, the decoder's row tables) made to fail
// in turn: the pattern is then read all the same, or the shortage is reported
// once, with nothing thrown and nothing of the decoder or of the image left
// behind.
void tst_bad_patterns::memory_short_while_reading()
{
    QFETCH(QString, name);
    QFETCH(int, failing);
    if (!failing_new::new_is_ours)
        QSKIP("operator new is the sanitizer's here");
    nb_pattern_reader good(path(name));
    QCOMPARE(good.read(pattern_size), nb_pattern_reader::read_ok);
    std::int64_t const buffers = kv::image::large_buffers().alive;
    int const blocks = libjpeg_blocks;

    QList<QSize> reported;
    kv::image::set_out_of_memory_reporter([&](QSize s) { reported << s; });
    nb_pattern_reader reader(path(name));
    nb_pattern_reader::outcome outcome = nb_pattern_reader::damaged;
    bool thrown = false;
    {
        failing_new::scope const fail(failing);
        try {
            outcome = reader.read(pattern_size);
        } catch (std::bad_alloc const&) {
            thrown = true;
        }
    }
    kv::image::set_out_of_memory_reporter({});
    QVERIFY(!thrown);
    QCOMPARE(int(libjpeg_blocks), blocks);

    if (outcome == nb_pattern_reader::read_ok) {
        QCOMPARE(reported, QList<QSize>());
        kv::image const& ours = reader.image();
        QCOMPARE(ours.size(), pattern_size);
        QCOMPARE(ours.qimage().format(), good.image().qimage().format());
        QVERIFY(std::equal(good.image().words(), good.image().words() + good.image().word_count(), ours.words()));
    } else {
        QCOMPARE(outcome, nb_pattern_reader::out_of_memory);
        QCOMPARE(reported, QList<QSize>{pattern_size});
        QVERIFY(reader.image().qimage().isNull());
    }
    QCOMPARE(kv::image::large_buffers().alive, buffers);
}

// With room for a greyscale pattern and its 32-bit words, but not for the
// 8 MiB stacks of the threads Qt would widen them on, the pattern reads all
// the same. Qt waits for ever for a part of the image whose thread did not
// start: the read runs in a child, and CTest's timeout ends a wait for it
// that does not end.
void tst_bad_patterns::widened_without_threads()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("the sanitizers reserve more address space than any limit leaves");
#endif
    pid_t const child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        address_space_limit const limit(12 * 1024);
        if (!limit.active())
            ::_exit(100);
        nb_pattern_reader reader(path(QStringLiteral("pgm inside.jpg")));
        ::_exit(int(reader.read(pattern_size)));
    }
    int status = 0;
    pid_t ended;
    do
        ended = ::waitpid(child, &status, 0);
    while (ended < 0 && errno == EINTR);
    QCOMPARE(ended, child);
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100)
        QSKIP("no address space limit here");
    QCOMPARE(WEXITSTATUS(status), int(nb_pattern_reader::read_ok));
}

QTEST_GUILESS_MAIN(tst_bad_patterns)
#include "tst_bad_patterns.moc"
