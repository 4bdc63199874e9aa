/*
 * Off Apple platforms, a mutex-guarded process-wide list stands in for the system's activities:
 * begin appends a record with a fresh token, end removes it, and running copies the list.
 */
#include <kv/process_activity.h>

#if !defined(__APPLE__)

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace kv::process_activity {

namespace {

struct registry
{
    QMutex mutex;
    // Last token handed out; the first begin makes it 1, so a token is never null.
    std::uintptr_t last = 0;
    std::vector<record> activities;
};

registry& activities()
{
    static registry instance;
    return instance;
}

} // namespace

token begin(std::uint64_t options, QString const& reason)
{
    registry& r = activities();
    QMutexLocker lock(&r.mutex);
    token const activity = reinterpret_cast<token>(++r.last);
    r.activities.push_back(record{activity, options, reason});
    return activity;
}

void end(token activity)
{
    registry& r = activities();
    QMutexLocker lock(&r.mutex);
    // Removes every record with this token; an unknown or already ended token changes nothing.
    r.activities.erase(std::remove_if(r.activities.begin(), r.activities.end(),
                                      [activity](record const& a) { return a.activity == activity; }),
                       r.activities.end());
}

std::vector<record> running()
{
    registry& r = activities();
    QMutexLocker lock(&r.mutex);
    return r.activities;
}

} // namespace kv::process_activity

#endif
