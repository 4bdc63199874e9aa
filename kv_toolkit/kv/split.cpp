/*
 * Cuts text at a separator into views or strings; split_string copies the views that split
 * produces into owned strings.
 */
#include <kv/split.h>

namespace kv {

void split(std::string const& text, char separator, split_callback callback, int max)
{
    split(text.data(), text.size(), separator, callback, max);
}

void split(char const* data, size_t length, char separator, split_callback const& callback, int max)
{
    if (length == 0)
        return;
    // The pieces only ever read the text; array<char> has no const form.
    char* bytes = const_cast<char*>(data);
    size_t start = 0;
    int count = 0;
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] != separator)
            continue;
        // The piece ends before the separator, so adjacent separators give an empty piece: "a,,b"
        // yields "a", "" and "b".
        array<char> piece(bytes + start, static_cast<int32_t>(i - start));
        callback(piece);
        ++count;
        start = i + 1;
        // Once max separators have split, later ones stay in the rest: "a,b,c" with max 1 gives
        // "a" and "b,c".
        if (max > 0 && count >= max)
            break;
    }
    // Always called, even when empty: "a," ends with an empty piece.
    array<char> rest(bytes + start, static_cast<int32_t>(length - start));
    callback(rest);
}

std::vector<std::string> split_string(std::string const& text, char separator, int max)
{
    std::vector<std::string> pieces;
    if (text.empty()) {
        pieces.emplace_back();
        return pieces;
    }
    split(
        text.data(), text.size(), separator,
        [&pieces](array<char>& piece) { pieces.emplace_back(piece.data(), static_cast<size_t>(piece.size())); }, max);
    return pieces;
}

} // namespace kv
