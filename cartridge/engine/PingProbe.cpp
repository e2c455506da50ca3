/*
 * Resolves a host to an IPv4 address, sends it ICMP echoes and tests TCP connections against a
 * deadline. The ping probe copies the host out of the record, resolves it once and repeats the
 * echo until one is answered. An echo reports being sent and being answered separately, so the
 * probe asks for both. The bound flag records what BindIcmp found; the echoes do not consult it.
 */
#include "cartridge/engine/PingProbe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "cartridge/engine/EngineClock.h"
#include "cartridge/engine/MonitorStatus.h"
#include "platform/icmp/Icmp.h"
#include "platform/qvui/SuiteLibrary.h"

namespace qvm {
namespace {

constexpr uint32_t kDefaultTimeoutMs = 10000;
constexpr uint32_t kProbeEchoWaitMs = 1000;
constexpr int kProbeEchoes = 3;

std::atomic<bool> g_bound{false};

}  // namespace

bool BindIcmp() {
    g_bound = qv::icmp::Available();
    return g_bound;
}

void UnbindIcmp() { g_bound = false; }

bool IcmpBound() { return g_bound; }

int ResolveAddress(const char* host, int, in_addr* address) {
    if (!host || !*host || !address) return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) return 0;
    *address = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
    ::freeaddrinfo(list);
    return 1;
}

int IcmpEcho(in_addr address, uint32_t timeoutMs, int* flag) {
    if (!flag) return 0;
    *flag = 0;
    if (timeoutMs == 0) timeoutMs = kDefaultTimeoutMs;
    switch (qv::icmp::Echo(address.s_addr, "abc", timeoutMs, 30)) {
        case qv::icmp::EchoStatus::kReplied:
            *flag = 1;
            return 1;
        case qv::icmp::EchoStatus::kNoSocket:
            return 0;
        // Any other outcome counts as sent but unanswered: the answer is 1 and *flag stays 0.
        default:
            return 1;
    }
}

int PingProbe(MonitorStatus& record, char* message, size_t size) {
    std::string host;
    {
        // The lock covers just the copy, so it is not held through the look-up and up to three
        // seconds of echoes.
        std::lock_guard<std::mutex> fields(record.Lock);
        host = record.Host;
    }
    in_addr address{};
    if (!ResolveAddress(host.c_str(), 0, &address)) {
        if (message) QVUI_BufCopy(message, "1 Cannot Resolve Address", size);
        return 0;
    }
    for (int attempt = 0; attempt < kProbeEchoes; ++attempt) {
        int replied = 0;
        if (IcmpEcho(address, kProbeEchoWaitMs, &replied) && replied) return 1;
    }
    if (message) QVUI_BufCopy(message, "2 Missing reply from Ping", size);
    return 0;
}

bool ConnectWithin(const sockaddr_in& address, uint32_t timeoutMs) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (fd < 0) return false;
    bool connected = false;
    const EngineClock& clock = TheClock();
    // The deadline is fixed once, so polls that return early cannot stretch the total wait.
    const uint64_t deadline = clock.TickMs() + timeoutMs;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        connected = true;
    } else if (errno == EINPROGRESS) {
        for (;;) {
            uint64_t now = clock.TickMs();
            if (now >= deadline) break;
            int ready = clock.Poll(fd, POLLOUT, static_cast<int>(deadline - now));
            if (ready < 0) break;
            if (ready == 0) continue;  // the deadline decides
            // A refused connection also ends the poll, so readiness alone proves nothing; SO_ERROR
            // holds the real outcome, 0 when connected.
            int error = 0;
            socklen_t length = sizeof error;
            connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
            break;
        }
    }
    ::close(fd);
    return connected;
}

}  // namespace qvm
