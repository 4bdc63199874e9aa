#pragma once

#include <lut/nb_base_filter.h>

#include <memory>

class nb_preview_filter;

// An edited colour pattern (1496x1360) or the full lookup image made from it
// (4096x4096, pixel R*65536 + G*256 + B holds the replacement of (R, G, B)).
class nb_filter : public nb_base_filter
{
public:
    static constexpr int pattern_width = 1496;
    static constexpr int pattern_height = 1360;
    static constexpr int lookup_size = 4096;

    // The pattern's layout, which the neutral pattern, the sampling and every
    // painted test pattern share: on a grey field, tile t = 0 ... 16 is
    // tile_size pixels square, tiles_per_row to a row from (pattern_origin,
    // pattern_origin); in it, the block_size block (j, i) carries red node j,
    // green node i and blue node t, at node_level of each in the neutral one.
    static constexpr int node_count = 17;
    static constexpr int pattern_origin = 408;
    static constexpr int tile_size = 136;
    static constexpr int block_size = 8;
    static constexpr int tiles_per_row = 5;
    static constexpr int pattern_grey = 127;
    static constexpr int tile_x(int t) { return pattern_origin + tile_size * (t % tiles_per_row); }
    static constexpr int tile_y(int t) { return pattern_origin + tile_size * (t / tiles_per_row); }
    // Node k stands for input level 16k; the last one is drawn at 255.
    static constexpr int node_level(int k) { return 16 * k < 255 ? 16 * k : 255; }

    explicit nb_filter(QString const& path);
    nb_filter(kv::image const& image, QString const& title);

    kv::pixel_argb get_replacement_color(kv::pixel_argb const& colour) const override;
    bool image_is_valid() override;
    bool is_high_resolution();

    // The lookup filter of a pattern, carrying its title. Its image is null
    // when the lookup could not be allocated, and it is null itself when
    // memory ran short around that; kv::image has told the user either way.
    static std::shared_ptr<nb_filter> interpolate_mobile(nb_filter const& pattern);
    // The 17x17x17 node colours of a lookup filter, read at min(16k, 255).
    static std::shared_ptr<nb_preview_filter> generate_preview(nb_filter const& filter);

private:
    // interpolate_mobile, but memory running short throws; `told` is set once
    // kv::image has reported a lookup it could not allocate.
    static std::shared_ptr<nb_filter> build_lookup(nb_filter const& pattern, bool& told);
};

// Node k of each axis stands for input level 16k (node 16 for 256).
using nb_node_table = kv::pixel_argb[nb_filter::node_count][nb_filter::node_count][nb_filter::node_count];

kv::pixel_argb interpolate_color(kv::pixel_argb (&table)[17][17][17], kv::pixel_argb const& colour);
