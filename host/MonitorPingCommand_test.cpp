/*
 * Runs the ping, connect and log commands of the quorvane program and checks their output and exit
 * status. The connect test uses real loopback sockets from Listener, one kept open and one closed
 * beforehand. The ping tests depend on what the machine allows: one needs an ICMP socket, the
 * other a network of its own, and each can be skipped where that is not to be had. The log test
 * reads a fixture file and needs no network.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/Ci.h"
#include "tests/support/OwnNetwork.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

// A listening socket on 127.0.0.1.
struct Listener {
    Listener() {
        // Close-on-exec keeps the programs the test starts from inheriting the socket, so closing
        // it here really frees the port.
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port is left at zero, so the system picks a free one and tests need not agree on a
        // number.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 8);
        // Reads back the port the system chose. It comes in network byte order and is converted
        // before use.
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    // Closing the socket ends the listening, which the connect test uses to get a closed port.
    ~Listener() { ::close(fd); }
    int fd;
    int port;
};

TEST(MonitorPingCommand, LoopbackIsReachable) {
    // Without an ICMP socket the ping could not succeed even for loopback, so a failure would say
    // nothing about the command.
    if (!qvtest::IcmpSocketAvailable()) QVTEST_SKIP_OUTSIDE_CI("no ICMP socket: outside net.ipv4.ping_group_range and no CAP_NET_RAW");
    auto result = qvtest::RunQuorvane({"monitor", "ping", "127.0.0.1"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "reachable\n");
}

TEST(MonitorPingCommand, AnUnknownNameIsNotReachableAtOnce) {
    // The name is looked up through the fixture hosts file (nss_wrapper); a
    // name it lacks falls through to the resolver, so the program runs in a
    // network of its own from which no query can leave the machine.
    std::string why;
    // The inner function reports by number: 0 is good, 1 a wrong status or output, 2 a run of over
    // 120 seconds. A negative result means the separate network could not be had, and the test is
    // skipped with the reason.
    int result = qvtest::RunInOwnNetwork(
        [] {
            const std::vector<std::string> env = {"LD_PRELOAD=libnss_wrapper.so",
                                                  "NSS_WRAPPER_HOSTS=" + qvtest::FixturePath("monitor/hosts"),
                                                  "NSS_WRAPPER_DISABLE_DEEPBIND=1",
                                                  "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0",
                                                  // A lookup left waiting for a resolver would take at
                                                  // least 150 s.
                                                  "RES_OPTIONS=timeout:30 attempts:5"};
            // The steady clock does not jump when the system time is set, so the measured span can
            // be relied on.
            auto start = std::chrono::steady_clock::now();
            auto unknown = qvtest::RunQuorvane({"monitor", "ping", "--timeout", "500", "unknown.test"}, env);
            if (unknown.status != 1 || unknown.out != "not reachable\n") {
                std::fprintf(stderr, "unknown.test: %d %s %s\n", unknown.status, unknown.out.c_str(),
                             unknown.err.c_str());
                return 1;
            }
            // A hang guard, not a timing: a lookup left waiting for a resolver
            // takes its whole time-outs (150 s and more, above); a program
            // start on a machine under a load of 60 has taken over 30 s.
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(120)) return 2;
            return 0;
        },
        &why);
    if (result < 0) GTEST_SKIP() << why;
    EXPECT_EQ(result, 0);
}

TEST(MonitorPingCommand, ConnectToAListenerAClosedPortAndAWrongType) {
    // The listener in the inner block is destroyed at its end, so its port was valid a moment ago
    // but nothing listens there now.
    int closed;
    {
        Listener gone;
        closed = gone.port;
    }
    Listener listener;
    auto connected = qvtest::RunQuorvane({"monitor", "connect", "127.0.0.1", std::to_string(listener.port)});
    EXPECT_EQ(connected.status, 0) << connected.err;
    EXPECT_EQ(connected.out, "connected\n");
    auto refused = qvtest::RunQuorvane({"monitor", "connect", "--timeout", "2000", "127.0.0.1", std::to_string(closed)});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "not connected\n");
    // Uses the port that has just accepted a connection, so the refusal can come only from the
    // type 3.
    auto wrongType =
        qvtest::RunQuorvane({"monitor", "connect", "--type", "3", "127.0.0.1", std::to_string(listener.port)});
    EXPECT_EQ(wrongType.out, "not connected\n");
    // One argument instead of two, and then a port above 65535, are both usage errors and exit
    // with 2.
    EXPECT_EQ(qvtest::RunQuorvane({"monitor", "connect", "127.0.0.1"}).status, 2);
    EXPECT_EQ(qvtest::RunQuorvane({"monitor", "connect", "127.0.0.1", "70000"}).status, 2);
}

TEST(MonitorLogCommand, ShowsTheFixtureLogsEntriesWithTheirFields) {
    auto result = qvtest::RunQuorvane({"monitor", "log", "--file", qvtest::FixturePath("monitor/qvm_alrt.log")});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string& out = result.out;
    // The time in front of each entry is left out of the expected text. Each text ends in a
    // newline, so an extra field at the end of the entry would make it fail.
    for (const char* fields : {"  1=vm  4=HELLO  9=monitor\n",
                               "  1=vm  2=www.example.net  3=HTTP  4=INIT  5=UP  6=LOGFILE  7=0  8=4242  9=monitor  "
                               "10=1 Initializing\n",
                               "  1=vm  2=www.example.net  3=HTTP  4=INIT  5=UP  6=PROFILE  8=4242  10=0 Up\n",
                               "  1=vm  2=www.example.net  3=HTTP  4=STATUS  5=DOWN  6=Testing...  8=4242  "
                               "10=0 Testing...  11=4 Cannot connect to host\n",
                               "  4=STATUS  5=DISABLED  8=4242  10=1 Down / Verifying  11=0 OK\n",
                               "6 of 6 entries\n"})
        EXPECT_NE(out.find(fields), std::string::npos) << fields << "\n---\n" << out;
    // Four entries carry 8=4242. The HELLO entry has no field 8 at all, so the filter must drop it
    // too.
    auto one = qvtest::RunQuorvane(
        {"monitor", "log", "--file", qvtest::FixturePath("monitor/qvm_alrt.log"), "--profile-id", "4242"});
    EXPECT_NE(one.out.find("4 of 6 entries\n"), std::string::npos) << one.out;
    EXPECT_EQ(one.out.find("HELLO"), std::string::npos);
    EXPECT_EQ(qvtest::RunQuorvane({"monitor", "log", "--file", "/no/such/log"}).status, 1);
}

}  // namespace
