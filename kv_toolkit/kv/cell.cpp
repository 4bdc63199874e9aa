/*
 * Implements the grid cell that kv::qt::layout places: a QLayoutItem whose size queries return a
 * constant 100 by 100 and whose setGeometry does nothing, because the layout moves the cell widget
 * and its background widget itself. Each cell creates a parentless background widget and gives it
 * to a keeper shared by all copies. apply_property_list turns property entries into margins,
 * paddings, sizes, spans and offsets, and some entries act on the widget at once. The resize_*
 * methods write into the owner layout's column and row tables and then make the whole window lay
 * out again.
 */
#include <kv/cell.h>

#include <kv/layout.h>
#include <kv/stylesheet.h>

#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace kv::qt {

// Holds the widget through a QPointer, so a background widget already deleted elsewhere reads as
// null and is not deleted twice. A widget that has a parent is left for that parent to free.
struct cell::background_keeper
{
    explicit background_keeper(QWidget* w)
        : widget(w)
    {
    }
    ~background_keeper()
    {
        if (widget && !widget->parent())
            delete widget.data();
    }
    QPointer<QWidget> widget;
};

// Orders by row first, matching the row-by-row visiting order: (5,0) comes before (0,1) because y
// differs, and within one row the smaller x comes first.
bool operator<(cell_position const& a, cell_position const& b)
{
    if (a.y != b.y)
        return a.y < b.y;
    return a.x < b.x;
}

// A cell without a widget still gets its own background widget.
cell::cell()
    : cell(nullptr)
{
}

// Members start in declaration order and m_background is declared after background_widget, so the
// keeper receives the widget pointer that was already set.
cell::cell(QWidget* widget)
    : background_widget(new QWidget(nullptr, Qt::WindowFlags()))
    , cell_widget(widget)
    , m_background(std::make_shared<background_keeper>(background_widget))
{
}

cell::~cell() = default;

QSize cell::sizeHint() const
{
    return QSize(100, 100);
}
QSize cell::minimumSize() const
{
    return QSize(100, 100);
}
QSize cell::maximumSize() const
{
    return QSize(100, 100);
}
Qt::Orientations cell::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}
void cell::setGeometry(QRect const&)
{
}
QRect cell::geometry() const
{
    return QRect(0, 0, 100, 100);
}
// A spanned position counts as occupied even without a widget, so only a cell that is neither
// spanned nor holds a widget is empty.
bool cell::isEmpty() const
{
    return !spanned && !cell_widget;
}
QWidget* cell::widget()
{
    return cell_widget;
}

QWidget* cell::background()
{
    return background_widget;
}

// Both margin and padding set all four sides to the same value.
void cell::margin(float m)
{
    margins = {m, m, m, m};
}
void cell::padding(float p)
{
    paddings = {p, p, p, p};
}

namespace {

// Walks every QObject ancestor of the layout's parent widget and keeps the last one that is a
// QWidget, which is the topmost widget. It returns null when there is no owner or no parent
// widget.
QWidget* window_of(layout* owner)
{
    QWidget* w = owner ? owner->parentWidget() : nullptr;
    if (!w)
        return nullptr;
    for (QObject* o = w->parent(); o; o = o->parent()) {
        if (auto* ancestor = qobject_cast<QWidget*>(o))
            w = ancestor;
    }
    return w;
}

// A size change, even one taken back at once, gets every layout of the window
// past its guard against placing again at an unchanged size.
void relayout_window(layout* owner, bool repaint)
{
    QWidget* window = window_of(owner);
    if (!window)
        return;
    QSize const size = window->size();
    window->resize(size.width(), size.height() + 1);
    window->resize(size);
    if (repaint)
        window->repaint();
}

// Pads v with zeros until index is valid, then returns the index as size_t. For index 4 on a
// vector of size 2, v grows to size 5, entries 2 to 4 become 0, and 4 is returned.
size_t grown(std::vector<int>& v, int index)
{
    if (v.size() <= static_cast<size_t>(index))
        v.resize(static_cast<size_t>(index) + 1, 0);
    return static_cast<size_t>(index);
}

// An out-of-range read gives 0, so a short list zeroes the remaining sides: a margin list {8, 4}
// yields top 8, right 4, bottom 0 and left 0.
int nth(std::vector<int> const& v, size_t i)
{
    return i < v.size() ? v[i] : 0;
}

} // namespace

// The float argument is ignored, and a cell without an owner does nothing. A negative column falls
// back to the owner's last_position.x. An unchanged width returns early, so no relayout is
// triggered.
void cell::resize_column(int width, float)
{
    if (!owner)
        return;
    size_t c = grown(owner->column_widths, column < 0 ? owner->last_position.x : column);
    if (owner->column_widths[c] == width)
        return;
    owner->column_widths[c] = width;
    relayout_window(owner, false);
}

