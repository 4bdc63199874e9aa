/*
 * Maps a colour to a word of the preview image, indexed by each channel's top four bits, and
 * accepts an image only at exactly 289 by 17 pixels.
 */
#include <lut/nb_preview_filter.h>

#include <cstdint>

nb_preview_filter::nb_preview_filter(QString const& path)
    : nb_base_filter(path)
{
}

nb_preview_filter::nb_preview_filter(kv::image const& image, QString const& title)
    : nb_base_filter(image, title)
{
}

kv::pixel_argb nb_preview_filter::get_replacement_color(kv::pixel_argb const& colour) const
{
    // For example, r=255, g=0, b=16 gives 15*289 + 0*17 + 1 = 4336, a word in row 15.
    std::int64_t const index = std::int64_t(colour.r >> 4) * 289 + (colour.g >> 4) * 17 + (colour.b >> 4);
    // A preview image smaller than its layout has nothing to give there.
    if (index >= image.word_count())
        return kv::pixel_argb();
    return image.words()[index];
}

bool nb_preview_filter::image_is_valid()
{
    return image.size() == QSize(preview_width, preview_height);
}
