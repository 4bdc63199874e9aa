/*
 * Writes a filter as a .mga file: a text header from the title, comment and author, then a line
 * per point of the 32-point grid with an entry number and the replacement's channels as 16-bit
 * text.
 */
#include <lut/nb_exporter_mga.h>

#include <QString>

namespace {

// Each 8-bit channel value widened to 16 bits (x 257, 255 becoming 65535).
nb_exporter::channel_table const& sixteen_bit_text()
{
    // Built once, on first use; 128 gives 32896 and 255 gives 65535.
    static nb_exporter::channel_table const table = [] {
        nb_exporter::channel_table t;
        for (int v = 0; v < 256; ++v)
            t[v] = nb_exporter::number_text(QByteArray::number(257 * v));
        return t;
    }();
    return table;
}

} // namespace

bool nb_exporter_mga::write(nb_base_filter const* filter, QString const& path, QString const& comment,
                            QString const& author)
{
    if (!filter)
        return no_filter();
    return save(path, [&] {
        auto const& text = sixteen_bit_text();
        QString const title = header_text(filter->title);
        QString header = QStringLiteral("#HEADER\n#filename: ") + title + QStringLiteral(".mga\n");
        header += QStringLiteral("#type: Pandora 3D LUT file\n#format: 1.00\n#created: ");
        // An empty comment or author puts n/a in its field.
        header += comment.isEmpty() ? QStringLiteral(" n/a") : QStringLiteral("Korvane - ") + header_text(comment);
        header += QStringLiteral("\n#owner: ") + (author.isEmpty() ? QStringLiteral("n/a") : header_text(author));
        header += QStringLiteral("\n#title: ") + title;
        header += QStringLiteral("\n#END\n\nchannel 3d\nin 32768\nout 65536\n\nformat lut\n\nvalues red green blue\n");

        QByteArray out = header.toUtf8();
        int const start = out.size();
        // Each line needs at most 24 bytes: four numbers of up to five digits, each followed by a
        // tab or a newline.
        out.resize(start + 32 * 32 * 32 * 24);
        char* p = out.data() + start;
        for (int a = 0; a < 32; ++a)
            for (int b = 0; b < 32; ++b)
                for (int c = 0; c < 32; ++c) {
                    // The entry is where the same grid colour would stand with
                    // red fastest, times three, wrapped to 16 bits.
                    std::uint32_t const entry = (3u * std::uint32_t(c * 1024 + b * 32 + a)) % 65536u;
                    kv::pixel_argb const colour =
                        filter->get_replacement_color(grid_colour(level32(a), level32(b), level32(c)));
                    // For a=1, b=c=0 the entry is 3; c=1 alone gives 3072; a=b=c=31 gives 98301,
                    // wrapped to 32765.
                    p = put(p, decimal(entry), '\t');
                    p = put(p, text[colour.r], '\t');
                    p = put(p, text[colour.g], '\t');
                    p = put(p, text[colour.b], '\n');
                }
        // Trims the buffer to the bytes actually written, since most lines are shorter than 24
        // bytes.
        out.resize(int(p - out.constData()));
        return out;
    });
}
