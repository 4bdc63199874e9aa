#pragma once

#include <QByteArray>
#include <QFile>

#if defined(__linux__)
#include <sys/resource.h>
#endif

// Holds the address space to what the process uses now plus a little (32 MiB
// unless told), so that a 64 MiB allocation fails whatever allocator is
// asked; restored on leaving.
class address_space_limit
{
public:
    explicit address_space_limit(long long headroom_kb = 32 * 1024)
    {
        (void)headroom_kb; // unused where no limit is set
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly) || getrlimit(RLIMIT_AS, &m_saved) != 0)
            return;
        for (QByteArray const& line : status.readAll().split('\n')) {
            if (!line.startsWith("VmSize:"))
                continue;
            rlimit limit = m_saved;
            limit.rlim_cur = rlim_t(line.mid(7).trimmed().split(' ').value(0).toLongLong() + headroom_kb) * 1024;
            m_active = setrlimit(RLIMIT_AS, &limit) == 0;
        }
#endif
    }
    ~address_space_limit()
    {
#if defined(__linux__)
        if (m_active)
            setrlimit(RLIMIT_AS, &m_saved);
#endif
    }
    bool active() const
    {
        return m_active;
    }

private:
    bool m_active = false;
#if defined(__linux__)
    rlimit m_saved{};
#endif
};
