#include "analysis/TableNameOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "analysis/TableNameSortWords.h"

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

// The word lists compared as the sort compares them: word by word, the
// shorter list padded with zero words.
int CompareWords(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        uint64_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

TEST(TableNameOrder, SortWordsOrderAsTheComparison) {
    // Names around the word boundaries (7, 8, 9, 16 bytes), prefixes of one
    // another, case pairs, bytes from 0x80 up first and later, the empty
    // name, and characters between Z and a.
    std::vector<std::string> names = {"",          "a",         "A",         "\xE9",      "\xE9t\xE9",  "_",
                                      "[",         "z",         "Z",         "ab",        "aB",         "abcdefg",
                                      "ABCDEFG",   "abcdefgh",  "abcdefgH",  "abcdefghi", "abcdefgh\xE9",
                                      "abcdefg_",  "abcdefgZ",  "abcdefgz",  "mms://media.example/news/clip000.asf",
                                      "MMS://media.example/news/clip000.ASF",            "mms://media.example/news/clip001.asf",
                                      "mms://media.example/news/clip00",                 "10.0.0.1",
                                      "10.0.0.10", "10.0.0.2",  "\x80",      "\x7F",      "@",          "`",
                                      "abcdefghabcdefgh",       "abcdefghabcdefgh!",       "abcdefghabcdefg"};
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        std::string name;
        const size_t length = 1 + random() % 20;
        for (size_t k = 0; k < length; ++k) name += "aAzZ_[/.0\xE9"[random() % 10];
        names.push_back(name);
    }
    std::vector<std::vector<uint64_t>> words(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        AppendTableNameSortWords(names[i].data(), names[i].size(), &words[i]);
        EXPECT_EQ(words[i].size(), std::max<size_t>(1, (names[i].size() + 7) / 8));
    }
    for (size_t i = 0; i < names.size(); ++i)
        for (size_t j = 0; j < names.size(); ++j) {
            SCOPED_TRACE(names[i] + " vs " + names[j]);
            ASSERT_EQ(Sign(CompareTableNames(names[i].c_str(), names[j].c_str())), CompareWords(words[i], words[j]));
        }
    // Words are appended after those already there.
    std::vector<uint64_t> both;
    AppendTableNameSortWords("abcdefghi", 9, &both);
    AppendTableNameSortWords("", 0, &both);
    ASSERT_EQ(both.size(), 3u);
    EXPECT_EQ(both[0], words[15][0]);
    EXPECT_EQ(both[2], words[0][0]);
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

// The rows the index walks under the hash are exactly the expected ones.
void ExpectRowsOf(const TableNameIndex& index, const std::multimap<uint32_t, int32_t>& expected, uint32_t hash) {
    std::set<int32_t> found, wanted;
    index.ForEach(hash, [&](int32_t row) {
        found.insert(row);
        return false;
    });
    auto range = expected.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) wanted.insert(it->second);
    EXPECT_EQ(wanted, found) << hash;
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
        ExpectRowsOf(index, expected, hash);
    }
    EXPECT_FALSE(index.Remove(99999, 5));
}

// Adds that follow a walk of their hash (a name looked up in vain), with
// removals, other adds and other walks in between now and then: every row
// stays findable whichever came between.
TEST(TableNameIndex, AddsAfterAMissedLookupStayFindable) {
    TableNameIndex index;
    std::multimap<uint32_t, int32_t> expected;
    std::mt19937 random(11);
    auto walk = [&](uint32_t hash) { index.ForEach(hash, [](int32_t) { return false; }); };
    for (int32_t row = 0; row < 5000; ++row) {
        uint32_t hash = random() % 61 * 0x01000193u;
        walk(hash);
        switch (random() % 4) {
            case 0:
                if (!expected.empty()) {
                    auto victim = std::next(expected.begin(), static_cast<long>(random() % expected.size()));
                    ASSERT_TRUE(index.Remove(victim->second, victim->first));
                    expected.erase(victim);
                }
                break;
            case 1: {
                uint32_t other = random() % 61 * 0x01000193u;
                ASSERT_TRUE(index.Add(100000 + row, other));
                expected.emplace(other, 100000 + row);
                break;
            }
            case 2: walk(random() % 61 * 0x01000193u); break;
            default: break;
        }
        ASSERT_TRUE(index.Add(row, hash));
        expected.emplace(hash, row);
    }
    EXPECT_EQ(expected.size(), index.size());
    for (uint32_t h = 0; h < 61; ++h) {
        uint32_t hash = h * 0x01000193u;
        ExpectRowsOf(index, expected, hash);
    }
}

