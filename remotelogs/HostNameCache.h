// Host-name look-ups for the engine's transfers and page titles: an IPv4
// address per name, with the last 20 names answered from a cache. A dotted
// address is converted without a look-up. A name that does not resolve is
// not cached: the next call asks the resolver again, so one passing failure
// does not cut the engine off from that host.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The answer for a name that does not resolve.
inline constexpr uint32_t kUnresolvedAddress = 0xFFFFFFFF;

class HostNameCache {
public:
    static constexpr size_t kEntries = 20;
    static constexpr size_t kMaxNameChars = 99;  // longer names are resolved every time

    // Answers the first IPv4 address of a name (network order), or nothing.
    using Resolver = std::function<std::optional<uint32_t>(const std::string& name)>;

    explicit HostNameCache(Resolver resolver) : resolver_(std::move(resolver)) {}

    // The address of name in network order, or kUnresolvedAddress (also for
    // null or empty names). A cached name is answered without a look-up and
    // becomes the most recently used; a new one takes a free entry, else the
    // least recently used one.
    uint32_t Lookup(const char* name);

    // True when name is cached (for tests and traces).
    bool Holds(const std::string& name) const;

private:
    struct Entry {
        bool inUse = false;
        uint64_t lastUse = 0;  // a use counter: larger is more recent
        uint32_t address = kUnresolvedAddress;
        std::string name;
    };

    Resolver resolver_;
    std::array<Entry, kEntries> entries_;
    uint64_t uses_ = 0;
};

// The resolver of the process: getaddrinfo for IPv4 stream addresses.
std::optional<uint32_t> ResolveIPv4(const std::string& name);

// The engine's cache, on ResolveIPv4.
HostNameCache& TheHostNameCache();

ZAN_NAMESPACE_END
