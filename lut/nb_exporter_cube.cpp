#include <lut/nb_exporter_cube.h>

#include <QString>

namespace {

// Each 8-bit channel value as value / 255 with four decimals.
nb_exporter::channel_table const& unit_text()
{
    static nb_exporter::channel_table const table = [] {
        nb_exporter::channel_table t;
        for (int v = 0; v < 256; ++v)
            t[v] = nb_exporter::number_text(QString::number(double(v) / 255.0, 'f', 4).toLatin1());
        return t;
    }();
    return table;
}

} // namespace

bool nb_exporter_cube::write(nb_base_filter const* filter, QString const& path, QString const& comment,
                             QString const& author)
{
    if (!filter)
        return no_filter();
    auto const& text = unit_text();

    QByteArray out = header_line(comment, author);
    out += "LUT_3D_SIZE 17\n";
    append_rgb_lines(out, *filter, 17, true, text);
    return save(path, out);
}
