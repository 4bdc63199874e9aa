#pragma once

#include <lut/nb_exporter.h>

// .mga, 32 points, blue fastest, 16-bit values after the entry number:
//   #HEADER ... #END, channel 3d, in 32768, out 65536, format lut
//   values red green blue
//   0\t0\t0\t0
class nb_exporter_mga : public nb_exporter
{
public:
    bool write(nb_base_filter const* filter, QString const& path, QString const& comment,
               QString const& author) override;
};
