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

bool nb_exporter_cube32::write(nb_base_filter const* filter, QString const& path, QString const& comment,
                               QString const& author)
{
    if (!filter)
        return no_filter();
    auto const& text = unit_text();

    QByteArray out = header_line(comment, author);
    out += (QStringLiteral("TITLE \"") + header_text(filter->title) + QStringLiteral("\"\n\n")).toUtf8();
    out += "LUT_3D_SIZE 32\n\n";
    append_rgb_lines(out, *filter, 32, true, text);
    return save(path, out);
}
