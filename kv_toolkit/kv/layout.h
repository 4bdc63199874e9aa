#pragma once

#include <kv/cell.h>
#include <kv/property.h>

#include <QLayout>
#include <QWidget>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace kv::qt {

// A sparse grid of cells. Rows and columns have pixel sizes; a size of 0
// shares what the sized ones leave of the parent widget. Widgets enter only
// through add(), add_layout() or add_(); Qt's addItem() is refused.
class layout : public QLayout
{
public:
    layout(QWidget* parent, int wrap, bool vertical);
    layout(int wrap, bool vertical);
    ~layout() override;

    void addItem(QLayoutItem* item) override;
    Qt::Orientations expandingDirections() const override;
    QSize minimumSize() const override;
    void setGeometry(QRect const& rect) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;

    // Stores a copy of the cell at the cursor, then moves the cursor on.
    void add_(cell c);
    // Stores a copy of the cell at (x, y); the cursor stays.
    void add_(cell c, unsigned x, unsigned y, bool skip_recalc);
    void recalc_spannings();
    void set_last_row_height(int height);
    void set_last_column_width(int width);

    template<typename... Lists>
    QWidget* add(QWidget* widget, Lists&&... lists)
    {
        cell c(widget);
        cell::apply_properties(c, std::forward<Lists>(lists)...);
        add_(c);
        return widget;
    }

    // The inner layout is carried by a new widget, which owns it.
    template<typename... Lists>
    void add_layout(layout* inner, Lists&&... lists)
    {
        auto* carrier = new QWidget(nullptr, Qt::WindowFlags());
        cell c(carrier);
        carrier->setLayout(inner);
        cell::apply_properties(c, std::forward<Lists>(lists)...);
        add_(c);
    }

    std::map<cell_position, cell> cells;
    std::vector<int> row_heights;
    std::vector<int> column_widths;
    cell_position last_position;
    cell_position cursor;
    int32_t last_parent_width = -1;
    int32_t last_parent_height = -1;
    int32_t same_size_count = 0;
    bool vertical;
    int32_t wrap;

    // Every widget added to any layout, to the cell stored for it.
    static std::map<QWidget*, cell*> widgets_in_cells;

private:
    bool taken(cell_position const& p) const;
    void advance_cursor();
    void grow_to(int32_t x, int32_t y);
    cell& store(cell const& c, cell_position const& p);
    void adopt(QWidget* widget, QWidget* parent) const;
    void place(cell& c, int32_t column, int32_t row, float x, float y, std::vector<float> const& widths,
               std::vector<float> const& heights, QWidget* parent) const;
};

} // namespace kv::qt
