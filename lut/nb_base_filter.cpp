/*
 * Holds an image with a display title and can save it, and writes two kinds of pattern image
 * files. One is a grid of colour-gradient tiles on grey, enlarged eightfold. The other is a
 * 4096x4096 image whose pixels count through every 24-bit colour. Titles and file names convert
 * into each other by swapping '_' and ' ' and by dropping or adding an extension.
 */
#include <lut/nb_base_filter.h>

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>

nb_base_filter::nb_base_filter(QString const& path)
    : image(path)
{
    if (QFileInfo::exists(path))
        title = get_proposed_name(QFileInfo(path).fileName());
}

nb_base_filter::nb_base_filter(kv::image const& image, QString const& title)
    : image(image)
    , title(title)
{
}

nb_base_filter::~nb_base_filter() = default;

bool nb_base_filter::save(QString const& path)
{
    return image.save(path, nullptr, -1);
}

QString nb_base_filter::get_proposed_name(QString name)
{
    // "warm_tone.png" becomes "warm tone", and only the last extension goes: "a.b.c" becomes
    // "a.b".
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    int const dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString nb_base_filter::get_file_name(QString title, QString const& extension)
{
    // This reverses get_proposed_name apart from the extension: "warm tone" with "png" gives
    // "warm_tone.png".
    title.replace(QLatin1Char(' '), QLatin1Char('_'));
    return title + QLatin1Char('.') + extension;
}

namespace {

// Level of step k of n: 255 / (n - 1) steps in float, rounded half away from
// zero. A single step has nothing to divide and stands at 0.
int step_level(int k, int n)
{
    if (n < 2)
        return 0;
    // With n = 4, the step is 85 and the levels are 0, 85, 170 and 255; with n = 3, 127.5 rounds
    // to 128.
    float const step = 255.0f / float(n - 1);
    float const level = float(k) * step;
    return std::min(255, int(std::lround(level)));
}

} // namespace

bool nb_base_filter::generate_mobile(QString const& path, int steps, mobile_filter_mode mode, int rows, int columns,
                                     int margin_factor)
{
    // Non-positive counts fall back to 4 rows and 5 columns, and a negative margin factor falls
    // back to 3.
    if (rows <= 0)
        rows = 4;
    if (columns <= 0)
        columns = 5;
    if (margin_factor < 0)
        margin_factor = 3;
    int const n = steps;
    // No step, no pattern: a negative size would be taken for a failed allocation.
    if (n <= 0)
        return false;
    // The margin grows with the tile size: n = 16 with factor 3 gives 48 grey pixels on each side.
    int const margin = n * margin_factor;

    kv::image pattern(QSize(columns * n + 2 * margin, rows * n + 2 * margin), QImage::Format_RGB32);
    pattern.fill(127, 127, 127, 255);
    std::uint32_t* const bits = pattern.words();
    std::int64_t const count = pattern.word_count();
    std::int64_t const width = pattern.width();

    // Tile t sits at column t % columns and row t / columns. Only min(n, rows * columns) tiles are
    // drawn, so n = 16 on a 4x5 grid fills 16 places and leaves the last 4 grey.
    int const tiles = std::min<std::int64_t>(n, std::int64_t(rows) * columns);
    for (int t = 0; t < tiles; ++t) {
        int const left = margin + (t % columns) * n;
        int const top = margin + (t / columns) * n;
        int const tile = step_level(t, n);
        for (int y = 0; y < n; ++y) {
            int const row = step_level(y, n);
            for (int x = 0; x < n; ++x) {
                int const column = step_level(x, n);
                kv::pixel_argb colour(0, 0, 0, 255);
                // Each mode puts the tile's level into a different argument of kv::pixel_argb and
                // the x and y levels into the other two.
                switch (mode) {
                case blue_per_tile:
                    colour = kv::pixel_argb(std::uint8_t(column), std::uint8_t(row), std::uint8_t(tile), 255);
                    break;
                case green_per_tile:
                    colour = kv::pixel_argb(std::uint8_t(row), std::uint8_t(tile), std::uint8_t(column), 255);
                    break;
                case red_per_tile:
                    colour = kv::pixel_argb(std::uint8_t(tile), std::uint8_t(column), std::uint8_t(row), 255);
                    break;
                }
                std::int64_t const px = left + x, py = top + y;
                std::int64_t const index = py * width + px;
                // The check keeps each raw write inside the image's words.
                if (px < width && index < count)
                    bits[index] = colour.word();
            }
        }
    }

    // Fast transformation repeats pixels, so each pattern pixel becomes an 8x8 block of one
    // colour.
    kv::image const scaled =
        pattern.scaled(8 * pattern.width(), 8 * pattern.height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return scaled.save(path, nullptr, 100);
}

bool nb_base_filter::generate_desktop(QString const& path)
{
    kv::image lookup(QSize(4096, 4096), QImage::Format_RGB32);
    std::uint32_t* const bits = lookup.words();
    std::int64_t const count = lookup.word_count();
    // Pixel i gets colour i at full alpha. 4096 * 4096 = 2^24 pixels, so each 24-bit colour
    // appears once, row by row; row y starts at colour y * 4096.
    for (std::uint32_t index = 0; index < (1u << 24) && index < count; ++index)
        bits[index] = 0xFF000000u | index;
    return lookup.save(path, nullptr, -1);
}
