/*
 * Names the four bytes of a 32-bit ARGB pixel word, with fields in the byte order of that word on
 * a little-endian machine, and converts between the two.
 */
#pragma once

#include <cstdint>

namespace kv {

// One pixel word of a 32-bit QImage (0xAARRGGBB), stored as its little-endian bytes.
struct pixel_argb
{
    std::uint8_t b = 0;
    std::uint8_t g = 0;
    std::uint8_t r = 0;
    // The default pixel is opaque black, word 0xFF000000.
    std::uint8_t a = 255;

    constexpr pixel_argb() = default;
    // Implicit from a word. Example: 0x80FF0000 gives a 0x80, r 0xFF, g 0 and b 0.
    constexpr pixel_argb(std::uint32_t word)
        : b(word & 0xFF)
        , g((word >> 8) & 0xFF)
        , r((word >> 16) & 0xFF)
        , a(word >> 24)
    {
    }
    constexpr pixel_argb(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 255)
        : b(blue)
        , g(green)
        , r(red)
        , a(alpha)
    {
    }

    constexpr std::uint32_t word() const
    {
        return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
    }
    constexpr std::uint8_t red() const { return r; }
    constexpr std::uint8_t green() const { return g; }
    constexpr std::uint8_t blue() const { return b; }
    constexpr std::uint8_t alpha() const { return a; }

    // Compares the packed words, so all four channels must match.
    friend constexpr bool operator==(pixel_argb const& x, pixel_argb const& y) { return x.word() == y.word(); }
    friend constexpr bool operator!=(pixel_argb const& x, pixel_argb const& y) { return !(x == y); }
};

static_assert(sizeof(pixel_argb) == 4, "pixel_argb must be one 32-bit pixel word");

} // namespace kv
