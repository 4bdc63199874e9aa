#pragma once

#include <kv/array.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kv {

using split_callback = std::function<void(array<char>&)>;

// Calls the callback once per piece between separators, the last piece being
// the rest of the text (possibly empty). The pieces are views into the text,
// not zero-terminated, valid only during the call, and must not be written to.
// max > 0 limits the number of separators that split; an empty text calls nothing.
void split(std::string const& text, char separator, split_callback callback, int max = 0);
void split(char const* data, size_t length, char separator, split_callback const& callback, int max = 0);

// The pieces as strings; unlike split(), an empty text gives one empty piece.
std::vector<std::string> split_string(std::string const& text, char separator, int max = 0);

} // namespace kv
