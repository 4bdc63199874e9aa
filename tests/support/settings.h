#pragma once

// Every test runs in a home folder of its own, made before main: its settings,
// Pictures and Desktop folders are its own, and no run by hand can reach the
// user's. A child process started by a test shares its parent's home.

#include <QString>

namespace test_support {

// The test's home; the first call (before main) makes it.
QString isolate_settings();

} // namespace test_support
