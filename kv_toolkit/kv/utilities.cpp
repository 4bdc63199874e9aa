/*
 * Small stand-alone helpers: whole-second sleeping, date text to epoch seconds and back,
 * conversions between code points and UTF-8 or UTF-16 units, the working directory, a directory
 * listing, a length-capped printf into std::string, and a 32-bit MurmurHash3. The functions share
 * no state; the date functions depend on the process's local time zone. timestamp_conversion
 * builds on a file-local field reader and a two-digit-year rule. The two decoders move the
 * caller's pointer only when they return a decoded value.
 */
#include <kv/utilities.h>

#include <kv/kv_assert.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <thread>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

// Digits and "-" count; everything else becomes a blank, so "03" and " 3" read alike.
int timestamp_conversion_field(std::string const& text, int fallback)
{
    // The copy is blanked, so std::stoi skips leading blanks and stops at the first blank after
    // the digits: "3." becomes "3 " and reads 3.
    std::string copy = text;
    bool found = false;
    for (char& c : copy) {
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-')
            found = true;
        else
            c = ' ';
    }
    // With no digit and no '-', as in "ab", the fallback is returned, which is 0 from every caller
    // here, instead of letting std::stoi throw std::invalid_argument on an all-blank string.
    if (!found)
        return fallback;
    return std::stoi(copy, nullptr, 10);
}

int full_year(int two_digits)
{
    // The pivot is 70: 69 gives 2069, 70 gives 1970 and 99 gives 1999.
    return two_digits < 70 ? 2000 + two_digits : 1900 + two_digits;
}

std::uint32_t rotl32(std::uint32_t x, int r)
{
    // Callers pass only 15 and 13, so neither shift is by 32.
    return (x << r) | (x >> (32 - r));
}

} // namespace

long long whole_seconds(double seconds)
{
    // Also false for NaN.
    if (!(seconds >= 1.0))
        return 0;
    // Caps an infinite or absurd request far beyond any real wait instead of
    // overflowing the duration.
    return static_cast<long long>(std::min(std::trunc(seconds), 1e12));
}

void sleep_double(double seconds)
{
    long long const whole = whole_seconds(seconds);
    if (whole > 0)
        std::this_thread::sleep_for(std::chrono::seconds(whole));
}

long timestamp_conversion(std::string const& date)
{
    auto const field = [&date](std::size_t first, std::size_t count) {
        return timestamp_conversion_field(date.substr(first, count), 0);
    };
    // at is used only once the size is known to be 8 or 10, and only with places below 8.
    auto const at = [&date](std::size_t place, char c) { return date[place] == c; };

    // A date whose layout matches none below keeps month 0 and day 0. mktime normalizes those to
    // the previous year's last month and that month's last day, so an unmatched 8-character date
    // lands in late 1999.
    int year = date.size() == 8 ? 2000 : 0;
    int month = 0;
    int day = 0;
    if (date.size() == 10) {
        if (at(4, '-') && at(7, '-')) {
            year = field(0, 4);
            month = field(5, 2);
            day = field(8, 2);
        } else if (at(2, '.') && at(5, '.')) {
            year = field(6, 4);
            month = field(3, 2);
            day = field(0, 2);
        } else if (at(2, '/') && at(5, '/')) {
            year = field(6, 4);
            month = field(0, 2);
            day = field(3, 2);
        }
    } else if (date.size() == 8) {
        if (at(2, '-') && at(5, '-')) {
            year = full_year(field(0, 2));
            month = field(3, 2);
            day = field(6, 2);
        } else if (at(2, '.') && at(5, '.')) {
            year = full_year(field(6, 2));
            month = field(3, 2);
            day = field(0, 2);
        } else if (at(2, '/') && at(5, '/')) {
            year = full_year(field(6, 2));
            month = field(0, 2);
            day = field(3, 2);
        }
    }

    std::tm record{};
    record.tm_sec = 0;
    record.tm_min = 0;
    // With tm_isdst 0, mktime reads the fields as standard time even where daylight saving is in
    // effect.
    record.tm_hour = 1;
    record.tm_mday = day;
    record.tm_mon = month - 1;
    record.tm_year = year - 1900;
    record.tm_isdst = 0;
    return static_cast<long>(std::mktime(&record));
}

