/*
 * Tests for kv::app_nap_manager, which starts and stops at most one user activity and one
 * background activity through kv::process_activity. The tests read that namespace's running() list
 * back to see the effect. The local running() helper turns the list into readable strings, and
 * cleanup() ends whatever is left after each test, so every case starts from an empty list.
 */
#include <kv/app_nap_manager.h>
#include <kv/process_activity.h>

#include <QtTest>

namespace activity = kv::process_activity;

namespace {

// "user:<reason>" or "background:<reason>" per running activity, oldest first.
QStringList running()
{
    QStringList list;
    for (auto const& a : activity::running()) {
        // Options that match neither known value are labelled "other", which no test expects, so a
        // stray option shows up as a mismatch.
        QString const kind = a.options == activity::user_initiated_allowing_idle_system_sleep ? "user"
            : a.options == activity::background                                               ? "background"
                                                                                              : "other";
        list << kind + ":" + a.reason;
    }
    return list;
}

} // namespace

class tst_app_nap_manager : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void option_values();
    void start_twice_begins_once();
    void stops_without_activity_do_nothing();
    void activities_are_independent();
    void any_order_of_calls();
    void destruction_leaves_running_activity();
};

void tst_app_nap_manager::cleanup()
{
    // Ends every activity still running, including the one that
    // destruction_leaves_running_activity leaves behind.
    for (auto const& a : activity::running())
        activity::end(a.activity);
}

void tst_app_nap_manager::option_values()
{
    QCOMPARE(activity::user_initiated_allowing_idle_system_sleep, std::uint64_t(0xEFFFFF));
    QCOMPARE(activity::background, std::uint64_t(0xFF));
}

void tst_app_nap_manager::start_twice_begins_once()
{
    kv::app_nap_manager holder;
    holder.start_user("Huemill");
    // A second start while one is running is ignored, and the first reason is kept.
    holder.start_user("second reason");
    QCOMPARE(running(), QStringList{"user:Huemill"});
    QVERIFY(holder.user_running());
    holder.stop_user();
    QCOMPARE(running(), QStringList());
    QVERIFY(!holder.user_running());
}

void tst_app_nap_manager::stops_without_activity_do_nothing()
{
    kv::app_nap_manager other;
    other.start_user("someone else's");
    kv::app_nap_manager holder;
    // Stops end only this holder's own activities, so the other manager's activity survives.
    holder.stop_user();
    holder.stop_background();
    QCOMPARE(running(), QStringList{"user:someone else's"});
    other.stop_user();
}

void tst_app_nap_manager::activities_are_independent()
{
    kv::app_nap_manager holder;
    holder.start_user("u");
    holder.start_background("b");
    // The list is oldest first, so the user activity comes before the background one.
    QCOMPARE(running(), (QStringList{"user:u", "background:b"}));
    holder.stop_background();
    QCOMPARE(running(), QStringList{"user:u"});
    QVERIFY(holder.user_running());
    QVERIFY(!holder.background_running());
    holder.stop_user();
    QCOMPARE(running(), QStringList());
}

void tst_app_nap_manager::any_order_of_calls()
{
    kv::app_nap_manager holder;
    holder.stop_background();
    holder.start_background("b1");
    holder.start_user("u1");
    holder.stop_user();
    // b1 is still running, so starting b2 is ignored and b1 stays listed.
    holder.start_background("b2");
    holder.start_user("u2");
    holder.stop_user();
    // A second stop after the user activity has ended has no effect.
    holder.stop_user();
    QCOMPARE(running(), QStringList{"background:b1"});
    holder.stop_background();
    // After a real stop, a new background activity can start with its new reason.
    holder.start_background("b3");
    QCOMPARE(running(), QStringList{"background:b3"});
    holder.stop_background();
    QCOMPARE(running(), QStringList());
}

void tst_app_nap_manager::destruction_leaves_running_activity()
{
    {
        kv::app_nap_manager holder;
        holder.start_user("left running");
    }
    // Destroying the manager does not end its activity, so cleanup() has to.
    QCOMPARE(running(), QStringList{"user:left running"});
}

QTEST_GUILESS_MAIN(tst_app_nap_manager)
#include "tst_app_nap_manager.moc"
