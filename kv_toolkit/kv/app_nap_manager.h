#pragma once

#include <QString>

#include <memory>

namespace kv {

// Holds at most one user-initiated and one background activity, so that macOS
// does not nap the application while it works. Starting a running activity or
// stopping an idle one does nothing. The destructor leaves running activities
// to the system: the owner stops them first.
class app_nap_manager
{
public:
    app_nap_manager();
    ~app_nap_manager();

    app_nap_manager(app_nap_manager const&) = delete;
    app_nap_manager& operator=(app_nap_manager const&) = delete;

    void start_user(QString const& reason);
    void stop_user();
    void start_background(QString const& reason);
    void stop_background();

    bool user_running() const;
    bool background_running() const;

private:
    struct record;
    std::unique_ptr<record> m_record;
};

} // namespace kv
