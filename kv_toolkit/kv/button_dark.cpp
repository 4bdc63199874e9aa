/*
 * Builds dark-themed push buttons whose look comes from two layers: a style sheet assembled from
 * templates by update_stylesheet, and optional icons painted over it. Each icon is an
 * img_highlighter that loads one image file into three ARGB32 copies (normal, highlight, disabled)
 * and tints them. get_custom_paint_ex returns a closure that picks a copy from the button's
 * enabled, hover and checked state. The set_*_icon methods store such a closure in icon_paint for
 * paintEvent, sometimes wrapped to switch on checked or pressed state. Each style setter rebuilds
 * the sheet at once, and the flat and round variants swap in fixed sheets after the base
 * constructor.
 */
#include <kv/button_dark.h>
#include <kv/dark_style.h>
#include <kv/kv_assert.h>

#include <QButtonGroup>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kv {

namespace {

// Replaces every %first, %first+1, ... in one pass, like QString::arg with
// several arguments: inserted text is never searched again, and other
// placeholders stay as they are. Unlike arg it stays silent when a template
// has no placeholder at all (the flat variants' templates have none).
QString fill(QString const& text, int first, QStringList const& values)
{
    QString result;
    result.reserve(text.size() + 64);
    int const n = text.size();
    for (int i = 0; i < n; ++i) {
        QChar const c = text.at(i);
        // Up to two digits are read, so "%12" is placeholder 12. Example with first 1 and values
        // {"dark","center"}: "url(%1_normal.png);text-align:%2;%3;" becomes
        // "url(dark_normal.png);text-align:center;%3;". The out-of-range %3 is copied character by
        // character for a later pass, and "50%)" passes through because no digit follows the %.
        if (c == QLatin1Char('%') && i + 1 < n && text.at(i + 1).isDigit()) {
            int number = text.at(i + 1).digitValue();
            int length = 2;
            if (i + 2 < n && text.at(i + 2).isDigit()) {
                number = number * 10 + text.at(i + 2).digitValue();
                length = 3;
            }
            int const index = number - first;
            if (index >= 0 && index < values.size()) {
                result += values.at(index);
                i += length - 1;
                continue;
            }
        }
        result += c;
    }
    return result;
}

// %1 is the button type and names the border image (type "dark" gives
// :/gui/button/dark_normal.png). %2 is the text alignment, and %3 receives the extra declarations
// that update_stylesheet fills in last.
QString const main_template_head =
    QStringLiteral("QPushButton{color:" KV_DARK_TEXT ";border-style:none;border-width:3px;"
                   "border-image:url(:/gui/button/%1_normal.png) 3 stretch;text-align:%2;%3;background:transparent;");
QString const main_template_padding = QStringLiteral("padding: 0.25em 1em;");
QString const main_template_tail = QStringLiteral("}QPushButton::hover{color:#f0f0f0;}" KV_DARK_TOOLTIP);

std::unique_ptr<QImage> load_argb(QString const& path)
{
    QImage image(path);
    // The tinting reads straight (not premultiplied) 32-bit pixels with alpha.
    if (!image.isNull() && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    // A file that fails to load still yields a non-null pointer to a null image. pixel_count
    // treats that as zero pixels, so the tint loops do nothing with it.
    return std::make_unique<QImage>(std::move(image));
}

pixel_argb* pixels(QImage& image)
{
    // Treats the pixels as one flat run of width times height, which holds because 32-bit QImage
    // scanlines carry no padding. The non-const bits() detaches the image, so writes stay in this
    // copy.
    return reinterpret_cast<pixel_argb*>(image.bits());
}

std::size_t pixel_count(QImage const& image)
{
    return image.isNull() ? 0 : std::size_t(image.width()) * std::size_t(image.height());
}

void halve_alpha(QImage& image)
{
    pixel_argb* p = pixels(image);
    // Example: alpha 255 becomes 127, and 1 becomes 0.
    for (std::size_t i = 0, n = pixel_count(image); i < n; ++i)
        p[i].a = std::uint8_t(p[i].a >> 1);
}

void paint_flat(QImage& image, pixel_argb const& colour)
{
    pixel_argb* p = pixels(image);
    // Alpha is kept, so the icon's shape survives while every pixel takes the one colour.
    for (std::size_t i = 0, n = pixel_count(image); i < n; ++i) {
        p[i].r = colour.r;
        p[i].g = colour.g;
        p[i].b = colour.b;
    }
}

std::uint8_t shifted(std::uint8_t value, int delta)
{
    // Example: 200 + 100 clamps to 255, and 10 - 30 clamps to 0.
    return std::uint8_t(std::clamp(int(value) + delta, 0, 255));
}

} // namespace

// ---- img_highlighter ----

void button_dark::img_highlighter::update()
{
    // An empty path leaves the images already held untouched.
    if (path.isEmpty())
        return;
    normal = load_argb(path);
    highlight = load_argb(path);
    disabled = load_argb(path);
    create_images(normal, highlight, disabled);
    // This is the loaded file's width, or 0 when loading failed; adjust_width_to_icon reads it.
    width = normal->width();
}

void button_dark::img_highlighter::create_images(std::unique_ptr<QImage>& normal_image,
                                                 std::unique_ptr<QImage>& highlight_image,
                                                 std::unique_ptr<QImage>& disabled_image) const
{
    if (!normal_image || !highlight_image || !disabled_image)
        return;

    // In flat mode, normal and disabled take normal_color and highlight takes highlight_color.
    // Disabled is then made half as opaque.
    if (!multicolor) {
        paint_flat(*normal_image, normal_color);
        paint_flat(*highlight_image, highlight_color);
        paint_flat(*disabled_image, normal_color);
        halve_alpha(*disabled_image);
        return;
    }

    // The pixel nearest to the key colour tells how far the icon's colours move.
    pixel_argb reference(0, 0, 0, 255);
    // 765 is 3 x 255, the largest possible distance. Because the test is strict, a pixel that far
    // away is never taken and reference keeps its starting value, as it also does for an empty
    // image. Alpha is not compared, so fully transparent pixels can be chosen.
    int best = 765;
    pixel_argb const* p = pixels(*normal_image);
    for (std::size_t i = 0, n = pixel_count(*normal_image); i < n; ++i) {
        int const distance = std::abs(int(p[i].r) - int(normal_color.r)) + std::abs(int(p[i].g) - int(normal_color.g))
            + std::abs(int(p[i].b) - int(normal_color.b));
        if (distance < best) {
            best = distance;
            reference = p[i];
            if (distance == 0)
                break;
        }
    }

    // Every highlight pixel moves by the offset from reference to highlight_color. Example:
    // normal_color (100,100,100), nearest pixel (110,90,100) at distance 20, highlight_color
    // (200,150,100). The offset is (90,60,0), so a pixel (50,50,50) becomes (140,110,50).
    int const dr = int(highlight_color.r) - int(reference.r);
    int const dg = int(highlight_color.g) - int(reference.g);
    int const db = int(highlight_color.b) - int(reference.b);
    pixel_argb* h = pixels(*highlight_image);
    for (std::size_t i = 0, n = pixel_count(*highlight_image); i < n; ++i) {
        h[i].r = shifted(h[i].r, dr);
        h[i].g = shifted(h[i].g, dg);
        h[i].b = shifted(h[i].b, db);
    }
    // In multicolor mode normal keeps the file's own colours, and disabled keeps them too at half
    // opacity.
    halve_alpha(*disabled_image);
}

std::function<void(QPainter&, QPushButton*)> button_dark::img_highlighter::get_custom_paint_ex(int x, int y)
{
    // The closure captures this and reads the images at paint time, so it shows whatever a later
    // update or set_image loads. The highlighter must therefore outlive the closure.
    return [this, x, y](QPainter& painter, QPushButton* button) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);

