/*
 * Runs KeywordTable_Lookup in prefix and exact mode over one small sorted table whose keywords
 * begin one another, such as DATE and DATETIME, so that a match which is too short or too long
 * shows up as a wrong number.
 */
#include "foundation/KeywordLookup.h"

#include <gtest/gtest.h>

namespace zan {
namespace {

// Sorted by keyword ignoring case.
const KeywordEntry kTable[] = {
    {"DATE", 1}, {"DATETIME", 2}, {"DAY", 3}, {"TIME", 4}, {"TIME_ZONE", 5},
};
// The index of the last entry, not the count: the range includes both ends.
constexpr int kLast = 4;

TEST(KeywordTable, PrefixModeFindsTheLongestKeywordThatBeginsTheText) {
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"DATETIME_X", 2}, {"datetime", 2}, {"DATE_X", 1}, {"DATE", 1}, {"DAT", -1}, {"DAYS", 3},
        {"TIMEX", 4},      {"time_zone1", 5}, {"TIME_Z", 4}, {"", -1},  {"ZZZ", -1},
    };
    // "TIME_Z" answers 4 because TIME_ZONE is longer than the text and cannot begin it, which
    // leaves TIME.
    for (const Case& c : cases) EXPECT_EQ(c.expected, KeywordTable_Lookup(c.text, kTable, kLast, 0, 0)) << c.text;
}

TEST(KeywordTable, ExactModeNeedsTheWholeWord) {
    EXPECT_EQ(2, KeywordTable_Lookup("datetime", kTable, kLast, 0, 1));
    EXPECT_EQ(-1, KeywordTable_Lookup("DATET", kTable, kLast, 0, 1));
    EXPECT_EQ(-1, KeywordTable_Lookup("DATETIME_X", kTable, kLast, 0, 1));
}

TEST(KeywordTable, OnlyTheGivenRangeIsSearched) {
    // The last index comes before the first in the argument list: this searches entries 2 to 4,
    // which start at DAY and so miss DATETIME.
    EXPECT_EQ(-1, KeywordTable_Lookup("DATETIME", kTable, 4, 2, 1));
    EXPECT_EQ(1, KeywordTable_Lookup("DATETIME", kTable, 0, 0, 0));  // DATETIME lies outside
    EXPECT_EQ(-1, KeywordTable_Lookup("DATE", kTable, 0, 1, 0));     // empty range
    EXPECT_EQ(-1, KeywordTable_Lookup(nullptr, kTable, kLast, 0, 0));
}

}  // namespace
}  // namespace zan
