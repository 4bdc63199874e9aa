/*
 * Builds the dark check box's style sheet from text templates whose % markers are filled with
 * QString::arg, and paints checkbox_flat's indicator from its own images. The checkbox constructor
 * calls init with spacing 4, a fully transparent indicator colour, no images and text colour
 * (198,213,210), so a plain checkbox shows the toolkit's indicator images. checkbox_flat lets the
 * base class paint first, then draws the image for the current state over the left edge.
 */
#include <kv/checkbox.h>
#include <kv/dark_style.h>

#include <QPainter>

namespace kv {

namespace {
// %1 takes the spacing and %2 to %4 take the red, green and blue of the text colour.
const char* const main_part = "QCheckBox{spacing:%1px;color:rgb(%2,%3,%4);margin: 2px 0px 2px 2px;}" KV_DARK_TOOLTIP;
// A multi-argument arg() fills the lowest-numbered marker first, so %2 takes the checked path and
// %3 the unchecked one. Both states have the same outer size: 10 plus 2 times 3 of border is 16,
// and 14 plus 2 times 1 is also 16.
const char* const both_images =
    "QCheckBox::indicator:enabled:unchecked{image:url(%3);border:1px solid " KV_DARK_FRAME ";width:14px;height:14px;}"
    "QCheckBox::indicator:enabled:checked{image:url(%2);border:3px solid rgb(255,255,255);width:10px;height:10px;}"
    "QCheckBox::indicator:!enabled:unchecked{image:url(%3);border:1px solid " KV_DARK_FRAME ";width:14px;height:14px;}"
    "QCheckBox::indicator:!enabled:checked{image:url(%2);border:3px solid rgb(255,255,255);width:10px;height:10px;}";
// Only %2 is present, and it is filled with the checked image path.
const char* const checked_image_only =
    "QCheckBox::indicator:enabled:unchecked{image:url(:/gui/checkbox/unchecked.png);}"
    "QCheckBox::indicator:enabled:checked{image:url(%2);border:3px solid rgb(255,255,255);width:10px;height:10px;}"
    "QCheckBox::indicator:!enabled:unchecked{image:url(:/gui/checkbox/disabled_unchecked.png);}"
    "QCheckBox::indicator:!enabled:checked{image:url(%2);border:3px solid rgb(255,255,255);width:10px;height:10px;}";
const char* const toolkit_images =
    "QCheckBox::indicator:enabled:unchecked{image:url(:/gui/checkbox/unchecked.png);}"
    "QCheckBox::indicator:enabled:checked{image:url(:/gui/checkbox/checked.png);}"
    "QCheckBox::indicator:!enabled:unchecked{image:url(:/gui/checkbox/disabled_unchecked.png);}"
    "QCheckBox::indicator:!enabled:checked{image:url(:/gui/checkbox/disabled_checked.png);}";
// %2 to %5 take the red, green, blue and alpha of the indicator colour. Both states use that same
// fill and differ only in border width.
const char* const colour_boxes =
    "QCheckBox::indicator:unchecked{background-color:rgba(%2,%3,%4,%5);border:1px solid " KV_DARK_FRAME ";"
    "width:14px;height:14px;}"
    "QCheckBox::indicator:checked{background-color:rgba(%2,%3,%4,%5);border:3px solid rgb(255,255,255);"
    "width:10px;height:10px;}";
} // namespace

checkbox::checkbox(QString const& text, QWidget* parent, bool checked)
    : QCheckBox(text, parent)
{
    init(4, QColor(0, 0, 0, 0), QString(), QString(), QColor(198, 213, 210));
    if (checked)
        setChecked(true);
}

checkbox::~checkbox() = default;

// The cases are tried in order: both images, then the checked image alone, then the transparent
// colour for the toolkit's images, then colour boxes. An unchecked image given without a checked
// image is ignored. For example, colour (255,0,0,255) with no images gives boxes filled with
// rgba(255,0,0,255).
void checkbox::init(int spacing, QColor const& indicator_color, QString const& checked_image,
                    QString const& unchecked_image, QColor const& text_color)
{
    QString sheet =
        QString::fromLatin1(main_part).arg(QString::number(spacing), QString::number(text_color.red()),
                                           QString::number(text_color.green()), QString::number(text_color.blue()));
    // Paths are filled in one pass so that a "%" in a path stays as it is.
    if (!checked_image.isEmpty() && !unchecked_image.isEmpty())
        sheet += QString::fromLatin1(both_images).arg(checked_image, unchecked_image);
    else if (!checked_image.isEmpty())
        sheet += QString::fromLatin1(checked_image_only).arg(checked_image);
    else if (indicator_color == QColor(0, 0, 0, 0))
        sheet += QString::fromLatin1(toolkit_images);
    else
        sheet += QString::fromLatin1(colour_boxes)
                     .arg(QString::number(indicator_color.red()), QString::number(indicator_color.green()),
                          QString::number(indicator_color.blue()), QString::number(indicator_color.alpha()));
    setStyleSheet(sheet);
}

checkbox_flat::checkbox_flat(QString const& text, QImage const& checked, QImage const& unchecked,
                             QImage const& disabled, QWidget* parent)
    : checkbox(text, parent)
    , image_checked(checked)
    , image_unchecked(unchecked)
    , image_disabled(disabled)
{
}

checkbox_flat::~checkbox_flat() = default;

// The image is scaled to 14 pixels high at its own aspect ratio, and it is vertically centred. For
// a 28x14 image in a widget 30 high, r is 2, so w is 28 and h is 14, giving the rect (0,8,28,14).
// Only when r exceeds 9999/14 (about 714) is the width capped at 9999, and then the height
// shrinks.
QRect checkbox_flat::image_rect(QSize checked_size, int widget_height)
{
    if (checked_size.width() <= 0 || checked_size.height() <= 0)
        return QRect();
    const double r = double(checked_size.width()) / checked_size.height();
    int w, h;
    if (r > 9999.0 / 14) {
        w = 9999;
        h = int(9999 / r);
    } else {
        h = 14;
        w = int(r * 14);
    }
    return QRect(0, widget_height / 2 - h / 2, w, h);
}

void checkbox_flat::paintEvent(QPaintEvent* event)
{
    QCheckBox::paintEvent(event);
    // Without a checked image there is no aspect ratio: draw no indicator.
    const QRect target = image_rect(image_checked.size(), height());
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The disabled image is used whenever the box is disabled, whether or not it is checked.
    const QImage& img = !isEnabled() ? image_disabled : (isChecked() ? image_checked : image_unchecked);
    painter.drawImage(target, img);
}

} // namespace kv
