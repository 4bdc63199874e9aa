/*
 * A QLabel that carries the dark tool-tip sheet. When custom_paint is set, its paintEvent hands a
 * new QPainter to the callback and skips QLabel's own drawing.
 */
#include <kv/dark_style.h>
#include <kv/label.h>

#include <QPainter>

namespace kv {

label::label(QString const& text, QWidget* parent)
    : QLabel(text, parent)
{
    // This sets the label's whole sheet, so a later setStyleSheet call replaces it, tool-tip rule
    // included.
    setStyleSheet(QStringLiteral(KV_DARK_TOOLTIP));
}

label::~label() = default;

void label::paintEvent(QPaintEvent* event)
{
    if (custom_paint) {
        // The painter draws on this widget and ends when the block closes.
        QPainter painter(this);
        custom_paint(painter);
        return;
    }
    QLabel::paintEvent(event);
}

} // namespace kv
