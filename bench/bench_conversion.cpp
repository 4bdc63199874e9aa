// Times one conversion's parts in the same run: the floor of allocating and
// filling a 4096x4096 32-bit QImage, nb_filter::interpolate_mobile on a real
// pattern (saved as JPEG and read back), and writing the four LUT files of the lookup it gives. Target: the
// four files together in under a quarter of interpolate_mobile's time.
#include <lut/nb_exporter_3dl.h>
#include <lut/nb_exporter_cube.h>
#include <lut/nb_exporter_cube32.h>
#include <lut/nb_exporter_mga.h>
#include <lut/nb_filter.h>

#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

double best_ms(int runs, std::function<void()> const& work)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto const start = std::chrono::steady_clock::now();
        work();
        std::chrono::duration<double, std::milli> const took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// The neutral pattern with a warm treatment.
kv::image warm_pattern()
{
    kv::image img(QSize(nb_filter::pattern_width, nb_filter::pattern_height), QImage::Format_RGB32);
    img.fill(127, 127, 127, 255);
    for (int t = 0; t < 17; ++t)
        for (int i = 0; i < 17; ++i)
            for (int j = 0; j < 17; ++j) {
                int const r = std::min(255, 16 * j * 11 / 10), g = std::min(255, 16 * i), b = std::min(255, 16 * t * 9 / 10);
                img.fill_rect(QRect(408 + 136 * (t % 5) + 8 * j, 408 + 136 * (t / 5) + 8 * i, 8, 8),
                              kv::pixel_argb(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255));
            }
    return img;
}

} // namespace

int main()
{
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
    nb_filter const pattern(pattern_path);
    int const runs = 7;

    double const floor = best_ms(runs, [] {
        QImage img(4096, 4096, QImage::Format_RGB32);
        img.fill(0u);
    });

    std::shared_ptr<nb_filter> lookup;
    double const interpolate = best_ms(runs, [&] { lookup = nb_filter::interpolate_mobile(pattern); });

    bool ok = true;
    auto const writer = [&](nb_exporter& exporter, char const* name) {
        QString const path = dir.filePath(QString::fromLatin1(name));
        return [&exporter, &ok, &lookup, path] { ok = exporter.write(lookup.get(), path, QStringLiteral("Huemill"), QString()) && ok; };
    };
    nb_exporter_3dl e3dl;
    nb_exporter_cube ecube;
    nb_exporter_cube32 ecube32;
    nb_exporter_mga emga;
    double const t3dl = best_ms(runs, writer(e3dl, "warm_pattern.3dl"));
    double const tcube = best_ms(runs, writer(ecube, "warm_pattern.cube"));
    double const tcube32 = best_ms(runs, writer(ecube32, "warm_pattern_32.cube"));
    double const tmga = best_ms(runs, writer(emga, "warm_pattern.mga"));
    auto const all_four = [&] {
        writer(e3dl, "all.3dl")();
        writer(ecube, "all.cube")();
        writer(ecube32, "all_32.cube")();
        writer(emga, "all.mga")();
    };
    double const writers = best_ms(runs, all_four);

    std::printf("QImage 4096x4096 allocate and fill: %8.2f ms\n", floor);
    std::printf("nb_filter::interpolate_mobile:      %8.2f ms (%.2f x the floor)\n", interpolate, interpolate / floor);
    std::printf("write .3dl:                         %8.2f ms\n", t3dl);
    std::printf("write .cube (17):                   %8.2f ms\n", tcube);
    std::printf("write .cube (32):                   %8.2f ms\n", tcube32);
    std::printf("write .mga:                         %8.2f ms\n", tmga);
    std::printf("write all four:                     %8.2f ms (%.3f of interpolate_mobile, target < 0.25)\n", writers,
                writers / interpolate);
    if (!ok) {
        std::fprintf(stderr, "a LUT file could not be written\n");
        return 1;
    }
    return 0;
}
