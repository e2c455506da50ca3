/*
 * Tests a DNS server by sending one bare header over UDP and waiting for a matching reply.
 * DnsProbe resolves the server, sends the query and then waits in short slices until the time is
 * up or the run stops. When the socket becomes readable, ReadWaiting empties it and passes
 * datagrams from the right sender to IsDnsAnswer. The random identifier ties the reply to this
 * query.
 */
#include "cartridge/engine/DnsProbe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "cartridge/engine/EngineClock.h"
#include "cartridge/engine/IpProbes.h"
#include "cartridge/engine/ProbeDispatch.h"
#include "platform/fs/UniqueFd.h"
#include "platform/qvui/SuiteLibrary.h"

namespace qvm {
namespace {

constexpr size_t kHeaderBytes = 12;
constexpr size_t kReceiveBytes = 4096;
// The longest single wait, so that a stopping run is noticed.
constexpr int kSliceMs = 100;

uint16_t RandomId() {
    uint16_t id = 0;
    // The call must not block, so when the system has no random bytes ready a generator of the
    // calling thread takes over, which needs no lock.
    if (::getrandom(&id, sizeof id, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof id)) return id;
    thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<uint16_t>(generator());
}

enum class Receive { kAnswer, kNothing, kFailed };

// Reads every datagram waiting: kAnswer at the first that answers the query.
Receive ReadWaiting(int fd, const sockaddr_in& server, uint16_t id) {
    unsigned char buffer[kReceiveBytes];
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // MSG_DONTWAIT lets the loop end with kNothing once the queue is empty. A datagram of zero
        // bytes gives n == 0, which is no error and fails the length test later.
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                                     &fromLength);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return Receive::kNothing;
            if (errno == EINTR) continue;
            // An unconnected socket hears of an unreachable port only
            // through a later datagram: not a failure of this poll.
            if (errno == ECONNREFUSED) continue;
            return Receive::kFailed;
        }
        // The socket is not connected, so the kernel delivers datagrams from any sender and the
        // source has to be compared here. Both sides are in network byte order.
        if (fromLength < sizeof from || from.sin_family != AF_INET || from.sin_addr.s_addr != server.sin_addr.s_addr ||
            from.sin_port != server.sin_port)
            continue;
        if (IsDnsAnswer(buffer, static_cast<size_t>(n), id)) return Receive::kAnswer;
    }
}

}  // namespace

bool IsDnsAnswer(const unsigned char* datagram, size_t length, uint16_t id) {
    // The length check comes first because the lines below read bytes 0 to 5.
    if (!datagram || length < kHeaderBytes) return false;
    // Header fields are big-endian: bytes 0x12 and 0x34 give 0x1234, matching the way DnsProbe
    // stores the identifier.
    const uint16_t answerId = static_cast<uint16_t>(datagram[0] << 8 | datagram[1]);
    const bool response = (datagram[2] & 0x80) != 0;
    const bool truncated = (datagram[2] & 0x02) != 0;
    const uint16_t questions = static_cast<uint16_t>(datagram[4] << 8 | datagram[5]);
    return answerId == id && response && !truncated && questions == 0;
}

int DnsProbe(const ProbeTarget& target, char* message, size_t size) {
    sockaddr_in server{};
    if (!ResolveHostAddress(&server, target.Host.c_str(), target.Port)) {
        QVUI_BufCopy(message, "1 Cannot Resolve Address", size);
        return 0;
    }
    // The descriptor is owned by this object, so every return below closes it.
    qv::fs::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.fd() < 0) return 0;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        QVUI_BufCopy(message, "2 Socket failed to bind", size);
        return 0;
    }
    const uint16_t id = RandomId();
    // The ten bytes after the identifier stay zero: no flags, and all four record counts 0.
    unsigned char query[kHeaderBytes] = {};
    query[0] = static_cast<unsigned char>(id >> 8);
    query[1] = static_cast<unsigned char>(id & 0xff);

    const EngineClock& clock = TheClock();
    const uint64_t start = clock.TickMs();
    // A datagram that cannot be sent is one that gets no answer.
    if (::sendto(socket.fd(), query, sizeof query, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&server),
                 sizeof server) == static_cast<ssize_t>(sizeof query)) {
        for (;;) {
            const uint64_t elapsed = clock.TickMs() - start;
            if (elapsed >= kDnsWaitMs || target.Stopping()) break;
            // After 4950 ms the slice is 50 ms instead of 100, so the wait does not run past
            // kDnsWaitMs. The check above keeps the subtraction from going below zero.
            const int wait = static_cast<int>(std::min<uint64_t>(kDnsWaitMs - elapsed, kSliceMs));
            const int ready = clock.Poll(socket.fd(), POLLIN, wait);
            // An interrupted wait is not a failure; it goes round again, and the time already
            // spent still counts.
            if (ready < 0 && errno != EINTR) {
                QVUI_BufCopy(message, "4 Failed to recvfrom server", size);
                return 0;
            }
            if (ready <= 0) continue;
            switch (ReadWaiting(socket.fd(), server, id)) {
                // The message is left as the caller set it.
                case Receive::kAnswer: return 1;
                case Receive::kFailed: QVUI_BufCopy(message, "4 Failed to recvfrom server", size); return 0;
                // This break leaves only the switch; the loop then waits for the time that
                // remains.
                case Receive::kNothing: break;
            }
        }
    }
    QVUI_BufCopy(message, "3 No response from DNS server", size);
    return 0;
}

}  // namespace qvm
