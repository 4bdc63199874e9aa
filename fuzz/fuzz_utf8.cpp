// kv::utf8_to_unicode_character at every position of the input with every
// count of available bytes, each call on a buffer of exactly that many bytes
// so that a read past them is caught. The decoder must agree with the rules
// it is built on and never move past what is available.

#include <kv/utilities.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void fail(char const* what, std::size_t start, std::size_t available)
{
    std::fprintf(stderr, "fuzz_utf8: %s (at %zu, %zu available)\n", what, start, available);
    std::abort();
}

// The lead byte's rules: code point and length, or length 0 when incomplete
// or invalid.
std::uint32_t reference(unsigned char const* s, std::size_t available, std::size_t& length)
{
    unsigned const b = s[0];
    length = 0;
    if (b < 0x80) {
        length = 1;
        return b;
    }
    if ((b & 0xE0) == 0xC0) {
        if (available < 2)
            return 0;
        length = 2;
        return (b & 0x1Fu) << 6 | (s[1] & 0x3Fu);
    }
    if ((b & 0xF0) == 0xE0) {
        if (available < 3)
            return 0;
        length = 3;
        return (b & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
    }
    if (available < 4 || (b & 0xF8) != 0xF0)
        return 0;
    length = 4;
    return (b & 0x07u) << 18 | (s[1] & 0x3Fu) << 12 | (s[2] & 0x3Fu) << 6 | (s[3] & 0x3Fu);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    for (std::size_t start = 0; start < size; ++start) {
        std::size_t const most = size - start < 6 ? size - start : 6;
        for (std::size_t available = 1; available <= most; ++available) {
            std::unique_ptr<char[]> copy(new char[available]);
            std::memcpy(copy.get(), data + start, available);
            char* text = copy.get();
            std::uint32_t const code = kv::utf8_to_unicode_character(text, available);
            std::size_t const moved = std::size_t(text - copy.get());
            if (moved > available)
                fail("moved past the available bytes", start, available);
            std::size_t length = 0;
            std::uint32_t const expected = reference(data + start, available, length);
            if (moved != length)
                fail("advance differs from the lead byte's length", start, available);
            if (code != expected)
                fail("code point differs", start, available);
        }
    }
    return 0;
}
