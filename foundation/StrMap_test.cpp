/*
 * Exercises the text map through its public functions: insertion, lookup, removal, clearing,
 * copying and the handling of null arguments. Most values are small integers dressed as pointers,
 * which need no freeing; the tests about ownership use strdup'ed texts instead. Maps are usually
 * held by a smart pointer that frees the map but leaves the values alone, so a test that stores
 * heap values must clear its map with a freeing callback before it ends. Values handed to a
 * callback are collected in one global list, which a test empties before it counts.
 */
#include "foundation/StrMap.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/FileUtilities.h"

namespace zan {
namespace {

// The result is only compared, never dereferenced. AsValue(0) is a null pointer on the usual
// platforms, which the map stores like any other value.
void* AsValue(intptr_t n) { return reinterpret_cast<void*>(n); }

// A map that is cleared (values left alone) and freed at the end of a test.
struct MapDeleter {
    // The null callback means that heap values still in the map at this point would leak.
    void operator()(StrMap* map) const {
        StrMap_Clear(map, nullptr);
        StrMap_Free(map);
    }
};
using MapPtr = std::unique_ptr<StrMap, MapDeleter>;

// EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
// function that returns one.
MapPtr NewMap() {
    MapPtr map(StrMap_New());
    EXPECT_NE(nullptr, map);
    return map;
}

// Records the values a freeing callback was handed.
std::vector<void*> g_freed;
// The list outlives a single test, so it has to be cleared before the calls whose values are to be
// checked.
void RecordFreed(void* value) { g_freed.push_back(value); }

TEST(StrMap, InsertTwiceKeepsOneEntryWithTheSecondValue) {
    auto map = NewMap();
    void** first = StrMap_Insert(map.get(), "alpha", AsValue(1));
    ASSERT_NE(nullptr, first);
    void** second = StrMap_Insert(map.get(), "alpha", AsValue(2));
    // The same place comes back because a present key keeps its entry and only the value in it is
    // replaced.
    EXPECT_EQ(first, second);
    EXPECT_EQ(1u, StrMap_Count(map.get()));
    void* value = nullptr;
    ASSERT_EQ(1, StrMap_Get(map.get(), "alpha", &value));
    EXPECT_EQ(AsValue(2), value);
}

TEST(StrMap, KeysDifferingOnlyInCaseAreOneKey) {
    auto map = NewMap();
    StrMap_Insert(map.get(), "www.Example.com", AsValue(1));
    EXPECT_EQ(1, StrMap_Contains(map.get(), "WWW.EXAMPLE.COM"));
    EXPECT_EQ(1, StrMap_Contains(map.get(), "www.example.com"));
    // A third spelling must replace the value 1 by 2 rather than add an entry, hence the count of
    // 1 below.
    StrMap_Insert(map.get(), "www.example.COM", AsValue(2));
    EXPECT_EQ(1u, StrMap_Count(map.get()));
    void* value = nullptr;
    ASSERT_EQ(1, StrMap_Get(map.get(), "WwW.eXaMpLe.CoM", &value));
    EXPECT_EQ(AsValue(2), value);
    // Only ASCII letters fold: other bytes must match exactly.
    EXPECT_EQ(0, StrMap_Contains(map.get(), "www.example.co"));
    // In Latin-1 the bytes 0xE9 and 0xC9 are the two cases of one letter, 0x20 apart just as in
    // ASCII. The map must keep them apart, while the letters "caf" before them still fold.
    StrMap_Insert(map.get(), "caf\xe9", AsValue(3));
    EXPECT_EQ(0, StrMap_Contains(map.get(), "CAF\xc9"));
    EXPECT_EQ(1, StrMap_Contains(map.get(), "CAF\xe9"));
}

// The hash folds eight bytes at a time: every length (whole words and
// tails), and the bytes just outside 'a'..'z' and 'A'..'Z', which must not
// fold.
TEST(StrMap, CaseFoldingHoldsForEveryLengthAndOnlyForLetters) {
    auto map = NewMap();
    const std::string letters = "Mozilla/5.0 (X11; Linux x86_64) Gecko/20100101 Firefox/115.0";
    // The 60 prefixes cover keys with only a tail (1 to 7 bytes), whole words alone (such as 8 or
    // 16) and words followed by a tail (such as 9). Each lookup uses the upper-case spelling, so
    // hash and equality must both fold every letter, wherever it stands in a word.
    for (size_t n = 1; n <= letters.size(); ++n) {
        std::string key = letters.substr(0, n);
        std::string upper = key;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        SCOPED_TRACE(key);
        StrMap_Insert(map.get(), key.c_str(), AsValue(static_cast<intptr_t>(n)));
        void* value = nullptr;
        ASSERT_EQ(1, StrMap_Get(map.get(), upper.c_str(), &value));
        EXPECT_EQ(AsValue(static_cast<intptr_t>(n)), value);
    }
    EXPECT_EQ(letters.size(), StrMap_Count(map.get()));

    // The first eight characters fill one word of the hash and the ninth is the tail. The ninth
    // characters form pairs 0x20 apart, such as '@' (0x40) and '`' (0x60) or '[' (0x5B) and '{'
    // (0x7B). If one pair were folded as letters, its two keys would become one entry and the
    // count would drop from 8 to 7.
    const char* distinct[] = {"abcdefgh@", "abcdefgh`", "abcdefgh[", "abcdefgh{", "abcdefgh\xc1", "abcdefgh\xe1",
                              "ABCDEFGH^", "abcdefgh~"};
    auto other = NewMap();
    for (const char* key : distinct) StrMap_Insert(other.get(), key, AsValue(1));
    EXPECT_EQ(std::size(distinct), StrMap_Count(other.get()));
}

TEST(StrMap, GetOfMissingKeyAnswersZeroAndLeavesOutputUnchanged) {
    auto map = NewMap();
    StrMap_Insert(map.get(), "present", AsValue(7));
    // A start value that is neither null nor the stored 7 reveals a write of either kind by a
    // failed lookup.
    void* value = AsValue(0x5a5a);
    EXPECT_EQ(0, StrMap_Get(map.get(), "absent", &value));
    EXPECT_EQ(AsValue(0x5a5a), value);
    EXPECT_EQ(0, StrMap_Get(nullptr, "present", &value));
    EXPECT_EQ(0, StrMap_Get(map.get(), nullptr, &value));
    EXPECT_EQ(AsValue(0x5a5a), value);
    // A present key with a null value is found, and says so.
    StrMap_Insert(map.get(), "empty", nullptr);
    EXPECT_EQ(1, StrMap_Get(map.get(), "empty", &value));
    EXPECT_EQ(nullptr, value);
}

TEST(StrMap, RemoveFreesKeyAndHandsValueToCallback) {
    auto map = NewMap();
    StrMap_Insert(map.get(), "a", AsValue(1));
    StrMap_Insert(map.get(), "b", AsValue(2));
    g_freed.clear();
    // The key is given in the other case to show that removal finds entries by the same folded
    // comparison as lookup.
    EXPECT_EQ(1, StrMap_Remove(map.get(), "A", RecordFreed));
    EXPECT_EQ(std::vector<void*>{AsValue(1)}, g_freed);
    EXPECT_EQ(1u, StrMap_Count(map.get()));
    EXPECT_EQ(0, StrMap_Contains(map.get(), "a"));

    // A missing key changes nothing and calls nothing.
    g_freed.clear();
    EXPECT_EQ(0, StrMap_Remove(map.get(), "a", RecordFreed));
    EXPECT_EQ(0, StrMap_Remove(map.get(), "zzz", RecordFreed));
    EXPECT_TRUE(g_freed.empty());
    EXPECT_EQ(1u, StrMap_Count(map.get()));

    // Without a callback the value is left to the caller.
    EXPECT_EQ(1, StrMap_Remove(map.get(), "b", nullptr));
    EXPECT_EQ(0u, StrMap_Count(map.get()));
}

TEST(StrMap, ClearWithFreeIfNotNullFreesEverythingAndMapIsReusable) {
    auto map = NewMap();
    for (int i = 0; i < 100; ++i) {
        std::string key = "key" + std::to_string(i);
        // Heap values (and one null) that only the clear frees: the leak
        // checker fails the test when one is missed.
        StrMap_Insert(map.get(), key.c_str(), i == 50 ? nullptr : ::strdup(key.c_str()));
    }
    // The callback is handed each value, including the null stored under "key50", so it has to
    // accept null.
    EXPECT_EQ(0, StrMap_Clear(map.get(), FreeIfNotNull));
    EXPECT_EQ(0u, StrMap_Count(map.get()));
    EXPECT_EQ(0, StrMap_Contains(map.get(), "key1"));

    StrMap_Insert(map.get(), "key1", AsValue(11));
    void* value = nullptr;
    EXPECT_EQ(1, StrMap_Get(map.get(), "key1", &value));
    EXPECT_EQ(AsValue(11), value);
    EXPECT_EQ(1u, StrMap_Count(map.get()));
}

TEST(StrMap, ClearHandsEveryValueToCallbackOnce) {
    auto map = NewMap();
    // The temporary text of each key dies at the end of its statement; this works because the map
    // keeps its own copy.
    for (intptr_t i = 1; i <= 20; ++i) StrMap_Insert(map.get(), std::to_string(i).c_str(), AsValue(i));
    g_freed.clear();
    StrMap_Clear(map.get(), RecordFreed);
    ASSERT_EQ(20u, g_freed.size());
    intptr_t sum = 0;
    for (void* v : g_freed) sum += reinterpret_cast<intptr_t>(v);
    // The iteration order of a hash map is not specified, so the test compares the sum of 1 to 20,
    // 20 * 21 / 2 = 210, instead of a sequence.
    EXPECT_EQ(210, sum);
}

TEST(StrMap, NullAndEmptyMapsAreAcceptedWhereAllowed) {
    auto empty = NewMap();
    auto filled = NewMap();
    StrMap_Insert(filled.get(), "x", AsValue(1));
    g_freed.clear();
    EXPECT_EQ(0, StrMap_Clear(nullptr, RecordFreed));
    EXPECT_EQ(0, StrMap_Clear(empty.get(), RecordFreed));
    EXPECT_TRUE(g_freed.empty());

    EXPECT_EQ(0, StrMap_Copy(filled.get(), nullptr, nullptr));
    EXPECT_EQ(0, StrMap_Copy(filled.get(), empty.get(), nullptr));
    EXPECT_EQ(0, StrMap_Copy(nullptr, filled.get(), nullptr));
    EXPECT_EQ(1u, StrMap_Count(filled.get()));
    // Source and destination are the same map here, which takes the separate branch of StrMap_Copy
    // that inserts nothing.
    EXPECT_EQ(0, StrMap_Copy(empty.get(), empty.get(), nullptr));
    EXPECT_EQ(0u, StrMap_Count(empty.get()));

    StrMap_Free(nullptr);
    EXPECT_EQ(0u, StrMap_Count(nullptr));
    EXPECT_EQ(0, StrMap_Contains(nullptr, "x"));
    EXPECT_EQ(nullptr, StrMap_Insert(nullptr, "x", AsValue(1)));
    EXPECT_EQ(nullptr, StrMap_Insert(filled.get(), nullptr, AsValue(1)));
    EXPECT_EQ(0, StrMap_Remove(nullptr, "x", RecordFreed));
    EXPECT_TRUE(g_freed.empty());
}

// Copies a text value so that source and destination own their own.
void DuplicateText(void** place, void* sourceValue) {
    *place = ::strdup(static_cast<const char*>(sourceValue));
}

TEST(StrMap, CopyInsertsOwnKeysAndValuesFromCallback) {
    auto source = NewMap();
    auto destination = NewMap();
    StrMap_Insert(source.get(), "red", ::strdup("R"));
    StrMap_Insert(source.get(), "green", ::strdup("G"));
    StrMap_Insert(destination.get(), "blue", ::strdup("B"));

    // StrMap_Copy first stores the source's pointer and then lets DuplicateText overwrite it
    // through the place. Without the callback both maps would hold the same "R" and "G", and the
    // two clears below would free them twice.
    EXPECT_EQ(0, StrMap_Copy(destination.get(), source.get(), DuplicateText));
    EXPECT_EQ(3u, StrMap_Count(destination.get()));

    // The source's keys and values can go; the destination keeps its own.
    StrMap_Clear(source.get(), FreeIfNotNull);
    void* value = nullptr;
    ASSERT_EQ(1, StrMap_Get(destination.get(), "RED", &value));
    EXPECT_STREQ("R", static_cast<const char*>(value));
    ASSERT_EQ(1, StrMap_Get(destination.get(), "green", &value));
    EXPECT_STREQ("G", static_cast<const char*>(value));
    // The deleter of the smart pointer leaves values alone, so the two duplicates and the "B" have
    // to be freed here.
    StrMap_Clear(destination.get(), FreeIfNotNull);
}

TEST(StrMap, CopyWithoutCallbackSharesSourceValues) {
    auto source = NewMap();
    auto destination = NewMap();
    StrMap_Insert(source.get(), "k", AsValue(42));
    // "K" and "k" are one key, so the copy replaces the value 1 by 42 and the count stays 1.
    StrMap_Insert(destination.get(), "K", AsValue(1));
    StrMap_Copy(destination.get(), source.get(), nullptr);
    EXPECT_EQ(1u, StrMap_Count(destination.get()));
    void* value = nullptr;
    ASSERT_EQ(1, StrMap_Get(destination.get(), "k", &value));
    EXPECT_EQ(AsValue(42), value);
}

TEST(StrMap, ValuePlaceStaysValidWhileTheMapGrows) {
    auto map = NewMap();
    void** place = StrMap_Insert(map.get(), "first", AsValue(1));
    ASSERT_NE(nullptr, place);
    // Growing to 5001 entries makes the table rehash many times. That invalidates iterators of an
    // unordered_map but not pointers to its elements, which is what the place relies on.
    for (int i = 0; i < 5000; ++i) StrMap_Insert(map.get(), ("agent/" + std::to_string(i)).c_str(), AsValue(i));
    EXPECT_EQ(5001u, StrMap_Count(map.get()));
    EXPECT_EQ(AsValue(1), *place);
    *place = AsValue(99);
    void* value = nullptr;
    ASSERT_EQ(1, StrMap_Get(map.get(), "FIRST", &value));
    EXPECT_EQ(AsValue(99), value);
    // Steps of 499 sample the entries 0, 499 and so on up to 4990, eleven in all. For entry 0 the
    // stored value is null, so the answer 1 is what shows that it was found.
    for (int i = 0; i < 5000; i += 499) {
        ASSERT_EQ(1, StrMap_Get(map.get(), ("AGENT/" + std::to_string(i)).c_str(), &value));
        EXPECT_EQ(AsValue(i), value);
    }
}

TEST(StrMap, FreeWithoutClearDoesNotLeakKeys) {
    // The leak checker fails the test when the key copies are left behind.
    StrMap* map = StrMap_New();
    // A raw pointer is used on purpose: the smart pointer would call StrMap_Clear first, and the
    // freeing of keys inside StrMap_Free would never be put to the test.
    ASSERT_NE(nullptr, map);
    StrMap_Insert(map, "one", nullptr);
    StrMap_Insert(map, "two", nullptr);
    StrMap_Free(map);
}

}  // namespace
}  // namespace zan
