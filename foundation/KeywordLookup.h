// Keyword tables: report-template tokens and option words turned into
// numbers. A table is an array of {Keyword, Value} entries owned by its user;
// a lookup covers the entries from a first to a last index, both included.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct KeywordEntry {
    const char* Keyword;
    int32_t Value;
};

// exact non-zero: the Value of the first entry whose Keyword equals text
// ignoring ASCII case (the table need not be sorted).
// exact 0: the Value of the longest Keyword that begins text, ignoring case;
// the entries from first to last must then be sorted by Keyword by Keyword ignoring ASCII case
// (letters compared as lower case, as strcasecmp orders them).
// Either way -1 when nothing matches, or for a null text or table or an empty
// range.
int32_t KeywordTable_Lookup(const char* text, const KeywordEntry* table, int last, int first, int exact);

ZAN_NAMESPACE_END
