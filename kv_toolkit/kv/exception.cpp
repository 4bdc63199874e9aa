/*
 * Stores the message for what() and writes it, with a newline, to standard error as soon as the
 * exception is built.
 */
#include <kv/exception.h>

#include <iostream>

namespace kv {

exception::exception(std::string const& message)
    : m_message(message)
{
    std::cerr << m_message << std::endl;
}

exception::~exception() = default;

char const* exception::what() const noexcept
{
    return m_message.c_str();
}

} // namespace kv
