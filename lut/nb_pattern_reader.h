#pragma once

#include <kv/image.h>

#include <QSize>
#include <QString>

class pattern_bytes;

// Reads a pattern file for conversion and tells why one cannot be used: not a
// file at all, the wrong size, or image data that ends before the last row.
// The file's bytes are read once, and the checks and the decoder walk those
// same bytes; a file that changes while it is read is read again. A JPEG is
// decoded straight into 32-bit words, with the very pixels Qt's reader gives
// (lut/jpeg_pattern.h); other formats go through Qt's reader, once the
// file's data is seen whole (lut/pattern_wholeness.h).
class nb_pattern_reader
{
public:
    enum outcome
    {
        read_ok,
        not_regular_file, // a folder, pipe, device or socket, links resolved
        wrong_size, // size() tells what the header claims (0x0: no image, or a vector drawing)
        damaged, // cut short or undecodable before the last row, or saved over at every read
        out_of_memory, // reported once, as kv::image reports a shortage
    };

    // A file of more scans is refused as damaged: every scan is a pass over
    // the whole image, and encoders write about ten for each set of
    // components (a few dozen at the very most), while empty scans cost
    // nothing to craft.
    static constexpr int max_scans = 1000;
    // A file saved over while it is read is read again, up to this many
    // times in all: an editor that saves in place now and then is waited
    // out, one that never stops is not.
    static constexpr int max_reads = 3;

    explicit nb_pattern_reader(QString const& path);

    // Returns read_ok once the pixels of one whole save of the file are in
    // image(); they are decoded only when the header claims `expected`.
    // On failure: the outcome that says why, image() null.
    outcome read(QSize const& expected);

    // Returns the size the header claims, 0x0 before read() or without one.
    QSize size() const { return m_size; }
    // Returns the decoded pattern in QImage::Format_RGB32 (or ARGB32 for an
    // image with alpha from another format); null unless read() gave read_ok.
    kv::image const& image() const { return m_image; }

private:
    // Each returns its outcome, a shortage of memory unreported: read()
    // tells it, once.
    outcome read_file(QSize const& expected, bool& changed);
    outcome read_bytes(pattern_bytes& bytes, QSize const& expected);
    outcome read_other(pattern_bytes& bytes, QSize const& expected);

    QString m_path;
    QSize m_size;
    kv::image m_image;
};
