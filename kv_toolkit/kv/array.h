#pragma once

#include <cstdint>
#include <utility>

namespace kv {

// A run of elements handed to a callback. A non-owning array is a view into
// someone else's buffer and is only valid while that buffer lives; an owning
// one frees its elements (allocated with new[]) when destroyed.
template<typename T>
class array
{
public:
    array() = default;
    array(T* data, int32_t length, bool owned = false)
        : m_data(data)
        , m_length(length)
        , m_owned(owned)
    {
    }
    ~array()
    {
        if (m_owned)
            delete[] m_data;
    }

    array(array const&) = delete;
    array& operator=(array const&) = delete;
    array(array&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_length(std::exchange(other.m_length, 0))
        , m_owned(std::exchange(other.m_owned, false))
    {
    }
    array& operator=(array&& other) noexcept
    {
        if (this != &other) {
            if (m_owned)
                delete[] m_data;
            m_data = std::exchange(other.m_data, nullptr);
            m_length = std::exchange(other.m_length, 0);
            m_owned = std::exchange(other.m_owned, false);
        }
        return *this;
    }

    T* data() const { return m_data; }
    int32_t size() const { return m_length; }
    bool empty() const { return m_length == 0; }
    bool owned() const { return m_owned; }
    T* begin() const { return m_data; }
    T* end() const { return m_data + m_length; }
    T& operator[](int32_t i) const { return m_data[i]; }

private:
    T* m_data = nullptr;
    int32_t m_length = 0;
    bool m_owned = false;
};

} // namespace kv
