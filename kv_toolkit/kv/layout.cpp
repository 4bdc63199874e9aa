/*
 * Places widgets on a sparse grid kept in cells, a map from position to cell. add_ stores a cell
 * at the cursor or at given coordinates. recalc_spannings then stores spanned placeholders at
 * every position a span covers and empty cells in holes. setGeometry turns row and column sizes
 * into pixels and moves each cell's widget and background into place. column_widths and
 * row_heights grow to the highest position used, and an entry of 0 means that line shares the
 * leftover space. The static widgets_in_cells links each added widget to its stored cell across
 * all layouts.
 */
#include <kv/layout.h>

#include <kv/exception.h>

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <numeric>

namespace kv::qt {

// Holds pointers into the cells maps of every layout; a std::map node keeps its address, so each
// pointer lasts as long as its cell stays stored.
std::map<QWidget*, cell*> layout::widgets_in_cells;

layout::layout(QWidget* parent, int wrap, bool vertical)
    : QLayout(parent)
    , vertical(vertical)
    , wrap(wrap)
{
}

layout::layout(int wrap, bool vertical)
    : QLayout()
    , vertical(vertical)
    , wrap(wrap)
{
}

layout::~layout()
{
    // The map outlives every layout; keep no way into cells that are about to go.
    for (auto it = widgets_in_cells.begin(); it != widgets_in_cells.end();) {
        if (it->second->owner == this)
            it = widgets_in_cells.erase(it);
        else
            ++it;
    }
}

// QLayout::addWidget goes through addItem, so it throws here too.
void layout::addItem(QLayoutItem* item)
{
    // Qt hands over the item with the call; do not leak it on the way out.
    delete item;
    throw kv::exception("This layout works different. Use add() instead.");
}

Qt::Orientations layout::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

// Counts fixed pixel sizes only, so a shared (0) line adds nothing: columns {100, 0, 0} give a
// minimum width of 100.
QSize layout::minimumSize() const
{
    return QSize(std::accumulate(column_widths.begin(), column_widths.end(), 0),
                 std::accumulate(row_heights.begin(), row_heights.end(), 0));
}

// Like minimumSize, but each shared line counts 20 pixels, so columns {100, 0, 0} hint a width of
// 140.
QSize layout::sizeHint() const
{
    auto hinted = [](std::vector<int> const& v) {
        int sum = 0;
        for (int e : v)
            sum += e == 0 ? 20 : e;
        return sum;
    };
    return QSize(hinted(column_widths), hinted(row_heights));
}

// Counts only cells with a widget and spanned placeholders; the empty cells that fill holes are
// left out, matching what itemAt can return.
int layout::count() const
{
    return static_cast<int>(std::count_if(cells.begin(), cells.end(), [](auto const& entry) {
        return entry.second.spanned || entry.second.cell_widget;
    }));
}

// Walks the map in key order with the same filter as count(), so index n is the n-th counted cell;
// the cell itself is handed out as the item.
QLayoutItem* layout::itemAt(int index) const
{
    if (index < 0)
        return nullptr;
    for (auto const& entry : cells) {
        cell const& c = entry.second;
        if (!c.spanned && !c.cell_widget)
            continue;
        if (index-- == 0)
            return const_cast<cell*>(&c);
    }
    return nullptr;
}

// Hands back no item for any index, so cells stay in the map.
QLayoutItem* layout::takeAt(int)
{
    return nullptr;
}

// An empty hole filler does not make a position taken; the cursor may land on it, and the new cell
// then replaces it.
bool layout::taken(cell_position const& p) const
{
    auto it = cells.find(p);
    return it != cells.end() && (it->second.spanned || it->second.cell_widget);
}

// Moves one step along the main direction, and a wrap of 0 never wraps. With wrap 3 in a
// horizontal layout, (2,0) becomes (0,1); vertical layouts swap the roles of x and y.
void layout::advance_cursor()
{
    if (!vertical) {
        ++cursor.x;
        if (wrap != 0 && cursor.x >= wrap) {
            cursor.x = 0;
            ++cursor.y;
        }
    } else {
        ++cursor.y;
        if (wrap != 0 && cursor.y >= wrap) {
            cursor.y = 0;
            ++cursor.x;
        }
    }
}

// New lines start at 0, the shared size, so a cell at (3,1) in an empty layout yields four shared
// columns and two shared rows.
void layout::grow_to(int32_t x, int32_t y)
{
    if (column_widths.size() <= static_cast<size_t>(x))
        column_widths.resize(static_cast<size_t>(x) + 1, 0);
    if (row_heights.size() <= static_cast<size_t>(y))
        row_heights.resize(static_cast<size_t>(y) + 1, 0);
}

// Inserts the cell, or assigns over the one already at p, so the map node keeps its address.
cell& layout::store(cell const& c, cell_position const& p)
{
    auto it = cells.find(p);
    if (it == cells.end())
        return cells.emplace(p, c).first->second;

    // A replaced cell's background is placed by no one any more. Unparented
    // ones go with their last cell; one that was already placed is removed
    // here, or every add on a live layout would leave one behind.
    QPointer<QWidget> orphan;
    auto const& old_keeper = it->second.m_background;
    if (old_keeper && old_keeper != c.m_background && old_keeper.use_count() == 1)
        orphan = it->second.background_widget;
    it->second = c;
    // If releasing the old keeper during the assignment already destroyed the widget, the QPointer
    // reads null and the delete does nothing.
    delete orphan.data();
    return it->second;
}

void layout::adopt(QWidget* widget, QWidget* parent) const
{
    // A null widget, or one already under this parent, is left alone.
    if (!widget || widget->parentWidget() == parent)
        return;
    // As QLayout does: a widget moved into a visible parent would otherwise stay hidden.
    bool const show =
        parent && parent->isVisible() && !(widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide));
    widget->setParent(parent);
    // The show is queued, so it runs from the event loop after this call returns.
    if (show)
        QMetaObject::invokeMethod(widget, "_q_showIfNotHidden", Qt::QueuedConnection);
}

