/*
 * Exercises the ping probe and the Ping and TryConnect exports against loopback, private network
 * namespaces and a simulated clock. The exports report through a callback that records its
 * arguments in g_answer, which is reset before a new outcome is checked. Time-outs run on
 * FastClock, which must be installed before the call and removed after it. Tests that need an ICMP
 * socket or a namespace are skipped where the system does not grant one, subject to the CI rule of
 * the skip macro.
 */
#include "cartridge/engine/PingProbe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "cartridge/engine/EngineClock.h"
#include "cartridge/engine/MonitorStatus.h"
#include "platform/icmp/Icmp.h"
#include "qvm/Cartridge.h"
#include "tests/support/Ci.h"
#include "tests/support/OwnNetwork.h"

namespace {
namespace ping_probe_test {

using namespace qvm;

#define SKIP_WITHOUT_ICMP()   \
    if (!qv::icmp::Available()) \
    QVTEST_SKIP_OUTSIDE_CI("no ICMP socket: this user is outside net.ipv4.ping_group_range and has no CAP_NET_RAW")

// The result starts at 99, which is neither 0 nor 1, so a callback that never ran cannot pass for
// an answer.
struct Answer {
    void* window = nullptr;
    unsigned long result = 99;
    int calls = 0;
};
Answer g_answer;
void Callback(void* window, unsigned long result) {
    g_answer.window = window;
    g_answer.result = result;
    ++g_answer.calls;
}

// A listening socket on 127.0.0.1; Port() is its port.
class Listener {
public:
    // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname then reads
    // back. Passing 0 as backlog keeps the queue as short as possible, so FillQueue can fill it.
    explicit Listener(int backlog) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, backlog);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() {
        for (int fd : clients_) ::close(fd);
        ::close(fd_);
    }
    int Port() const { return port_; }
    // Connections nobody accepts, until the queue is full.
    void FillQueue() {
        // The sockets do not block, so connects that find the queue full simply stay pending. They
        // are kept open until the destructor, because closing them could make room again.
        for (int i = 0; i < 8; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<uint16_t>(port_));
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            clients_.push_back(fd);
        }
        ::usleep(50000);
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> clients_;
};

int FreePort() {
    Listener probe(1);
    return probe.Port();  // closed again when probe goes
}

// A clock on which every wait passes in full at once, counting the time.
class FastClock : public EngineClock {
public:
    uint64_t TickMs() const override { return tick; }
    // Polls the real socket without waiting. If nothing is ready, the whole time-out is added to
    // the clock, so a loop that runs until a deadline ends at once in real time.
    int Poll(int fd, short events, int timeoutMs) const override {
        int ready = EngineClock::Poll(fd, events, 0);
        if (ready == 0) tick += static_cast<uint64_t>(timeoutMs);
        return ready;
    }
    // Mutable because Poll is const in the base class and still has to move the time on.
    mutable uint64_t tick = 1000;
};

TEST(PingProbe, LoopbackIsUpAndTheCallersMessageStays) {
    SKIP_WITHOUT_ICMP();
    MonitorStatus record;
    record.Host = "127.0.0.1";
    char message[64] = "0 OK";
    EXPECT_EQ(PingProbe(record, message, sizeof message), 1);
    EXPECT_STREQ(message, "0 OK");
    in_addr address{};
    ASSERT_EQ(ResolveAddress("127.0.0.1", 0, &address), 1);
    int replied = 0;
    EXPECT_EQ(IcmpEcho(address, 1000, &replied), 1);
    EXPECT_EQ(replied, 1);
    // Without a place for the reply flag nothing is sent, and the answer is 0 although ICMP works
    // here.
    EXPECT_EQ(IcmpEcho(address, 1000, nullptr), 0);
}

TEST(PingProbe, ANameWithoutAnAddressIsNotPinged) {
    // In a network of its own, a look-up of an unknown name cannot leave the machine.
    std::string why;
    // The function's result comes back as a number: 1 means the probe was not down, 2 that its
    // message was wrong, and a negative one that no separate network could be set up.
    int result = qvtest::RunInOwnNetwork(
        [] {
            MonitorStatus record;
            record.Host = "no-such-host.invalid";
            char message[64] = "0 OK";
            if (PingProbe(record, message, sizeof message) != 0) return 1;
            return std::strcmp(message, "1 Cannot Resolve Address") == 0 ? 0 : 2;
        },
        &why);
    if (result < 0) GTEST_SKIP() << why;
    EXPECT_EQ(result, 0);
    in_addr address{};
    EXPECT_EQ(ResolveAddress(nullptr, 0, &address), 0);
    EXPECT_EQ(ResolveAddress("", 0, &address), 0);
}

TEST(PingProbe, NoReplyInAnUnreachableNetworkIsAMissingReply) {
    std::string why;
    int result = qvtest::RunInOwnNetwork(
        [] {
            MonitorStatus record;
            record.Host = "10.1.2.3";  // no route in this namespace: nothing is sent anywhere
            char message[64] = "0 OK";
            // 77 lies apart from the failure codes 1 and 2, so the outer test can turn it into a
            // skip.
            if (!qv::icmp::Available()) return 77;
            if (PingProbe(record, message, sizeof message) != 0) return 1;
            return std::strcmp(message, "2 Missing reply from Ping") == 0 ? 0 : 2;
        },
        &why);
    if (result < 0) GTEST_SKIP() << why;
    if (result == 77) QVTEST_SKIP_OUTSIDE_CI("no ICMP socket in the test's network");
    EXPECT_EQ(result, 0);
}

TEST(PingExport, CallsBackExactlyOnce) {
    g_answer = Answer{};
    int window = 0;
    // A missing host still gets its callback, with 0, so a caller waiting for the answer is not
    // left hanging.
    Ping(&window, nullptr, 0, 0, &Callback);
    EXPECT_EQ(g_answer.calls, 1);
    EXPECT_EQ(g_answer.result, 0u);
    EXPECT_EQ(g_answer.window, &window);
    Ping(&window, "127.0.0.1", 500, 0, nullptr);  // no callback: nothing to tell
    EXPECT_EQ(g_answer.calls, 1);
    if (!qv::icmp::Available()) QVTEST_SKIP_OUTSIDE_CI("no ICMP socket for the echo itself");
    g_answer = Answer{};
    Ping(&window, "127.0.0.1", 1000, 0, &Callback);
    EXPECT_EQ(g_answer.calls, 1);
    EXPECT_EQ(g_answer.result, 1u);
}

TEST(TryConnectExport, ListenerClosedPortAndWrongType) {
    Listener listener(16);
    g_answer = Answer{};
    TryConnect(nullptr, "127.0.0.1", 1, listener.Port(), 2000, 0, &Callback);
    EXPECT_EQ(g_answer.calls, 1);
    EXPECT_EQ(g_answer.result, 1u);
    g_answer = Answer{};
    // The port was in use a moment ago and is closed again, so the connection is refused.
    TryConnect(nullptr, "127.0.0.1", 2, FreePort(), 2000, 0, &Callback);
    EXPECT_EQ(g_answer.calls, 1);
    EXPECT_EQ(g_answer.result, 0u);

    FastClock clock;
    SetClockForTesting(&clock);
    g_answer = Answer{};
    TryConnect(nullptr, "127.0.0.1", 3, listener.Port(), 2000, 0, &Callback);  // refused before any connect
    SetClockForTesting(nullptr);
    EXPECT_EQ(g_answer.calls, 1);
    EXPECT_EQ(g_answer.result, 0u);
    // The listener would have accepted the connection, so the 0 comes from type 3 alone; the
    // unmoved clock shows that no time-out was waited for.
    EXPECT_EQ(clock.tick, 1000u);
    g_answer = Answer{};
    TryConnect(nullptr, nullptr, 1, listener.Port(), 2000, 0, &Callback);
    EXPECT_EQ(g_answer.result, 0u);
}

TEST(TryConnectExport, TimeOutZeroWaitsTenSeconds) {
    Listener listener(0);
    listener.FillQueue();  // further connections stay pending
    FastClock clock;
    SetClockForTesting(&clock);
    g_answer = Answer{};
    // The clock's polls never wait: the ten seconds pass on the clock alone.
    TryConnect(nullptr, "127.0.0.1", 1, listener.Port(), 0, 0, &Callback);
    SetClockForTesting(nullptr);
    EXPECT_EQ(g_answer.calls, 1);
    EXPECT_EQ(g_answer.result, 0u);
    // One poll of 10000 ms finds nothing ready and moves the clock from 1000 to 11000, which is
    // the deadline.
    EXPECT_EQ(clock.tick, 1000u + 10000u);
}

}  // namespace ping_probe_test
}  // namespace
