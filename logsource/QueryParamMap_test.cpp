/*
 * Checks the parsing, ordering, cutting, copying and pooling of query parameter maps. Most parsing
 * cases go through a helper that turns a text into a list of name and value pairs in map order, so
 * the expected lists are sorted by name and not by place in the text. Other tests hold the maps
 * themselves, to look at lookups, replaced entries and the number of spares. Each map made is
 * freed at the end of its test, which returns it to the pool shared by all tests.
 */
#include "logsource/QueryParamMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace zan {
namespace {
namespace query_param_map_test {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The pairs are copied into strings because the entries point into the map's storage, which is
// given up before the list is returned.
Entries Parse(const std::string& text) {
    QueryParamMap* map = nullptr;
    QueryParamMap_Parse(text.c_str(), &map);
    Entries entries;
    if (map)
        for (QueryParamMap::Entry entry : *map) {
            // The lengths kept are those of the texts as read to their NUL.
            EXPECT_EQ(std::strlen(entry.name), entry.nameLength) << text;
            EXPECT_EQ(std::strlen(entry.value), entry.valueLength) << text;
            entries.emplace_back(entry.name, entry.value);
        }
    QueryParams_Free(map);
    return entries;
}

TEST(QueryParamMap, ParsesNamesAndDecodedValues) {
    struct Case {
        const char* text;
        Entries entries;
    } cases[] = {
        {"item=12&qty=3", {{"item", "12"}, {"qty", "3"}}},
        {"q=a%20b+c", {{"q", "a b+c"}}},
        {"flag&x=1", {{"flag&x", "1"}}},
        {"a=&b=2", {{"a", ""}, {"b", "2"}}},
        {"page=", {{"page", ""}}},
        {"v=%41%4a%zz", {{"v", "AJ%zz"}}},
        {"justaname", {{"justaname", ""}}},
        {"n%41me=1", {{"n%41me", "1"}}},  // names are not decoded
        {"a=1&&b=2", {{"&b", "2"}, {"a", "1"}}},
        {"v=a%00b&w=1", {{"v", "a"}, {"w", "1"}}},  // a decoded NUL ends the value
        {"", {}},
    };
    // In "a=1&&b=2" the first "&" ends the value and the second becomes part of the next name,
    // "&b". That name is expected first because "&" sorts before "a" in ASCII.
    for (const Case& c : cases) EXPECT_EQ(c.entries, Parse(c.text)) << c.text;
}

TEST(QueryParamMap, OrderedByNameWithoutCaseDuplicatesInTextOrder) {
    QueryParamMap* map = nullptr;
    QueryParamMap_Parse("id=7&Zeta=z&ID=8&alpha=a&id=9", &map);
    ASSERT_NE(nullptr, map);
    // Three entries match without regard to case; the lookup answers 7, the first of them in the
    // text.
    EXPECT_STREQ("7", map->Find("ID"));
    EXPECT_STREQ("7", map->Find("id"));
    EXPECT_STREQ("z", map->Find("zeta"));
    EXPECT_EQ(nullptr, map->Find("missing"));
    EXPECT_EQ(3u, map->Count("Id"));
    // The three equal names keep the text order 7, 8, 9, and each keeps the case it was written
    // in.
    Entries expected = {{"alpha", "a"}, {"id", "7"}, {"ID", "8"}, {"id", "9"}, {"Zeta", "z"}};
    Entries got;
    for (QueryParamMap::Entry entry : *map) got.emplace_back(entry.name, entry.value);
    EXPECT_EQ(expected, got);
    QueryParams_Free(map);
}

TEST(QueryParamMap, LongNamesAndValuesAreCut) {
    std::string name(200, 'n');
    std::string value(600, 'v');
    Entries entries = Parse(name + "=" + value + "&next=1");
    ASSERT_EQ(2u, entries.size());
    // "next" comes before the run of n's because its second letter, e, sorts before n. That it is
    // found at all shows that the cut-off parts of the long name and value were skipped.
    EXPECT_EQ("next", entries[0].first);
    EXPECT_EQ("1", entries[0].second);
    EXPECT_EQ(std::string(127, 'n'), entries[1].first);
    EXPECT_EQ(std::string(511, 'v'), entries[1].second);

    // The value is cut to 511 characters before it is decoded: 170 whole
    // escapes and a lone '%'.
    std::string escaped;
    // 200 escapes make 600 characters; of these 511 are kept, which is 170 times 3 plus 1.
    for (int i = 0; i < 200; ++i) escaped += "%41";
    entries = Parse("e=" + escaped);
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(std::string(170, 'A') + "%", entries[0].second);
}

TEST(QueryParamMap, AnEmptyQueryMakesAnEmptyMapAndNullTextNone) {
    QueryParamMap* map = nullptr;
    QueryParamMap_Parse(nullptr, &map);
    EXPECT_EQ(nullptr, map);
    QueryParamMap_Parse("", &map);
    // An empty text still creates the map, unlike the null text above, which leaves the pointer
    // null.
    ASSERT_NE(nullptr, map);
    EXPECT_TRUE(map->empty());
    // Parsing again replaces the entries.
    QueryParamMap_Parse("a=1", &map);
    QueryParamMap_Parse("b=2", &map);
    EXPECT_EQ(1u, map->size());
    EXPECT_EQ(nullptr, map->Find("a"));
    QueryParams_Free(map);
    QueryParams_Free(nullptr);
}

TEST(QueryParamMap, CopiesAreIndependentAndMapsAreReused) {
    // The pool outlives each test, so it is emptied first to make the counts below exact.
    QueryParams_FreePool();
    QueryParamMap* source = nullptr;
    QueryParamMap_Parse("a=1&b=2", &source);
    QueryParamMap* target = nullptr;
    QueryParams_Copy(&target, source);
    ASSERT_NE(nullptr, target);
    ASSERT_NE(source, target);
    // Parsing into the source again overwrites its storage; the copy must still answer the old
    // values.
    QueryParamMap_Parse("c=3", &source);
    EXPECT_STREQ("1", target->Find("a"));
    EXPECT_STREQ("2", target->Find("b"));

    QueryParams_Copy(&target, nullptr);
    EXPECT_EQ(nullptr, target);
    // The spare is the map that target held; source is still in use.
    EXPECT_EQ(1u, QueryParams_SpareCount());

    // The spare comes back for the next map.
    QueryParamMap* spare = nullptr;
    QueryParamMap_Parse("x=1", &spare);
    EXPECT_EQ(0u, QueryParams_SpareCount());
    QueryParams_Free(spare);
    QueryParams_Free(source);
    // Both maps are back, the reused spare and the source.
    EXPECT_EQ(2u, QueryParams_SpareCount());
    QueryParams_FreePool();
    EXPECT_EQ(0u, QueryParams_SpareCount());
}

}  // namespace query_param_map_test
}  // namespace
}  // namespace zan

