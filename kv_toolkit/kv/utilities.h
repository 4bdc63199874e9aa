#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// The whole seconds of seconds (1.9 -> 1, 0.5 -> 0); 0 for NaN, and capped
// far beyond any real wait.
long long whole_seconds(double seconds);
// Sleeps for the whole seconds of seconds (1.9 -> 1 s, 0.5 -> none).
void sleep_double(double seconds);

// Seconds since the epoch of 01:00 local standard time on a date written as
// yyyy-mm-dd, dd.mm.yyyy, mm/dd/yyyy, yy-mm-dd, dd.mm.yy or mm/dd/yy
// (two-digit years: below 70 -> 20yy, else 19yy); -1 when not representable.
long timestamp_conversion(std::string const& date);
// time (0 = now) as local time formatted by strftime, at most 99 characters;
// empty when the text would be longer or the time has no local form.
std::string timestamp_conversion(long const& time, std::string const& format);

// UTF-16 units of a code point, unused places 0; no unit for surrogates and
// values above 0x10FFFF.
std::array<std::uint32_t, 2> unicode_character_to_utf16(std::uint32_t code_point);
// UTF-8 bytes of a code point, unused places 0; no byte above 0x10FFFF.
std::array<std::uint8_t, 4> unicode_character_to_utf8(std::uint32_t code_point);

// Decode one code point (available units readable) and move text past it.
// 0 with text unmoved: incomplete or invalid sequence, or nothing available;
// nothing beyond available is read. A high surrogate not
// followed by a low one fails KV_ASSERT.
std::uint32_t utf8_to_unicode_character(char*& text, std::size_t available);
std::uint32_t utf16_to_unicode_character(wchar_t*& text, std::size_t available);

// The working directory; empty when it cannot be read (longer than 1023 bytes).
std::string current_working_dir();

struct dir_entry
{
    std::string name;
    std::string path; // listed directory, "/", name; backslashes as "/"
    bool is_directory = false; // after following links; false when stat fails
};

// The entries of a directory except "." and "..", unsorted; empty when it
// cannot be opened. One trailing "/" of path is ignored.
std::vector<dir_entry> read_dir(std::string path);

// printf-style text of at most length characters (longer output is cut);
// empty on a formatting error.
std::string snprintf(std::size_t length, char const* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// MurmurHash3, x86 32-bit variant.
std::uint32_t hash_murmur3_32(unsigned char const* data, std::size_t length, std::uint32_t seed);

} // namespace kv
