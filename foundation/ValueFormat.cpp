#include "foundation/ValueFormat.h"

#include <cstdio>

ZAN_NAMESPACE_BEGIN

void FormatPercent(char* out, size_t size, uint32_t part, uint32_t total) {
    if (!out || size == 0) return;
    if (total == 0) {
        std::snprintf(out, size, "0%%");
        return;
    }
    long hundredths = static_cast<long>(static_cast<double>(part) * 10000.0 / static_cast<double>(total));
    long whole = hundredths / 100, fraction = hundredths % 100;
    if (fraction == 0)
        std::snprintf(out, size, "%ld%%", whole);
    else if (fraction % 10 != 0)
        std::snprintf(out, size, "%ld.%02ld%%", whole, fraction);
    else
        std::snprintf(out, size, "%ld.%1ld%%", whole, fraction / 10);
}

ZAN_NAMESPACE_END
