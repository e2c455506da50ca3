#include "foundation/ValueFormat.h"

#include <cstdio>
#include <cstdlib>
#include <string>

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

void FormatThousands(char* out, size_t size, double value) {
    if (!out || size == 0) return;
    long whole = 0;
    if (value >= 2147483647.0)
        whole = 2147483647L;
    else if (value <= -2147483648.0)
        whole = -2147483648L;
    else
        whole = static_cast<long>(value);
    std::string digits = std::to_string(std::labs(whole));
    std::string text = whole < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    std::snprintf(out, size, "%s", text.c_str());
}

ZAN_NAMESPACE_END
