/*
 * Checks the functions that read report tables for display: parsers of the index numbers in
 * tokens, and accessors that write a text into the caller's buffer or return a pointer to a
 * counter. The fixture's helpers fill one table, which the accessors then read by zero-based row
 * and entry numbers. Call order matters in the sorting tests, as asking for the name at entry 0
 * can reorder the row's entries for later calls.
 */
#include "analysis/TableAccessors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN
namespace {

TEST(TableAccessors, TokenNumbers) {
    struct Case {
        const char* token;
        long row, sub;
    };
    // The sub number follows the comma after the last "[". A missing number reads as 0, and the
    // closing bracket may be absent. The 24 digits are cut to 19, which still fit a 64-bit long.
    const Case cases[] = {
        {"TopDocumentsName[12", 12, 0},
        {"TopPathsSubEntryText[3,7]", 3, 7},
        {"TopDocumentsName", 0, 0},
        {"Graph[1,2]Row[5", 5, 0},  // the last "[" counts
        {"Row[4,", 4, 0},
        {"Row[123456789012345678901234", 1234567890123456789L, 0},  // at most 19 characters
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(c.row, ParseTokenRowIndex(c.token));
        EXPECT_EQ(c.sub, ParseTokenSubIndex(c.token));
    }
    EXPECT_EQ(0, ParseTokenRowIndex(nullptr));
}

// A table of one row with sub-entries of the given kind.
class AccessorTest : public ::testing::Test {
protected:
    NameTableItem* AddRow(const char* name) {
        // Rows are numbered from 1 here and 0 means failure, so number 1 is items[0].
        uint32_t found = SummaryTable_FindOrAddName(&table, name);
        return found ? table.items[found - 1] : nullptr;
    }
    // Entry must be the struct that kind stands for: the row takes arrays of different types and
    // nothing here checks the pair. The row's old array pointer is overwritten, so use a row
    // without sub-entries.
    template <class Entry>
    void AddEntries(NameTableItem* row, SubEntryKind kind, const std::vector<std::pair<const char*, uint32_t>>& entries) {
        Entry** array = static_cast<Entry**>(std::calloc(entries.size(), sizeof(Entry*)));
        for (size_t i = 0; i < entries.size(); ++i) {
            array[i] = new Entry{};
            array[i]->name = strdup(entries[i].first);
            array[i]->hits = entries[i].second;
        }
        row->subEntries = array;
        row->subCount = static_cast<uint32_t>(entries.size());
        row->subCapacity = static_cast<int32_t>(entries.size());
        row->subKind = kind;
    }
    std::string Text(void (*fn)(const SummaryTable*, int64_t, int64_t, char*, size_t), int64_t row, int64_t entry) {
        // Starts as "junk" so that an accessor that writes nothing cannot pass for one that gives
        // the empty text.
        char out[64] = "junk";
        fn(&table, row, entry, out, sizeof out);
        return out;
    }
    SummaryTable table;
};

TEST_F(AccessorTest, PathTexts) {
    NameTableItem* row = AddRow("All Entry Pages");
    row->visits = 3;
    SubEntry_FindOrAdd(row, "0000000100000002");
    SubEntry** steps = SubEntries(row);
    steps[0]->hits = 7;
    steps[0]->users = 2;
    char out[64];
    PathTable_MainEntryText(&table, 0, out, sizeof out);
    EXPECT_STREQ("All Entry Pages", out);
    EXPECT_EQ("0000000100000002", Text(PathTable_SubEntryText, 0, 0));
    EXPECT_EQ("7", Text(PathTable_SubEntryHitsText, 0, 0));
    EXPECT_EQ("2", Text(PathTable_SubEntryUsersText, 0, 0));
    // 2 users of 3 visits are 66.666 percent, cut after two decimals and not rounded to 66.67.
    EXPECT_EQ("66.66%", Text(PathTable_SubEntryPercentText, 0, 0));
    // Rows and steps that do not exist give the empty text.
    EXPECT_EQ("", Text(PathTable_SubEntryText, 0, 1));
    EXPECT_EQ("", Text(PathTable_SubEntryHitsText, 1, 0));
    EXPECT_EQ("", Text(PathTable_SubEntryPercentText, -1, 0));
    // The buffer still holds the name of row 0, so the empty text must really be written.
    PathTable_MainEntryText(&table, 5, out, sizeof out);
    EXPECT_STREQ("", out);
}

TEST_F(AccessorTest, SearchDetailsSortOnceForTheRowName) {
    NameTableItem* engine = AddRow("Search Engine X");
    AddEntries<SearchDetail>(engine, SubEntryKind::SearchDetails, {{"alpha", 1}, {"beta", 5}, {"gamma", 3}});
    char out[64] = "junk";
    SearchEngineDetail_EngineName(&table, 0, 1, out, sizeof out);
    EXPECT_STREQ("", out);  // the name shows once per row
    EXPECT_EQ("alpha", Text(SearchEngineDetail_KeywordName, 0, 0));  // not sorted yet
    // Entry 0 sorts by falling hits: beta 5, gamma 3, alpha 1. The call for entry 1 above left the
    // order alone.
    SearchEngineDetail_EngineName(&table, 0, 0, out, sizeof out);
    EXPECT_STREQ("Search Engine X", out);
    EXPECT_EQ("beta", Text(SearchEngineDetail_KeywordName, 0, 0));
    EXPECT_EQ("gamma", Text(SearchKeywordDetail_EngineName, 0, 1));
    EXPECT_EQ(5u, *SearchEngineDetail_Hits(&table, 0, 0));
    *SearchEngineDetail_Users(&table, 0, 2) = 9;
    EXPECT_EQ(9u, *SearchKeywordDetail_Users(&table, 0, 2));
    EXPECT_EQ(nullptr, SearchKeywordDetail_Hits(&table, 0, 3));
    EXPECT_EQ(nullptr, SearchEngineDetail_Hits(&table, 1, 0));
}

TEST_F(AccessorTest, QueryValuesSortForTheirFirstEntry) {
    NameTableItem* row = AddRow("/search.cgi?q");
    AddEntries<QueryValueEntry>(row, SubEntryKind::QueryValues, {{"red", 2}, {"blue", 4}});
    // Reading hits does not sort: red's 2 stays first until the name of entry 0 is asked for,
    // which puts blue's 4 ahead.
    EXPECT_EQ(2u, *QueryDetail_ValueHits(&table, 0, 0));
    char out[64];
    QueryDetail_ValueName(&table, 0, 0, out, sizeof out);
    EXPECT_STREQ("blue", out);
    QueryDetail_ValueName(&table, 0, 1, out, sizeof out);
    EXPECT_STREQ("red", out);
    EXPECT_NE(nullptr, QueryDetail_ValueUsers(&table, 0, 1));
    EXPECT_EQ(nullptr, QueryDetail_ValueUsers(&table, 0, 2));
    QueryDetail_ValueName(&table, 0, 2, out, sizeof out);
    EXPECT_STREQ("", out);
}

TEST_F(AccessorTest, NthLargestPerServerCounter) {
    ServerList* servers = ServerList_New();
    for (const char* path : {"/a", "/b", "/c", "/d"}) ServerList_Add(servers, ServerInfo_New(path, path));
    NameTableItem* first = AddRow("us");
    NameTableItem* second = AddRow("de");
    const uint32_t counts[] = {7, 3, 7, 9};
    for (uint32_t s = 0; s < 4; ++s)
        for (uint32_t i = 0; i < counts[s]; ++i) NameTableItem_CountPerServer(first, s, servers);
    NameTableItem_CountPerServer(second, 1, servers);
    // Servers 0 to 3 have 7, 3, 7 and 9 hits, so ranks 0 to 3 give servers 3, 2, 0 and 1; rank 4
    // has no server left and gives -1.
    EXPECT_EQ(3, NameTableItem_NthLargestSubEntry(&table, 0, false, 0));
    EXPECT_EQ(2, NameTableItem_NthLargestSubEntry(&table, 0, false, 1));  // equal 7s: the higher index first
    EXPECT_EQ(0, NameTableItem_NthLargestSubEntry(&table, 0, false, 2));
    EXPECT_EQ(1, NameTableItem_NthLargestSubEntry(&table, 0, false, 3));
    EXPECT_EQ(-1, NameTableItem_NthLargestSubEntry(&table, 0, false, 4));
    EXPECT_EQ(1, NameTableItem_NthLargestSubEntry(&table, 0, true, 0));  // counted from the end: "de"
    EXPECT_EQ(-1, NameTableItem_NthLargestSubEntry(&table, 2, false, 0));
    ServerList_Free(servers);
}

}  // namespace
ZAN_NAMESPACE_END
