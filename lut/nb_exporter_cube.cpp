/*
 * Writes a filter as a 17-point .cube file: the header line, the size line, then the grid's
 * replacement colours as channel text.
 */
#include <lut/nb_exporter_cube.h>

#include <QString>

bool nb_exporter_cube::write(nb_base_filter const* filter, QString const& path, QString const& comment,
                             QString const& author)
{
    if (!filter)
        return no_filter();
    return save(path, [&] {
        QByteArray out = header_line(comment, author);
        out += "LUT_3D_SIZE 17\n";
        append_rgb_lines(out, *filter, 17, true, unit_text());
        return out;
    });
}