namespace zan {
namespace {
namespace query_param_map_test {

TEST(QueryParamMap, KeptLengthsEndAtTheFirstNulAndSurviveACopy) {
    QueryParamMap* map = nullptr;
    QueryParamMap_Parse("", &map);
    ASSERT_NE(nullptr, map);
    // The array size counts the closing NUL as well, hence the minus one in the call to Add: five
    // characters are passed, and the name ends at its inner NUL as "na", with length 2.
    const char name[] = "na\0me";
    const char value[] = "val\0ue";
    map->Add(name, sizeof name - 1, value, sizeof value - 1);
    const std::string longValue(600, 'v');
    // Add cuts the value to 511 characters itself; here no parser has shortened it before.
    map->Add("long", 4, longValue.c_str(), longValue.size());
    QueryParamMap* copy = nullptr;
    QueryParams_Copy(&copy, map);
    ASSERT_NE(nullptr, copy);
    // The same checks run on the original and on the copy, as copying passes on the stored lengths
    // without measuring the texts again.
    for (const QueryParamMap* m : {static_cast<const QueryParamMap*>(map), static_cast<const QueryParamMap*>(copy)}) {
        ASSERT_EQ(2u, m->size());
        for (QueryParamMap::Entry entry : *m) {
            EXPECT_EQ(std::strlen(entry.name), entry.nameLength) << entry.name;
            EXPECT_EQ(std::strlen(entry.value), entry.valueLength) << entry.name;
        }
        EXPECT_STREQ("val", m->Find("na"));
        EXPECT_EQ(511u, std::strlen(m->Find("long")));
    }
    QueryParams_Free(copy);
    QueryParams_Free(map);
}

}  // namespace query_param_map_test
}  // namespace
}  // namespace zan
