#pragma once

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

// Sits in a stream (std::cout, std::cerr) in place of its own buffer and hands
// every chunk of text both to that stream's previous buffer and to a copy
// stream. A chunk leaves when the put area is full or the stream is flushed.
// The copy is written under copy_guard (when given), so that another thread
// may read and empty the copy under the same mutex.
template <class CharT, class Traits = std::char_traits<CharT>>
class copy_streambuf : public std::basic_streambuf<CharT, Traits>
{
public:
    using int_type = typename Traits::int_type;
    using ostream_type = std::basic_ostream<CharT, Traits>;

    static constexpr int put_area_size = 1022;

    copy_streambuf(ostream_type& stream, ostream_type& copy, std::mutex* copy_guard = nullptr);
    ~copy_streambuf() override;

    copy_streambuf(copy_streambuf const&) = delete;
    copy_streambuf& operator=(copy_streambuf const&) = delete;

protected:
    int sync() override;
    int_type overflow(int_type c) override;

private:
    // The put area, then room for the character that overflowed and a NUL.
    CharT buffer[1024];
    std::basic_streambuf<CharT, Traits>* previous;
    ostream_type* stream;
    ostream_type* copy;
    std::mutex* copy_guard;
};

template <class CharT, class Traits>
copy_streambuf<CharT, Traits>::copy_streambuf(ostream_type& stream, ostream_type& copy, std::mutex* copy_guard)
    : previous(stream.rdbuf())
    , stream(&stream)
    , copy(&copy)
    , copy_guard(copy_guard)
{
    stream.rdbuf(this);
    this->setp(buffer, buffer + put_area_size);
}

template <class CharT, class Traits>
copy_streambuf<CharT, Traits>::~copy_streambuf()
{
    // Pending text would otherwise never reach the console.
    sync();
    stream->rdbuf(previous);
}

template <class CharT, class Traits>
int copy_streambuf<CharT, Traits>::sync()
{
    return Traits::eq_int_type(overflow(Traits::eof()), Traits::eof()) ? -1 : 0;
}

template <class CharT, class Traits>
typename copy_streambuf<CharT, Traits>::int_type copy_streambuf<CharT, Traits>::overflow(int_type c)
{
    CharT* end = this->pptr();
    this->setp(buffer, buffer + put_area_size);

    int_type result = 0;
    if (!Traits::eq_int_type(c, Traits::eof())) {
        *end++ = Traits::to_char_type(c);
        result = c;
    }
    *end = CharT();
    // By count rather than as a C string, so that a NUL in the text does not
    // cut off the rest of the chunk.
    std::streamsize const count = end - buffer;

    if (copy_guard) {
        std::lock_guard<std::mutex> lock(*copy_guard);
        copy->write(buffer, count);
    } else {
        copy->write(buffer, count);
    }

    stream->rdbuf(previous);
    stream->write(buffer, count);
    stream->flush();
    stream->rdbuf(this);
    return result;
}

extern template class copy_streambuf<char>;
