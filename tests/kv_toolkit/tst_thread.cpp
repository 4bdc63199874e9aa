#include <kv/thread.h>

#include <QtTest>

#include <support/thread_calls.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// A thread-safe list of what happened, in order.
class journal
{
public:
    void add(std::string event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    QStringList events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QStringList list;
        for (auto const& e : m_events)
            list << QString::fromStdString(e);
        return list;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};

std::string flags(kv::thread const& t)
{
    return std::string(t.done() ? "done" : "busy") + (t.stop_requested() ? "+stop" : "");
}

// Notes on which thread the work's captured state is destroyed.
struct capture_probe
{
    journal* log;
    std::thread::id* destroyed_on;
    ~capture_probe()
    {
        *destroyed_on = std::this_thread::get_id();
        log->add("capture destroyed");
    }
};

// A one-way gate: wait() returns once open() has been called, at once if it
// has been already.
class gate
{
public:
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// Opened when a thread starts to join another: from then on the owner waits
// for the work, so work that holds until then has outlasted any owner that
// does not wait for it, however the two threads are scheduled. A join comes
// only after the stop request.
std::unique_ptr<gate> join_begun;

void note_join(pthread_t)
{
    if (join_begun)
        join_begun->open();
}

void wait_for_join(kv::thread&)
{
    join_begun->wait();
}

} // namespace

class tst_thread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // Runs first: the first object of the process has id 1.
    void ids_are_unique_across_threads();
    void running_right_after_construction();
    void flags_and_finish_order();
    void destroy_waits_for_running_work();
    void destroy_after_end_joins_at_once();
    void stop_and_join_then_destroy();
};

void tst_thread::initTestCase()
{
    test_threads::joining = note_join;
}

void tst_thread::init()
{
    join_begun = std::make_unique<gate>();
}

void tst_thread::ids_are_unique_across_threads()
{
    auto const first = std::make_shared<kv::thread>([](kv::thread&) {});
    QCOMPARE(first->id(), 1);

    std::mutex mutex;
    std::vector<int> ids;
    std::vector<std::thread> makers;
    for (int m = 0; m < 4; ++m)
        makers.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                auto const t = std::make_shared<kv::thread>([](kv::thread&) {});
                std::lock_guard<std::mutex> lock(mutex);
                ids.push_back(t->id());
            }
        });
    for (auto& m : makers)
        m.join();
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids.size(), size_t(100));
    QCOMPARE(std::set<int>(ids.begin(), ids.end()).size(), size_t(100));
    QCOMPARE(ids.front(), 2);
    QCOMPARE(ids.back(), 101);
    QCOMPARE(std::make_shared<kv::thread>([](kv::thread&) {})->id(), 102);
}

void tst_thread::running_right_after_construction()
{
    auto const t = std::make_shared<kv::thread>(wait_for_join);
    QCOMPARE(flags(*t), std::string("busy"));
    t->stop_and_join();
    QCOMPARE(flags(*t), std::string("done+stop"));
}

void tst_thread::flags_and_finish_order()
{
    journal log;
    gate finished;
    std::thread::id capture_destroyed_on;
    std::thread::id worker_id;
    auto probe = std::shared_ptr<capture_probe>(new capture_probe{&log, &capture_destroyed_on});
    auto t = std::make_shared<kv::thread>([&, probe = std::move(probe)](kv::thread& self) {
        worker_id = std::this_thread::get_id();
        log.add("work " + flags(self));
        self.add_finish_thread_callback([&log](kv::thread& s) { log.add("finish thread " + flags(s)); });
        self.add_finish_callback([&log, &self] { log.add("finish " + flags(self)); });
        self.add_finish_callback([&log] { log.add("finish 2"); });
        self.add_finish_thread_callback([&finished](kv::thread&) { finished.open(); });
    });
    // The stop request of the join must not come before the work has seen its flags.
    finished.wait();
    t->stop_and_join();
    QStringList const expected{"work busy", "capture destroyed", "finish done+stop", "finish 2",
                               "finish thread done+stop"};
    QCOMPARE(log.events(), expected);
    QVERIFY(capture_destroyed_on == worker_id);
}

void tst_thread::destroy_waits_for_running_work()
{
    journal log;
    auto t = std::make_shared<kv::thread>([&log](kv::thread& self) {
        wait_for_join(self);
        log.add("work returns " + flags(self));
    });
    t->add_destroy_thread_callback([&log](kv::thread& s) { log.add("destroy thread " + flags(s)); });
    t->add_destroy_callback([&log, raw = t.get()] { log.add("destroy " + flags(*raw)); });
    t.reset();
    // Destroy callbacks ran while the work still ran and before the stop
    // request; the destructor returned only after the work.
    QStringList const expected{"destroy busy", "destroy thread busy", "work returns busy+stop"};
    QCOMPARE(log.events(), expected);
}

void tst_thread::destroy_after_end_joins_at_once()
{
    gate finished;
    auto t = std::make_shared<kv::thread>(
        [&finished](kv::thread& self) { self.add_finish_callback([&finished] { finished.open(); }); });
    finished.wait();
    t.reset();
}

void tst_thread::stop_and_join_then_destroy()
{
    journal log;
    // Work that never polls the stop flag keeps stop_and_join waiting for its whole run.
    auto t = std::make_shared<kv::thread>([&log](kv::thread& self) {
        wait_for_join(self);
        log.add("work returned");
    });
    t->add_destroy_callback([&log] { log.add("destroy"); });
    t->stop_and_join();
    log.add("joined");
    QCOMPARE(flags(*t), std::string("done+stop"));
    t.reset();
    QStringList const expected{"work returned", "joined", "destroy"};
    QCOMPARE(log.events(), expected);
}

QTEST_GUILESS_MAIN(tst_thread)
#include "tst_thread.moc"
