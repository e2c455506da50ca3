// The intranet list's answer for one client host: which entry names it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/IntranetList.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The first entry matching host: a host-name pattern of as many
// dot-separated parts as the host, each part equal (any case), "*" any
// part, "*x" a part ending in x, "x*" a part beginning with x; a subnet or
// address range holding the numeric host. Its domain goes to domain (room
// domainSize, cut) and its company to *company (either may be null);
// answers 1. No match: 0, nothing changed. A host of more than 32 parts
// matches no host-name pattern.
int IntranetEntries_Match(const std::vector<IntranetEntry>& entries, const char* host, char* domain,
                          size_t domainSize, std::string* company);

ZAN_NAMESPACE_END
