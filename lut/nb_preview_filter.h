#pragma once

#include <lut/nb_base_filter.h>

// The 17x17x17 nodes of a lookup in a 289x17 image: row a, column b * 17 + c
// holds the node of red a, green b, blue c. Answers with the node at or below
// a colour, without interpolation.
class nb_preview_filter : public nb_base_filter
{
public:
    static constexpr int preview_width = 289;
    static constexpr int preview_height = 17;

    explicit nb_preview_filter(QString const& path);
    nb_preview_filter(kv::image const& image, QString const& title);

    kv::pixel_argb get_replacement_color(kv::pixel_argb const& colour) const override;
    bool image_is_valid() override;
};
