// ICMP echo for ping profiles (any IP protocol profile whose PortID is -1)
// and for the host's reachability checks, and the TCP connection test of the
// host's TryConnect.
//
// Names are resolved with getaddrinfo (safe on every thread) through
// ResolveAddress. Echoes go through platform/icmp: each echo has its own
// socket and takes only its own reply, so ping probes of many workers run at
// once without a lock between them.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

namespace qvm {

struct MonitorStatus;

// Whether this process can send ICMP echoes (a datagram or raw ICMP socket
// can be opened); kept for the library's life.
bool BindIcmp();
void UnbindIcmp();
bool IcmpBound();

// The IPv4 address of a host name or dotted address into *address (only the
// address is filled); 0 when the name or the output is missing or the name
// has no address.
int ResolveAddress(const char* host, int ignored, in_addr* address);

// One echo of the payload "abc" with a time to live of 30, waiting timeoutMs
// (0: 10000). Answers 1 when an echo was sent, 0 when no ICMP socket could be
// opened or flag is missing; *flag is 1 when the matching reply came back.
int IcmpEcho(in_addr address, uint32_t timeoutMs, int* flag);

// The ping probe of a record: resolves its Host ("1 Cannot Resolve Address"
// in message, down, when it has no address), then up to three echoes, each
// waiting up to 1000 ms; up at the first reply (message left as it was),
// else "2 Missing reply from Ping" and down. Answers 1 up, 0 down.
int PingProbe(MonitorStatus& record, char* message, size_t size);

// Connects a TCP socket to address within timeoutMs (measured on the
// engine's clock). Whether it connected.
bool ConnectWithin(const sockaddr_in& address, uint32_t timeoutMs);

}  // namespace qvm
