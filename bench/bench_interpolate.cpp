// Times building the full lookup from a real pattern against the bare cost of
// allocating and filling a 4096x4096 32-bit QImage in the same run.
#include <lut/nb_filter.h>

#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

// Returns the fastest of `runs` timings in milliseconds, which drops runs slowed by other work.
// `best` starts at 1e30 so that the first run always lowers it; with `runs` at 0 the result stays
// 1e30.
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

// A neutral pattern with a warm treatment, saved and read back as JPEG.
QString make_pattern(QString const& folder)
{
    QImage img(1496, 1360, QImage::Format_RGB32);
    img.fill(qRgb(127, 127, 127));
    for (int t = 0; t < 17; ++t)
        for (int i = 0; i < 17; ++i)
            for (int j = 0; j < 17; ++j) {
                // Red and blue are scaled and capped at 255, so j = 16 gives 16*16*11/10 = 281,
                // capped to 255, and t = 16 gives blue 230. Each of the 17 tiles is a 17x17 grid
                // of 8x8 cells, 136 pixels a side. Tiles sit five to a row at a 136-pixel pitch
                // from 408, so the farthest reaches x 1088 and y 952, inside 1496x1360.
                int const r = std::min(255, 16 * j * 11 / 10), g = std::min(255, 16 * i), b = std::min(255, 16 * t * 9 / 10);
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        img.setPixel(408 + 136 * (t % 5) + 8 * j + x, 408 + 136 * (t / 5) + 8 * i + y, qRgb(r, g, b));
            }
    QString const path = folder + QStringLiteral("/warm_pattern.jpg");
    img.save(path, "JPEG", 100);
    return path;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    nb_filter const pattern(make_pattern(dir.path()));
    // A save or a read that failed leaves an image whose size is invalid, and a size other than
    // the one drawn also means the pattern is not as made.
    if (!pattern.image.size().isValid() || pattern.image.size() != QSize(1496, 1360)) {
        std::fprintf(stderr, "could not make the pattern\n");
        return 1;
    }
    int const runs = 7;
    // The floor is the cost of allocating and filling 4096*4096*4 bytes (64 MiB), and the ratio
    // printed below is measured against it.
    double const floor = best_ms(runs, [] {
        QImage img(4096, 4096, QImage::Format_RGB32);
        img.fill(0u);
    });
    quint32 checksum = 0;
    double const interpolate = best_ms(runs, [&] {
        std::shared_ptr<nb_filter> lookup = nb_filter::interpolate_mobile(pattern);
        // One word of each result is folded into the printed checksum, so the lookup's output is
        // put to use.
        checksum ^= lookup->image.words()[0x808080];
    });
    std::printf("QImage 4096x4096 allocate and fill: %8.2f ms\n", floor);
    std::printf("nb_filter::interpolate_mobile:      %8.2f ms\n", interpolate);
    std::printf("ratio:                              %8.2f (checksum %08x)\n", interpolate / floor, checksum);
    return 0;
}
