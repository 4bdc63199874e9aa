#pragma once

// Keeps opening the given pipes for writing, so that a reader stuck in open()
// on one of them is let go: a regression then fails instead of hanging the
// suite. released() tells whether any reader ever had one of them open.

#include <QFile>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

class fifo_release
{
public:
    explicit fifo_release(QStringList const& pipes)
        : m_thread([this, pipes] { run(pipes); })
    {
    }
    ~fifo_release()
    {
        m_stop = true;
        m_thread.join();
    }
    fifo_release(fifo_release const&) = delete;
    fifo_release& operator=(fifo_release const&) = delete;

    bool released() const { return m_released; }

private:
    void run(QStringList const& pipes)
    {
        while (!m_stop) {
            for (QString const& pipe : pipes) {
                // Without a reader this fails at once (ENXIO) and does nothing.
                int const fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_released = true;
                    ::close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_released{false};
    std::thread m_thread;
};
