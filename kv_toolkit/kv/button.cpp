/*
 * Implements a borderless button that flashes a highlight for 200 ms after each release, a button
 * whose HTML face is rendered once into its icon, and a button drawn wholly by caller-supplied
 * functions. The release handler switches the highlight on, paintEvent draws its frame, and a
 * single-shot timer calling deaktivate_highlight switches it off.
 */
#include <kv/button.h>

#include <kv/merge_style_sheet.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QTimer>

namespace kv {

namespace {
const char* const style_idle = "border:none;margin:2px 2px 2px 2px;";
const char* const style_highlight = "margin:0px 0px 0px 0px;border:2px solid rgb(222,222,222);";
const int highlight_ms = 200;

void merge(QWidget* widget, const char* declarations)
{
    QString text = QString::fromLatin1(declarations);
    merge_style_sheet(widget, text);
}
} // namespace

button::button(QString const& text, QWidget* parent)
    : QPushButton(text, parent)
{
    merge(this, style_idle);
    setFocusPolicy(Qt::NoFocus);
}

button::button(QWidget* parent, QRect highlight)
    : button(QString(), parent)
{
    // Example: QRect(0,0,20,20) becomes left 4, top 4, right 20, bottom 20, a 17 by 17 frame.
    // QRect() has right -1, so after the shift it is still invalid, and that is what selects the
    // style-sheet highlight.
    highlight_rect = highlight.adjusted(4, 4, 1, 1);
}

button::~button() = default;

void button::deaktivate_highlight()
{
    if (!highlight_rect.isValid())
        merge(this, style_idle);
    highlighted = false;
    update();
}

// Deliberately not passed to QPushButton: the click signals are ours, and the
// checked state does not change on release.
void button::mouseReleaseEvent(QMouseEvent*)
{
    if (!highlight_rect.isValid())
        merge(this, style_highlight);
    // The timer is bound to this button, so it does not fire once the button is destroyed. Two
    // releases within 200 ms start two timers, and the first one to expire ends the highlight.
    QTimer::singleShot(highlight_ms, this, SLOT(deaktivate_highlight()));
    highlighted = true;
    update();
    emit clicked(false);
    emit released();
    emit toggled(isChecked());
}

void button::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (highlight_rect.isValid() && highlighted) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(222, 222, 222), 2));
        painter.drawRect(highlight_rect);
    }
}

button_html::button_html(QString const& html, QWidget* parent)
    : button(parent, QRect())
{
    QTextDocument document;
    document.setHtml(html);
    const QSizeF size = document.size();
    QPixmap face(int(size.width()), int(size.height()));
    face.fill(Qt::transparent);
    {
        // The painter is scoped so it has finished with the pixmap before the pixmap becomes the
        // icon.
        QPainter painter(&face);
        document.drawContents(&painter, QRectF(face.rect()));
    }
    setIcon(QIcon(face));
    setIconSize(face.size());
}

button_html::button_html(QWidget* parent)
    : button_html(QString(), parent)
{
}

button_custom::button_custom(QWidget* parent)
    : QPushButton(parent)
{
}

button_custom::button_custom(QString const& text, QWidget* parent)
    : QPushButton(text, parent)
{
}

button_custom::~button_custom() = default;

void button_custom::paintEvent(QPaintEvent*)
{
    // The base paint is never called, so without custom_paint the button draws nothing at all.
    if (custom_paint) {
        QPainter painter(this);
        custom_paint(painter);
    }
}

void button_custom::dragEnterEvent(QDragEnterEvent* event)
{
    event->acceptProposedAction();
}

void button_custom::dropEvent(QDropEvent* event)
{
    if (drop_handler)
        drop_handler(event);
    else
        QWidget::dropEvent(event);
}

} // namespace kv
