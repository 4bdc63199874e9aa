#pragma once

namespace kv {

// Throws a std::string naming the expression, file, line and function when
// condition is false.
void assert_check(bool condition, char const* file, int line, char const* function, char const* expression);

} // namespace kv

#define KV_ASSERT(condition) ::kv::assert_check(bool(condition), __FILE__, __LINE__, __PRETTY_FUNCTION__, #condition)
