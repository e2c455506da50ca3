/*
 * Writes percentages and grouped whole numbers into a caller's buffer. Every path ends in snprintf
 * with the caller's size, so a text that is too long is cut and still terminated. The 64-bit
 * percentage scales its values down and leaves the text to the 32-bit one, and both thousands
 * functions share one digit writer.
 */
#include "foundation/ValueFormat.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

ZAN_NAMESPACE_BEGIN

void FormatPercent(char* out, size_t size, uint32_t part, uint32_t total) {
    if (!out || size == 0) return;
    if (total == 0) {
        std::snprintf(out, size, "0%%");
        return;
    }
    // The product is formed in double because part x 10000 can pass 32 bits. For 1 of 8 it gives
    // 1250, so whole is 12 and fraction 50, written as "12.5%".
    long hundredths = static_cast<long>(static_cast<double>(part) * 10000.0 / static_cast<double>(total));
    long whole = hundredths / 100, fraction = hundredths % 100;
    if (fraction == 0)
        std::snprintf(out, size, "%ld%%", whole);
    else if (fraction % 10 != 0)
        std::snprintf(out, size, "%ld.%02ld%%", whole, fraction);
    else
        std::snprintf(out, size, "%ld.%1ld%%", whole, fraction / 10);
}

void FormatPercent64(char* out, size_t size, uint64_t part, uint64_t total) {
    while (part > UINT32_MAX || total > UINT32_MAX) {
        part >>= 1;
        total >>= 1;
    }
    FormatPercent(out, size, static_cast<uint32_t>(part), static_cast<uint32_t>(total));
}

void FormatPercentValue(char* out, size_t size, double part, double total) {
    if (!out || size == 0) return;
    if (total == 0 || std::isnan(total) || std::isnan(part)) {
        std::snprintf(out, size, "0%%");
        return;
    }
    std::snprintf(out, size, "%1.2f%%", part * 100.0 / total);
}

namespace {

// The digits of value with a ',' before every group of three, after sign.
void WriteGrouped(char* out, size_t size, bool negative, uint64_t value) {
    char digits[24];
    int n = std::snprintf(digits, sizeof digits, "%" PRIu64, value);
    char text[40];
    size_t at = 0;
    if (negative) text[at++] = '-';
    for (int i = 0; i < n; ++i) {
        // With n - i digits still to write, a comma is due when that is a multiple of three:
        // 1234567 gets one at i = 1 and i = 4. The test on i keeps 100000 from starting with a
        // comma.
        if (i > 0 && (n - i) % 3 == 0) text[at++] = ',';
        text[at++] = digits[i];
    }
    text[at] = '\0';
    std::snprintf(out, size, "%s", text);
}

}  // namespace

void FormatThousands(char* out, size_t size, double value) {
    if (!out || size == 0) return;
    // Replaced first, since converting NaN to an integer is undefined.
    if (std::isnan(value)) value = 0;
    // Values between -1 and 0 count as not negative, so -0.5 gives "0" and not "-0".
    bool negative = value <= -1.0;
    double magnitude = std::trunc(negative ? -value : value);
    // 2^64 is the first double beyond the unsigned 64-bit range.
    uint64_t whole = magnitude >= 18446744073709551616.0 ? UINT64_MAX : static_cast<uint64_t>(magnitude);
    WriteGrouped(out, size, negative, whole);
}

void FormatThousandsU64(char* out, size_t size, uint64_t value) {
    if (!out || size == 0) return;
    WriteGrouped(out, size, false, value);
}

ZAN_NAMESPACE_END