std::string timestamp_conversion(long const& time, std::string const& format)
{
    // A time of 0 means now, so the epoch instant itself cannot be formatted.
    std::time_t const when = time == 0 ? std::time(nullptr) : static_cast<std::time_t>(time);
    std::tm record{};
    if (!localtime_r(&when, &record))
        return {};
    char buffer[100];
    // strftime returns 0 when the text and its terminator do not fit in 100 bytes, and also when
    // the format yields empty text; either way the result is an empty string.
    std::size_t const length = std::strftime(buffer, sizeof buffer, format.c_str(), &record);
    return std::string(buffer, length);
}

std::array<std::uint32_t, 2> unicode_character_to_utf16(std::uint32_t code_point)
{
    // Both cases here give a single unit. The surrogate range 0xD800..0xDFFF matches neither
    // branch and falls through to {0, 0}.
    if (code_point < 0xD800 || (code_point >= 0xE000 && code_point <= 0xFFFF))
        return {code_point, 0};
    if (code_point >= 0x10000 && code_point <= 0x10FFFF) {
        // For 0x1F600, v = 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is
        // 0xDC00 + 0x200 = 0xDE00.
        std::uint32_t const v = code_point - 0x10000;
        return {0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF)};
    }
    return {0, 0};
}

std::array<std::uint8_t, 4> unicode_character_to_utf8(std::uint32_t c)
{
    auto const byte = [](std::uint32_t v) { return static_cast<std::uint8_t>(v); };
    if (c < 0x80)
        return {byte(c), 0, 0, 0};
    // For 0xE9, the lead byte is 0xC0 | 3 = 0xC3 and the continuation byte is 0x80 | 0x29 = 0xA9.
    if (c <= 0x7FF)
        return {byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F)), 0, 0};
    if (c <= 0xFFFF)
        return {byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F)), 0};
    if (c <= 0x10FFFF)
        return {byte(0xF0 | (c >> 18)), byte(0x80 | ((c >> 12) & 0x3F)), byte(0x80 | ((c >> 6) & 0x3F)),
                byte(0x80 | (c & 0x3F))};
    return {0, 0, 0, 0};
}