void layout::add_(cell c)
{
    if (c.cell_widget)
        adopt(c.cell_widget, parentWidget());
    // Skips positions held by widgets or span placeholders, such as the (1,0) placeholder of a
    // two-column cell at (0,0).
    while (taken(cursor))
        advance_cursor();
    c.owner = this;
    c.column = cursor.x;
    c.row = cursor.y;
    cell_position const at = cursor;
    cell& stored = store(c, at);
    if (c.cell_widget)
        widgets_in_cells[c.cell_widget] = &stored;
    // Runs before grow_to, but each placeholder and filler it stores grows the grid through the
    // positional add_.
    recalc_spannings();
    last_position = at;
    grow_to(at.x, at.y);
    // Only positive sizes are written; 0 or less keeps the line's current size.
    if (c.column_width > 0)
        column_widths[static_cast<size_t>(at.x)] = c.column_width;
    if (c.row_height > 0)
        row_heights[static_cast<size_t>(at.y)] = c.row_height;
    // newline starts the next row (or the next column when vertical) at 0, without regard to wrap.
    if (c.newline) {
        if (!vertical) {
            cursor.x = 0;
            ++cursor.y;
        } else {
            cursor.y = 0;
            ++cursor.x;
        }
    } else {
        advance_cursor();
    }
    // Leaves the cursor on a free position, so the next add_ starts past the cells this one spans.
    while (taken(cursor))
        advance_cursor();
}

// The cursor does not move, and any cell already at (x, y), placeholder or not, is replaced.
void layout::add_(cell c, unsigned x, unsigned y, bool skip_recalc)
{
    if (c.cell_widget)
        adopt(c.cell_widget, parentWidget());
    cell_position const at{static_cast<int32_t>(x), static_cast<int32_t>(y)};
    c.owner = this;
    c.column = at.x;
    c.row = at.y;
    cell& stored = store(c, at);
    if (c.cell_widget)
        widgets_in_cells[c.cell_widget] = &stored;
    // recalc_spannings passes true, so its own inserts do not start a nested pass over the map it
    // is walking.
    if (!skip_recalc)
        recalc_spannings();
    grow_to(at.x, at.y);
    last_position = at;
}

