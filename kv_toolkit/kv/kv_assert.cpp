/*
 * Turns a failed check into a thrown std::string reading: assert "expr" failed at file:line in
 * function, followed by a newline. A true condition returns at once.
 */
#include <kv/kv_assert.h>

#include <string>

namespace kv {

void assert_check(bool condition, char const* file, int line, char const* function, char const* expression)
{
    if (condition)
        return;
    std::string text = "assert \"";
    text += expression;
    text += "\" failed at ";
    text += file;
    text += ":";
    text += std::to_string(line);
    text += " in ";
    text += function;
    text += "\n";
    // The thrown value is a std::string, not a std::exception, so a handler must catch that type
    // to see it.
    throw text;
}

} // namespace kv
