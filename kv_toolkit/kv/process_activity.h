#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// The process activities that keep macOS from napping the application. On
// macOS they are NSProcessInfo's; elsewhere a local register keeps the same
// states, so that callers behave alike and tests can look at them.
namespace kv::process_activity {

// An owned reference to one running activity; never null.
using token = void*;

// NSActivityUserInitiatedAllowingIdleSystemSleep: prevents app nap, still
// lets an idle machine sleep.
constexpr std::uint64_t user_initiated_allowing_idle_system_sleep = 0xEFFFFFull;
// NSActivityBackground.
constexpr std::uint64_t background = 0xFFull;

// Begins an activity and returns its retained token.
token begin(std::uint64_t options, QString const& reason);
// Ends the activity and releases its token.
void end(token activity);

#if !defined(__APPLE__)
struct record
{
    token activity;
    std::uint64_t options;
    QString reason;
};
// Activities begun and not yet ended, oldest first.
std::vector<record> running();
#endif

} // namespace kv::process_activity
