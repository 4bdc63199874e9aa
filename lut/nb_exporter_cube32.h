#pragma once

#include <lut/nb_exporter.h>

// .cube, 32 points, red fastest:
//   TITLE "warm tone"
//
//   LUT_3D_SIZE 32
//
//   0.0000 0.0000 0.0000
class nb_exporter_cube32 : public nb_exporter
{
public:
    bool write(nb_base_filter const* filter, QString const& path, QString const& comment,
               QString const& author) override;
};
