#pragma once

#include <QByteArray>
#include <QSize>

class pattern_bytes;

// Qt's readers of BMP, GIF and XBM files fill in what a file's data lacks
// and report success; the others fail on it, and are taken as whole here.
//
// Returns whether the image data in `bytes` is all there: for `format` as
// Qt's reader names the format it picked, and `size` as its header claims,
// every pixel Qt's reader would decode comes from the file. On failure (the
// data ends first, or the bytes do): false.
bool image_data_whole(pattern_bytes& bytes, QByteArray const& format, QSize const& size);
