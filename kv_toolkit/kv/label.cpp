#include <kv/label.h>

#include <QPainter>

namespace kv {

label::label(QString const& text, QWidget* parent)
    : QLabel(text, parent)
{
    setStyleSheet(QStringLiteral(
        "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}"));
}

label::~label() = default;

void label::paintEvent(QPaintEvent* event)
{
    if (custom_paint) {
        QPainter painter(this);
        custom_paint(painter);
        return;
    }
    QLabel::paintEvent(event);
}

} // namespace kv
