#pragma once

#include <kv/pixel_argb.h>

#include <QImage>
#include <QPushButton>
#include <QString>

#include <functional>
#include <memory>

class QDragEnterEvent;
class QDropEvent;
class QMouseEvent;
class QPaintEvent;
class QPainter;

namespace kv {

// Dark push button: a style sheet composed from templates with a nine-slice
// frame chosen by `type`, and an optional tinted icon painted over it.
// The members are public so that owners can switch the behaviours that no
// setter covers (momentary check, callbacks, icon scaling).
class button_dark : public QPushButton
{
    Q_OBJECT

public:
    // One icon in three tinted copies: normal, highlighted and disabled.
    class img_highlighter
    {
    public:
        pixel_argb normal_color = 0xFF000000;
        pixel_argb highlight_color = 0xFF000000;
        QString path;
        std::unique_ptr<QImage> normal;
        std::unique_ptr<QImage> highlight;
        std::unique_ptr<QImage> disabled;
        int width = 0;
        bool multicolor = false;

        void update();
        void create_images(std::unique_ptr<QImage>& normal, std::unique_ptr<QImage>& highlight,
                           std::unique_ptr<QImage>& disabled) const;
        // x or y of -1 centres the icon in that direction.
        std::function<void(QPainter&, QPushButton*)> get_custom_paint_ex(int x, int y);
        void set_image(QString const& path);
    };

    // Read by every constructor: adds "padding: 0.25em 1em;" to the main rule.
    static bool enable_padding;

    QString style_normal;
    QString style_disabled;
    QString style_disabled_color;
    QString style_checked;
    QString style_pressed;
    QString style_extra_padding;
    QString default_type;
    QString default_text_align;
    QString type;
    QString text_align;
    img_highlighter icon;
    img_highlighter checked_icon;
    img_highlighter pressed_icon;
    bool checked_frame = false;
    bool checked_icon_highlight = true;
    bool checked_style = true;
    bool pressed_style = true;
    bool uncheck_in_exclusive_group = false;
    int extra_padding = 0;
    pixel_argb text_color = 0xFF000000;
    bool custom_text_color = false;
    bool momentary_check = false;
    Qt::KeyboardModifiers press_modifiers;
    std::function<void(QPainter&)> custom_paint;
    std::function<void(QPainter&, QPushButton*)> icon_paint;
    std::function<void(QDropEvent*)> drop_handler;
    std::function<void(QMouseEvent*)> release_handler;
    bool scale_icon = false;
    int scaled_icon_width = 0;
    bool paint_button_first = true;

    explicit button_dark(QWidget* parent);
    button_dark(QString const& text, QWidget* parent);
    ~button_dark() override;

    void set_type(QString const& type);
    void set_text_align(QString const& align);
    void set_style(bool checked_frame, bool checked_style, bool checked_icon_highlight, bool pressed_style);
    void set_extra_padding(int pixels);
    void set_text_color(pixel_argb const& color);
    void reset_text_color();
    void update_stylesheet();
    Qt::KeyboardModifiers modifiers() const;

    void set_icon(QString const& path, int x, int y, pixel_argb const& highlight_color, pixel_argb const& normal_color);
    void set_multicolor_icon(QString const& path, int x, int y, pixel_argb const& highlight_color,
                             pixel_argb const& normal_color);
    void set_checked_icon(QString const& path, int x, int y, pixel_argb const& highlight_color,
                          pixel_argb const& normal_color);
    void set_multicolor_checked_icon(QString const& path, int x, int y, pixel_argb const& highlight_color,
                                     pixel_argb const& normal_color);
    void set_pressed_icon(QString const& path, int x, int y, pixel_argb const& highlight_color,
                          pixel_argb const& normal_color);
    void set_multicolor_pressed_icon(QString const& path, int x, int y, pixel_argb const& highlight_color,
                                     pixel_argb const& normal_color);
    void adjust_width_to_icon(int left, int right);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// Borderless variant: blank frame, grey text that lights up when checked.
class button_dark_flat : public button_dark
{
    Q_OBJECT

public:
    button_dark_flat(QString const& text, QWidget* parent);
};

// Rounded grey variant of the flat button.
class button_dark_round : public button_dark_flat
{
    Q_OBJECT

public:
    button_dark_round(QString const& text, QWidget* parent);
};

} // namespace kv
