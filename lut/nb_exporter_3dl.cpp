/*
 * Writes a filter as a .3dl text file: the header line, the mesh lines with their 17 input levels,
 * then the replacement colours of the 17-point grid with each channel as 10-bit text.
 */
#include <lut/nb_exporter_3dl.h>

namespace {

// 10-bit text of each 8-bit channel value: 4 times the value, 255 becoming 1023.
nb_exporter::channel_table const& ten_bit_text()
{
    // Built once, on first use; 64 gives 256, and 255 gives 1023 rather than 1020.
    static nb_exporter::channel_table const table = [] {
        nb_exporter::channel_table t;
        for (int v = 0; v < 256; ++v)
            t[v] = nb_exporter::number_text(QByteArray::number(v == 255 ? 1023 : 4 * v));
        return t;
    }();
    return table;
}

} // namespace

bool nb_exporter_3dl::write(nb_base_filter const* filter, QString const& path, QString const& comment,
                            QString const& author)
{
    if (!filter)
        return no_filter();
    return save(path, [&] {
        QByteArray out = header_line(comment, author);
        out += "3DMESH\nMesh 4 10\n0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 960 1023\n\n";
        append_rgb_lines(out, *filter, 17, false, ten_bit_text());
        return out;
    });
}
