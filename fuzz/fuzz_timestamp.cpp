// kv::timestamp_conversion of outside text. The field reader's std::stoi
// exceptions pass to the caller by design, so exactly those are caught here;
// anything else is a finding. The second half formats a time given by the
// first eight bytes with the rest as the strftime format.

#include <kv/utilities.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("TZ", "Europe/Berlin", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    try {
        (void)kv::timestamp_conversion(text);
    } catch (std::invalid_argument const&) {
    } catch (std::out_of_range const&) {
    }

    if (size >= 8) {
        long time = 0;
        std::memcpy(&time, data, sizeof time < 8 ? sizeof time : 8);
        std::string const format(reinterpret_cast<char const*>(data) + 8, size - 8);
        std::string const formatted = kv::timestamp_conversion(time, format);
        if (formatted.size() > 99) {
            std::fprintf(stderr, "fuzz_timestamp: %zu characters formatted\n", formatted.size());
            std::abort();
        }
    }
    return 0;
}
