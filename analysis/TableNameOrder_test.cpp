#include "analysis/TableNameOrder.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

ZAN_NAMESPACE_BEGIN
namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

TEST(TableNameOrder, FirstCharactersDecideAsSignedUpperCase) {
    // 0xE9 is negative as a signed byte; a becomes A (0x41); the underscore
    // (0x5F) comes after Z (0x5A).
    const std::vector<std::string> sorted = {"\xE9t\xE9", "apple", "Banana", "Zebra", "_under"};
    for (size_t i = 0; i < sorted.size(); ++i)
        for (size_t j = 0; j < sorted.size(); ++j) {
            SCOPED_TRACE(sorted[i] + " vs " + sorted[j]);
            EXPECT_EQ(Sign(static_cast<int>(i) - static_cast<int>(j)),
                      Sign(CompareTableNames(sorted[i].c_str(), sorted[j].c_str())));
        }
}

TEST(TableNameOrder, WholeNamesCompareWithoutCase) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"/Index.html", "/index.HTML", 0},
        {"abc", "ABCD", -1},  // a prefix first
        {"ab", "aB", 0},
        {"a[", "A_", -1},     // other bytes unsigned after folding: '[' 0x5B < '_' 0x5F
        {"aZ", "a_", 1},      // past the first character Z folds to z (0x7A), above '_' (0x5F)
        {"a\xE9", "az", 1},   // bytes from 0x80 up are large after the first character
        {"", "a", -1},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        int expected = c.sign;
        EXPECT_EQ(expected, Sign(CompareTableNames(c.a, c.b)));
        EXPECT_EQ(-expected, Sign(CompareTableNames(c.b, c.a)));
        EXPECT_EQ(expected == 0, TableNamesEqual(c.a, c.b));
        if (expected == 0) {
            EXPECT_EQ(TableNameHash(c.a), TableNameHash(c.b));
        }
    }
}

TEST(TableNameOrder, NamesEqualWithoutCaseHashAlike) {
    EXPECT_EQ(TableNameHash("/A/LONG/PATH/TO/SOME/PAGE.HTML?Q=1"), TableNameHash("/a/long/path/to/some/page.html?q=1"));
    EXPECT_EQ(TableNameHash("MiXeD"), TableNameHash("mixed", 5));
    EXPECT_NE(TableNameHash("abcdefgh"), TableNameHash("abcdefgh\x01"));
    EXPECT_NE(TableNameHash("/page1.html"), TableNameHash("/page2.html"));
    // Equality folds only ASCII letters.
    EXPECT_FALSE(TableNamesEqual("\xC9", "\xE9"));
    EXPECT_FALSE(TableNamesEqual("@", "`"));
    EXPECT_FALSE(TableNamesEqual("x[", "X{"));
    EXPECT_TRUE(TableNamesEqual("/A/LONG/PATH/TO/SOME/PAGE.HTML", "/a/long/path/to/some/page.html"));
}

TEST(TableNameIndex, ManyRowsAddedAndRemovedStayFindable) {
    // Rows share few hashes, so removals shift whole runs of the table.
    TableNameIndex index;
    std::multimap<uint32_t, int32_t> expected;
    std::mt19937 random(7);
    for (int32_t row = 0; row < 5000; ++row) {
        uint32_t hash = random() % 97 * 0x01000193u;
        ASSERT_TRUE(index.Add(row, hash));
        expected.emplace(hash, row);
        if (row % 3 == 0) {
            auto victim = std::next(expected.begin(), static_cast<long>(random() % expected.size()));
            ASSERT_TRUE(index.Remove(victim->second, victim->first));
            expected.erase(victim);
        }
    }
    EXPECT_EQ(expected.size(), index.size());
    std::set<uint32_t> hashes;
    for (const auto& [hash, row] : expected) hashes.insert(hash);
    for (uint32_t hash : hashes) {
        std::set<int32_t> found, wanted;
        index.ForEach(hash, [&](int32_t row) {
            found.insert(row);
            return false;
        });
        auto range = expected.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it) wanted.insert(it->second);
        EXPECT_EQ(wanted, found) << hash;
    }
    EXPECT_FALSE(index.Remove(99999, 5));
}

}  // namespace
ZAN_NAMESPACE_END
