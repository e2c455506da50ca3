// The exported reverse-DNS functions (include/zanthor/ReverseDns.h).
#include <cstring>
#include <optional>

#include "analysis/DNSCache.h"
#include "analysis/DNSLookupPool.h"
#include "analysis/ReverseDNS.h"
#include "platform/net/ReverseLookup.h"
#include "qv/ExportGuard.h"
#include "zanthor/ReverseDns.h"

// Gives callers access to the DNS cache outside a report run: one function empties it, one answers
// a single address, one installs the look-up trace. The single look-up asks the cache first, then
// the pool's back end on the calling thread, and stores what it learned for later look-ups.
int32_t ZAN_FlushDNSCache(int32_t) {
    return qv::Guarded(1, [] {
        zan::DNSCache_Flush();
        return 1;
    });
}

int32_t ZAN_LookupDNSName(const char* address, char* name, uint32_t size) {
    if (!address || !name || size == 0) return 0;
    return qv::Guarded(0, [&] {
        char text[100];
        size_t length = ::strnlen(address, sizeof text - 1);
        std::memcpy(text, address, length);
        text[length] = '\0';
        auto copyOut = [&](const char* value) {
            // Size 0 was refused above, so size - 1 cannot wrap; a longer name is cut and still
            // terminated.
            size_t n = std::strlen(value);
            if (n > size - 1) n = size - 1;
            std::memcpy(name, value, n);
            name[n] = '\0';
        };
        std::optional<uint32_t> parsed = qv::net::ParseDottedAddress(text);
        if (!parsed) {
            copyOut(text);
            return 5;
        }
        zan::DNSCache_Open();
        uint32_t stored = *parsed;
        // text goes in as the address and holds the name after a hit.
        if (zan::DNSCache_Lookup(&stored, text, sizeof text) == zan::kDNSCacheFound) {
            copyOut(text);
            return 4;
        }
        char resolved[100] = {};
        const auto backEnd = zan::TheDNSLookupPool().BackEnd();
        int32_t state =
            *parsed != 0 ? zan::ResolveAddressName(*parsed, resolved, backEnd.get()) : zan::DNSLookupJob::kFailed;
        const char* result = state == zan::DNSLookupJob::kResolved ? resolved : text;
        if (*parsed != 0) zan::DNSCache_Add(*parsed, result);
        copyOut(result);
        return state;
    });
}

void ZAN_SetDNSLookupTrace(ZanDNSLookupTrace trace, void* context) {
    qv::Guarded([&] { zan::SetDNSLookupTrace(trace, context); });
}
