#pragma once

// For the time of one row, no file may grow past `bytes` (a soft
// RLIMIT_FSIZE), which binds root too; as before at the end. SIGXFSZ is
// ignored from then on, as the program ignores it, so that a write over the
// limit fails with EFBIG rather than ending the test. `active` says whether
// the limit holds.

#include <csignal>

#include <sys/resource.h>

class file_size_limit
{
public:
    explicit file_size_limit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        if (::getrlimit(RLIMIT_FSIZE, &saved) != 0)
            return;
        rlimit small = saved;
        small.rlim_cur = bytes;
        active = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~file_size_limit() { lift(); }
    file_size_limit(file_size_limit const&) = delete;
    file_size_limit& operator=(file_size_limit const&) = delete;

    // The limit as before, ahead of the end.
    void lift()
    {
        if (active)
            ::setrlimit(RLIMIT_FSIZE, &saved);
        active = false;
    }

    bool active = false;

private:
    rlimit saved{};
};
