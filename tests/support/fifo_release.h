#pragma once

// Lets go a reader stuck in open() on one of the given pipes, so that a
// regression then fails instead of hanging the suite. A thread of each
// pipe's own waits in an open of it for writing, which returns as soon as a
// reader opens the pipe, and closes it at once, which gives the reader the
// end of the file; then it waits again. released() tells whether any reader
// ever had one of them open.

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class fifo_release
{
public:
    explicit fifo_release(QStringList const& pipes)
    {
        for (QString const& pipe : pipes)
            m_pipes.push_back(QFile::encodeName(pipe));
        for (QByteArray const& pipe : m_pipes)
            m_threads.emplace_back([this, pipe] { release(pipe); });
    }
    ~fifo_release()
    {
        m_stop = true;
        for (std::size_t i = 0; i < m_threads.size(); ++i) {
            // A reader of this object's own ends the wait, and is held until
            // the thread is done, so that a wait not yet begun ends too.
            int const reader = ::open(m_pipes[i].constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            m_threads[i].join();
            if (reader >= 0)
                ::close(reader);
        }
    }
    fifo_release(fifo_release const&) = delete;
    fifo_release& operator=(fifo_release const&) = delete;

    bool released() const { return m_released; }

private:
    void release(QByteArray const& pipe)
    {
        for (;;) {
            int const fd = ::open(pipe.constData(), O_WRONLY | O_CLOEXEC);
            if (fd < 0 && errno == EINTR)
                continue;
            // Not there: nothing to wait for.
            if (fd < 0)
                return;
            struct stat info;
            bool const is_pipe = ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
            ::close(fd);
            if (m_stop)
                return;
            m_released = true;
            // Anything else opens at once, every time.
            if (!is_pipe)
                return;
        }
    }

    std::vector<QByteArray> m_pipes;
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_released{false};
};
