#pragma once

#include <mutex>

namespace kv {

// One process-wide map per instantiation, guarded by its own mutex. Writers
// lock lock() and change data() directly.
template<typename Key, typename Value, typename Map>
class global_storage
{
public:
    global_storage() = delete;

    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }

    static Map& data()
    {
        static Map map;
        return map;
    }

    static Value get(Key const& key, Value default_value)
    {
        std::lock_guard<std::mutex> guard(lock());
        Map& map = data();
        const auto it = map.find(key);
        if (it != map.end())
            return it->second;
        return default_value;
    }
};

} // namespace kv
