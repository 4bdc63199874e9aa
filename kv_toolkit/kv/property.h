#pragma once

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

// Next identity handed out to a kv::property; never reset.
extern int32_t type_counter;

namespace kv {

class property;
using property_vector = std::vector<property*>;

// Identity of a layout property. Every constructed property takes a new id;
// a copy keeps the id of its original, which is how lists are matched.
class property
{
public:
    property()
        : id(type_counter++)
    {
    }
    property(property const&) = default;
    property& operator=(property const&) = default;

    // Appends this property at the end of the list.
    property_vector operator,(property_vector list)
    {
        list.push_back(this);
        return list;
    }

    int32_t id;
};

bool operator==(property const* a, property b);

// A property with a value; N > 1 keeps N whole values in a vector.
template<typename T, int N>
class property_type : public property
{
    static_assert(N > 1, "single values use property_type<T, 1>");

public:
    template<typename... Values>
    property_vector operator()(Values... values)
    {
        // Fewer values would leave the vector short of what its readers index.
        static_assert(sizeof...(Values) == N, "give every value of the property");
        value.clear();
        set_values(N, values...);
        return property_vector{this};
    }

    std::vector<T> value = std::vector<T>(N, T());

private:
    void set_values(int) {}
    template<typename First, typename... Rest>
    void set_values(int remaining, First first, Rest... rest)
    {
        if (remaining <= 0)
            return;
        value.push_back(static_cast<T>(first));
        set_values(remaining - 1, rest...);
    }
};

template<typename T>
class property_type<T, 1> : public property
{
public:
    property_vector operator()(T const& v)
    {
        value = v;
        return property_vector{this};
    }

    T value = T();
};

// A flag: no value; passed on its own it counts as a list of itself.
template<>
class property_type<void, 1> : public property
{
};

using flag_property = property_type<void, 1>;

inline property_vector _convert_to_property_vector(flag_property& flag)
{
    return property_vector{&flag};
}

inline property_vector _convert_to_property_vector(property_vector list)
{
    return list;
}

inline property_vector make_property_vector()
{
    return property_vector();
}

template<typename First, typename... Rest>
property_vector make_property_vector(First&& first, Rest&&... rest)
{
    property_vector result = _convert_to_property_vector(std::forward<First>(first));
    ([&result](property_vector more) { result.insert(result.end(), more.begin(), more.end()); }(
         _convert_to_property_vector(std::forward<Rest>(rest))),
     ...);
    return result;
}

} // namespace kv

// The properties a cell understands, in their order of construction (this
// order gives the ids 0 to 28). Shared scratch values of the GUI thread.
namespace kv::qt::property {

extern kv::property_type<int, 4> margin;
extern kv::property_type<int, 1> margin_top;
extern kv::property_type<int, 1> margin_bottom;
extern kv::property_type<int, 1> margin_left;
extern kv::property_type<int, 1> margin_right;
extern kv::property_type<int, 4> padding;
extern kv::property_type<int, 1> padding_top;
extern kv::property_type<int, 1> padding_bottom;
extern kv::property_type<int, 1> padding_left;
extern kv::property_type<int, 1> padding_right;
extern kv::property_type<int, 1> width;
extern kv::property_type<int, 1> height;
extern kv::property_type<int, 2> size;
extern kv::property_type<QString, 1> style_sheet;
extern kv::property_type<QString, 1> background_style_sheet;
extern kv::flag_property background_disable;
extern kv::property_type<int, 1> row_height;
extern kv::property_type<int, 1> row_span;
extern kv::property_type<int, 1> column_span;
extern kv::property_type<int, 1> column_width;
extern kv::flag_property hide;
extern kv::flag_property disable;
extern kv::property_type<int, 1> cell_column_width;
extern kv::flag_property newline;
extern kv::property_type<int, 1> offset_x;
extern kv::property_type<int, 1> offset_y;
extern kv::property_type<int, 2> offset;
extern kv::flag_property widget_size;
extern kv::flag_property widget_size_as_cell_column_width;

} // namespace kv::qt::property
