/*
 * Finds the intranet entry that names a client host. The host is cut at its dots once, then the
 * entries are tried in list order: patterns part by part through PartMatches, subnets and ranges
 * through the QVUI address functions. The first match fills the caller's outputs and ends the
 * search, so an earlier entry hides later ones.
 */
#include "analysis/IntranetMatch.h"

#include <strings.h>

#include <array>
#include <cstring>
#include <string_view>

#include "foundation/StringHelpers.h"
#include "logsource/zanrecHost.h"
#include "platform/qvui/SuiteLibrary.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Host names of more parts than this match no host-name pattern.
constexpr size_t kIntranetParts = 32;

// The leading star is tested first, so "*" leaves an empty rest that fits any part, and in "*x*"
// the second star is an ordinary character.
bool PartMatches(const std::string& pattern, std::string_view part) {
    if (!pattern.empty() && pattern.front() == '*') {
        std::string_view rest(pattern.data() + 1, pattern.size() - 1);
        // The length test must come first: with a part shorter than rest the offset would wrap
        // around.
        return part.size() >= rest.size() &&
               strncasecmp(part.data() + part.size() - rest.size(), rest.data(), rest.size()) == 0;
    }
    if (!pattern.empty() && pattern.back() == '*') {
        size_t n = pattern.size() - 1;
        return part.size() >= n && strncasecmp(part.data(), pattern.data(), n) == 0;
    }
    return part.size() == pattern.size() && strncasecmp(part.data(), pattern.data(), part.size()) == 0;
}

}  // namespace

int IntranetEntries_Match(const std::vector<IntranetEntry>& entries, const char* host, char* domain,
                          size_t domainSize, std::string* company) {
    if (entries.empty() || !host) return 0;
    std::array<std::string_view, kIntranetParts> parts;
    size_t partCount = 0;
    bool tooMany = false;
    for (const char* p = host; *p;) {
        const char* dot = std::strchr(p, '.');
        size_t n = dot ? static_cast<size_t>(dot - p) : std::strlen(p);
        if (n == 0) break;
        // Exactly 32 parts still fit; a 33rd rules out the host patterns, while subnets and ranges
        // are still tried.
        if (partCount == kIntranetParts) {
            tooMany = true;
            break;
        }
        parts[partCount++] = std::string_view(p, n);
        if (!dot) break;
        p = dot + 1;
    }
    int numeric = -1;  // IsItAnIPAddr, asked once
    for (const IntranetEntry& entry : entries) {
        bool match = false;
        switch (entry.kind) {
            case IntranetEntry::kHostPattern:
                // Equal counts come first, so index i is valid in both lists.
                match = !tooMany && entry.patternParts.size() == partCount;
                for (size_t i = 0; match && i < partCount; ++i) match = PartMatches(entry.patternParts[i], parts[i]);
                break;
            case IntranetEntry::kSubnet:
            case IntranetEntry::kAddressRange:
                // Put off until the first subnet or range entry, so a list of patterns alone does
                // not pay for it.
                if (numeric < 0) numeric = IsItAnIPAddr(host) ? 1 : 0;
                match = numeric == 1 && (entry.kind == IntranetEntry::kSubnet
                                             ? QVUI_IsAddressStringInSubnet(host, &entry.subnet)
                                             : QVUI_IsAddressStringInAddressRange(host, &entry.range));
                break;
            default: break;
        }
        if (!match) continue;
        if (domain && domainSize) CopyCut(domain, domainSize, entry.domain);
        if (company) *company = entry.company;
        return 1;
    }
    return 0;
}

ZAN_NAMESPACE_END
