#pragma once

#include <gtest/gtest.h>

// A program that the README's test command installs (Xvfb, xdotool, dbus, the keyring, the desktop
// tools). In the suite's own build (QUARN_TEST_BUILD) its absence is a broken set-up, so the test
// fails and names it; a developer's partial build elsewhere skips the test instead.
// Use in a test body or SetUp(): like GTEST_SKIP and FAIL it returns from the function.
#ifdef QUARN_REQUIRE_INSTALLED_PROGRAMS
#define QUARN_MISSING_PROGRAM(what)                                                                          \
    FAIL() << what << " is missing, though tools/dev.sh test installs it: the set-up is broken"
#else
#define QUARN_MISSING_PROGRAM(what) GTEST_SKIP() << what << " is missing"
#endif
