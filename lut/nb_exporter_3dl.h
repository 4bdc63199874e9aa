#pragma once

#include <lut/nb_exporter.h>

// .3dl, 17 points, blue fastest, 10-bit values:
//   3DMESH
//   Mesh 4 10
//   0 64 128 ... 1023
//
//   0 0 0
class nb_exporter_3dl : public nb_exporter
{
public:
    bool write(nb_base_filter const* filter, QString const& path, QString const& comment,
               QString const& author) override;
};
