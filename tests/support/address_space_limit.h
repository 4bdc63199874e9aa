#pragma once

#include <QByteArray>
#include <QFile>

#include <cstddef>
#include <cstdlib>

#if defined(__linux__)
#include <sys/resource.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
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

// Under an address_space_limit, takes every piece of free memory the
// allocator keeps that could hold a block of `bytes` or more, and gives it
// back on leaving: a block that large then has to come from the system, which
// the limit refuses, whatever earlier work left free. From then on blocks
// that large always come straight from the system (glibc's threshold is
// pinned for the process). The pieces are chained through themselves, so
// that holding them takes no memory of its own.
class held_free_memory
{
public:
    explicit held_free_memory(std::size_t bytes)
    {
        (void)bytes;
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        mallopt(M_MMAP_THRESHOLD, int(bytes));
        for (;;) {
            std::size_t const from_system = mallinfo2().arena;
            void* const block = std::malloc(bytes);
            // Where no limit refuses it, what the system gives is given back.
            if (!block || mallinfo2().arena != from_system) {
                std::free(block);
                break;
            }
            *static_cast<void**>(block) = m_last;
            m_last = block;
        }
#endif
    }
    ~held_free_memory()
    {
        while (m_last) {
            void* const previous = *static_cast<void**>(m_last);
            std::free(m_last);
            m_last = previous;
        }
    }
    held_free_memory(held_free_memory const&) = delete;
    held_free_memory& operator=(held_free_memory const&) = delete;

private:
    void* m_last = nullptr;
};