std::uint32_t utf8_to_unicode_character(char*& text, std::size_t available)
{
    // An empty buffer has no first byte to look at.
    if (available == 0)
        return 0;
    // Bytes are read as unsigned char, so values above 0x7F are not sign-extended.
    auto const* p = reinterpret_cast<unsigned char const*>(text);
    std::uint32_t const b = p[0];
    if (b < 0x80) {
        text += 1;
        return b;
    }
    // The lead byte's high bits give the length: 110xxxxx means two bytes and 1110xxxx three; each
    // following byte adds its low six bits. For 0xC3 0xA9, (0x03 << 6) | 0x29 = 0xE9.
    if ((b & 0xE0) == 0xC0) {
        if (available < 2)
            return 0;
        text += 2;
        return ((b & 0x1F) << 6) | (p[1] & 0x3Fu);
    }
    if ((b & 0xF0) == 0xE0) {
        if (available < 3)
            return 0;
        text += 3;
        return ((b & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    }
    // A lead byte of the form 10xxxxxx or 11111xxx fails the 0xF0 test and returns 0 without
    // moving text.
    if (available < 4 || (b & 0xF8) != 0xF0)
        return 0;
    text += 4;
    return ((b & 0x07) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
}

std::uint32_t utf16_to_unicode_character(wchar_t*& text, std::size_t available)
{
    if (available == 0)
        return 0;
    wchar_t* ptr = text;
    std::uint32_t const high = static_cast<std::uint32_t>(ptr[0]);
    // Any unit outside 0xD800..0xDBFF, a lone low surrogate included, comes back as a code point
    // by itself.
    if (high < 0xD800 || high > 0xDBFF) {
        text += 1;
        return high;
    }
    if (available < 2)
        return 0;
    // The condition's text is the assertion's message, as written.
    // clang-format off
    KV_ASSERT(0xDC00<=ptr[1]&&ptr[1]<=0xDFFF);
    // clang-format on
    std::uint32_t const low = static_cast<std::uint32_t>(ptr[1]);
    text += 2;
    // For 0xD83D 0xDE00, (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
    return 0x10000 + ((high & 0x3FF) << 10) + (low & 0x3FF);
}

std::string current_working_dir()
{
    char buffer[1024];
    if (!getcwd(buffer, sizeof buffer))
        return {};
    return buffer;
}

std::vector<dir_entry> read_dir(std::string path)
{
    bool const root = path == "/";
    // Only one slash is dropped: "a//" becomes "a/", and its entries become "a//name".
    if (!path.empty() && path.back() == '/')
        path.pop_back();

    std::vector<dir_entry> entries;
    // "/" loses its only character above; its entries are still "/name".
    DIR* dir = opendir(root ? "/" : path.c_str());
    if (!dir)
        return entries;
    while (dirent const* e = readdir(dir)) {
        std::string const name = e->d_name;
        if (name == "." || name == "..")
            continue;
        dir_entry entry;
        entry.name = name;
        entry.path = path + "/" + name;
        struct stat info;
        // stat sees the path before backslashes are replaced, so it gets the name as readdir gave
        // it.
        entry.is_directory = stat(entry.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        std::replace(entry.path.begin(), entry.path.end(), '\\', '/');
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    return entries;
}

std::string snprintf(std::size_t length, char const* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    // A va_list can be walked only once, so a copy measures the full length with a null buffer and
    // the original does the writing.
    va_copy(measure, args);
    int const needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed < 0) {
        va_end(args);
        return {};
    }
    // Only what is kept is allocated: a huge length costs nothing.
    std::size_t const keep = std::min(static_cast<std::size_t>(needed), length);
    // The extra byte is for vsnprintf's terminator. For length 5 and output "hello world", needed
    // is 11, keep is 5, the buffer is 6 bytes and the result is "hello".
    std::string text(keep + 1, '\0');
    int const written = std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    if (written < 0)
        return {};
    text.resize(keep);
    return text;
}

std::uint32_t hash_murmur3_32(unsigned char const* data, std::size_t length, std::uint32_t seed)
{
    std::uint32_t const c1 = 0xcc9e2d51;
    std::uint32_t const c2 = 0x1b873593;
    std::uint32_t h = seed;

    std::size_t const blocks = length / 4;
    for (std::size_t i = 0; i < blocks; ++i) {
        unsigned char const* b = data + i * 4;
        // Each block is read as a little-endian word whatever the host's byte order, so the hash
        // of the same bytes is the same on every host.
        std::uint32_t k = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16)
            | (std::uint32_t(b[3]) << 24);
        k *= c1;
        k = rotl32(k, 15);
        k *= c2;
        h ^= k;
        h = rotl32(h, 13);
        h = h * 5 + 0xe6546b64;
    }

    unsigned char const* tail = data + blocks * 4;
    std::uint32_t k = 0;
    // The 1 to 3 leftover bytes are mixed into h without the rotate-and-multiply step that full
    // blocks get. With a length that is a multiple of 4, this step is skipped.
    switch (length & 3) {
    case 3:
        k ^= std::uint32_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= std::uint32_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = rotl32(k, 15);
        k *= c2;
        h ^= k;
    }

    // The length and a final avalanche go in last, so inputs that differ only in trailing zero
    // bytes still hash apart.
    h ^= static_cast<std::uint32_t>(length);
    h ^= h >> 16;
    h *= 0x85ebca6b;
    h ^= h >> 13;
    h *= 0xc2b2ae35;
    h ^= h >> 16;
    return h;
}

} // namespace kv
