#pragma once

// Filters and exporters for the conversion core's tests: filters that answer
// from a formula or from a lookup image made in memory, and the exporter of
// each format by name.

#include <kv/image.h>
#include <kv/pixel_argb.h>
#include <lut/nb_exporter_3dl.h>
#include <lut/nb_exporter_cube.h>
#include <lut/nb_exporter_cube32.h>
#include <lut/nb_exporter_mga.h>
#include <lut/nb_filter.h>

#include <support/test_files.h>

#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace test_lut {

// A filter that computes its answer instead of reading an image.
class formula_filter : public nb_base_filter
{
public:
    using formula = std::function<kv::pixel_argb(kv::pixel_argb const&)>;
    formula_filter(QString const& title, formula f)
        : nb_base_filter(kv::image(), title)
        , m_formula(std::move(f))
    {
    }
    kv::pixel_argb get_replacement_color(kv::pixel_argb const& colour) const override { return m_formula(colour); }
    bool image_is_valid() override { return true; }

private:
    formula m_formula;
};

inline formula_filter identity(QString const& title = QStringLiteral("identity"))
{
    return formula_filter(title, [](kv::pixel_argb const& c) { return c; });
}

// A lookup image whose pixel for the colour 0xRRGGBB is word(0xRRGGBB).
template<typename F>
kv::image paint_lookup(F word)
{
    kv::image img(QSize(nb_filter::lookup_size, nb_filter::lookup_size), QImage::Format_RGB32);
    std::uint32_t* w = img.words();
    for (std::uint32_t i = 0; i < (1u << 24); ++i)
        w[i] = word(i);
    return img;
}

// Every input colour replaced by itself, through a lookup image.
inline std::shared_ptr<nb_filter> identity_lookup()
{
    return std::make_shared<nb_filter>(paint_lookup([](std::uint32_t i) { return 0xFF000000u | i; }),
                                       QStringLiteral("identity"));
}

inline QStringList const formats = {QStringLiteral("3dl"), QStringLiteral("cube"), QStringLiteral("cube32"),
                                    QStringLiteral("mga")};

// The exporter of one of `formats`.
inline std::unique_ptr<nb_exporter> make_exporter(QString const& format)
{
    if (format == QLatin1String("3dl"))
        return std::make_unique<nb_exporter_3dl>();
    if (format == QLatin1String("cube"))
        return std::make_unique<nb_exporter_cube>();
    if (format == QLatin1String("cube32"))
        return std::make_unique<nb_exporter_cube32>();
    return std::make_unique<nb_exporter_mga>();
}

// What a LUT of the format holds for the filter, written afresh elsewhere
// with the program's comment, to compare a written LUT with.
inline QByteArray written_afresh(QString const& format, nb_base_filter const& filter)
{
    QTemporaryDir elsewhere;
    QString const path = elsewhere.filePath(QStringLiteral("reference.lut"));
    return make_exporter(format)->write(&filter, path, QStringLiteral("Huemill"), QString())
        ? test_files::read_all(path)
        : QByteArray("<not written>");
}

} // namespace test_lut