// Works like resize_column but on rows, and it also repaints the window after the relayout.
void cell::resize_row(int height, float)
{
    if (!owner)
        return;
    size_t r = grown(owner->row_heights, row < 0 ? owner->last_position.y : row);
    if (owner->row_heights[r] == height)
        return;
    owner->row_heights[r] = height;
    relayout_window(owner, true);
}

// The method returns early only when both the width and the height already match. Otherwise it
// writes both and lays out once.
void cell::resize_row_column(int width, int height, float)
{
    if (!owner)
        return;
    size_t c = grown(owner->column_widths, column < 0 ? owner->last_position.x : column);
    size_t r = grown(owner->row_heights, row < 0 ? owner->last_position.y : row);
    if (owner->column_widths[c] == width && owner->row_heights[r] == height)
        return;
    owner->column_widths[c] = width;
    owner->row_heights[r] = height;
    relayout_window(owner, false);
}

// The values come from the matching objects in kv::qt::property, not from the entry itself. Null
// entries are skipped, and an entry that matches none of the branches changes nothing.
void cell::apply_property_list(kv::property_vector const& list)
{
    namespace p = kv::qt::property;
    for (kv::property* entry : list) {
        if (!entry)
            continue;
        if (entry == p::margin) {
            auto const& v = p::margin.value;
            // The four values go in CSS order: top, right, bottom, left.
            margins.top = nth(v, 0);
            margins.right = nth(v, 1);
            margins.bottom = nth(v, 2);
            margins.left = nth(v, 3);
        } else if (entry == p::margin_top) {
            margins.top = p::margin_top.value;
        } else if (entry == p::margin_bottom) {
            margins.bottom = p::margin_bottom.value;
        } else if (entry == p::margin_left) {
            margins.left = p::margin_left.value;
        } else if (entry == p::margin_right) {
            margins.right = p::margin_right.value;
        } else if (entry == p::padding) {
            auto const& v = p::padding.value;
            paddings.top = nth(v, 0);
            paddings.right = nth(v, 1);
            paddings.bottom = nth(v, 2);
            paddings.left = nth(v, 3);
        } else if (entry == p::padding_top) {
            paddings.top = p::padding_top.value;
        } else if (entry == p::padding_bottom) {
            paddings.bottom = p::padding_bottom.value;
        } else if (entry == p::padding_left) {
            paddings.left = p::padding_left.value;
        } else if (entry == p::padding_right) {
            paddings.right = p::padding_right.value;
        } else if (entry == p::width) {
            widget_width = p::width.value;
        } else if (entry == p::height) {
            widget_height = p::height.value;
        } else if (entry == p::size) {
            // size both records the size and fixes the widget to it at once, whereas width and
            // height only record the value.
            int const w = nth(p::size.value, 0);
            int const h = nth(p::size.value, 1);
            widget_width = w;
            widget_height = h;
            if (cell_widget)
                cell_widget->setFixedSize(w, h);
        } else if (entry == p::style_sheet) {
            // Each entry appends to the current sheet, so repeated style_sheet entries accumulate
            // instead of replacing each other.
            if (cell_widget)
                stylesheet(cell_widget->styleSheet() + p::style_sheet.value).apply(cell_widget);
        } else if (entry == p::background_style_sheet) {
            if (background_widget)
                background_widget->setStyleSheet(background_widget->styleSheet() + p::background_style_sheet.value);
        } else if (entry == p::background_disable) {
            if (background_widget)
                background_widget->setStyleSheet(background_widget->styleSheet()
                                                 + QStringLiteral("background-color:none;background-image:none;"));
        } else if (entry == p::row_span) {
            row_span = p::row_span.value;
        } else if (entry == p::column_span) {
            column_span = p::column_span.value;
        } else if (entry == p::hide) {
            // hide and disable act on the widget immediately and do nothing when the cell has no
            // widget.
            if (cell_widget)
                cell_widget->setVisible(false);
        } else if (entry == p::disable) {
            if (cell_widget)
                cell_widget->setEnabled(false);
        } else if (entry == p::column_width) {
            column_width = p::column_width.value;
        } else if (entry == p::row_height) {
            row_height = p::row_height.value;
        } else if (entry == p::cell_column_width) {
            cell_column_width = p::cell_column_width.value;
        } else if (entry == p::newline) {
            newline = true;
        } else if (entry == p::offset_x) {
            offset_x = p::offset_x.value;
        } else if (entry == p::offset_y) {
            offset_y = p::offset_y.value;
        } else if (entry == p::offset) {
            offset_x = nth(p::offset.value, 0);
            offset_y = nth(p::offset.value, 1);
        } else if (entry == p::widget_size || entry == p::widget_size_as_cell_column_width) {
            if (cell_widget) {
                widget_width = cell_widget->width();
                widget_height = cell_widget->height();
                if (entry == p::widget_size_as_cell_column_width)
                    cell_column_width = cell_widget->width();
            }
        }
    }
}

} // namespace kv::qt
