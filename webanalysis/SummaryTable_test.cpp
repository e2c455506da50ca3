#include "analysis/SummaryTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "webanalysis/AnalysisContext.h"
#include "analysis/ReportTableDescriptors.h"
#include "webanalysis/VisitClosing.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace summary_table_test {

constexpr uint32_t kCache = 1800;

class SummaryTableTest : public ::testing::Test {
protected:
    // One hit of name at time, counted as the accumulators count it.
    uint32_t Hit(const char* name, uint32_t time, uint32_t topLimit = 500, uint32_t cacheTime = kCache) {
        uint32_t found = SummaryTable_FindOrAdd(kTableModeRows, &flags, nullptr, &table, name, nullptr, time,
                                                cacheTime, 0, topLimit);
        if (found) NameTableItem_CountHit(table.items[found - 1], 0);
        return found;
    }
    NameTableItem* Row(uint32_t oneBased) { return table.items[oneBased - 1]; }

    // The names in sorted-index order.
    std::vector<std::string> IndexNames() {
        std::vector<std::string> names;
        for (int32_t row : *SummaryTable_SortedIndex(&table)) names.push_back(table.items[row]->name);
        return names;
    }
    // The row of a live name, or -1.
    int32_t LiveRow(const char* name) {
        uint32_t f = 0;
        return static_cast<int32_t>(SummaryTable_Find(&table, name, nullptr, &f)) - 1;
    }

    SummaryTable table;
    uint32_t flags = 0;
};

TEST_F(SummaryTableTest, CachedTableStartsWithItsOthersRow) {
    ASSERT_EQ(2u, Hit("/index.html", 1000));
    EXPECT_EQ(kLookupNewRow, flags);
    EXPECT_EQ(2u, table.count);
    EXPECT_EQ(kTableFirstCapacity, table.capacity);
    EXPECT_EQ(1, table.items[0]->isOther);
    EXPECT_STREQ("Others", table.items[0]->name);
    EXPECT_EQ(0xFFFFFFFFu, table.items[0]->lastUse);
    EXPECT_EQ((std::vector<std::string>{"Others", "/index.html"}), IndexNames());
    EXPECT_EQ(1, table.cacheHead);
    EXPECT_EQ(1, table.cacheTail);
    // Found again, in any case; no new row.
    EXPECT_EQ(2u, Hit("/INDEX.html", 1100));
    EXPECT_EQ(0u, flags);
    EXPECT_EQ(2u, Row(2)->hits);
    EXPECT_EQ(1100u, Row(2)->lastUse);
}

TEST_F(SummaryTableTest, IdleRowGoesToTheTopListAndItsLaterTwinMergesBack) {
    ASSERT_EQ(2u, Hit("/a.html", 1000));
    // 1800 idle seconds are not enough; one more is.
    ASSERT_EQ(3u, Hit("/b.html", 2800));
    EXPECT_EQ(0u, table.topCount);
    ASSERT_EQ(4u, Hit("/c.html", 2801));
    EXPECT_EQ(1u, table.topCount);
    EXPECT_EQ(1, Row(2)->isTop);
    EXPECT_EQ(1, table.topHead);

    // A later hit of the name makes a second, live row right after the top
    // row.
    ASSERT_EQ(5u, Hit("/a.html", 2900));
    EXPECT_EQ(kLookupNewRow, flags);
    EXPECT_EQ((std::vector<std::string>{"Others", "/a.html", "/a.html", "/b.html", "/c.html"}), IndexNames());
    EXPECT_EQ(0, Row(5)->isTop);
    uint32_t position;
    ASSERT_EQ(1, SummaryTable_Search("/A.HTML", &table, 0, &position));
    EXPECT_EQ(1u, position);  // the top row's entry
    EXPECT_EQ(4, LiveRow("/a.html"));

    // When the live twin expires it ends in its top row, and its slot is
    // the next new row's.
    ASSERT_EQ(5u, Hit("/d.html", 2900 + 1801));
    EXPECT_EQ(2u, Row(2)->hits);
    EXPECT_STREQ("/d.html", Row(5)->name);
    EXPECT_EQ(1u, Row(5)->hits);
    EXPECT_EQ(-1, LiveRow("/a.html"));
    EXPECT_EQ((std::vector<std::string>{"Others", "/a.html", "/b.html", "/c.html", "/d.html"}), IndexNames());
    EXPECT_EQ(0u, Row(1)->hits);  // nothing went into Others
}

