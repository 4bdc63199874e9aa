#include <lut/nb_exporter_cube32.h>

#include <QString>

bool nb_exporter_cube32::write(nb_base_filter const* filter, QString const& path, QString const& comment,
                               QString const& author)
{
    if (!filter)
        return no_filter();
    return save(path, [&] {
        QByteArray out = header_line(comment, author);
        // A reader takes the title up to the next double quote, and a strict
        // one refuses what follows it: the name's own become single quotes.
        QString const title = header_text(filter->title).replace(QLatin1Char('"'), QLatin1Char('\''));
        out += (QStringLiteral("TITLE \"") + title + QStringLiteral("\"\n\n")).toUtf8();
        out += "LUT_3D_SIZE 32\n\n";
        append_rgb_lines(out, *filter, 32, true, unit_text());
        return out;
    });
}
