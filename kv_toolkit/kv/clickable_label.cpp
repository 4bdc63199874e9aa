/*
 * Implements a label that emits clicked on left presses. When built as clickable, it underlines
 * its text while the pointer is over it by rewriting its whole style sheet, which also carries the
 * dark tooltip style.
 */
#include <kv/clickable_label.h>
#include <kv/dark_style.h>

#include <QMouseEvent>

namespace kv {

clickable_label::clickable_label(QString const& text, bool clickable, QWidget* parent)
    : QLabel(text, parent)
    , clickable(clickable)
{
    if (clickable) {
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
    }
    apply_style(false);
}

clickable_label::~clickable_label() = default;

void clickable_label::apply_style(bool underline)
{
    setStyleSheet(QStringLiteral("QLabel { text-decoration: %1; }QToolTip { " KV_DARK_TOOLTIP_BODY " }")
                      .arg(underline ? QStringLiteral("underline") : QStringLiteral("none")));
}

// The press does not reach QLabel. Modifiers are stored for every button before clicked is
// emitted, so slots can read them.
void clickable_label::mousePressEvent(QMouseEvent* event)
{
    press_modifiers = event->modifiers();
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

void clickable_label::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    press_modifiers = Qt::NoModifier;
}

void clickable_label::enterEvent(QEvent*)
{
    if (clickable)
        apply_style(true);
}

void clickable_label::leaveEvent(QEvent*)
{
    if (clickable)
        apply_style(false);
}

} // namespace kv
