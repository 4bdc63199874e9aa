#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace kv {

// Runs one work function once on a standard thread of its own, starting at
// construction. Held through std::shared_ptr; destroying it requests a stop
// and waits for the work. The last owner must not let go of it on the worker
// thread itself (from the work or a finish callback).
class thread
{
public:
    // Starts the work at once. On failure (the system starts no thread, or
    // memory runs short) throws std::system_error or std::bad_alloc, as
    // std::thread does, and the work never runs.
    explicit thread(std::function<void(thread&)> work);
    ~thread();

    thread(thread const&) = delete;
    thread& operator=(thread const&) = delete;

    // Requests a stop and waits until the work has returned.
    void stop_and_join();

    // Process-wide number of this object: 1, 2, 3, ... in order of construction.
    int id() const { return m_id; }
    // True when no work is running.
    bool done() const { return m_done; }
    // True once a stop was requested or the work has returned; long work polls it.
    bool stop_requested() const { return m_stop; }

    // Finish callbacks run on the worker thread after the work; add them from
    // the work itself, as the worker may reach its end at any moment. Destroy
    // callbacks run in the destructor on the owner's thread, before the stop
    // request, and must not be added while the object is being destroyed.
    void add_finish_callback(std::function<void()> callback);
    void add_finish_thread_callback(std::function<void(thread&)> callback);
    void add_destroy_callback(std::function<void()> callback);
    void add_destroy_thread_callback(std::function<void(thread&)> callback);

private:
    void start(std::function<void(thread&)> work);
    void do_work();

    std::shared_ptr<std::thread> m_handle;
    int m_id = 0;
    std::atomic<bool> m_done{true};
    std::atomic<bool> m_stop{false};
    std::vector<std::function<void()>> m_destroy_callbacks;
    std::vector<std::function<void(thread&)>> m_destroy_thread_callbacks;
    std::vector<std::function<void()>> m_finish_callbacks;
    std::vector<std::function<void(thread&)>> m_finish_thread_callbacks;
    std::function<void(thread&)> m_work;
};

} // namespace kv
