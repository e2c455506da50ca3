/*
 * Runs the DNS probe against a small UDP server on the loopback address, which lives in a thread
 * of the test. A Responder takes a query and sends whatever replies the test case lists, from its
 * own port or from a second one. ResponderClock replaces the engine's clock and lets time pass
 * only when those replies are out, so the cases without an answer need not wait five real seconds.
 * RunDns goes through RunProbe, as a monitor's poll would.
 */
#include "cartridge/engine/DnsProbe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cartridge/engine/EngineClock.h"
#include "cartridge/engine/MonitorSettings.h"
#include "cartridge/engine/ProbeDispatch.h"

namespace {
namespace dns_probe_test {

using namespace qvm;
using Bytes = std::vector<unsigned char>;

// The port is left at 0, so the system picks a free one and tests can run side by side; PortOf
// finds out which it was.
int UdpSocket() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

int PortOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// What a responder sends for a query: each datagram, and whether it goes out
// from the server's own socket (false: from another port).
struct Reply {
    Bytes bytes;
    bool fromServer = true;
};
using Replies = std::function<std::vector<Reply>(const Bytes& query)>;

// A DNS server of the test's own on 127.0.0.1: takes one query and sends the
// replies it is given; Done() once they are out (or nothing came).
class Responder {
public:
    // The thread is started in the body, when all members, including the flags declared after
    // replies_, are already initialised.
    explicit Responder(Replies replies) : fd_(UdpSocket()), other_(UdpSocket()), replies_(std::move(replies)) {
        port_ = PortOf(fd_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~Responder() {
        // The flag is seen within one 20 ms poll. The sockets are closed after the join, so the
        // thread does not use a closed descriptor.
        stop_ = true;
        thread_.join();
        ::close(fd_);
        ::close(other_);
    }
    int Port() const { return port_; }
    bool Done() const { return done_; }
    size_t Queries() const { return queries_; }

private:
    void Serve() {
        pollfd entry{fd_, POLLIN, 0};
        // The loop goes on after a query, so one Responder can serve several probes in turn.
        while (!stop_) {
            if (::poll(&entry, 1, 20) <= 0) continue;
            unsigned char buffer[512];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0) continue;
            // Counted before any reply goes out, so a test that has its answer also sees the
            // count.
            ++queries_;
            for (const Reply& reply : replies_(Bytes(buffer, buffer + n))) {
                ::sendto(reply.fromServer ? fd_ : other_, reply.bytes.data(), reply.bytes.size(), 0,
                         reinterpret_cast<sockaddr*>(&from), length);
            }
            // Set after the last reply has been sent; ResponderClock relies on this order.
            done_ = true;
        }
    }
    int fd_;
    int other_;
    int port_ = 0;
    Replies replies_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::atomic<size_t> queries_{0};
    std::thread thread_;
};

// Time moves only while the probe waits and the responder has sent all it
// will send: every datagram reaches the probe before the wait can end.
class ResponderClock : public EngineClock {
public:
    explicit ResponderClock(const Responder& responder) : responder_(responder) {}
    uint64_t TickMs() const override { return tick; }
    int Poll(int fd, short events, int timeoutMs) const override {
        // Loopback datagrams are queued before sendto returns: once the
        // responder is done, the probe has all of them.
        const bool done = responder_.Done();
        pollfd entry{fd, events, 0};
        // While replies may still come this waits up to 20 real milliseconds without moving the
        // clock. Afterwards it just looks, and an empty socket means the whole timeout passes at
        // once. The done flag has to be read before this poll: read after it, a reply sent in
        // between could be missed and time moved too early.
        int ready = ::poll(&entry, 1, done ? 0 : 20);
        if (ready == 0 && done) tick += static_cast<uint64_t>(timeoutMs);
        return ready;
    }
    // The start lies above 32 bits, so the probe is run with tick values that need the full 64-bit
    // type. It is mutable because Poll is const in the interface.
    mutable uint64_t tick = (uint64_t{1} << 32) + 7;

private:
    // Held by reference, so the Responder must outlive the clock; the tests declare it first.
    const Responder& responder_;
};

// A response header to query: its identifier, the response bit and rcode.
Bytes Answer(const Bytes& query, int rcode) {
    Bytes answer(12, 0);
    // A query too short to hold an identifier gets zeros instead of a read past its end.
    answer[0] = query.size() > 1 ? query[0] : 0;
    answer[1] = query.size() > 1 ? query[1] : 0;
    answer[2] = 0x80;
    answer[3] = static_cast<unsigned char>(rcode & 0x0f);
    return answer;
}

struct Poll {
    int result;
    std::string message;
};

Poll RunDns(const std::string& host, int port, const std::atomic<bool>* stop = nullptr) {
    ProbeTarget target;
    target.Type = kDns;
    target.Host = host;
    target.Port = port;
    target.Stop = stop;
    // The text starts as "0 OK", so a successful case shows that the probe left it alone.
    char message[128] = "0 OK";
    const int result = RunProbe(target, message, sizeof message);
    return {result, message};
}

struct Case {
    const char* name;
    Replies replies;
    int result;
    const char* message;
};

TEST(DnsProbe, OnlyTheServersAnswerToThisQueryDecides) {
    // Builds a reply that would be accepted, then spoils one thing in it, so that a refusal can be
    // put down to that one change.
    auto with = [](std::function<void(Bytes&)> change) {
        return [change](const Bytes& query) {
            Bytes answer = Answer(query, 1);
            change(answer);
            return std::vector<Reply>{{answer}};
        };
    };
    const Case cases[] = {
        {"format error", [](const Bytes& q) { return std::vector<Reply>{{Answer(q, 1)}}; }, 1, "0 OK"},
        {"no error", [](const Bytes& q) { return std::vector<Reply>{{Answer(q, 0)}}; }, 1, "0 OK"},
        {"refused", [](const Bytes& q) { return std::vector<Reply>{{Answer(q, 5)}}; }, 1, "0 OK"},
        {"never answers", [](const Bytes&) { return std::vector<Reply>{}; }, 0, "3 No response from DNS server"},
        {"answer from another port", [](const Bytes& q) { return std::vector<Reply>{{Answer(q, 1), false}}; }, 0,
         "3 No response from DNS server"},
        {"another identifier", with([](Bytes& a) { a[1] ^= 0x5a; }), 0, "3 No response from DNS server"},
        {"no response bit", with([](Bytes& a) { a[2] = 0; }), 0, "3 No response from DNS server"},
        {"short", with([](Bytes& a) { a.resize(11); }), 0, "3 No response from DNS server"},
        {"truncated", with([](Bytes& a) { a[2] |= 0x02; }), 0, "3 No response from DNS server"},
        {"for another question", with([](Bytes& a) { a[5] = 1; }), 0, "3 No response from DNS server"},
        {"empty datagram", [](const Bytes&) { return std::vector<Reply>{{Bytes{}}}; }, 0,
         "3 No response from DNS server"},
        {"strays, then the answer",
         [](const Bytes& q) {
             Bytes wrongId = Answer(q, 2);
             wrongId[0] ^= 0xff;
             // In order: the right identifier from the wrong port, a wrong identifier from the
             // right port, three bytes that are no full header, and at last the true answer. The
             // probe must pass over the first three and still succeed.
             return std::vector<Reply>{{Answer(q, 0), false}, {wrongId}, {Bytes(3, 0x80)}, {Answer(q, 2)}};
         },
         1, "0 OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Responder responder(c.replies);
        ResponderClock clock(responder);
        // The clock is installed for this one poll and taken out again before it goes out of
        // scope, since the engine would otherwise keep using a dead object.
        SetClockForTesting(&clock);
        const uint64_t start = clock.tick;
        Poll poll = RunDns("127.0.0.1", responder.Port());
        SetClockForTesting(nullptr);
        EXPECT_EQ(poll.result, c.result);
        EXPECT_EQ(poll.message, c.message);
        // Exactly one query, also in the cases without an answer: the probe does not send again.
        EXPECT_EQ(responder.Queries(), 1u);
        if (c.result == 0) {
            // A refused reply must not end the wait early. With slices of 100 ms the clock moves
            // 50 times to reach 5000.
            EXPECT_GE(clock.tick - start, kDnsWaitMs);
        }
    }
}

TEST(DnsProbe, QueryIsAHeaderWithARandomIdentifier) {
    std::vector<Bytes> queries;
    // The list and the mutex are declared before the Responder and so destroyed after it, when its
    // thread has been joined and can no longer call the lambda.
    std::mutex lock;
    Responder responder([&](const Bytes& q) {
        std::lock_guard<std::mutex> guard(lock);
        queries.push_back(q);
        return std::vector<Reply>{{Answer(q, 1)}};
    });
    for (int i = 0; i < 8; ++i) EXPECT_EQ(RunDns("127.0.0.1", responder.Port()).result, 1);
    // The Responder's thread is still running here, so the list is read under the same lock.
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(queries.size(), 8u);
    size_t distinct = 0;
    for (size_t i = 0; i < queries.size(); ++i) {
        ASSERT_EQ(queries[i].size(), 12u);
        EXPECT_EQ(Bytes(queries[i].begin() + 2, queries[i].end()), Bytes(10, 0));
        bool seen = false;
        // Compares the two identifier bytes with those of all earlier queries; the first query has
        // none before it and counts as distinct.
        for (size_t j = 0; j < i; ++j) seen = seen || Bytes(queries[j].begin(), queries[j].begin() + 2) ==
                                                           Bytes(queries[i].begin(), queries[i].begin() + 2);
        if (!seen) ++distinct;
    }
    // Eight random 16-bit identifiers are all alike by chance once in ~2^45.
    EXPECT_GT(distinct, 1u);
}

TEST(DnsProbe, UnresolvableServerAndStoppingRun) {
    Poll poll = RunDns("", 53);
    EXPECT_EQ(poll.result, 0);
    EXPECT_EQ(poll.message, "1 Cannot Resolve Address");

    // A stopping run ends the wait at once, on the system's clock.
    std::atomic<bool> stop{true};
    Responder silent([](const Bytes&) { return std::vector<Reply>{}; });
    poll = RunDns("127.0.0.1", silent.Port(), &stop);
    EXPECT_EQ(poll.result, 0);
    EXPECT_EQ(poll.message, "3 No response from DNS server");
}

}  // namespace dns_probe_test
}  // namespace