TEST_F(SummaryTableTest, ATopRowAndItsLiveTwinStayFoundAfterTheTablesAreSwapped) {
    // This table gets a top row of /a.html and then its live twin.
    ASSERT_EQ(2u, Hit("/a.html", 1000));
    ASSERT_EQ(3u, Hit("/b.html", 2800));
    ASSERT_EQ(4u, Hit("/c.html", 2801));
    ASSERT_EQ(1, Row(2)->isTop);
    ASSERT_EQ(5u, Hit("/a.html", 2900));

    // Swapped with a table begun empty that never had a top row, the rows
    // are found as before: the live twin counts the next hit, no third row.
    SummaryTable other;
    ASSERT_NE(0u, SummaryTable_FindOrAddName(&other, "/x.html"));
    SummaryTable_Swap(&table, &other);
    uint32_t found = SummaryTable_FindOrAdd(kTableModeRows, &flags, nullptr, &other, "/a.html", nullptr, 2950, kCache,
                                            0, 500);
    EXPECT_EQ(5u, found);
    EXPECT_EQ(0u, flags);
    EXPECT_EQ(1u, SummaryTable_Find(&table, "/x.html", nullptr, &flags));

    // And when the twin expires it still ends in its top row.
    ASSERT_NE(0u, SummaryTable_FindOrAdd(kTableModeRows, &flags, nullptr, &other, "/d.html", nullptr, 2950 + 1801,
                                         kCache, 0, 500));
    EXPECT_EQ(2u, other.items[1]->hits);
    EXPECT_EQ(0u, SummaryTable_Find(&other, "/a.html", nullptr, &flags));
}

