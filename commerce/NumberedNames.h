// Bounds for the counts of the commerce settings file. The file's count keys
// are followed as they stand, but a count cannot reach past the numbered
// sections or keys the file holds, so that a huge count costs no more than
// the file's own size.
#pragma once

#include <cstddef>
#include <string_view>

#include "foundation/Flavor.h"
#include "foundation/StringHelpers.h"

ZAN_NAMESPACE_BEGIN

// The largest n for which a name among the keys of names (a map keyed by
// text) is prefix (compared without regard to case) followed by the decimal
// digits of n; -1 when there is none.
template <class Names>
long long LastNumberedName(const Names& names, std::string_view prefix) {
    long long last = -1;
    for (const auto& entry : names) {
        std::string_view name = entry.first;
        if (name.size() <= prefix.size() || !qv::text::StartsWithNoCase(name, prefix)) continue;
        long long n = 0;
        size_t i = prefix.size();
        if (name[i] < '0' || name[i] > '9') continue;
        for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && n < (1LL << 40); ++i) n = n * 10 + (name[i] - '0');
        if (n > last) last = n;
    }
    return last;
}

// count, or fewer: no more than the numbers 0 to last can name.
inline int CountWithin(int count, long long last) {
    return count < 0 ? 0 : last + 1 < count ? static_cast<int>(last + 1) : count;
}

ZAN_NAMESPACE_END
