#pragma once

#include <algorithm>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

// Sits in a stream (std::cout, std::cerr) in place of its own buffer and hands
// every chunk of text both to that stream's previous buffer and to a copy
// stream. A chunk leaves when 1023 characters are pending or the stream is
// flushed. The copy is written under copy_guard (when given), so that another
// thread may read and empty the copy under the same mutex.
//
// Any thread may write to the stream. The base class's put area is left empty,
// so that every write reaches overflow() or xsputn(), which take the buffer's
// own lock: the inline put-area arithmetic of std::basic_streambuf is not safe
// for two writers at once and would run past the buffer.
template<class CharT, class Traits = std::char_traits<CharT>>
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
    std::streamsize xsputn(CharT const* text, std::streamsize count) override;

private:
    // Hands the pending characters on; guard is held.
    void pass_on();

    // The pending characters (a full chunk is the 1022 that fill the put area
    // and the one that overflows it), then room for a NUL.
    CharT buffer[1024];
    std::streamsize pending = 0;
    std::basic_streambuf<CharT, Traits>* previous;
    ostream_type* stream;
    ostream_type* copy;
    std::mutex* copy_guard;
    std::mutex guard;
};

template<class CharT, class Traits>
copy_streambuf<CharT, Traits>::copy_streambuf(ostream_type& stream, ostream_type& copy, std::mutex* copy_guard)
    : previous(stream.rdbuf())
    , stream(&stream)
    , copy(&copy)
    , copy_guard(copy_guard)
{
    stream.rdbuf(this);
}

template<class CharT, class Traits>
copy_streambuf<CharT, Traits>::~copy_streambuf()
{
    // Pending text would otherwise never reach the console.
    sync();
    stream->rdbuf(previous);
}

template<class CharT, class Traits>
int copy_streambuf<CharT, Traits>::sync()
{
    return Traits::eq_int_type(overflow(Traits::eof()), Traits::eof()) ? -1 : 0;
}

template<class CharT, class Traits>
typename copy_streambuf<CharT, Traits>::int_type copy_streambuf<CharT, Traits>::overflow(int_type c)
{
    std::lock_guard<std::mutex> lock(guard);
    if (Traits::eq_int_type(c, Traits::eof())) {
        pass_on();
        return 0;
    }
    buffer[pending++] = Traits::to_char_type(c);
    if (pending == put_area_size + 1)
        pass_on();
    return c;
}

template<class CharT, class Traits>
std::streamsize copy_streambuf<CharT, Traits>::xsputn(CharT const* text, std::streamsize count)
{
    std::lock_guard<std::mutex> lock(guard);
    std::streamsize done = 0;
    while (done < count) {
        std::streamsize const part = std::min<std::streamsize>(count - done, put_area_size + 1 - pending);
        Traits::copy(buffer + pending, text + done, size_t(part));
        pending += part;
        done += part;
        if (pending == put_area_size + 1)
            pass_on();
    }
    return count;
}

template<class CharT, class Traits>
void copy_streambuf<CharT, Traits>::pass_on()
{
    buffer[pending] = CharT();
    // By count rather than as a C string, so that a NUL in the text does not
    // cut off the rest of the chunk.
    std::streamsize const count = pending;
    pending = 0;

    if (copy_guard) {
        std::lock_guard<std::mutex> lock(*copy_guard);
        copy->write(buffer, count);
    } else {
        copy->write(buffer, count);
    }

    // Straight into the previous buffer: swapping the stream's buffer back and
    // forth would race with other threads that are writing to the stream.
    if (previous) {
        previous->sputn(buffer, count);
        previous->pubsync();
    }
}

extern template class copy_streambuf<char>;
