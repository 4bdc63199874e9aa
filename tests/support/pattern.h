#pragma once

// Patterns in the neutral layout, painted in memory for the tests and the
// benchmark.

#include <kv/image.h>
#include <kv/pixel_argb.h>
#include <lut/nb_filter.h>

#include <QRect>
#include <QSize>

#include <cstdint>

namespace test_pattern {

// A pattern on the grey field whose block (j, i) of tile t has the colour
// node(j, i, t), a kv::pixel_argb.
template<typename F>
kv::image paint_nodes(F node)
{
    kv::image img(QSize(nb_filter::pattern_width, nb_filter::pattern_height), QImage::Format_RGB32);
    std::uint8_t const grey = nb_filter::pattern_grey;
    img.fill(grey, grey, grey, 255);
    int const block = nb_filter::block_size;
    for (int t = 0; t < nb_filter::node_count; ++t)
        for (int i = 0; i < nb_filter::node_count; ++i)
            for (int j = 0; j < nb_filter::node_count; ++j)
                img.fill_rect(QRect(nb_filter::tile_x(t) + block * j, nb_filter::tile_y(t) + block * i, block, block),
                              node(j, i, t));
    return img;
}

// The neutral colour of node (j, i, t).
inline kv::pixel_argb neutral(int j, int i, int t)
{
    return kv::pixel_argb(std::uint8_t(nb_filter::node_level(j)), std::uint8_t(nb_filter::node_level(i)),
                          std::uint8_t(nb_filter::node_level(t)), 255);
}

// The neutral pattern after a colour treatment: every block gets
// treatment(its neutral colour).
template<typename F>
kv::image paint_treated(F treatment)
{
    return paint_nodes([&](int j, int i, int t) { return treatment(neutral(j, i, t)); });
}

inline kv::image paint_neutral()
{
    return paint_nodes(neutral);
}

} // namespace test_pattern
