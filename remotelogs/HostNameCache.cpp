/*
 * Turns host names into IPv4 addresses in network byte order through a least-recently-used cache
 * kept in the engine's state. GetHostByName hands the name to that cache, whose Lookup converts
 * dotted addresses itself, sends overlong names straight to the resolver, and searches its entries
 * for the rest. An entry is chosen for replacement after the resolver has succeeded, so a failed
 * look-up evicts nothing.
 */
#include "remotelogs/HostNameCache.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "foundation/Engine.h"
#include "logsource/zanrecHost.h"
#include "qv/ExportGuard.h"
#include "zanthor/Network.h"

ZAN_NAMESPACE_BEGIN

uint32_t HostNameCache::Lookup(const char* name) {
    if (!name || !*name) return kUnresolvedAddress;
    if (IsItAnIPAddr(name)) {
        in_addr address{};
        return ::inet_pton(AF_INET, name, &address) == 1 ? address.s_addr : kUnresolvedAddress;
    }
    std::string key = name;
    if (key.size() > kMaxNameChars) {
        std::optional<uint32_t> address = resolver_(key);
        return address ? *address : kUnresolvedAddress;
    }
    for (Entry& entry : entries_) {
        if (entry.inUse && entry.name == key) {
            entry.lastUse = ++uses_;
            return entry.address;
        }
    }
    std::optional<uint32_t> address = resolver_(key);
    if (!address) return kUnresolvedAddress;
    Entry* slot = nullptr;
    for (Entry& entry : entries_) {
        if (!entry.inUse) {
            slot = &entry;
            break;
        }
        // Without a free entry the smallest lastUse wins: of entries last used at 21, 2 and 3, the
        // one with 2 is replaced.
        if (!slot || entry.lastUse < slot->lastUse) slot = &entry;
    }
    slot->inUse = true;
    slot->lastUse = ++uses_;
    slot->address = *address;
    slot->name = std::move(key);
    return *address;
}

bool HostNameCache::Holds(const std::string& name) const {
    for (const Entry& entry : entries_)
        if (entry.inUse && entry.name == name) return true;
    return false;
}

std::optional<uint32_t> ResolveIPv4(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || !list) return std::nullopt;
    // The address is copied out before freeaddrinfo releases the list it lies in. The cast fits
    // because the hints ask for AF_INET alone.
    uint32_t address = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(list);
    return address;
}

namespace {
struct EngineHostNames {
    HostNameCache cache{ResolveIPv4};
};
}  // namespace

HostNameCache& TheHostNameCache() { return TheEngine().State<EngineHostNames>().cache; }

ZAN_NAMESPACE_END

int32_t GetHostByName(const char* name, uint32_t* address) {
    uint32_t found = qv::Guarded(zan::kUnresolvedAddress, [&] { return zan::TheHostNameCache().Lookup(name); });
    // A failed look-up shows only in this value; the function returns 0 either way.
    if (address) *address = found;
    return 0;
}