// The rows of one hash are walked in the order they were added, whatever
// the index grew or lost in between, so that which of two rows of a name a
// lookup meets first never depends on the index's size: even a run that
// wraps round the end of the slots keeps its order when they double.
TEST(TableNameIndex, RowsOfAHashAreWalkedInTheOrderAdded) {
    // The first two hashes have their home in the last slot and the first
    // one at every size; the third moves as the index doubles.
    for (uint32_t hash : {0xFFFFFFFFu, 0u, 0x8000003Fu}) {
        SCOPED_TRACE(hash);
        TableNameIndex index;
        std::vector<int32_t> added;
        std::mt19937 random(3);
        for (int32_t row = 0; row < 400; ++row) {
            ASSERT_TRUE(index.Add(row, hash));
            added.push_back(row);
            const uint32_t other = static_cast<uint32_t>(random());
            if (other != hash) {
                ASSERT_TRUE(index.Add(100000 + row, other));
            }
            if (row % 7 == 6) {
                auto victim = added.begin() + static_cast<long>(random() % added.size());
                ASSERT_TRUE(index.Remove(*victim, hash));
                added.erase(victim);
            }
        }
        std::vector<int32_t> walked;
        index.ForEach(hash, [&](int32_t row) {
            walked.push_back(row);
            return false;
        });
        EXPECT_EQ(added, walked);
    }
}

// A large index fills more of its slots before it doubles, so its runs
// grow long and wrap around its end: rows added and removed there stay
// findable, and an index moved away is left empty and usable.
TEST(TableNameIndex, AFullLargeIndexAndAMovedOneStayFindable) {
    TableNameIndex index;
    std::multimap<uint32_t, int32_t> expected;
    std::mt19937 random(5);
    // Past 3/4 but within 7/8 of 131,072 slots.
    for (int32_t row = 0; row < 110000; ++row) {
        uint32_t hash = static_cast<uint32_t>(random() % 40000) * 0x9E3779B1u;
        ASSERT_TRUE(index.Add(row, hash));
        expected.emplace(hash, row);
    }
    for (auto it = expected.begin(); it != expected.end();) {
        if (it->second % 3 == 0) {
            ASSERT_TRUE(index.Remove(it->second, it->first));
            it = expected.erase(it);
        } else {
            ++it;
        }
    }
    TableNameIndex moved(std::move(index));
    EXPECT_EQ(expected.size(), moved.size());
    std::set<uint32_t> hashes;
    for (const auto& [hash, row] : expected) hashes.insert(hash);
    for (uint32_t hash : hashes) ExpectRowsOf(moved, expected, hash);
    ExpectRowsOf(moved, expected, 0x12345u);

    EXPECT_EQ(0u, index.size());
    ExpectRowsOf(index, {}, 7u);
    ASSERT_TRUE(index.Add(3, 7u));
    ExpectRowsOf(index, {{7u, 3}}, 7u);
    index = std::move(moved);
    EXPECT_EQ(expected.size(), index.size());
    ExpectRowsOf(index, expected, *hashes.begin());
    EXPECT_EQ(0u, moved.size());

    // Cleared, it holds nothing and grows again from its smallest size; an
    // empty slot (all ones) is never taken for a row of the hash ~0.
    index.Clear();
    EXPECT_EQ(0u, index.size());
    ExpectRowsOf(index, {}, *hashes.begin());
    ExpectRowsOf(index, {}, 0xFFFFFFFFu);
    ASSERT_TRUE(index.Add(9, 0xFFFFFFFFu));
    ExpectRowsOf(index, {{0xFFFFFFFFu, 9}}, 0xFFFFFFFFu);
    ExpectRowsOf(index, {}, 0x7FFFFFFFu);
}

// Names of every length up to several words are the same only when every
// byte is: a difference at any place is seen, and bytes past the length
// are not read into the answer.
TEST(SameBytes, EitherWayEveryByteOfTheLengthCountsAndNoneAfterIt) {
    for (size_t length = 0; length <= 40; ++length) {
        std::string a(length, 'x'), b = a;
        for (size_t i = 0; i < length; ++i) a[i] = b[i] = static_cast<char>('a' + i % 26);
        EXPECT_TRUE(SameBytes((a + "1").c_str(), (b + "2").c_str(), length)) << length;
        EXPECT_TRUE(SameBytesByWords((a + "1").c_str(), (b + "2").c_str(), length)) << length;
        for (size_t at = 0; at < length; ++at) {
            std::string c = b;
            c[at] = '#';
            EXPECT_FALSE(SameBytes(a.c_str(), c.c_str(), length)) << length << " at " << at;
            EXPECT_FALSE(SameBytesByWords(a.c_str(), c.c_str(), length)) << length << " at " << at;
        }
    }
}

}  // namespace
ZAN_NAMESPACE_END
