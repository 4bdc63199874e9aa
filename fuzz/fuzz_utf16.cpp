// kv::utf16_to_unicode_character at every position of the input (two bytes a
// unit, little-endian) with every count of available units, each call on a
// buffer of exactly that many units. A high surrogate followed by anything but
// a low one throws the assertion text; nothing else may be thrown.

#include <kv/utilities.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Prints where the check failed and aborts, so the fuzzer keeps the input as a crash.
void fail(char const* what, std::size_t start, std::size_t available)
{
    std::fprintf(stderr, "fuzz_utf16: %s (at %zu, %zu available)\n", what, start, available);
    std::abort();
}

// The UTF-16 surrogate ranges: a high unit opens a pair and a low unit closes it.
bool is_high(std::uint32_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low(std::uint32_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // An odd last byte is dropped: five bytes give two units.
    std::vector<std::uint32_t> units(size / 2);
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = std::uint32_t(data[2 * i]) | std::uint32_t(data[2 * i + 1]) << 8;

    for (std::size_t start = 0; start < units.size(); ++start) {
        // Up to three units are offered from each position, fewer near the end, so a third unit
        // after a pair shows whether the decoder reads beyond it.
        std::size_t const most = units.size() - start < 3 ? units.size() - start : 3;
        for (std::size_t available = 1; available <= most; ++available) {
            // A fresh buffer of exactly this many units, so that a memory checker catches a read
            // past its end.
            std::unique_ptr<wchar_t[]> copy(new wchar_t[available]);
            for (std::size_t i = 0; i < available; ++i)
                copy[i] = wchar_t(units[start + i]);
            wchar_t* text = copy.get();
            std::uint32_t const first = units[start];
            // A high unit with nothing after it is no pair; with a following unit it is broken
            // unless that unit is low.
            bool const pair = is_high(first) && available >= 2;
            bool const broken = pair && !is_low(units[start + 1]);
            std::uint32_t code = 0;
            try {
                code = kv::utf16_to_unicode_character(text, available);
            } catch (std::string const& assertion) {
                if (!broken)
                    fail("assertion without a broken pair", start, available);
                // The thrown text must carry the condition that failed.
                if (assertion.find("0xDC00<=ptr[1]&&ptr[1]<=0xDFFF") == std::string::npos)
                    fail("assertion does not name its condition", start, available);
                // After an assertion there is no result to check.
                continue;
            }
            if (broken)
                fail("broken pair decoded", start, available);
            // The decoder advances text by the units it used.
            std::size_t const moved = std::size_t(text - copy.get());
            if (moved > available)
                fail("moved past the available units", start, available);
            // Any unit that is not high, a lone low surrogate included, must come back unchanged
            // after one step.
            if (!is_high(first)) {
                if (moved != 1 || code != first)
                    fail("single unit not returned as it is", start, available);
            } else if (!pair) {
                if (moved != 0 || code != 0)
                    fail("incomplete pair not refused", start, available);
            } else {
                // Example: 0xD83D then 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                std::uint32_t const expected = 0x10000 + ((first & 0x3FF) << 10) + (units[start + 1] & 0x3FF);
                if (moved != 2 || code != expected)
                    fail("pair decoded wrongly", start, available);
            }
        }
    }
    return 0;
}