TEST_F(SummaryTableTest, FullTopListEvictsTheRowWithTheFewestHits) {
    struct Case {
        const char* name;
        uint32_t hitsOfA;
        const char* evicted;
    };
    // a, b, c leave the cache in that order; the top list (limit 3) holds
    // two rows, so c evicts one: the fewest hits, and among equals the most
    // recently added (b).
    const Case cases[] = {{"a has more hits", 2, "/b"}, {"equal hits", 1, "/b"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SummaryTable_Free(&table, 0, false);
        for (uint32_t i = 0; i < c.hitsOfA; ++i) Hit("/a", 1000 + i, 3);
        Hit("/b", 1002, 3);
        Hit("/c", 1003, 3);
        ASSERT_NE(0u, Hit("/d", 1003 + kCache + 1, 3));
        EXPECT_EQ(2u, table.topCount);
        EXPECT_EQ(1u, table.items[0]->hits);  // b went into Others
        EXPECT_EQ(-1, LiveRow(c.evicted));
        std::vector<std::string> top;
        for (int32_t r = table.topHead; r >= 0; r = table.items[r]->next) top.push_back(table.items[r]->name);
        EXPECT_EQ((std::vector<std::string>{"/c", "/a"}), top);
        EXPECT_EQ((std::vector<std::string>{"Others", "/a", "/c", "/d"}), IndexNames());
    }
}

// However a second row of a name comes to stand beside a live row found and
// added by lookup, once one of them is a top row the other ends in it when
// it expires: the name never holds two top rows.
TEST_F(SummaryTableTest, ALiveRowEndsInATopTwinHoweverTheTwinCameAbout) {
    struct Case {
        const char* how;
        // Makes a row of /a besides live row 2 (/a, added by Hit at 1000):
        // answers it, one-based.
        uint32_t (*makeTwin)(SummaryTable* table, uint32_t* flags);
        bool twinExpiresFirst;
    };
    const Case cases[] = {
        {"inserted without a lookup, expiring first",
         [](SummaryTable* t, uint32_t* f) { return SummaryTable_Insert(t, "/A", nullptr, 999, true, f); }, true},
        {"inserted without a lookup, expiring last",
         [](SummaryTable* t, uint32_t* f) { return SummaryTable_Insert(t, "/a", nullptr, 1001, true, f); }, false},
        {"a live row renamed",
         [](SummaryTable* t, uint32_t* f) {
             uint32_t row = SummaryTable_Insert(t, "/z", nullptr, 999, true, f);
             return row && SummaryTable_RenameRow(t, static_cast<int32_t>(row - 1), "/a") ? row : 0;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        SummaryTable_Free(&table, 0, false);
        ASSERT_EQ(2u, Hit("/a", 1000));
        const uint32_t twin = c.makeTwin(&table, &flags);
        ASSERT_NE(0u, twin);
        NameTableItem_CountHit(Row(twin), 0);
        // Both leave the cache, one after the other, and end in one top row.
        ASSERT_NE(0u, Hit("/b", 1001 + kCache + 1));
        EXPECT_EQ(1u, table.topCount);
        const uint32_t top = c.twinExpiresFirst ? twin : 2;
        EXPECT_EQ(1, Row(top)->isTop);
        EXPECT_EQ(2u, Row(top)->hits);
        EXPECT_EQ(0u, table.items[0]->hits);
        EXPECT_EQ((std::vector<std::string>{"Others", Row(top)->name, "/b"}), IndexNames());
    }

    // A top row renamed to the name of a live row: the live row ends in it.
    SummaryTable_Free(&table, 0, false);
    ASSERT_EQ(2u, Hit("/x", 1000));
    ASSERT_EQ(3u, Hit("/a", 1000 + kCache + 1));  // /x is a top row now
    ASSERT_EQ(1, Row(2)->isTop);
    ASSERT_EQ(1, SummaryTable_RenameRow(&table, 1, "/a"));
    ASSERT_NE(0u, Hit("/b", 1000 + 2 * kCache + 2));
    EXPECT_EQ(1u, table.topCount);
    EXPECT_EQ(2u, Row(2)->hits);
    EXPECT_EQ(-1, LiveRow("/a"));
    EXPECT_EQ((std::vector<std::string>{"Others", "/a", "/b"}), IndexNames());
}

TEST_F(SummaryTableTest, TopLimitsOfZeroAndOneMergeEveryExpiringRowIntoOthers) {
    for (uint32_t limit : {0u, 1u}) {
        SCOPED_TRACE(limit);
        SummaryTable_Free(&table, 0, false);
        ASSERT_EQ(2u, Hit("/a", 1000, limit));
        Hit("/a", 1000, limit);
        // With a limit of 1 the lookup that expires /a must not fail.
        ASSERT_EQ(2u, Hit("/b", 1000 + kCache + 1, limit));  // /a's slot is reused
        EXPECT_EQ(2u, table.items[0]->hits);
        EXPECT_EQ(0u, table.topCount);
        EXPECT_EQ(-1, table.topHead);
        EXPECT_EQ(2u, table.count);
        EXPECT_EQ(0u, table.freeCount);
        EXPECT_EQ((std::vector<std::string>{"Others", "/b"}), IndexNames());
    }
}

// A free row taken for a new name leaves the free list whole: unlinked it
// is off every list (its free-list link gone), linked it heads the cache.
TEST_F(SummaryTableTest, AFreeRowReusedLeavesItsFreeLinkBehind) {
    for (const char* name : {"/a", "/b", "/d"}) ASSERT_NE(0u, Hit(name, 1000, 0));
    ASSERT_NE(0u, Hit("/c", 1000 + kCache + 1, 0));  // the three expire; /c takes one
    ASSERT_EQ(2u, table.freeCount);
    const int32_t firstFree = table.freeHead, secondFree = table.items[firstFree]->next;
    ASSERT_GE(secondFree, 0);

    uint32_t f = 0;
    uint32_t unlinked = SummaryTable_Insert(&table, "/z", nullptr, 5000, false, &f);
    ASSERT_EQ(static_cast<uint32_t>(firstFree) + 1, unlinked);
    EXPECT_EQ(kLookupNewRow, f);
    const NameTableItem* z = Row(unlinked);
    EXPECT_EQ(-1, z->prev);
    EXPECT_EQ(-1, z->next);
    EXPECT_EQ(NameTableItem::List::None, z->list);
    EXPECT_FALSE(z->isFree);
    EXPECT_EQ(secondFree, table.freeHead);
    EXPECT_EQ(1u, table.freeCount);

    f = 0;
    uint32_t linked = SummaryTable_Insert(&table, "/y", "cookie", 6000, true, &f);
    ASSERT_EQ(static_cast<uint32_t>(secondFree) + 1, linked);
    EXPECT_EQ(kLookupNewRow | kLookupByAlias, f);
    EXPECT_STREQ("cookie", Row(linked)->name);
    EXPECT_EQ(NameTableItem::List::Cache, Row(linked)->list);
    EXPECT_EQ(secondFree, table.cacheHead);
    EXPECT_EQ(-1, Row(linked)->prev);
    std::vector<std::string> cached;
    for (int32_t r = table.cacheHead; r >= 0; r = table.items[r]->next) cached.push_back(table.items[r]->name);
    EXPECT_EQ((std::vector<std::string>{"cookie", "/c"}), cached);
    EXPECT_EQ(-1, table.freeHead);
    EXPECT_EQ(0u, table.freeCount);
    EXPECT_EQ((std::vector<std::string>{"Others", "/c", "/z", "cookie"}), IndexNames());
}

// The cache list keeps its rows newest first, rows used at the same time in
// the order they came, whether the hits come in time order, in reverse
// order (the place of each new row is the tail) or mixed.
TEST_F(SummaryTableTest, TheCacheListIsNewestFirstInAnyOrderOfHits) {
    struct Case {
        const char* order;
        std::vector<std::pair<const char*, uint32_t>> hits;
        std::vector<std::string> cached;
    } cases[] = {
        {"forward", {{"/a", 100}, {"/b", 200}, {"/c", 200}, {"/d", 300}}, {"/d", "/b", "/c", "/a"}},
        {"reverse", {{"/d", 300}, {"/b", 200}, {"/c", 200}, {"/a", 100}}, {"/d", "/b", "/c", "/a"}},
        {"mixed", {{"/b", 200}, {"/d", 300}, {"/a", 100}, {"/c", 200}, {"/e", 150}, {"/f", 300}},
         {"/d", "/f", "/b", "/c", "/e", "/a"}},
        {"a row touched later moves up", {{"/a", 300}, {"/b", 200}, {"/c", 100}, {"/c", 250}},
         {"/a", "/c", "/b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        SummaryTable_Free(&table, 0, false);
        for (const auto& [name, time] : c.hits) ASSERT_NE(0u, Hit(name, time));
        std::vector<std::string> cached;
        for (int32_t r = table.cacheHead; r >= 0; r = table.items[r]->next) cached.push_back(table.items[r]->name);
        EXPECT_EQ(c.cached, cached);
        std::vector<std::string> backwards;
        for (int32_t r = table.cacheTail; r >= 0; r = table.items[r]->prev) backwards.push_back(table.items[r]->name);
        EXPECT_EQ(std::vector<std::string>(c.cached.rbegin(), c.cached.rend()), backwards);
    }
}

TEST_F(SummaryTableTest, NamesSortByTheirFirstCharactersAsSignedUpperCase) {
    for (const char* name : {"_under", "Zebra", "Banana", "apple", "\xE9t\xE9"})
        ASSERT_NE(0u, SummaryTable_FindOrAddName(&table, name));
    EXPECT_EQ(0, table.items[0]->isOther);  // no cache: no Others row
    const std::vector<std::string> sorted = {"\xE9t\xE9", "apple", "Banana", "Zebra", "_under"};
    EXPECT_EQ(sorted, IndexNames());
    for (uint32_t i = 0; i < sorted.size(); ++i) {
        uint32_t position;
        EXPECT_EQ(1, SummaryTable_Search(sorted[i].c_str(), &table, 0, &position));
        EXPECT_EQ(i, position);
    }
    uint32_t position;
    EXPECT_EQ(0, SummaryTable_Search("Carrot", &table, 0, &position));
    EXPECT_EQ(3u, position);
    EXPECT_EQ(0, SummaryTable_Search("apple", &table, 2, &position));  // searched from position 2 only
    EXPECT_EQ(2u, position);
}

TEST_F(SummaryTableTest, OthersRowIsNeverFoundByName) {
    Hit("/a", 1000);
    ASSERT_EQ(3u, Hit("others", 1000));  // a row of its own
    uint32_t position;
    ASSERT_EQ(1, SummaryTable_Search("OTHERS", &table, 0, &position));
    EXPECT_EQ(2u, position);
    EXPECT_EQ((std::vector<std::string>{"Others", "/a", "others"}), IndexNames());
}

TEST_F(SummaryTableTest, ArraysStartAt102RowsAndDouble) {
    char name[16];
    for (int i = 0; i < 102; ++i) {
        std::snprintf(name, sizeof name, "row%03d", i);
        ASSERT_NE(0u, SummaryTable_FindOrAddName(&table, name));
    }
    EXPECT_EQ(102u, table.capacity);
    ASSERT_EQ(103u, SummaryTable_FindOrAddName(&table, "row102"));
    EXPECT_EQ(204u, table.capacity);
    EXPECT_EQ(103u, table.count);
    EXPECT_EQ(103u, SummaryTable_FindOrAddName(&table, "ROW102"));
}

TEST_F(SummaryTableTest, VisitorFoundByHostTakesItsCookieAndIsFoundByIt) {
    ASSERT_EQ(1, SummaryTable_Init(nullptr, &table, false));
    for (const char* host : {"10.0.0.1", "a-host", "zz-host"})
        ASSERT_NE(0u, SummaryTable_Insert(&table, host, nullptr, 1000, true, &flags));
    EXPECT_EQ((std::vector<std::string>{"10.0.0.1", "a-host", "zz-host"}), IndexNames());

    flags = 0;
    EXPECT_EQ(1u, SummaryTable_Find(&table, "10.0.0.1", "sid=b77", &flags));
    EXPECT_EQ(kLookupRenamed, flags);
    EXPECT_STREQ("sid=b77", table.items[0]->name);
    EXPECT_EQ((std::vector<std::string>{"a-host", "sid=b77", "zz-host"}), IndexNames());
    EXPECT_EQ(-1, LiveRow("10.0.0.1"));

    flags = 0;
    EXPECT_EQ(1u, SummaryTable_Find(&table, "10.9.9.9", "SID=B77", &flags));
    EXPECT_EQ(kLookupByAlias, flags);

    // A new visitor with a cookie is named by the cookie.
    flags = 0;
    EXPECT_EQ(0u, SummaryTable_Find(&table, "10.0.0.2", "sid=c88", &flags));
    ASSERT_EQ(4u, SummaryTable_Insert(&table, "10.0.0.2", "sid=c88", 1000, true, &flags));
    EXPECT_EQ(kLookupNewRow | kLookupByAlias, flags);
    EXPECT_STREQ("sid=c88", table.items[3]->name);
}

TEST_F(SummaryTableTest, ClosedVisitorKeepsItsDataAndLeavesTheIndex) {
    ASSERT_EQ(1, SummaryTable_Init(nullptr, &table, false));
    ASSERT_EQ(1u, SummaryTable_Insert(&table, "v1", nullptr, 1000, true, &flags));
    ASSERT_EQ(2u, SummaryTable_Insert(&table, "v2", nullptr, 5000, true, &flags));
    NameTableItem* v1 = table.items[0];
    NameTableItem_CountHit(v1, 3);
    ASSERT_EQ(1, NameTableItem_AddUniqueKey(v1, kKeysDocuments, 42));

    SummaryTable_DropIdleItems(nullptr, &table, 3000, kCache);
    EXPECT_EQ(kRowClosed, v1->flags & kRowClosed);
    EXPECT_EQ(1, v1->isFree);
    EXPECT_STREQ("v1", v1->name);
    EXPECT_EQ(1u, v1->hits);
    EXPECT_EQ(1u, v1->hitSlots.Get(3));
    ASSERT_NE(nullptr, v1->keyLists());
    EXPECT_EQ(42, v1->keyLists()[kKeysDocuments].keys[0]);
    EXPECT_EQ(1u, table.count);
    EXPECT_EQ(1u, table.freeCount);
    EXPECT_EQ(1, table.cacheHead);
    EXPECT_EQ(1, table.cacheTail);

    // Never found again, and it hides nothing: the name is free for a new
    // visitor, who gets a row of its own.
    uint32_t position;
    EXPECT_EQ(0, SummaryTable_Search("v1", &table, 0, &position));
    EXPECT_EQ(-1, LiveRow("v1"));
    EXPECT_EQ(0u, SummaryTable_Find(&table, "x", "v1", &flags));
    EXPECT_EQ((std::vector<std::string>{"v2"}), IndexNames());
    ASSERT_EQ(3u, SummaryTable_Insert(&table, "v1", nullptr, 5100, true, &flags));
    EXPECT_EQ(2, LiveRow("v1"));
    EXPECT_STREQ("v1", v1->name);
    EXPECT_EQ((std::vector<std::string>{"v1", "v2"}), IndexNames());
    EXPECT_EQ(2u, table.count);
    EXPECT_EQ(1u, table.freeCount);
}

TEST_F(SummaryTableTest, ATableWhoseRowsAllClosedFindsNothingUntilARowIsAdded) {
    ASSERT_EQ(1, SummaryTable_Init(nullptr, &table, false));
    const TableNameKey host = MakeTableNameKey("10.0.0.5");
    const TableNameKey cookie = MakeTableNameKey("id=abc");
    const TableNameKey noAlias{"", 0, 0};
    EXPECT_EQ(0u, SummaryTable_FindKey(&table, host, &cookie, &flags)) << "a table never used";
    ASSERT_EQ(1u, SummaryTable_InsertKey(&table, host, &cookie, 1000, true, &flags));
    flags = 0;
    EXPECT_EQ(1u, SummaryTable_FindKey(&table, host, &cookie, &flags));
    EXPECT_EQ(kLookupByAlias, flags);

    // Its only row closes: the row keeps its name, but no key finds it.
    SummaryTable_DropIdleItems(nullptr, &table, 1000 + kCache + 1, kCache);
    ASSERT_EQ(0u, table.count);
    EXPECT_STREQ("id=abc", table.items[0]->name);
    for (const TableNameKey* alias : {&cookie, &noAlias, static_cast<const TableNameKey*>(nullptr)}) {
        flags = 0;
        EXPECT_EQ(0u, SummaryTable_FindKey(&table, host, alias, &flags));
        EXPECT_EQ(0u, flags);
        EXPECT_EQ(0u, SummaryTable_FindKey(&table, cookie, alias, &flags));
    }

    // A new row of the same name is found again.
    ASSERT_EQ(2u, SummaryTable_InsertKey(&table, host, nullptr, 5000, true, &flags));
    EXPECT_EQ(2u, SummaryTable_FindKey(&table, host, nullptr, &flags));
}

// A context whose visit closer records the visitors it closes.
struct RecordingCloser final : VisitCloser {
    void Close(AnalysisContextBase*, NameTableItem* visitor) const override { closed.push_back(visitor); }
    mutable std::vector<NameTableItem*> closed;
};
struct RecordingContext {
    RecordingContext() { context->visitCloser = &closer; }
    RecordingCloser closer;
    std::unique_ptr<AnalysisContext> context = AnalysisContext_New();
};

TEST_F(SummaryTableTest, ExpiringVisitorsHaveTheirVisitClosedFirst) {
    RecordingContext recording;
    ASSERT_EQ(1, SummaryTable_Init(nullptr, &table, false));
    SummaryTable_Insert(&table, "v1", nullptr, 1000, true, &flags);
    SummaryTable_Insert(&table, "v2", nullptr, 2500, true, &flags);
    NameTableItem* v1 = table.items[0];
    NameTableItem_CountHit(v1, 0);
    EXPECT_EQ(1, SummaryTable_ExpireItems(kTableModeVisitors, recording.context.get(), &table, 3000, kCache, 0, 0));
    ASSERT_EQ(1u, recording.closer.closed.size());
    EXPECT_EQ(v1, recording.closer.closed[0]);
    // No Others row: the visitor is freed and counted nowhere.
    EXPECT_EQ(1, v1->isFree);
    EXPECT_EQ(0u, v1->hits);
    EXPECT_EQ((std::vector<std::string>{"v2"}), IndexNames());
    EXPECT_EQ(1u, SummaryTable_Insert(&table, "v3", nullptr, 3000, true, &flags));
}

// A table that never held a top row and keeps none (a top limit of 0 or 1)
// expires its due rows oldest first: a visitor's visit is closed first,
// the row goes into Others when the table has it, and is freed, the last
// freed taken first; a row not due stays, and the table still holds no top
// row.
TEST_F(SummaryTableTest, TablesWithoutTopRowsExpireOldestFirst) {
    struct Case {
        int mode;
        bool others;
        uint32_t topLimit;
    };
    for (const Case& c : std::vector<Case>{{kTableModeRows, true, 0},
                                           {kTableModeRows, false, 1},
                                           {kTableModeVisitors, false, 0},
                                           {kTableModeVisitors, true, 1}}) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.others ? " with Others, top " : " top ") + std::to_string(c.topLimit));
        SummaryTable_Free(&table, 0, false);
        RecordingContext recording;
        ASSERT_EQ(1, SummaryTable_Init(nullptr, &table, c.others));
        const uint32_t first = c.others ? 2 : 1;  // the one-based row of "a"
        for (const auto& [name, time] : std::vector<std::pair<const char*, uint32_t>>{{"a", 1000}, {"b", 1500}, {"c", 2500}}) {
            uint32_t row = SummaryTable_Insert(&table, name, nullptr, time, true, &flags);
            ASSERT_NE(0u, row);
            NameTableItem_CountHit(table.items[row - 1], 0);
        }
        NameTableItem* a = Row(first);
        NameTableItem* b = Row(first + 1);
        EXPECT_EQ(1, SummaryTable_ExpireItems(c.mode, recording.context.get(), &table, 1500 + kCache + 1, kCache, 0,
                                              c.topLimit));
        EXPECT_EQ(c.mode == kTableModeVisitors ? (std::vector<NameTableItem*>{a, b}) : std::vector<NameTableItem*>{},
                  recording.closer.closed);
        if (c.others) {
            EXPECT_EQ(2u, Row(1)->hits);
            EXPECT_EQ((std::vector<std::string>{"Others", "c"}), IndexNames());
        } else {
            EXPECT_EQ((std::vector<std::string>{"c"}), IndexNames());
        }
        for (NameTableItem* gone : {a, b}) {
            EXPECT_EQ(1, gone->isFree);
            EXPECT_EQ(0u, gone->hits);
            EXPECT_EQ(nullptr, gone->name);
        }
        EXPECT_EQ(2u, table.freeCount);
        EXPECT_FALSE(table.mayHoldTopRows);
        EXPECT_EQ(0, Row(first + 2)->isFree);
        EXPECT_EQ(static_cast<int32_t>(first + 1), table.cacheHead) << "c is the only cached row";
        EXPECT_EQ(table.cacheHead, table.cacheTail);
        // The next new row takes the row freed last.
        EXPECT_EQ(first + 1, SummaryTable_Insert(&table, "d", nullptr, 5000, true, &flags));
        EXPECT_EQ(-1, LiveRow("a"));
        EXPECT_EQ(static_cast<int32_t>(first), LiveRow("d"));
    }
}

TEST_F(SummaryTableTest, SnapshotAndFree) {
    for (const char* name : {"b", "a", "c"}) SummaryTable_FindOrAddName(&table, name);
    ASSERT_EQ(1, SummaryTable_Snapshot(&table));
    EXPECT_EQ(std::vector<NameTableItem*>(table.items.begin(), table.items.end()), table.snapshot);
    SummaryTable_Free(&table, TopDocuments, false);
    EXPECT_TRUE(table.items.empty());
    EXPECT_TRUE(table.snapshot.empty());
    EXPECT_EQ(0u, table.count);
    EXPECT_EQ(0u, table.capacity);
    EXPECT_EQ(-1, table.cacheHead);
    EXPECT_EQ(-1, table.freeHead);
    EXPECT_EQ(-1, LiveRow("a"));
    EXPECT_EQ(1u, SummaryTable_FindOrAddName(&table, "a"));
}

// Random hits of a few names in mixed case, with cache, top list and Others:
// after each burst the index, the lists and the counts must agree.
void ExpectConsistent(SummaryTable& table, uint32_t topLimit, uint64_t hitsCounted, std::mt19937& random) {
    const std::vector<int32_t>& index = *SummaryTable_SortedIndex(&table);
    ASSERT_EQ(table.count, index.size());
    uint32_t live = 0, free = 0;
    uint64_t hits = 0;
    for (const NameTableItem* row : table.items) {
        if (row->isFree) {
            ++free;
            continue;
        }
        ++live;
        hits += row->hits;
    }
    EXPECT_EQ(table.count, live);
    EXPECT_EQ(table.freeCount, free);
    EXPECT_EQ(hitsCounted, hits);
    ASSERT_FALSE(index.empty());
    EXPECT_EQ(0, index[0]);
    for (size_t i = 1; i < index.size(); ++i) {
        const NameTableItem* row = table.items[index[i]];
        ASSERT_FALSE(row->isFree);
        uint32_t position;
        ASSERT_EQ(1, SummaryTable_Search(row->name, &table, 0, &position));
        EXPECT_TRUE(TableNamesEqual(row->name, table.items[index[position]]->name));
        if (!row->isTop) {
            uint32_t found = SummaryTable_Find(&table, row->name, nullptr, nullptr);
            EXPECT_EQ(index[i] + 1, static_cast<int32_t>(found));
        }
        if (i + 1 < index.size()) {
            const NameTableItem* next = table.items[index[i + 1]];
            int order = CompareTableNames(row->name, next->name);
            EXPECT_LE(order, 0);
            if (order == 0) {
                EXPECT_TRUE(row->isTop && !next->isTop);
            }
        }
    }
    // An absent name's position is the number of names before it.
    char absent[16];
    std::snprintf(absent, sizeof absent, "/p%02u.htmlx", static_cast<unsigned>(random() % 40));
    uint32_t position, before = 1;
    ASSERT_EQ(0, SummaryTable_Search(absent, &table, 0, &position));
    for (size_t i = 1; i < index.size(); ++i)
        if (CompareTableNames(table.items[index[i]]->name, absent) < 0) ++before;
    EXPECT_EQ(before, position);
    // Cache newest first; top list within its limit.
    uint32_t previous = 0xFFFFFFFFu, top = 0;
    for (int32_t r = table.cacheHead; r >= 0; r = table.items[r]->next) {
        EXPECT_LE(table.items[r]->lastUse, previous);
        EXPECT_FALSE(table.items[r]->isTop);
        previous = table.items[r]->lastUse;
    }
    for (int32_t r = table.topHead; r >= 0; r = table.items[r]->next) {
        EXPECT_TRUE(table.items[r]->isTop);
        ++top;
    }
    EXPECT_LE(top, topLimit > 1 ? topLimit - 1 : 0);
}

TEST_F(SummaryTableTest, RandomHitsKeepIndexListsAndCountsConsistent) {
    std::mt19937 random(2024);
    for (uint32_t topLimit : {0u, 1u, 2u, 5u, 500u}) {
        SCOPED_TRACE(topLimit);
        SummaryTable_Free(&table, 0, false);
        uint32_t time = 1000;
        uint64_t hits = 0;
        for (int burst = 0; burst < 40; ++burst) {
            for (int i = 0; i < 50; ++i) {
                char name[16];
                unsigned n = random() % 40;
                std::snprintf(name, sizeof name, random() % 2 ? "/p%02u.html" : "/P%02u.HTML", n);
                time += random() % 120;
                ASSERT_NE(0u, Hit(name, time, topLimit));
                ++hits;
            }
            ExpectConsistent(table, topLimit, hits, random);
            if (HasFatalFailure()) return;
        }
    }
}

// A lookup that tries a remembered row number first leaves the table
// exactly as the plain lookup leaves it, hit after hit, while the rows it
// remembers expire into the top list or Others, are freed and reused by
// other names, and while the number it is given is another name's row, one
// past the table or a spelling of the name in another case.
TEST_F(SummaryTableTest, ALookupFromARememberedRowLeavesTheTableAsThePlainLookup) {
    struct Case {
        uint32_t topLimit;
        uint32_t cacheTime;
        bool alias;  // the names come as aliases of a host (an uncached table)
    } cases[] = {{0, kCache, false}, {2, kCache, false}, {5, kCache, false}, {500, kCache, false}, {0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "top " << c.topLimit << " cache " << c.cacheTime << " alias " << c.alias);
        SummaryTable plain, remembered;
        std::mt19937 random(7);
        std::vector<size_t> places(40, 0);
        uint32_t time = 1000;
        int taken = 0, lookedUp = 0;  // hits found at the place given, and elsewhere
        for (int i = 0; i < 3000; ++i) {
            char name[16];
            const unsigned n = random() % 40;
            std::snprintf(name, sizeof name, random() % 8 ? "/p%02u.html" : "/P%02u.HTML", n);
            time += random() % 90;
            TableNameKey key = MakeTableNameKey(name);
            TableNameKey host = MakeTableNameKey("10.0.0.1");
            const TableNameKey& named = c.alias ? host : key;
            const TableNameKey* alias = c.alias ? &key : nullptr;
            // Mostly the name's own last row; now and then another name's,
            // or a number past the table.
            const unsigned pick = random() % 10;
            size_t place = pick == 0 ? places[(n + 1) % 40] : pick == 1 ? remembered.items.size() + 3 : places[n];
            uint32_t plainFlags = 0, rememberedFlags = 0;
            uint32_t expected = SummaryTable_FindOrAddKey(kTableModeRows, &plainFlags, nullptr, &plain, named, alias,
                                                          time, c.cacheTime, 0, c.topLimit);
            uint32_t found = SummaryTable_FindOrAddKeyAt(kTableModeRows, &rememberedFlags, nullptr, &remembered,
                                                         place, named, alias, time, c.cacheTime, 0, c.topLimit);
            ASSERT_NE(0u, expected);
            ASSERT_EQ(expected, found) << i << " " << name;
            ASSERT_EQ(plainFlags, rememberedFlags) << i << " " << name;
            NameTableItem_CountHit(plain.items[expected - 1], 0);
            NameTableItem_CountHit(remembered.items[found - 1], 0);
            ++(found == place + 1 ? taken : lookedUp);
            places[n] = found - 1;
        }
        EXPECT_GT(taken, 1000);
        EXPECT_GT(lookedUp, 500);
        ASSERT_EQ(plain.items.size(), remembered.items.size());
        for (size_t row = 0; row < plain.items.size(); ++row) {
            SCOPED_TRACE(row);
            const NameTableItem* a = plain.items[row];
            const NameTableItem* b = remembered.items[row];
            EXPECT_STREQ(a->name ? a->name : "", b->name ? b->name : "");
            EXPECT_EQ(a->hits, b->hits);
            EXPECT_EQ(a->lastUse, b->lastUse);
            EXPECT_EQ(a->prev, b->prev);
            EXPECT_EQ(a->next, b->next);
            EXPECT_EQ(a->list, b->list);
            EXPECT_EQ(a->isTop, b->isTop);
            EXPECT_EQ(a->isFree, b->isFree);
            EXPECT_EQ(a->indexed, b->indexed);
        }
        EXPECT_EQ(plain.count, remembered.count);
        EXPECT_EQ(plain.freeCount, remembered.freeCount);
        EXPECT_EQ(plain.cacheHead, remembered.cacheHead);
        EXPECT_EQ(plain.cacheTail, remembered.cacheTail);
        EXPECT_EQ(plain.topHead, remembered.topHead);
        EXPECT_EQ(plain.topTail, remembered.topTail);
        EXPECT_EQ(plain.freeHead, remembered.freeHead);
    }
}

}  // namespace summary_table_test
}  // namespace
ZAN_NAMESPACE_END
