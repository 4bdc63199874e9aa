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

bool nb_exporter_cube::write(nb_base_filter const* filter, QString const& path, QString const& comment, QString const& author)
{
    if (!filter)
        return false;
    auto const& text = unit_text();

    QByteArray out = header_line(comment, author);
    out += "LUT_3D_SIZE 17\n";
    int const start = out.size();
    out.resize(start + 17 * 17 * 17 * 21);
    char* p = out.data() + start;
    for (int a = 0; a < 17; ++a)
        for (int b = 0; b < 17; ++b)
            for (int c = 0; c < 17; ++c) {
                kv::pixel_argb const colour = filter->get_replacement_color(grid_colour(level17(c), level17(b), level17(a)));
                p = put(p, text[colour.r], ' ');
                p = put(p, text[colour.g], ' ');
                p = put(p, text[colour.b], '\n');
            }
    out.resize(int(p - out.constData()));
    return save(path, out);
}
