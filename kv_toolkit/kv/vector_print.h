#pragma once

#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// Debug text of SIMD integer vectors: each 32-bit element's bytes in memory
// order as hex ("0x01000000,0x02000000 ..."), a blank, then the elements as
// unsigned decimals ("1,2,...").
//
// The 256-bit forms take the vector by reference: passing it by value would
// need AVX in every caller and here, and reading its bytes needs no AVX, so
// they also work on processors without it.
std::string stringify_m128i(__m128i vector);
std::string stringify_m256i(__m256i const& vector);
// "<label>: <text> "
std::string stringify_m128i(char const* label, __m128i vector);
std::string stringify_m256i(char const* label, __m256i const& vector);
// The text and a newline on standard output, flushed.
void print_m128i(__m128i vector);
void print_m256i(__m256i const& vector);
#endif
