#pragma once

#include <kv/image.h>

#include <QSize>
#include <QString>

// Reads a pattern file for conversion and tells why one cannot be used: not a
// file at all, the wrong size, or image data that ends before the last row.
// A JPEG is decoded once, straight into 32-bit words, with the very pixels
// Qt's reader gives; other formats go through Qt's reader, once the file's
// data is seen whole (lut/pattern_wholeness.h).
class nb_pattern_reader
{
public:
    enum outcome
    {
        read_ok,
        not_regular_file, // a folder, pipe, device or socket, links resolved
        wrong_size, // size() tells what the header claims (0x0: no image, or a vector drawing)
        damaged, // cut short or undecodable before the last row
        out_of_memory, // already reported as kv::image reports it: for the image, its widening or the decoder
    };

    // A file of more scans is refused as damaged: every scan is a pass over
    // the whole image, and encoders write about ten for each set of
    // components (a few dozen at the very most), while empty scans cost
    // nothing to craft.
    static constexpr int max_scans = 1000;

    explicit nb_pattern_reader(QString const& path);

    // Decodes the pixels only when the header claims `expected`.
    outcome read(QSize const& expected);

    QSize size() const { return m_size; }
    // The decoded pattern in QImage::Format_RGB32 (or ARGB32 for an image
    // with alpha from another format); null unless read() gave read_ok.
    kv::image const& image() const { return m_image; }

private:
    outcome read_file(QSize const& expected);
    outcome read_jpeg(int fd, QSize const& expected);
    outcome read_other(int fd, QSize const& expected);

    QString m_path;
    QSize m_size;
    kv::image m_image;
};
