#pragma once

#include <QPushButton>
#include <QRect>

#include <functional>

class QDropEvent;
class QPainter;

namespace kv {

// A borderless push button that answers every release with a 200 ms
// highlight and emits its click signals itself. The highlight is a frame
// painted in highlight_rect when that is valid, otherwise a border merged
// into the style sheet.
class button : public QPushButton
{
    Q_OBJECT
public:
    button(QString const& text, QWidget* parent);
    // highlight is moved by (4, 4, 1, 1); QRect() selects the style-sheet highlight.
    button(QWidget* parent, QRect highlight);
    ~button() override;

    bool highlighted = false;
    QRect highlight_rect;

public slots:
    void deaktivate_highlight();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// A button whose face is a piece of HTML, rendered once into its icon.
class button_html : public button
{
    Q_OBJECT
public:
    button_html(QString const& html, QWidget* parent);
    explicit button_html(QWidget* parent);
};

// A push button painted entirely by custom_paint (nothing when it is empty).
// Drags are accepted; drops go to drop_handler when it is set. The owner
// enables drops with setAcceptDrops(true).
class button_custom : public QPushButton
{
    Q_OBJECT
public:
    explicit button_custom(QWidget* parent = nullptr);
    explicit button_custom(QString const& text, QWidget* parent = nullptr);
    ~button_custom() override;

    std::function<void(QPainter&)> custom_paint;
    std::function<void(QDropEvent*)> drop_handler;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace kv
