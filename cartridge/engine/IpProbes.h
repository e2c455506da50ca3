// The probes of the IP services (protocol types): a ping, a plain TCP
// connection, or a short dialogue in the service's own protocol that shows a
// real server of that kind answers.
//
// RunIpProbe picks the test: a profile whose Port is -1 is pinged; with
// IPAdvanced 0 the probe only connects; otherwise the protocol's name picks
// the dialogue. Each dialogue connects within MaxConnectMs, then sends its
// request (if any) and reads one reply (the ECHO probe reads until its text
// came back) into a 256-byte buffer, at most 255 bytes, each read waiting up
// to MaxConnectMs capped at 30 seconds. Every wait is a poll that also
// watches the run's stop.
//
// Messages (a code, a blank and a text; the caller's "0 OK" stays when the
// probe is up):
//   "1 Cannot Resolve Address"          the host has no address (all)
//   "1 Error creating socket"           socket() failed (dialogues but HTTPS)
//   "1 Error connecting to remote host" no connection in time (dialogues but HTTPS)
//   "2 Error creating socket"           socket() failed (HTTPS)
//   "4 Error connecting to remote host" no connection (HTTPS)
//   "4 Cannot connect to host"          the plain connect test failed
//   "3 No reply from server"            the server sent nothing in time or closed
//   "3 Unexpected reply from server"    the reply is not what the service says
//   "3 TLS handshake failed"            HTTPS: no TLS session came up
//   "5 Unsupported protocol validation" no dialogue for that protocol name
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

#include "cartridge/engine/ProbeDispatch.h"

namespace qvm {

int RunIpProbe(const ProbeTarget& target, char* message, size_t size);

int TcpConnectProbe(const ProbeTarget& target, char* message, size_t size);
int EchoProbe(const ProbeTarget& target, char* message, size_t size);
int FingerProbe(const ProbeTarget& target, char* message, size_t size);
int FtpProbe(const ProbeTarget& target, char* message, size_t size);
int HttpProbe(const ProbeTarget& target, char* message, size_t size);
int HttpsProbe(const ProbeTarget& target, char* message, size_t size);
int GopherProbe(const ProbeTarget& target, char* message, size_t size);
int NntpProbe(const ProbeTarget& target, char* message, size_t size);
int Pop2Probe(const ProbeTarget& target, char* message, size_t size);
int Pop3Probe(const ProbeTarget& target, char* message, size_t size);
int SmtpProbe(const ProbeTarget& target, char* message, size_t size);
int TelnetProbe(const ProbeTarget& target, char* message, size_t size);
int RshProbe(const ProbeTarget& target, char* message, size_t size);
int RloginProbe(const ProbeTarget& target, char* message, size_t size);
int Imap4Probe(const ProbeTarget& target, char* message, size_t size);

// The IPv4 address of host (a dotted address or a name, through
// ResolveAddress) with the port, in network order. 1, or 0 when the host has
// no address.
int ResolveHostAddress(sockaddr_in* address, const char* host, int port);
// Connects the socket (made non-blocking here) within timeoutMs: 1 only when
// the connection is made (the socket's pending error is read once it turns
// writable: a refused connection is not one). Watches the target's stop.
int ConnectWithTimeout(int fd, const sockaddr_in& address, uint32_t timeoutMs, const ProbeTarget& target);
// Sends every byte, waiting for room up to timeoutMs; 1 when all went out.
int SendAll(int fd, const void* bytes, size_t length, uint32_t timeoutMs, const ProbeTarget& target);
// One receive of at most size bytes once the socket is readable within
// timeoutMs (below 0 or above 30 seconds: 30 seconds). The byte count, or 0
// on a time-out, an error or a closed connection.
size_t ReceiveWithTimeout(int fd, char* buffer, size_t size, uint32_t timeoutMs, const ProbeTarget& target);

}  // namespace qvm
