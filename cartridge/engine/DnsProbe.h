// The DNS probe: one query header sent over UDP to the server, up when the
// server answers it.
//
// The query is a 12-byte header with a random identifier and no question. A
// live server answers it with an error code (format error, refused), so any
// answer code counts as up. Only a datagram from the server's address and
// port that carries the query's identifier, has the response bit set, is at
// least a full header, is not marked truncated and holds no question counts
// as the answer; anything else is ignored until the wait is over.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvm {

struct ProbeTarget;

// How long the probe waits for the answer, on the engine's clock.
inline constexpr uint32_t kDnsWaitMs = 5000;

// Whether datagram (length bytes, from the server) answers the query with
// identifier id.
bool IsDnsAnswer(const unsigned char* datagram, size_t length, uint16_t id);

// Host is the server (a dotted address or a name), Port its port. Messages:
// "1 Cannot Resolve Address", "2 Socket failed to bind", "3 No response from
// DNS server" (no answer within kDnsWaitMs, or the run stops), "4 Failed to
// recvfrom server"; a socket that cannot be made is down with no message.
int DnsProbe(const ProbeTarget& target, char* message, size_t size);

}  // namespace qvm
