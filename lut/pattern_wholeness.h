#pragma once

#include <QByteArray>
#include <QSize>

// Whether a pattern file's image data is all there, for `format` as Qt's
// reader names the format it picked and `size` as its header claims. Qt's
// readers of BMP, GIF and XBM files fill in what a file cut short lacks and
// report success; the others fail on it, and are taken as whole here. The
// file is read from its start, whatever the descriptor's offset.
bool image_data_whole(int fd, QByteArray const& format, QSize const& size);
