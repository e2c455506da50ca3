// The intranet list: QVINTRA.TXT in the application folder names the hosts,
// subnets and address ranges of an organisation's own network, with the
// organisation and its place, so that visitors from inside are reported by
// name before the company file is asked (the company lookup searches this
// list first).
//
// One entry per line, six comma-separated fields:
//
//   name, organisation, city, state, country, what
//
// "what" (the text after the fifth comma) is a subnet ("10.1.0.0/16" or
// "10.1.0.0/255.255.0.0"), an address range ("10.1.0.1-10.1.0.99"), or
// anything else, which is a host-name pattern whose dot-separated parts are
// kept. A line with fewer than six fields adds nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Flavor.h"
#include "platform/qvui/SuiteLibrary.h"

ZAN_NAMESPACE_BEGIN

struct IntranetEntry {
    enum Kind : int32_t { kHostPattern = 1, kSubnet = 2, kAddressRange = 3 };

    std::string domain;  // the name as QVINTRA.TXT writes it
    std::string company;
    std::string city;
    std::string state;
    std::string country;
    int32_t kind = kHostPattern;
    QVUI_AddressNode subnet{};  // kind 2
    std::vector<std::string> patternParts;  // kind 1: the pattern split at its dots
    QVUI_AddressNode range{};   // kind 3

    bool operator==(const IntranetEntry& other) const {
        return domain == other.domain && company == other.company && city == other.city && state == other.state &&
               country == other.country && kind == other.kind && subnet.first == other.subnet.first &&
               subnet.second == other.subnet.second && patternParts == other.patternParts &&
               range.first == other.range.first && range.second == other.range.second;
    }
};

// The entry of one line (without its line end), or false when the line has
// fewer than six fields.
bool ParseIntranetLine(std::string_view line, IntranetEntry* out);

// Reads QVINTRA.TXT (the path given) line by line: a line ends at CR, LF, or
// a CR LF or LF CR pair, and has any length; the last line needs no line
// end, however short. Lines with fewer than six fields add nothing. A
// missing or unreadable file gives no entries.
std::vector<IntranetEntry> LoadIntranetFile(const std::string& path);

ZAN_NAMESPACE_END
