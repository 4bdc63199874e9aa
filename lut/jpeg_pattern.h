#pragma once

#include <lut/nb_pattern_reader.h>

#include <kv/image.h>

#include <QSize>

class pattern_bytes;

// A JPEG pattern decoded with libjpeg, straight into 32-bit words: the very
// pixels Qt's reader gives, but with every sign heeded that the data is not
// all there.
struct jpeg_pattern
{
    nb_pattern_reader::outcome result = nb_pattern_reader::out_of_memory;
    // As the header claims it; 0x0 when libjpeg cannot read one, or for
    // colours Qt cannot show either.
    QSize size{0, 0};
    // In QImage::Format_RGB32; null unless the result is read_ok.
    kv::image image;
};

// Returns the pattern in `bytes`, decoded only when its header claims
// `expected`; reading stops after the last row. On failure: wrong_size,
// damaged (the data ends, breaks off or lost scans before the last row is
// whole, or it holds more than nb_pattern_reader::max_scans scans) or
// out_of_memory, which is left to the caller to report.
jpeg_pattern read_jpeg_pattern(pattern_bytes& bytes, QSize const& expected);