        // The closure reads button_dark flags, so the button it paints must be a button_dark.
        auto* bd = dynamic_cast<button_dark*>(button);
        KV_ASSERT(bd);

        bool const checked_on = bd->isCheckable() && bd->isChecked();
        // Disabled wins first, then hover or a checked button with checked_icon_highlight;
        // anything else gets normal.
        QImage const* image = normal.get();
        if (!bd->isEnabled())
            image = disabled.get();
        else if (bd->underMouse() || (bd->checked_icon_highlight && checked_on))
            image = highlight.get();

        int const w = bd->width();
        int const h = bd->height();
        if (image && !image->isNull()) {
            if (bd->scale_icon) {
                int const n = bd->scaled_icon_width;
                QRect target(0, 0, w, h);
                // Example: a 40x30 button with scaled_icon_width 20 gives height lround(30 x
                // 20/40) = 15 and the centred target (10, 8, 20, 15). With a width of 0 or less,
                // the image is stretched over the whole button.
                if (n > 0) {
                    float const scaled_height = float(h) * (float(n) / float(w));
                    int const sh = int(std::lround(scaled_height));
                    target = QRect(w / 2 - n / 2, h / 2 - sh / 2, n, sh);
                }
                painter.drawImage(target, *image);
            } else {
                // An x or y of -1 centres the image by normal's size, e.g. a 16-wide image on a
                // 40-wide button gets x 12. All three copies come from the same file, so they
                // share that size.
                int const nx = x == -1 ? (w - normal->width()) / 2 : x;
                int const ny = y == -1 ? (h - normal->height()) / 2 : y;
                painter.drawImage(QPoint(nx, ny), *image);
            }
        }

