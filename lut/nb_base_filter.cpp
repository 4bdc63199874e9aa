#include <lut/nb_base_filter.h>

#include <QFileInfo>

nb_base_filter::nb_base_filter(QString const& path)
    : image(path)
{
    if (QFileInfo::exists(path))
        title = get_proposed_name(QFileInfo(path).fileName());
}

nb_base_filter::nb_base_filter(kv::image const& image, QString const& title)
    : image(image), title(title)
{
}

nb_base_filter::~nb_base_filter() = default;

bool nb_base_filter::save(QString const& path)
{
    return image.save(path, nullptr, -1);
}

QString nb_base_filter::get_proposed_name(QString name)
{
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    int const dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}
