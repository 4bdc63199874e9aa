// kv::split, kv::split_string and kv::qt::stylesheet on outside text. The
// first byte is the separator, the second the limit (signed), the rest the
// text, held in a buffer of exactly its size so that a read past it is caught.
// Pieces must lie inside the text, in order, and join back into it; the
// stylesheet's text form must read back to itself.

#include <kv/split.h>
#include <kv/stylesheet.h>

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

void fail(char const* what)
{
    std::fprintf(stderr, "fuzz_split: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 2)
        return 0;
    char const separator = char(data[0]);
    int const max = int(static_cast<std::int8_t>(data[1]));
    std::size_t const length = size - 2;
    std::unique_ptr<char[]> text(new char[length ? length : 1]);
    std::memcpy(text.get(), data + 2, length);
    char const* const begin = text.get();
    char const* const end = begin + length;

    std::vector<std::string> pieces;
    char const* next = begin;
    kv::split(
        begin, length, separator,
        [&](kv::array<char>& piece) {
            if (piece.size() < 0 || piece.data() < next || piece.data() + piece.size() > end)
                fail("piece outside the text or out of order");
            next = piece.data() + piece.size();
            pieces.emplace_back(piece.data(), std::size_t(piece.size()));
        },
        max);

    std::string const whole(begin, length);
    std::size_t separators = 0;
    for (char c : whole)
        separators += c == separator;
    std::size_t const expected =
        length == 0 ? 0 : (max > 0 && separators > std::size_t(max) ? std::size_t(max) : separators) + 1;
    if (pieces.size() != expected)
        fail("wrong number of pieces");
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        joined += (i ? std::string(1, separator) : std::string()) + pieces[i];
    if (joined != whole)
        fail("pieces do not join back into the text");

    std::vector<std::string> strings = kv::split_string(whole, separator, max);
    if (length == 0 ? strings != std::vector<std::string>{std::string()} : strings != pieces)
        fail("split_string differs from split");
    std::vector<std::string> from_string;
    kv::split(
        whole, separator,
        [&](kv::array<char>& piece) { from_string.emplace_back(piece.data(), std::size_t(piece.size())); }, max);
    if (from_string != pieces)
        fail("split of a std::string differs from split of its bytes");

    kv::qt::stylesheet sheet(QString::fromUtf8(begin, int(length)));
    sheet.set(whole);
    std::string const once = sheet.to_string();
    kv::qt::stylesheet again{QString()};
    again.set(once);
    if (again.to_string() != once)
        fail("the text form does not read back to itself");
    return 0;
}
