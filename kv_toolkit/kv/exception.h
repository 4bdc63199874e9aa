#pragma once

#include <exception>
#include <string>

namespace kv {

// Thrown on misuse of a toolkit class. The message also goes to standard error
// when the exception is made, so it is seen even if a caller swallows it.
class exception : public std::exception
{
public:
    explicit exception(std::string const& message);
    ~exception() override;
    char const* what() const noexcept override;

private:
    std::string m_message;
};

} // namespace kv
