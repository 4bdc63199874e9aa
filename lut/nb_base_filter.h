#pragma once

#include <kv/image.h>
#include <kv/pixel_argb.h>

#include <QString>

// A pattern or lookup image with its title: which colour replaces a given one.
class nb_base_filter
{
public:
    // Which channel of the neutral pattern changes from tile to tile; within a
    // tile the other two follow the column and the row.
    enum mobile_filter_mode
    {
        blue_per_tile = 0, // red: column, green: row
        green_per_tile = 1, // red: row, blue: column
        red_per_tile = 2, // green: column, blue: row
    };

    explicit nb_base_filter(QString const& path);
    nb_base_filter(kv::image const& image, QString const& title);
    virtual ~nb_base_filter();

    virtual kv::pixel_argb get_replacement_color(kv::pixel_argb const& colour) const = 0;
    virtual bool save(QString const& path);
    virtual bool image_is_valid() = 0;

    // "cool_tone_final.jpg" -> "cool tone final"
    static QString get_proposed_name(QString name);
    // "warm tone", "cube" -> "warm_tone.cube"
    static QString get_file_name(QString title, QString const& extension);

    // Draws a neutral pattern: up to `steps` tiles of steps x steps pixels on a
    // grey field (rows <= 0: 4, columns <= 0: 5, margin_factor < 0: 3), scales
    // it 8 times and saves it at quality 100. False when there is no step.
    // 17, blue_per_tile, 4, 5, 3 give the 1496x1360 pattern the conversion reads.
    // Qt 5 writes JPEG with half-resolution chroma even at quality 100, which
    // blurs the blocks by several levels; a PNG keeps them exact.
    static bool generate_mobile(QString const& path, int steps, mobile_filter_mode mode, int rows, int columns,
                                int margin_factor);
    // Saves the 4096x4096 lookup image that replaces every colour by itself.
    static bool generate_desktop(QString const& path);

    kv::image image;
    QString title;
};
