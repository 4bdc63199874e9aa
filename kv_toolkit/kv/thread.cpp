/*
 * Each object takes a mutex-guarded serial id, then a std::thread runs do_work: the work, then the
 * finish callbacks. The destructor runs the destroy callbacks, then stops and joins.
 */
#include <kv/thread.h>

#include <mutex>

namespace kv {

namespace {

int id_counter = 0;

std::mutex& id_mutex()
{
    static std::mutex instance;
    return instance;
}

int next_id()
{
    std::lock_guard<std::mutex> lock(id_mutex());
    return ++id_counter;
}

} // namespace

thread::thread(std::function<void(thread&)> work)
    : m_id(next_id())
{
    // Runs in the body, so every member is initialised before the worker can read it.
    start(std::move(work));
}

thread::~thread()
{
    for (auto const& callback : m_destroy_callbacks)
        callback();
    for (auto const& callback : m_destroy_thread_callbacks)
        callback(*this);
    // Destroy callbacks have run while the work may still be going; the join below waits for it
    // and for the finish callbacks.
    m_stop = true;
    if (m_handle && m_handle->joinable())
        m_handle->join();
}

void thread::start(std::function<void(thread&)> work)
{
    m_done = false;
    m_stop = false;
    m_work = std::move(work);
    m_handle = std::make_shared<std::thread>(&thread::do_work, this);
}

void thread::do_work()
{
    m_work(*this);
    // Whatever the work captured is released here, on the worker thread.
    m_work = nullptr;
    // Set before the finish callbacks, so they already see done() and stop_requested() as true.
    m_done = true;
    m_stop = true;
    for (auto const& callback : m_finish_callbacks)
        callback();
    for (auto const& callback : m_finish_thread_callbacks)
        callback(*this);
}

void thread::stop_and_join()
{
    m_stop = true;
    // A second call finds the handle no longer joinable and returns at once.
    if (m_handle && m_handle->joinable())
        m_handle->join();
}

void thread::add_finish_callback(std::function<void()> callback)
{
    m_finish_callbacks.push_back(std::move(callback));
}

void thread::add_finish_thread_callback(std::function<void(thread&)> callback)
{
    m_finish_thread_callbacks.push_back(std::move(callback));
}

void thread::add_destroy_callback(std::function<void()> callback)
{
    m_destroy_callbacks.push_back(std::move(callback));
}

void thread::add_destroy_thread_callback(std::function<void(thread&)> callback)
{
    m_destroy_thread_callbacks.push_back(std::move(callback));
}

} // namespace kv
