#pragma once

#include <QCheckBox>
#include <QColor>
#include <QImage>

namespace kv {

// A check box with light text for the dark scheme. init() recomposes its
// sheet: image indicators, the toolkit's images, or plain colour boxes.
class checkbox : public QCheckBox
{
    Q_OBJECT
public:
    explicit checkbox(QString const& text, QWidget* parent = nullptr, bool checked = false);
    ~checkbox() override;

    // Both images: they are the indicators. Checked image only: it, with the
    // toolkit's unchecked images. No checked image: the toolkit's images when
    // indicator_color is QColor(0, 0, 0, 0), otherwise boxes of that colour.
    void init(int spacing, QColor const& indicator_color, QString const& checked_image, QString const& unchecked_image,
              QColor const& text_color);
};

// A check box that paints its indicator from three images of its own, 14
// pixels high (wider images keep their aspect), at the left edge.
class checkbox_flat : public checkbox
{
    Q_OBJECT
public:
    checkbox_flat(QString const& text, QImage const& checked, QImage const& unchecked, QImage const& disabled,
                  QWidget* parent = nullptr);
    ~checkbox_flat() override;

    // Where the indicator image goes for a checked image of this size in a
    // widget of this height; empty for an empty image.
    static QRect image_rect(QSize checked_size, int widget_height);

    QImage image_checked;
    QImage image_unchecked;
    QImage image_disabled;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kv
