#pragma once

// For the time of one row, the process may start no thread and no process,
// as under `prlimit --nproc` with no room left: its soft RLIMIT_NPROC is 0,
// and as before at the end. Root is not bound by that limit, so a process of
// root's takes the real and effective user id of nobody for the time, root
// kept as its saved id to come back with; it loses its capabilities for that
// time too. `active` says whether the limit holds, `why_not` why it does not.

#include <string>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

class thread_limit
{
public:
    thread_limit()
    {
        if (::getrlimit(RLIMIT_NPROC, &saved) != 0) {
            why_not = "no process limit to be had here";
            return;
        }
        if (::geteuid() == 0) {
            if (::setresuid(nobody, nobody, 0) != 0) {
                why_not = "root cannot take the id of a second user (nobody) here";
                return;
            }
            switched = true;
        }
        rlimit none = saved;
        none.rlim_cur = 0;
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) {
            why_not = "cannot lower the process limit here";
            return;
        }
        lowered = true;
        // Some kernels and sandboxes do not apply it to threads.
        pthread_t probe;
        if (::pthread_create(
                &probe, nullptr, [](void*) -> void* { return nullptr; }, nullptr)
            == 0) {
            ::pthread_join(probe, nullptr);
            why_not = "the process limit does not bind threads here";
            return;
        }
        active = true;
    }
    ~thread_limit()
    {
        if (lowered)
            ::setrlimit(RLIMIT_NPROC, &saved);
        if (switched)
            (void)::setresuid(0, 0, 0);
    }
    thread_limit(thread_limit const&) = delete;
    thread_limit& operator=(thread_limit const&) = delete;

    bool active = false;
    std::string why_not;

private:
    static constexpr uid_t nobody = 65534;
    rlimit saved{};
    bool switched = false;
    bool lowered = false;
};
