// The host's reachability checks: Ping (an ICMP echo of a host) and
// TryConnect (a TCP connection to a host and port). Both run on the caller's
// thread and call the host's callback exactly once before they return (never
// when the host gave no callback).
#include <arpa/inet.h>

#include <string>

#include "qv/ExportGuard.h"
#include "cartridge/engine/PingProbe.h"
#include "qvm/Cartridge.h"

namespace {

constexpr uint32_t kDefaultTimeoutMs = 10000;

unsigned long Reachable(const char* host, unsigned long timeout) {
    if (!host || !*host) return 0;
    const std::string name = host;  // the request's own copy
    in_addr address{};
    if (!qvm::ResolveAddress(name.c_str(), 0, &address)) return 0;
    int replied = 0;
    qvm::IcmpEcho(address, static_cast<uint32_t>(timeout), &replied);
    return replied ? 1 : 0;
}

unsigned long Connects(const char* host, int type, int port, unsigned long timeout) {
    if (!host || !*host || (type != 1 && type != 2)) return 0;
    const std::string name = host;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (!qvm::ResolveAddress(name.c_str(), 0, &address.sin_addr)) return 0;
    uint32_t wait = timeout == 0 ? kDefaultTimeoutMs : static_cast<uint32_t>(timeout);
    return qvm::ConnectWithin(address, wait) ? 1 : 0;
}

}  // namespace

void Ping(void* window, const char* host, unsigned long timeout, int, QVM_ReachCallback callback) {
    if (!callback) return;
    unsigned long result = qv::Guarded(static_cast<unsigned long>(0), [&] { return Reachable(host, timeout); });
    callback(window, result);
}

void TryConnect(void* window, const char* host, int type, int port, unsigned long timeout, int,
                QVM_ReachCallback callback) {
    if (!callback) return;
    unsigned long result =
        qv::Guarded(static_cast<unsigned long>(0), [&] { return Connects(host, type, port, timeout); });
    callback(window, result);
}
