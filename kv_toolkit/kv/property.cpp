/*
 * Defines the shared id counter, the pointer-to-property comparison and the cell properties, each
 * of which takes the next id as it is constructed.
 */
#include <kv/property.h>

// Constant-initialised, so it is already zero when any property constructor runs during dynamic
// initialisation.
int32_t type_counter = 0;

namespace kv {

// Matches by id: a null pointer never matches, and b arrives as a copy that keeps its original's
// id, so &margin == margin holds and &margin == padding does not.
bool operator==(property const* a, property b)
{
    return a && a->id == b.id;
}

} // namespace kv

namespace kv::qt::property {

// Definition order is construction order, and so the order of the ids.
kv::property_type<int, 4> margin;
kv::property_type<int, 1> margin_top;
kv::property_type<int, 1> margin_bottom;
kv::property_type<int, 1> margin_left;
kv::property_type<int, 1> margin_right;
kv::property_type<int, 4> padding;
kv::property_type<int, 1> padding_top;
kv::property_type<int, 1> padding_bottom;
kv::property_type<int, 1> padding_left;
kv::property_type<int, 1> padding_right;
kv::property_type<int, 1> width;
kv::property_type<int, 1> height;
kv::property_type<int, 2> size;
kv::property_type<QString, 1> style_sheet;
kv::property_type<QString, 1> background_style_sheet;
kv::flag_property background_disable;
kv::property_type<int, 1> row_height;
kv::property_type<int, 1> row_span;
kv::property_type<int, 1> column_span;
kv::property_type<int, 1> column_width;
kv::flag_property hide;
kv::flag_property disable;
kv::property_type<int, 1> cell_column_width;
kv::flag_property newline;
kv::property_type<int, 1> offset_x;
kv::property_type<int, 1> offset_y;
kv::property_type<int, 2> offset;
kv::flag_property widget_size;
kv::flag_property widget_size_as_cell_column_width;

} // namespace kv::qt::property
