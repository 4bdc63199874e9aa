/*
 * Tracks at most one user-initiated and one background process activity by their tokens in a
 * private record. Each start begins an activity only when its token is null. Each stop ends it and
 * clears the token. The running checks test the tokens.
 */
#include <kv/app_nap_manager.h>

#include <kv/process_activity.h>

namespace kv {

struct app_nap_manager::record
{
    // A null token means that kind of activity is not running.
    process_activity::token user = nullptr;
    process_activity::token background = nullptr;
};

app_nap_manager::app_nap_manager()
    : m_record(std::make_unique<record>())
{
}

// Frees only the record: running activities stay with the system.
app_nap_manager::~app_nap_manager() = default;

void app_nap_manager::start_user(QString const& reason)
{
    if (!m_record->user)
        m_record->user = process_activity::begin(process_activity::user_initiated_allowing_idle_system_sleep, reason);
}

void app_nap_manager::stop_user()
{
    if (m_record->user) {
        process_activity::end(m_record->user);
        // Cleared so that a second stop does nothing and a later start begins a new activity.
        m_record->user = nullptr;
    }
}

void app_nap_manager::start_background(QString const& reason)
{
    if (!m_record->background)
        m_record->background = process_activity::begin(process_activity::background, reason);
}

void app_nap_manager::stop_background()
{
    if (m_record->background) {
        process_activity::end(m_record->background);
        m_record->background = nullptr;
    }
}

bool app_nap_manager::user_running() const
{
    return m_record->user != nullptr;
}

bool app_nap_manager::background_running() const
{
    return m_record->background != nullptr;
}

} // namespace kv