// A cell spanning columns by rows gets a spanned placeholder at each covered position except its
// origin, replacing whatever was stored there: a 2×2 cell at (1,1) yields (2,1), (1,2) and (2,2).
// A span below 1 adds none.
void layout::recalc_spannings()
{
    // Map iterators survive insertion, and placeholders stored ahead of the
    // walk are visited in turn (their spans are 1 by 1).
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        cell_position const origin = it->first;
        int32_t const columns = it->second.column_span;
        int32_t const rows = it->second.row_span;
        for (int32_t i = 0; i < columns; ++i) {
            for (int32_t j = 0; j < rows; ++j) {
                if (i == 0 && j == 0)
                    continue;
                cell placeholder;
                placeholder.spanned = true;
                add_(placeholder, static_cast<unsigned>(origin.x + i), static_cast<unsigned>(origin.y + j), true);
            }
        }
    }
    // Holes get empty cells; filling them needs no further span pass, since
    // an empty cell spans nothing.
    for (size_t x = 0; x < column_widths.size(); ++x) {
        for (size_t y = 0; y < row_heights.size(); ++y) {
            if (cells.find({static_cast<int32_t>(x), static_cast<int32_t>(y)}) == cells.end())
                add_(cell(), static_cast<unsigned>(x), static_cast<unsigned>(y), true);
        }
    }
}

// grow_to makes sure the index exists. The height applies to the whole row of the last added cell,
// and 0 makes that row shared again.
void layout::set_last_row_height(int height)
{
    grow_to(last_position.x, last_position.y);
    row_heights[static_cast<size_t>(last_position.y)] = height;
}

// Same as set_last_row_height, for the column of the last added cell.
void layout::set_last_column_width(int width)
{
    grow_to(last_position.x, last_position.y);
    column_widths[static_cast<size_t>(last_position.x)] = width;
}

namespace {

// One axis of a placement: the widget's extent and its leading edge.
void fit(float area, float start, float margin_lead, float margin_trail, float pad_lead, float pad_trail, float fixed,
         float& extent, float& edge)
{
    // Without a fixed size the widget fills the area less its margins and paddings, and a negative
    // margin counts as 0: area 100, margins 5 and 5 and paddings 2 and 2 give extent 86 at start +
    // 7.
    if (fixed <= 0) {
        extent = area - std::max(margin_lead, 0.0f) - std::max(margin_trail, 0.0f) - (pad_lead + pad_trail);
        edge = start + std::max(margin_lead, 0.0f) + pad_lead;
        return;
    }
    // With a fixed size, paddings are ignored and a negative margin marks the free side. Two
    // negative margins centre the widget (area 100, extent 40 gives start + 30). A negative lead
    // aligns it to the trailing edge less margin_trail, and a negative trail puts it at
    // margin_lead. Two non-negative margins put it at start.
    extent = fixed;
    if (margin_lead < 0 && margin_trail < 0)
        edge = start + (area - extent) / 2;
    else if (margin_lead < 0)
        edge = start + area - extent - margin_trail;
    else if (margin_trail < 0)
        edge = start + margin_lead;
    else
        edge = start;
}

// Truncates toward zero: 12.9 becomes 12 and -0.7 becomes 0.
int whole(float v)
{
    return static_cast<int>(v);
}

// Adds span entries from first and stops at the end of sizes; a positive first_override replaces
// the first entry. sizes {50, 30, 20} with first 1 and span 5 give 50.
float span_sum(std::vector<float> const& sizes, int32_t first, int32_t span, float first_override)
{
    float sum = 0;
    for (int32_t i = first; i < first + span && static_cast<size_t>(i) < sizes.size(); ++i)
        sum += (i == first && first_override > 0) ? first_override : sizes[static_cast<size_t>(i)];
    return sum;
}

} // namespace

