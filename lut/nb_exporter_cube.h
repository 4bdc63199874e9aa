/*
 * Declares the 17-point .cube exporter, whose write turns a filter into the text shown below.
 */
#pragma once

#include <lut/nb_exporter.h>

// .cube, 17 points, red fastest:
//   LUT_3D_SIZE 17
//   0.0000 0.0000 0.0000
//   0.0627 0.0000 0.0000
class nb_exporter_cube : public nb_exporter
{
public:
    bool write(nb_base_filter const* filter, QString const& path, QString const& comment,
               QString const& author) override;
};
