#pragma once

#include <kv/property.h>

#include <QLayoutItem>

#include <cstdint>
#include <memory>
#include <utility>

class QWidget;

namespace kv::qt {

class layout;

// A grid position; cells are visited row by row, left to right.
struct cell_position
{
    int32_t x = 0;
    int32_t y = 0;
};

bool operator<(cell_position const& a, cell_position const& b);
inline bool operator==(cell_position const& a, cell_position const& b)
{
    return a.x == b.x && a.y == b.y;
}

// One position of a kv::qt::layout. Copies share the widget and the background
// widget; the layout places both itself and never asks a cell for a size.
class cell : public QLayoutItem
{
public:
    struct sides
    {
        float left;
        float right;
        float top;
        float bottom;
    };

    cell();
    explicit cell(QWidget* widget);
    cell(cell const&) = default;
    cell& operator=(cell const&) = default;
    ~cell() override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(QRect const&) override;
    QRect geometry() const override;
    bool isEmpty() const override;
    QWidget* widget() override;

    QWidget* background();
    void margin(float m);
    void padding(float p);

    // Only for a cell that a layout holds (see layout::widgets_in_cells): set
    // the width/height of its column/row and make the window lay out anew.
    void resize_column(int width, float unused = 0);
    void resize_row(int height, float unused = 0);
    void resize_row_column(int width, int height, float unused = 0);

    // Applies property lists and flags, in order; later entries win, style
    // sheets accumulate.
    template<typename... Lists>
    static void apply_properties(cell& target, Lists&&... lists)
    {
        target.apply_property_list(kv::make_property_vector(std::forward<Lists>(lists)...));
    }
    void apply_property_list(kv::property_vector const& list);

    bool spanned = false;
    QWidget* background_widget = nullptr;
    QWidget* cell_widget = nullptr;
    sides margins{-1, -1, -1, -1};
    sides paddings{0, 0, 0, 0};
    float widget_width = -1;
    float widget_height = -1;
    int32_t row_span = 1;
    int32_t column_span = 1;
    int32_t column_width = -1;
    int32_t row_height = -1;
    int32_t cell_column_width = 0;
    int32_t offset_x = 0;
    int32_t offset_y = 0;
    bool newline = false;
    int32_t row = 0;
    int32_t column = 0;
    kv::qt::layout* owner = nullptr;

private:
    friend class layout;
    struct background_keeper;

    // Shared by all copies of the cell: frees the background widget when the
    // last copy goes while no parent widget has taken it over.
    std::shared_ptr<background_keeper> m_background;
};

} // namespace kv::qt
