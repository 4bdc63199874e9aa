#include <lut/nb_exporter_cube32.h>

#include <QString>

#include <cmath>

namespace {

// Each 8-bit channel value as value / 255, rounded half away from zero to four
// decimals before formatting.
nb_exporter::channel_table const& unit_text()
{
    static nb_exporter::channel_table const table = [] {
        nb_exporter::channel_table t;
        for (int v = 0; v < 256; ++v) {
            double const rounded = std::round(double(v) / 255.0 * 10000.0) / 10000.0;
            t[v] = nb_exporter::number_text(QString::number(rounded, 'f', 4).toLatin1());
        }
        return t;
    }();
    return table;
}

} // namespace

bool nb_exporter_cube32::write(nb_base_filter const* filter, QString const& path, QString const& comment, QString const& author)
{
    if (!filter)
        return false;
    auto const& text = unit_text();

    QByteArray out = header_line(comment, author);
    out += (QStringLiteral("TITLE \"") + filter->title + QStringLiteral("\"\n\n")).toUtf8();
    out += "LUT_3D_SIZE 32\n\n";
    int const start = out.size();
    out.resize(start + 32 * 32 * 32 * 21);
    char* p = out.data() + start;
    for (int a = 0; a < 32; ++a)
        for (int b = 0; b < 32; ++b)
            for (int c = 0; c < 32; ++c) {
                kv::pixel_argb const colour = filter->get_replacement_color(grid_colour(level32(c), level32(b), level32(a)));
                p = put(p, text[colour.r], ' ');
                p = put(p, text[colour.g], ' ');
                p = put(p, text[colour.b], '\n');
            }
    out.resize(int(p - out.constData()));
    return save(path, out);
}
