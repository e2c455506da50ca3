#include "platform/icmp/Icmp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Ci.h"

namespace {

TEST(Icmp, ConcurrentEchoesEachGetTheirOwnReply) {
    if (!qv::icmp::Available())
        QVTEST_SKIP_OUTSIDE_CI("no ICMP socket: this user is outside net.ipv4.ping_group_range and has no CAP_NET_RAW");
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(qv::icmp::Echo(loopback, "abc", 1000), qv::icmp::EchoStatus::kReplied);
    std::atomic<int> replied{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                // Payloads differ per thread: a reply taken by the wrong echo would not match.
                std::string payload = "echo-" + std::to_string(t) + "-" + std::to_string(i);
                if (qv::icmp::Echo(loopback, payload, 2000) == qv::icmp::EchoStatus::kReplied) ++replied;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(replied.load(), 160);
}

}  // namespace

#include <fcntl.h>
#include <unistd.h>

#include "tests/support/OwnNetwork.h"

namespace {

// Inside a network of its own the test may open datagram ICMP sockets to
// every group (the setting belongs to the namespace), so that path is tried
// even where only a raw socket would be open otherwise.
TEST(Icmp, DatagramSocketsWhereThePingGroupRangeAllows) {
    std::string why;
    int result = qvtest::RunInOwnNetwork(
        [] {
            int fd = ::open("/proc/sys/net/ipv4/ping_group_range", O_WRONLY | O_CLOEXEC);
            if (fd < 0 || ::write(fd, "0 2147483647", 12) != 12) return 77;
            ::close(fd);
            int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
            if (probe < 0) return 77;
            ::close(probe);
            return qv::icmp::Echo(htonl(INADDR_LOOPBACK), "abc", 2000) == qv::icmp::EchoStatus::kReplied ? 0 : 1;
        },
        &why);
    if (result < 0) GTEST_SKIP() << why;
    if (result == 77) QVTEST_SKIP_OUTSIDE_CI("the test's network lets no datagram ICMP socket be opened");
    EXPECT_EQ(result, 0);
}

}  // namespace
