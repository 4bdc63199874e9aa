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

    explicit nb_filter(QString const& path);
    nb_filter(kv::image const& image, QString const& title);

    kv::pixel_argb get_replacement_color(kv::pixel_argb const& colour) const override;
    bool image_is_valid() override;
    bool is_high_resolution();

    static std::shared_ptr<nb_filter> interpolate_mobile(nb_filter const& pattern);
    // The 17x17x17 node colours of a lookup filter, read at min(16k, 255).
    static std::shared_ptr<nb_preview_filter> generate_preview(nb_filter const& filter);

    // The image size a file's header claims, without decoding its pixels;
    // 0x0 when the file cannot be read as an image.
    static QSize read_size(QString const& path);
};

// Node k of each axis stands for input level 16k (node 16 for 256).
using nb_node_table = kv::pixel_argb[17][17][17];

kv::pixel_argb interpolate_color(kv::pixel_argb (&table)[17][17][17], kv::pixel_argb const& colour);
