/*
 * Swaps the buffers of std::cout and std::cerr for two string streams while the object lives, then
 * puts the saved buffers back, so a test can read what was printed meanwhile.
 */
#pragma once

#include <iostream>
#include <sstream>
#include <string>

// Redirects std::cout and std::cerr into strings for the life of the object.
class console_capture
{
public:
    console_capture()
        : m_old_out(std::cout.rdbuf(m_out.rdbuf()))
        , m_old_err(std::cerr.rdbuf(m_err.rdbuf()))
    {
    }
    ~console_capture()
    {
        std::cout.rdbuf(m_old_out);
        std::cerr.rdbuf(m_old_err);
    }
    console_capture(console_capture const&) = delete;
    console_capture& operator=(console_capture const&) = delete;

    std::string out() const { return m_out.str(); }
    std::string err() const { return m_err.str(); }

private:
    // Declared ahead of the saved pointers, so both string streams already exist when the
    // constructor hands their buffers to std::cout and std::cerr.
    std::ostringstream m_out;
    std::ostringstream m_err;
    std::streambuf* m_old_out;
    std::streambuf* m_old_err;
};
