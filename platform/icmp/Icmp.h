// ICMP echo (ping) of IPv4 addresses, over a datagram ICMP socket
// (SOCK_DGRAM, IPPROTO_ICMP: allowed to the groups of
// net.ipv4.ping_group_range) or else a raw socket (root or CAP_NET_RAW).
//
// The process has one ICMP socket: every echo carries the socket's identifier
// and a sequence number of its own, and a reply is handed only to the echo
// whose sequence, source address and payload it matches, so any number of
// threads may echo at once and none takes another's reply. A child of fork
// opens a socket of its own.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::icmp {

// Whether an ICMP socket of either kind can be opened.
bool Available();

enum class EchoStatus {
    kReplied,   // the matching reply came back
    kTimedOut,  // sent, no matching reply within the time-out
    kNoSocket,  // no ICMP socket could be opened
    kSendFailed,
};

// Sends one echo request carrying payload to address (IPv4, network byte
// order) with the given time to live, and waits at most timeoutMs for its
// reply.
EchoStatus Echo(uint32_t address, std::string_view payload, uint32_t timeoutMs, int ttl = 30);

}  // namespace qv::icmp
