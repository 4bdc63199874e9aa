/*
 * Formats the 32-bit elements of 128-bit and 256-bit SIMD integer vectors as text through one
 * shared helper. The helper copies the vector's bytes and writes them twice, first as hex in
 * memory order and then as unsigned decimals. The labelled and printing forms only wrap the plain
 * ones. All of it is compiled only for x86 targets.
 */
#include <kv/vector_print.h>

#if defined(__x86_64__) || defined(__i386__)

#include <cstdint>
#include <cstring>
#include <iostream>

namespace {

std::string text_form(void const* vector, int elements)
{
    static char const digits[] = "0123456789ABCDEF";
    unsigned char bytes[32];
    // The bytes are copied with memcpy, not a vector load, and the 32 bytes hold the eight
    // elements of the larger vector.
    std::memcpy(bytes, vector, std::size_t(elements) * 4);

    std::string text;
    for (int e = 0; e < elements; ++e) {
        text += e ? ",0x" : "0x";
        for (int b = 0; b < 4; ++b) {
            unsigned char const byte = bytes[e * 4 + b];
            // The hex follows memory order, so on x86 an element of 1 shows as 0x01000000.
            text += digits[byte >> 4];
            text += digits[byte & 0x0F];
        }
    }
    text += ' ';
    for (int e = 0; e < elements; ++e) {
        std::uint32_t value;
        // memcpy reads each element in host order without breaking aliasing rules, so the same
        // element shows as 1 here.
        std::memcpy(&value, bytes + e * 4, 4);
        if (e)
            text += ',';
        text += std::to_string(value);
    }
    return text;
}

} // namespace

std::string stringify_m128i(__m128i vector)
{
    return text_form(&vector, 4);
}

std::string stringify_m256i(__m256i const& vector)
{
    return text_form(&vector, 8);
}

std::string stringify_m128i(char const* label, __m128i vector)
{
    return std::string(label) + ": " + stringify_m128i(vector) + " ";
}

std::string stringify_m256i(char const* label, __m256i const& vector)
{
    return std::string(label) + ": " + stringify_m256i(vector) + " ";
}

void print_m128i(__m128i vector)
{
    std::cout << stringify_m128i(vector) << std::endl;
}

void print_m256i(__m256i const& vector)
{
    std::cout << stringify_m256i(vector) << std::endl;
}

#endif