// The area is the sum of the spanned columns and rows, and only the width honours
// cell_column_width. A span below 1 gives an empty area.
void layout::place(cell& c, int32_t column, int32_t row, float x, float y, std::vector<float> const& widths,
                   std::vector<float> const& heights, QWidget* parent) const
{
    float const area_w = c.column_span < 1 ? 0 : span_sum(widths, column, c.column_span, c.cell_column_width);
    float const area_h = c.row_span < 1 ? 0 : span_sum(heights, row, c.row_span, 0);
    float w, h, X, Y;
    fit(area_w, x, c.margins.left, c.margins.right, c.paddings.left, c.paddings.right, c.widget_width, w, X);
    fit(area_h, y, c.margins.top, c.margins.bottom, c.paddings.top, c.paddings.bottom, c.widget_height, h, Y);

    if (c.cell_widget) {
        c.cell_widget->move(whole(X + c.offset_x), whole(Y + c.offset_y));
        c.cell_widget->setFixedSize(whole(std::max(w, 0.0f)), whole(std::max(h, 0.0f)));
    }
    // The background covers the widget plus its paddings, starting paddings.left and paddings.top
    // before the widget's edge; the cell offsets move only the widget.
    if (c.background_widget) {
        c.background_widget->move(whole(X - c.paddings.left), whole(Y - c.paddings.top));
        c.background_widget->setFixedSize(whole(std::max(w + c.paddings.left + c.paddings.right, 0.0f)),
                                          whole(std::max(h + c.paddings.top + c.paddings.bottom, 0.0f)));
        // The background is parented before the widget, and the widget is then raised, so the
        // widget stacks above its background.
        adopt(c.background_widget, parent);
    }
    if (c.cell_widget) {
        adopt(c.cell_widget, parent);
        c.cell_widget->raise();
    }
}

// Sizes come from the parent widget rather than from rect, and without a parent nothing is placed.
void layout::setGeometry(QRect const& rect)
{
    QLayout::setGeometry(rect);
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    int const W = parent->width();
    int const H = parent->height();

    // Placing moves and resizes widgets, which can bring Qt back here at the
    // same size; let a few passes through, then stop until the size changes.
    if (W == last_parent_width && H == last_parent_height) {
        if (same_size_count > 3)
            return;
        ++same_size_count;
    } else {
        same_size_count = 0;
    }
    last_parent_width = W;
    last_parent_height = H;

    // Sized lines keep their pixels and shared (0) lines split the rest evenly: W 300 with columns
    // {100, 0, 0} gives {100, 100, 100}. The rest turns negative when the sized lines exceed the
    // parent; place clamps widget sizes at 0.
    auto resolve = [](std::vector<int> const& sizes, int total) {
        float rest = static_cast<float>(total);
        int shared = 0;
        for (int s : sizes) {
            rest -= static_cast<float>(s);
            shared += s == 0 ? 1 : 0;
        }
        std::vector<float> out;
        out.reserve(sizes.size());
        for (int s : sizes)
            out.push_back(s == 0 ? rest / static_cast<float>(shared) : static_cast<float>(s));
        return out;
    };
    std::vector<float> const widths = resolve(column_widths, W);
    // With no rows there is nothing to place.
    if (row_heights.empty())
        return;
    std::vector<float> const heights = resolve(row_heights, H);

    float y = 0;
    for (size_t r = 0; r < heights.size(); ++r) {
        float x = 0;
        // Columns up to here were passed by a spanning cell of this row.
        size_t covered = 0;
        for (size_t c = 0; c < widths.size(); ++c) {
            auto it = cells.find({static_cast<int32_t>(c), static_cast<int32_t>(r)});
            if (it == cells.end()) {
                if (c >= covered)
                    x += widths[c];
                continue;
            }
            cell& item = it->second;
            place(item, static_cast<int32_t>(c), static_cast<int32_t>(r), x, y, widths, heights, parent);
            if (item.spanned) {
                // A placeholder of a span from a row above still takes its column.
                if (c >= covered)
                    x += widths[c];
            } else {
                // A cell that is not a placeholder advances x by its whole span (using
                // cell_column_width when set) and marks the spanned columns as covered. With
                // widths {100, 50, 50}, a span of 2 at column 0 moves x to 150, and its
                // placeholder at column 1 adds nothing. A span of 0 adds nothing but still covers
                // its own column.
                x += item.column_span < 1
                    ? 0
                    : span_sum(widths, static_cast<int32_t>(c), item.column_span, item.cell_column_width);
                covered = c + static_cast<size_t>(std::max(item.column_span, 1));
            }
        }
        y += heights[r];
    }
}

} // namespace kv::qt
