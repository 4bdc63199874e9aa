#pragma once

#include <kv/image.h>
#include <kv/pixel_argb.h>

#include <QString>

// A pattern or lookup image with its title: which colour replaces a given one.
class nb_base_filter
{
public:
    explicit nb_base_filter(QString const& path);
    nb_base_filter(kv::image const& image, QString const& title);
    virtual ~nb_base_filter();

    virtual kv::pixel_argb get_replacement_color(kv::pixel_argb const& colour) const = 0;
    virtual bool save(QString const& path);
    virtual bool image_is_valid() = 0;

    // "cool_tone_final.jpg" -> "cool tone final"
    static QString get_proposed_name(QString name);

    kv::image image;
    QString title;
};
