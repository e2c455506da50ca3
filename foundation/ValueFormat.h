// Number texts of the reports, in the C locale: a part of a total as a
// percentage, and whole numbers with their thousands marked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// part of total as a percentage with at most two decimals, trailing zeros
// left out: "0%" when total is 0, "25%", "12.5%", "33.33%". The hundredths
// of a percent are part x 10000 / total, cut (not rounded). Writes at most
// size - 1 characters and a terminating zero into out.
void FormatPercent(char* out, size_t size, uint32_t part, uint32_t total);
// The same for 64-bit counts: part and total are halved together until both
// fit in 32 bits, which keeps the percentage.
void FormatPercent64(char* out, size_t size, uint64_t part, uint64_t total);

// part of total as a percentage with two decimals ("%1.2f%%" of part x 100 /
// total): "0%" when total is 0 or either value is not a number. Writes at
// most size - 1 characters and a terminating zero into out.
void FormatPercentValue(char* out, size_t size, double part, double total);

// The whole part of value (cut towards zero) with a ',' before every group
// of three digits counted from the right: 1234567.9 gives "1,234,567", 999
// "999". The whole part is taken as a 64-bit unsigned number, so counts and
// byte sums of 2^31 and more print as they are ("4,294,967,296"); values
// beyond that range are taken at its end. A negative value is written with
// a leading '-' before its magnitude; a value that is not a number gives
// "0". Writes at most size - 1 characters and a terminating zero into out.
void FormatThousands(char* out, size_t size, double value);
// The same for a count that is already a whole number.
void FormatThousandsU64(char* out, size_t size, uint64_t value);

ZAN_NAMESPACE_END
