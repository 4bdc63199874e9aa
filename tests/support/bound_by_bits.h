#pragma once

// For the time of one row, the calling thread is bound by permission bits
// and ACLs as a user is, though it runs as root: its effective capabilities
// are dropped, its ids kept, and both are as before at the end. Capabilities
// are the thread's own, so other threads are not bound. A user who is not
// root is bound already; `active` says whether the thread is bound.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class bound_by_bits
{
public:
    bound_by_bits()
    {
        if (::geteuid() != 0)
            return;
        dropped = capabilities(SYS_capget, saved);
        data none[_LINUX_CAPABILITY_U32S_3];
        for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i)
            none[i] = data{0, saved[i].permitted, saved[i].inheritable};
        dropped = dropped && capabilities(SYS_capset, none);
        active = dropped;
    }
    ~bound_by_bits()
    {
        if (dropped)
            capabilities(SYS_capset, saved);
    }
    bound_by_bits(bound_by_bits const&) = delete;
    bound_by_bits& operator=(bound_by_bits const&) = delete;

    bool active = true;

private:
    using data = __user_cap_data_struct;

    static bool capabilities(long call, data* sets)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(call, &header, sets) == 0;
    }

    bool dropped = false;
    data saved[_LINUX_CAPABILITY_U32S_3] = {};
};
