// Names folded once for sorting many of them in the order of the sorted
// index (analysis/TableNameOrder.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The name (length bytes, no zero inside) as 64-bit words appended to words,
// at least one: two names' word lists compared word by word as unsigned
// numbers, the shorter list padded with zero words, order them as
// CompareTableNames does, and are equal exactly when it answers 0.
void AppendTableNameSortWords(const char* name, size_t length, std::vector<uint64_t>* words);

ZAN_NAMESPACE_END
