#pragma once

// Replaces operator new so that a test can make any one allocation fail, to
// see every step of a path meet a shortage of memory in turn. It defines the
// replacement: exactly one source of a test includes it.
//
// Only allocations through operator new are counted: malloc (QImage's pixels,
// Qt's strings, libjpeg) is not.

#include <atomic>
#include <cstdlib>
#include <new>

namespace failing_new {

// The allocations made through operator new while `counting`; the one of
// number `failing` (from 1) throws std::bad_alloc instead.
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
std::atomic<int> failing{0};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
bool const new_is_ours = false; // the sanitizer's own
#else
bool const new_is_ours = true;
#endif

// While it lives, allocation number `fail_at` fails (0: none does) and the
// allocations are counted from 0.
class scope
{
public:
    explicit scope(int fail_at = 0)
    {
        allocations = 0;
        failing = fail_at;
        counting = true;
    }
    ~scope()
    {
        counting = false;
        failing = 0;
    }
    scope(scope const&) = delete;
    scope& operator=(scope const&) = delete;

    int made() const { return allocations; }
};

} // namespace failing_new

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
void* operator new(std::size_t size)
{
    if (failing_new::counting && ++failing_new::allocations == failing_new::failing)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#endif
