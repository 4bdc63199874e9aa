#pragma once

// The thread calls, of std::thread and Qt alike: a test can make the next
// thread fail to start with the errno it names, as a process limit or a
// shortage of memory would, and learn when a thread is being joined.
//
// Defines the functions for the whole program, ahead of the C library's (and
// of a sanitizer's, which they call on): include it in one source file of a
// test executable only.

#include <atomic>

#include <dlfcn.h>
#include <pthread.h>

namespace test_threads {

// The errno that the next pthread_create returns, once; 0: none planned.
inline std::atomic<int> fail_next_start{0};

// Called on the joining thread with the thread it is about to wait for.
inline std::atomic<void (*)(pthread_t joined)> joining{nullptr};

template<typename Call>
Call next(char const* name)
{
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

} // namespace test_threads

extern "C" int pthread_create(pthread_t* thread, pthread_attr_t const* attributes, void* (*start)(void*),
                              void* argument)
{
    if (int const error = test_threads::fail_next_start.exchange(0))
        return error;
    static auto const real = test_threads::next<decltype(&pthread_create)>("pthread_create");
    return real(thread, attributes, start, argument);
}

extern "C" int pthread_join(pthread_t thread, void** result)
{
    if (auto const hook = test_threads::joining.load())
        hook(thread);
    static auto const real = test_threads::next<decltype(&pthread_join)>("pthread_join");
    return real(thread, result);
}
