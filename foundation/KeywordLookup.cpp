#include "foundation/KeywordLookup.h"

#include <cstring>

#include "foundation/StringHelpers.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The keyword compared with the text's first strlen(keyword) characters; a
// text shorter than the keyword compares lower.
int CompareWithPrefix(const char* keyword, const char* text) {
    return AsciiCompareNoCase(keyword, text, std::strlen(keyword));
}

}  // namespace

int32_t KeywordTable_Lookup(const char* text, const KeywordEntry* table, int last, int first, int exact) {
    if (!text || !table || first < 0 || last < first) return -1;

    if (exact) {
        for (int i = first; i <= last; ++i)
            if (table[i].Keyword && AsciiCompareNoCase(table[i].Keyword, text) == 0) return table[i].Value;
        return -1;
    }

    // The first keyword that begins the text.
    int p = first;
    while (p <= last && !(table[p].Keyword && CompareWithPrefix(table[p].Keyword, text) == 0)) ++p;
    if (p > last) return -1;

    // Longer keywords that also begin the text sort after it, before the first
    // keyword that sorts after the text's prefix of its own length; the last
    // match before that one is the longest.
    int32_t answer = table[p].Value;
    for (int i = p + 1; i <= last; ++i) {
        if (!table[i].Keyword) continue;
        int order = CompareWithPrefix(table[i].Keyword, text);
        if (order == 0) answer = table[i].Value;
        if (order > 0) break;
    }
    return answer;
}

ZAN_NAMESPACE_END
