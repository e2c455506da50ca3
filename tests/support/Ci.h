// Tests that need a server or a facility of the machine (a PostgreSQL
// server, an ICMP socket) skip where it is missing, except in CI: there
// scripts/setup installs every server and .ci/run opens the ICMP sockets, so
// a test that cannot run is a fault of the set-up and fails.
#pragma once

#include <gtest/gtest.h>

namespace qvtest {

// True when the environment variable CI is "true" or "1" (as CI services
// set it, and .ci/run when it is unset).
bool InCi();

// True when this user may open an ICMP socket (datagram within
// net.ipv4.ping_group_range, or raw).
bool IcmpSocketAvailable();

}  // namespace qvtest

// Skips the test, with why, outside CI; fails it in CI. Use it where a test
// would skip: if (!cluster.ok()) QVTEST_SKIP_OUTSIDE_CI(cluster.error());
#define QVTEST_SKIP_OUTSIDE_CI(why)                                                          \
    do {                                                                                     \
        if (::qvtest::InCi()) GTEST_FAIL() << "CI must run this test, but: " << (why);        \
        GTEST_SKIP() << (why);                                                               \
    } while (0)