        if (bd->checked_frame && checked_on) {
            painter.setPen(QPen(QBrush(QColor(129, 136, 133)), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(0, 0, w, h);
        }
    };
}

void button_dark::img_highlighter::set_image(QString const& new_path)
{
    // A missing file is only reported. The path is still stored, update loads null images, and the
    // painter then skips them.
    if (!QFile::exists(new_path))
        qDebug() << "Can't open icon" << new_path;
    path = new_path;
    update();
}

// ---- button_dark ----

bool button_dark::enable_padding = true;

button_dark::button_dark(QWidget* parent)
    : button_dark(QString(), parent)
{
}

// enable_padding is read only here, so changing it affects only buttons constructed afterwards.
button_dark::button_dark(QString const& text, QWidget* parent)
    : QPushButton(text, parent)
    , style_normal(main_template_head + (enable_padding ? main_template_padding : QString()) + main_template_tail)
    , style_disabled(QStringLiteral("QPushButton::disabled{color:" KV_DARK_DISABLED_TEXT ";}"))
    , style_disabled_color(QStringLiteral("QPushButton::disabled{color:rgba(%1,%2,%3,50%);}"))
    , style_checked(QStringLiteral("QPushButton::checked{border-style:none;border-width:3px;"
                                   "border-image:url(:/gui/button/%1_pressed.png) 3 stretch;}"))
    , style_pressed(QStringLiteral("QPushButton::pressed{border-style:none;border-width:3px;"
                                   "border-image:url(:/gui/button/%1_pressed.png) 3 stretch;}"))
    , style_extra_padding(QStringLiteral("padding-left: %1px; padding-right: %1px;"))
    , default_type(QStringLiteral("dark"))
    , default_text_align(QStringLiteral("center"))
    , type(default_type)
    , text_align(default_text_align)
{
    type = QStringLiteral("dark");
    update_stylesheet();
    setFocusPolicy(Qt::NoFocus);
}

button_dark::~button_dark() = default;

void button_dark::set_type(QString const& new_type)
{
    type = new_type;
    update_stylesheet();
}

void button_dark::set_text_align(QString const& align)
{
    text_align = align;
    update_stylesheet();
}

void button_dark::set_style(bool new_checked_frame, bool new_checked_style, bool new_checked_icon_highlight,
                            bool new_pressed_style)
{
    checked_frame = new_checked_frame;
    checked_style = new_checked_style;
    checked_icon_highlight = new_checked_icon_highlight;
    pressed_style = new_pressed_style;
    update_stylesheet();
}

void button_dark::set_extra_padding(int pixels)
{
    extra_padding = pixels;
    update_stylesheet();
}

void button_dark::set_text_color(pixel_argb const& color)
{
    text_color = color;
    custom_text_color = true;
    update_stylesheet();
}

void button_dark::reset_text_color()
{
    custom_text_color = false;
    update_stylesheet();
}

void button_dark::update_stylesheet()
{
    // The checked and pressed templates use %1 for the type, so they must be appended before the
    // first fill.
    QString sheet = style_normal;
    if (checked_style)
        sheet += style_checked;
    if (pressed_style)
        sheet += style_pressed;
    // After this pass only %3 remains, because it is out of range for the two values.
    sheet = fill(sheet, 1, {type, text_align});

    QString extra;
    // Example: extra_padding 6 gives "padding-left: 6px; padding-right: 6px;".
    if (extra_padding != 0)
        extra += fill(style_extra_padding, 1, {QString::number(extra_padding)});
    QString const r = QString::number(text_color.r);
    QString const g = QString::number(text_color.g);
    QString const b = QString::number(text_color.b);
    // Example: text_color (255,0,0,128) adds "color:rgba(255,0,0,128);" to extra and
    // "QPushButton::disabled{color:rgba(255,0,0,50%);}" to the sheet. That template is appended
    // after the first pass, so its %1 to %3 receive r, g and b rather than the type.
    if (custom_text_color) {
        extra += fill(QStringLiteral("color:rgba(%1,%2,%3,%4);"), 1, {r, g, b, QString::number(text_color.a)});
        sheet += fill(style_disabled_color, 1, {r, g, b});
    } else {
        sheet += style_disabled;
    }

    // The second pass, with first 3, puts extra into %3. The flat and round sheets have no %3, so
    // extra is dropped for them.
    setStyleSheet(fill(sheet, 3, {extra}));
}

Qt::KeyboardModifiers button_dark::modifiers() const
{
    // Recorded on press and cleared only after the base release has emitted its signals, so
    // clicked slots can still read it.
    return press_modifiers;
}

void button_dark::set_icon(QString const& path, int x, int y, pixel_argb const& highlight_color,
                           pixel_argb const& normal_color)
{
    // Recolour the icon held so far first: an empty new path keeps its shape.
    icon.normal_color = normal_color;
    icon.highlight_color = highlight_color;
    icon.update();
    icon.set_image(path);
    // This replaces icon_paint outright, dropping any checked or pressed switch installed before.
    icon_paint = icon.get_custom_paint_ex(x, y);
    update();
}

void button_dark::set_multicolor_icon(QString const& path, int x, int y, pixel_argb const& highlight_color,
                                      pixel_argb const& normal_color)
{
    // The flag is never cleared here, so later set_icon calls on this button also tint in
    // multicolor mode.
    icon.multicolor = true;
    set_icon(path, x, y, highlight_color, normal_color);
}

void button_dark::set_checked_icon(QString const& path, int x, int y, pixel_argb const& highlight_color,
                                   pixel_argb const& normal_color)
{
    // The checked border image is turned off so that the checked icon alone shows the checked
    // state.
    checked_style = false;
    update_stylesheet();
    checked_icon.normal_color = normal_color;
    checked_icon.highlight_color = highlight_color;
    checked_icon.update();
    checked_icon.set_image(path);
    auto checked_painter = checked_icon.get_custom_paint_ex(x, y);
    auto plain_painter = icon.get_custom_paint_ex(x, y);
    // Both closures use the same x and y, and the plain one is rebuilt from the current icon.
    icon_paint = [checked_painter, plain_painter](QPainter& painter, QPushButton* button) {
        if (button && button->isChecked())
            checked_painter(painter, button);
        else
            plain_painter(painter, button);
    };
    update();
}

void button_dark::set_multicolor_checked_icon(QString const& path, int x, int y, pixel_argb const& highlight_color,
                                              pixel_argb const& normal_color)
{
    checked_icon.multicolor = true;
    set_checked_icon(path, x, y, highlight_color, normal_color);
}

void button_dark::set_pressed_icon(QString const& path, int x, int y, pixel_argb const& highlight_color,
                                   pixel_argb const& normal_color)
{
    pressed_icon.normal_color = normal_color;
    pressed_icon.highlight_color = highlight_color;
    pressed_icon.update();
    pressed_icon.set_image(path);
    auto pressed_painter = pressed_icon.get_custom_paint_ex(x, y);
    auto plain_painter = icon.get_custom_paint_ex(x, y);
    // This is the same switch as in set_checked_icon, but on isDown(). Only one wrapper is kept,
    // so setting a pressed icon drops a checked one and the reverse.
    icon_paint = [pressed_painter, plain_painter](QPainter& painter, QPushButton* button) {
        if (button && button->isDown())
            pressed_painter(painter, button);
        else
            plain_painter(painter, button);
    };
    update();
}

void button_dark::set_multicolor_pressed_icon(QString const& path, int x, int y, pixel_argb const& highlight_color,
                                              pixel_argb const& normal_color)
{
    pressed_icon.multicolor = true;
    set_pressed_icon(path, x, y, highlight_color, normal_color);
}

void button_dark::adjust_width_to_icon(int left, int right)
{
    // Example: left 6, right 6 and a 24-pixel icon fix the width at 36.
    setFixedWidth(left + right + icon.width);
}

void button_dark::mousePressEvent(QMouseEvent* event)
{
    press_modifiers = event->modifiers();
    // With momentary_check, a left press checks and a right press toggles; the base press handler
    // does not run for either.
    if (isCheckable() && momentary_check) {
        if (event->button() == Qt::LeftButton) {
            setChecked(true);
            return;
        }
        if (event->button() == Qt::RightButton) {
            setChecked(!isChecked());
            return;
        }
    }
    QPushButton::mousePressEvent(event);
}

void button_dark::mouseReleaseEvent(QMouseEvent* event)
{
    QButtonGroup* const button_group = group();
    // Only a release on the group's own checked button, with uncheck_in_exclusive_group set, takes
    // this path. It leaves the group with nothing checked.
    if (button_group && button_group->exclusive() && uncheck_in_exclusive_group && isChecked()
        && button_group->checkedButton() == this) {
        // An exclusive group never lets its checked button go; open it for a moment.
        button_group->setExclusive(false);
        QPushButton::mouseReleaseEvent(event);
        setChecked(false);
        button_group->setExclusive(true);
        if (release_handler)
            release_handler(event);
        return;
    }

    // A momentary left press is undone here, while a right-button toggle persists. release_handler
    // runs before the base release emits its signals.
    if (isCheckable() && isChecked() && momentary_check && event->button() == Qt::LeftButton)
        setChecked(false);
    if (release_handler)
        release_handler(event);
    QPushButton::mouseReleaseEvent(event);
    press_modifiers = Qt::NoModifier;
}

void button_dark::paintEvent(QPaintEvent* event)
{
    // Without paint_button_first, the style-sheet face and text are not drawn. icon_paint draws
    // next, and custom_paint draws last, on top.
    if (paint_button_first)
        QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (icon_paint)
        icon_paint(painter, this);
    if (custom_paint)
        custom_paint(painter);
}

void button_dark::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepting every proposed drag is what lets drops reach dropEvent.
    event->acceptProposedAction();
}

