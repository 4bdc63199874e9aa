// Times one conversion's parts side by side in the same run, against two
// floors for the 64 MiB lookup: allocating and filling a 4096x4096 32-bit
// QImage, and writing the same bytes once into memory backed by 2 MiB pages.
// The lookup is timed again with transparent huge pages switched off for this
// process, which is what a machine without them sees. One whole conversion also
// runs in a fresh child process, whose peak resident memory is reported.
#include <lut/nb_exporter_3dl.h>
#include <lut/nb_exporter_cube.h>
#include <lut/nb_exporter_cube32.h>
#include <lut/nb_exporter_mga.h>
#include <lut/nb_filter.h>
#include <lut/nb_pattern_reader.h>

#include <support/pattern.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// 2 << 20 is 2,097,152 bytes, the alignment of the floor's buffer; lookup_bytes, 67,108,864, is
// exactly 32 of these, so aligned_alloc gets a size that is a whole multiple of its alignment.
constexpr std::size_t huge_page = std::size_t(2) << 20;
// 4096 x 4096 words of 4 bytes: the 64 MiB lookup, the same size as the Format_RGB32 QImage timed
// in main.
constexpr std::size_t lookup_bytes = std::size_t(4096) * 4096 * 4;

// Keeps the fastest run, not the mean, so a run slowed by other work does not raise the figure;
// with runs at 0 it returns 1e30.
double best_ms(int runs, std::function<void()> const& work)
{
    // Starts far above any real time so the first run always replaces it.
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto const start = std::chrono::steady_clock::now();
        work();
        // A double count of milliseconds keeps fractions such as 12.345 ms, which an integer count
        // would cut.
        std::chrono::duration<double, std::milli> const took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// The neutral pattern with a warm treatment.
kv::image warm_pattern()
{
    return test_pattern::paint_nodes([](int j, int i, int t) {
        // Red is stretched by 11/10 and blue shrunk by 9/10 against green's plain 16 per step,
        // clamped at 255, with multiplication before the integer division; j = i = t = 10 gives
        // 176, 160, 144.
        int const r = std::min(255, 16 * j * 11 / 10), g = std::min(255, 16 * i), b = std::min(255, 16 * t * 9 / 10);
        return kv::pixel_argb(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255);
    });
}

// As the conversion worker reads a pattern: one decode, checked for damage.
nb_filter decode_pattern(QString const& path)
{
    nb_pattern_reader reader(path);
    // A read that is not read_ok gives a filter with an empty image and name, which convert_once
    // screens out through image_is_valid.
    if (reader.read(QSize(nb_filter::pattern_width, nb_filter::pattern_height)) != nb_pattern_reader::read_ok)
        return nb_filter(kv::image(), QString());
    return nb_filter(reader.image(), nb_base_filter::get_proposed_name(QFileInfo(path).fileName()));
}

struct writers
{
    nb_exporter_3dl e3dl;
    nb_exporter_cube ecube;
    nb_exporter_cube32 ecube32;
    nb_exporter_mga emga;

    bool write_all(nb_filter* lookup, QString const& stem)
    {
        // Each later result is and-ed after its write call, so no write is skipped once one fails;
        // ok ends false if any of the four failed.
        bool ok = e3dl.write(lookup, stem + QStringLiteral(".3dl"), QStringLiteral("Huemill"), QString());
        ok = ecube.write(lookup, stem + QStringLiteral(".cube"), QStringLiteral("Huemill"), QString()) && ok;
        ok = ecube32.write(lookup, stem + QStringLiteral("_32.cube"), QStringLiteral("Huemill"), QString()) && ok;
        ok = emga.write(lookup, stem + QStringLiteral(".mga"), QStringLiteral("Huemill"), QString()) && ok;
        return ok;
    }
};

// Decode, sample, interpolate, the four writers; the pattern is let go before
// the writers run, as the conversion worker does.
bool convert_once(QString const& pattern_path, QString const& stem)
{
    // Held on the heap so the pattern can be released at a chosen point instead of at the end of
    // the function.
    auto pattern = std::make_unique<nb_filter>(decode_pattern(pattern_path));
    if (!pattern->image_is_valid())
        return false;
    std::shared_ptr<nb_filter> lookup = nb_filter::interpolate_mobile(*pattern);
    // Released here so the memory measured by conversion_peak_kb while the writers run does not
    // also hold the decoded pattern.
    pattern.reset();
    writers w;
    return w.write_all(lookup.get(), stem);
}

// A settings file that cannot be opened, such as a missing transparent_hugepage entry, prints as
// "(not available)".
QByteArray first_line(char const* path)
{
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("(not available)");
    return f.readLine().trimmed();
}

// AnonHugePages of the mapping that holds the address, in KiB; -1 when unknown.
long anon_huge_kb(void const* address)
{
    // Where /proc/self/smaps cannot be opened the answer is unknown, -1.
    std::FILE* const f = std::fopen("/proc/self/smaps", "r");
    if (!f)
        return -1;
    auto const at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    // Stays -1 when no mapping holds the address or it has no AnonHugePages line; strtol skips the
    // spaces after the colon, so "AnonHugePages:  65536 kB" gives 65536.
    long kb = -1;
    char line[512];
    // Stops at the first AnonHugePages line found while inside the matching mapping.
    while (kb < 0 && std::fgets(line, sizeof line, f)) {
        // A range line such as "7f3a00000000-7f3a04000000 rw-p ..." yields begin, '-', end, and
        // inside then says whether the address lies in [begin, end); the field lines after it
        // belong to that mapping.
        unsigned long long begin = 0, end = 0;
        char dash = 0;
        // Mapping lines start with "begin-end "; field lines with a name and a colon.
        if (std::sscanf(line, "%llx%c%llx", &begin, &dash, &end) == 3 && dash == '-')
            inside = at >= begin && at < end;
        else if (inside && std::strncmp(line, "AnonHugePages:", 14) == 0)
            kb = std::strtol(line + 14, nullptr, 10);
    }
    std::fclose(f);
    return kb;
}

QByteArray granted(long kb)
{
    if (kb < 0)
        return QByteArrayLiteral("unknown");
    // Integer division rounds down: 65536 KiB prints as 64 MiB, anything under 1024 KiB as 0 MiB.
    return QByteArray::number(qlonglong(kb / 1024)) + " MiB of the buffer in huge pages";
}

// The floor: the lookup's bytes written once into 2 MiB-aligned memory advised
// for huge pages.
double huge_page_floor(int runs, long& huge_kb)
{
    // Reset first so it reads -1 if no run allocates; otherwise each run overwrites it and the
    // last run's count is reported.
    huge_kb = -1;
    return best_ms(runs, [&] {
        auto* const p = static_cast<std::uint32_t*>(std::aligned_alloc(huge_page, lookup_bytes));
        // On a null allocation the run returns at once.
        if (!p)
            return;
#if defined(__linux__)
        // The advice only asks; the kernel may still use normal pages, which the AnonHugePages
        // count read afterwards shows.
        madvise(p, lookup_bytes, MADV_HUGEPAGE);
#endif
        // Writes each of the 16,777,216 words once, touching every page so the memory is faulted
        // in within the timed region.
        std::fill(p, p + lookup_bytes / 4, 0xFF000000u);
        // Read while the buffer is still mapped, before free.
        huge_kb = anon_huge_kb(p);
        std::free(p);
    });
}

void set_thp_disabled(bool disabled)
{
#if defined(__linux__)
    // Switches transparent huge pages off or back on for this whole process; on other systems the
    // call is left out, so the "without huge pages" figures are plain repeats.
    prctl(PR_SET_THP_DISABLE, disabled ? 1 : 0, 0, 0, 0);
#else
    (void)disabled;
#endif
}

// One conversion in a fresh process; its peak resident set in KiB, -1 if not measured.
long conversion_peak_kb(QString const& pattern_path, QString const& stem)
{
#if defined(__linux__)
    // The child re-executes this same binary through /proc/self/exe with --convert, so its peak
    // memory holds one conversion and none of this process's earlier allocations.
    pid_t const pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        QByteArray const p = QFile::encodeName(pattern_path), s = QFile::encodeName(stem);
        execl("/proc/self/exe", "bench_conversion", "--convert", p.constData(), s.constData(),
              static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit skips the atexit handlers and stdio buffers copied
        // from the parent, and 127 marks the failed exec.
        _exit(127);
    }
    int status = 0;
    // A failed wait, an abnormal end or a non-zero exit (a failed conversion returns 1) all report
    // "not measured".
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    rusage usage{};
    // RUSAGE_CHILDREN gives the largest peak among waited-for children, in KiB on Linux; main
    // calls this first, so that child is the only one.
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
#else
    (void)pattern_path;
    (void)stem;
    return -1;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    // The child mode used by conversion_peak_kb: exactly "--convert pattern stem", exit 0 on
    // success, 1 on failure.
    if (argc == 4 && std::strcmp(argv[1], "--convert") == 0)
        return convert_once(QFile::decodeName(argv[2]), QFile::decodeName(argv[3])) ? 0 : 1;

    // Every file is written into this temporary folder, removed when dir goes out of scope.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    QString const pattern_path = dir.filePath(QStringLiteral("warm_pattern.jpg"));
    if (!warm_pattern().save(pattern_path, "JPEG", 100)) {
        std::fprintf(stderr, "could not save the pattern\n");
        return 1;
    }
    // First, while this process is still small.
    long const peak_kb = conversion_peak_kb(pattern_path, dir.filePath(QStringLiteral("peak")));

    // Each figure below is the best of seven runs.
    int const runs = 7;
    double const qimage_fill = best_ms(runs, [] {
        QImage img(4096, 4096, QImage::Format_RGB32);
        img.fill(0u);
    });
    long floor_huge_kb = -1;
    double const floor = huge_page_floor(runs, floor_huge_kb);

    // Decoded once for the interpolation timings; the decode timing decodes again on each run and
    // throws the result away.
    nb_filter const pattern = decode_pattern(pattern_path);
    double const decode = best_ms(runs, [&] { nb_filter const p = decode_pattern(pattern_path); });

    std::shared_ptr<nb_filter> lookup;
    // Each run replaces lookup and frees the previous one; the last is kept for its huge-page
    // count and the writers.
    double const interpolate = best_ms(runs, [&] { lookup = nb_filter::interpolate_mobile(pattern); });
    long const lookup_huge_kb = anon_huge_kb(lookup->image.words());
    // Snapshot of the madvise counts; the second report subtracts the snapshot taken before THP is
    // switched off, so it counts only that part.
    kv::image::large_buffer_counts const advice = kv::image::large_buffers();

    bool ok = true;
    writers w;
    // Builds one timing closure per exporter; path is captured by value because it is local to
    // this lambda, while exporter, ok and lookup outlive the timing and are captured by reference.
    auto const writer = [&](nb_exporter& exporter, char const* name) {
        QString const path = dir.filePath(QString::fromLatin1(name));
        return [&exporter, &ok, &lookup, path] {
            ok = exporter.write(lookup.get(), path, QStringLiteral("Huemill"), QString()) && ok;
        };
    };
    double const t3dl = best_ms(runs, writer(w.e3dl, "warm_pattern.3dl"));
    double const tcube = best_ms(runs, writer(w.ecube, "warm_pattern.cube"));
    double const tcube32 = best_ms(runs, writer(w.ecube32, "warm_pattern_32.cube"));
    double const tmga = best_ms(runs, writer(w.emga, "warm_pattern.mga"));
    double const all_four =
        best_ms(runs, [&] { ok = w.write_all(lookup.get(), dir.filePath(QStringLiteral("all"))) && ok; });
    // Freed so this lookup does not sit in memory while each convert_once builds its own.
    lookup.reset();

    double const conversion =
        best_ms(runs, [&] { ok = convert_once(pattern_path, dir.filePath(QStringLiteral("whole"))) && ok; });

    // The same lookup where the kernel gives no huge pages.
    kv::image::large_buffer_counts const advice_before = kv::image::large_buffers();
    // The same fill and interpolation again with THP off; it is switched back on once they are
    // done.
    set_thp_disabled(true);
    double const qimage_fill_small = best_ms(runs, [] {
        QImage img(4096, 4096, QImage::Format_RGB32);
        img.fill(0u);
    });
    double const interpolate_small = best_ms(runs, [&] { lookup = nb_filter::interpolate_mobile(pattern); });
    long const lookup_small_huge_kb = anon_huge_kb(lookup->image.words());
    kv::image::large_buffer_counts const advice_small = kv::image::large_buffers();
    lookup.reset();
    set_thp_disabled(false);

    std::printf("transparent huge pages:             %s (defrag %s)\n",
                first_line("/sys/kernel/mm/transparent_hugepage/enabled").constData(),
                first_line("/sys/kernel/mm/transparent_hugepage/defrag").constData());
    std::printf("QImage 4096x4096 allocate and fill: %8.2f ms\n", qimage_fill);
    std::printf("64 MiB written into huge pages:     %8.2f ms (floor; %s)\n", floor,
                granted(floor_huge_kb).constData());
    std::printf("decode the pattern:                 %8.2f ms\n", decode);
    std::printf("nb_filter::interpolate_mobile:      %8.2f ms (lookup: %s)\n", interpolate,
                granted(lookup_huge_kb).constData());
    std::printf("  madvise(MADV_HUGEPAGE):           %" PRId64 " accepted, %" PRId64 " refused\n", advice.advised,
                advice.refused);
    // interpolate / floor: for example 40 ms against an 8 ms floor prints 5.00, the edge of the
    // target.
    std::printf("  to the huge-page floor:           %8.2f x (target <= 5 where huge pages are granted)\n",
                interpolate / floor);
    std::printf("  to the QImage fill:               %8.2f x\n", interpolate / qimage_fill);
    std::printf("write .3dl:                         %8.2f ms\n", t3dl);
    std::printf("write .cube (17):                   %8.2f ms\n", tcube);
    std::printf("write .cube (32):                   %8.2f ms\n", tcube32);
    std::printf("write .mga:                         %8.2f ms\n", tmga);
    std::printf("write all four:                     %8.2f ms (%.3f of interpolate_mobile)\n", all_four,
                all_four / interpolate);
    std::printf("whole conversion (decode to files): %8.2f ms\n", conversion);
    if (peak_kb >= 0)
        std::printf("peak memory of one conversion:      %8.1f MB (fresh process, ru_maxrss)\n",
                    double(peak_kb) * 1024 / 1e6);
    else
        std::printf("peak memory of one conversion:      not measured\n");
    std::printf("without huge pages (THP off for this process):\n");
    std::printf("  QImage 4096x4096 allocate and fill: %8.2f ms\n", qimage_fill_small);
    std::printf("  nb_filter::interpolate_mobile:      %8.2f ms (lookup: %s)\n", interpolate_small,
                granted(lookup_small_huge_kb).constData());
    std::printf("  madvise(MADV_HUGEPAGE):             %" PRId64 " accepted, %" PRId64 " refused\n",
                advice_small.advised - advice_before.advised, advice_small.refused - advice_before.refused);
    std::printf("  to the QImage fill:                 %8.2f x (target <= 0.4)\n",
                interpolate_small / qimage_fill_small);
    // A failed write in any timing run makes the exit status 1, after the whole report is printed.
    if (!ok) {
        std::fprintf(stderr, "a LUT file could not be written\n");
        return 1;
    }
    return 0;
}