void button_dark::dropEvent(QDropEvent* event)
{
    if (drop_handler)
        drop_handler(event);
    else
        QWidget::dropEvent(event);
}

// ---- variants ----

button_dark_flat::button_dark_flat(QString const& text, QWidget* parent)
    : button_dark(text, parent)
{
    // The flat sheets have no placeholders, so set_type and set_text_align leave the look
    // unchanged. The sheet is rebuilt here because the base constructor built it from the dark
    // templates.
    style_normal = QStringLiteral("QPushButton{color:rgb(146,152,148);border-style:none;border-width:3px;"
                                  "border-image:url(:/gui/button/blank_normal.png) 3 stretch;font-size:12px;}"
                                  "QPushButton::hover{color:#d0d0d0;}"
                                  "QToolTip{" KV_DARK_TOOLTIP_BODY "color:rgb(228,228,228);font-size:10px;}");
    style_checked = QStringLiteral(
        "QPushButton::checked      {color:rgb(228,228,228);}QPushButton::checked:hover{color:rgb(255,255,255);}");
    style_pressed = QStringLiteral("QPushButton::checked      {color:rgb(228,228,228);}");
    setContentsMargins(0, 0, 0, 0);
    update_stylesheet();
}

button_dark_round::button_dark_round(QString const& text, QWidget* parent)
    : button_dark_flat(text, parent)
{
    // Only style_normal changes; the flat checked and pressed templates are still appended when
    // their flags are set.
    style_normal = QStringLiteral(
        "QPushButton{color:rgb(146,152,148);border:1px solid rgb(75,75,75);background-color:rgb(68,68,68);"
        "border-radius:5px;font-size:12px;}"
        "QPushButton::checked{color:#d0d0d0;border:1px solid rgb(120,120,120);background-color:rgb(113,113,113);}"
        "QPushButton::hover{color:#d0d0d0;border:1px solid rgb(120,120,120);background-color:rgb(133,133,133);}"
        "QToolTip{" KV_DARK_TOOLTIP_BODY "color:rgb(228,228,228);font-size:10px;}");
    update_stylesheet();
}

} // namespace kv
