#include "analysis/SummaryTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "analysis/TableNameOrder.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace summary_table_index_test {

constexpr uint32_t kCache = 1800;

// The sorted index a table should have: the Others row first, then every
// indexed row that is not free, by name, a top row before its live twin,
// rows of equal names in row order.
std::vector<int32_t> IndexInNameOrder(const SummaryTable& table) {
    std::vector<int32_t> rows;
    bool others = !table.items.empty() && table.items[0]->isOther;
    for (size_t r = others ? 1 : 0; r < table.items.size(); ++r)
        if (!table.items[r]->isFree && table.items[r]->indexed) rows.push_back(static_cast<int32_t>(r));
    std::sort(rows.begin(), rows.end(), [&table](int32_t a, int32_t b) {
        const NameTableItem* ra = table.items[a];
        const NameTableItem* rb = table.items[b];
        int order = CompareTableNames(ra->name, rb->name);
        if (order != 0) return order < 0;
        if (ra->isTop != rb->isTop) return ra->isTop > rb->isTop;
        return a < b;
    });
    if (others) rows.insert(rows.begin(), 0);
    return rows;
}

// Rows added in rounds of a few (each placed into the settled index on its
// own) and of many (merged in one pass): the index is always the rows in
// name order, a top row before its live twin, and rows of equal names in row
// order. Names share long prefixes and differ in case and around the 8-byte
// words the sort compares.
TEST(SummaryTableIndex, SettledAfterFewOrManyNewRowsIsInNameOrder) {
    struct Table : SummaryTable {
        ~Table() { SummaryTable_Free(this, 0, false); }
    } table;
    uint32_t flags = 0;
    auto Hit = [&](const char* name, uint32_t time, uint32_t topLimit) {
        return SummaryTable_FindOrAdd(kTableModeRows, &flags, nullptr, &table, name, nullptr, time, kCache, 0, topLimit);
    };
    std::mt19937 random(105);
    auto name = [&random]() {
        static const char* const stems[] = {"mms://media.example/news/clip", "MMS://MEDIA.EXAMPLE/NEWS/CLIP",
                                            "10.0.",    "abcdefg",   "ABCDEFGH",   "_x",   "\xE9t\xE9", ""};
        std::string text = stems[random() % 8];
        for (unsigned k = random() % 4; k > 0; --k) text += "0aZ_.9"[random() % 6];
        return text.empty() ? std::string("z") : text;
    };
    auto expected = [&table]() { return IndexInNameOrder(table); };
    uint32_t time = 1000;
    // Round 0 lets every row idle out of the cache: up to the top limit they
    // become top rows, which the rounds after give live twins.
    for (uint32_t round : {2000u, 1u, 3u, 40u, 0u, 1u, 900u, 2u}) {
        SCOPED_TRACE(round);
        for (uint32_t i = 0; i < round; ++i) ASSERT_NE(0u, Hit(name().c_str(), time++, 300));
        if (round == 0) {
            time += 10 * kCache;
            ASSERT_EQ(1, SummaryTable_ExpireItems(kTableModeRows, nullptr, &table, time, kCache, 0, 300));
            ASSERT_GT(table.topCount, 0u);
        }
        const std::vector<int32_t>* index = SummaryTable_SortedIndex(&table);
        ASSERT_NE(nullptr, index);
        ASSERT_EQ(expected(), *index);
    }
}

// A table whose index is not read while thousands of rows come (a run's
// visitors) keeps no long list of the rows waiting for their place, and
// still settles to the same index: with rows freed and reused, rows renamed
// by an alias, rows added after a settle, and the table swapped into
// another.
TEST(SummaryTableIndex, ThousandsOfUnreadNewRowsSettleInNameOrder) {
    struct Table : SummaryTable {
        ~Table() { SummaryTable_Free(this, 0, false); }
    } table, other;
    uint32_t flags = 0;
    auto Hit = [&](const std::string& name, const char* alias, uint32_t time) {
        return SummaryTable_FindOrAdd(kTableModeRows, &flags, nullptr, &table, name.c_str(), alias, time, kCache, 0,
                                      50);
    };
    auto name = [](uint32_t i) { return (i % 3 ? "host-" : "HOST-") + std::to_string((i * 7919u) % 100003u); };
    uint32_t time = 1000;
    for (uint32_t i = 0; i < 9000; ++i) ASSERT_NE(0u, Hit(name(i), nullptr, time));
    EXPECT_TRUE(table.pendingByFlag);
    EXPECT_LT(table.pendingIndex.capacity(), 8192u);
    // The older rows idle out: 49 top rows, the rest into Others and freed.
    time += kCache + 1;
    for (uint32_t i = 4500; i < 9000; i += 2) ASSERT_NE(0u, Hit(name(i), nullptr, time));
    ASSERT_EQ(1, SummaryTable_ExpireItems(kTableModeRows, nullptr, &table, time + 1, kCache, 0, 50));
    ASSERT_GT(table.freeCount, 4000u);
    // New rows take the freed ones; some rows take a visitor's cookie.
    for (uint32_t i = 20000; i < 26000; ++i) ASSERT_NE(0u, Hit(name(i), nullptr, time));
    for (uint32_t i = 4500; i < 5000; i += 10) {
        std::string alias = "cookie-" + std::to_string(i);
        ASSERT_NE(0u, Hit(name(i), alias.c_str(), time));
        ASSERT_TRUE(flags & kLookupRenamed);
    }
    const std::vector<int32_t>* index = SummaryTable_SortedIndex(&table);
    ASSERT_NE(nullptr, index);
    EXPECT_EQ(IndexInNameOrder(table), *index);
    // A few rows after the settle, then many more in the other table.
    for (uint32_t i = 30000; i < 30005; ++i) ASSERT_NE(0u, Hit(name(i), nullptr, time));
    index = SummaryTable_SortedIndex(&table);
    ASSERT_NE(nullptr, index);
    EXPECT_EQ(IndexInNameOrder(table), *index);
    for (uint32_t i = 40000; i < 50000; ++i) ASSERT_NE(0u, Hit(name(i), nullptr, time));
    EXPECT_TRUE(table.pendingByFlag);
    SummaryTable_Swap(&table, &other);
    EXPECT_EQ(0u, table.count);
    index = SummaryTable_SortedIndex(&other);
    ASSERT_NE(nullptr, index);
    EXPECT_EQ(IndexInNameOrder(other), *index);
    uint32_t position = 0;
    EXPECT_EQ(1, SummaryTable_Search(name(45000).c_str(), &other, 0, &position));
}

// A name measured once finds the row its text finds, and a row at a
// remembered place is taken for it only when it is the live row of exactly
// that name: not a name of the same length, another spelling, a top row,
// the Others row or a freed row.
TEST(SummaryTableIndex, MeasuredNameFindsTheRowItsTextFinds) {
    struct Table : SummaryTable {
        ~Table() { SummaryTable_Free(this, 0, false); }
    } plain, cached;
    uint32_t page = SummaryTable_FindOrAddName(&plain, "/Index.html");
    ASSERT_NE(0u, page);
    EXPECT_EQ(page, SummaryTable_FindOrAddNameKey(&plain, MakeTableNameKey("/index.HTML")));
    uint32_t other = SummaryTable_FindOrAddNameKey(&plain, MakeTableNameKey("/index.htm"));
    ASSERT_NE(0u, other);
    EXPECT_NE(page, other);
    EXPECT_EQ(other, SummaryTable_FindOrAddName(&plain, "/INDEX.HTM"));

    const size_t at = page - 1;
    EXPECT_EQ(plain.items[at], SummaryTable_RowAtPlace(&plain, at, MakeTableNameKey("/Index.html")));
    for (const char* name : {"/Index.htmx", "/index.html", "/Index.htm", "/Index.html/", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(nullptr, SummaryTable_RowAtPlace(&plain, at, MakeTableNameKey(name)));
        EXPECT_EQ(SummaryTable_RowAtPlace(&plain, at, name), SummaryTable_RowAtPlace(&plain, at, MakeTableNameKey(name)));
    }
    EXPECT_EQ(nullptr, SummaryTable_RowAtPlace(&plain, plain.items.size(), MakeTableNameKey("/Index.html")));

    // A cached table: the Others row at 0, a row that idled into the top
    // list, and one that was merged into Others and freed.
    uint32_t flags = 0;
    auto Hit = [&](const char* name, uint32_t time, uint32_t topLimit) {
        return SummaryTable_FindOrAdd(kTableModeRows, &flags, nullptr, &cached, name, nullptr, time, kCache, 0,
                                      topLimit);
    };
    uint32_t top = Hit("top", 10, 3);
    ASSERT_NE(0u, top);
    ASSERT_EQ(1, SummaryTable_ExpireItems(kTableModeRows, nullptr, &cached, 10 + 2 * kCache, kCache, 0, 3));
    ASSERT_TRUE(cached.items[top - 1]->isTop);
    EXPECT_EQ(nullptr, SummaryTable_RowAtPlace(&cached, top - 1, MakeTableNameKey("top")));
    EXPECT_EQ(nullptr, SummaryTable_RowAtPlace(&cached, 0, MakeTableNameKey(cached.items[0]->name)));
    uint32_t gone = Hit("gone", 20 + 2 * kCache, 0);
    ASSERT_NE(0u, gone);
    ASSERT_EQ(1, SummaryTable_ExpireItems(kTableModeRows, nullptr, &cached, 30 + 4 * kCache, kCache, 0, 0));
    ASSERT_TRUE(cached.items[gone - 1]->isFree);
    EXPECT_EQ(nullptr, SummaryTable_RowAtPlace(&cached, gone - 1, MakeTableNameKey("gone")));
    // The live twin of the top row is the row a measured name finds.
    uint32_t twin = Hit("TOP", 40 + 4 * kCache, 3);
    ASSERT_NE(top, twin);
    EXPECT_EQ(cached.items[twin - 1], SummaryTable_RowAtPlace(&cached, twin - 1, MakeTableNameKey("TOP")));
}

// '@' and '`' differ only in the bit the name hash sets on every byte, so
// two names that differ in one such byte share a hash and length and only
// the comparison of their bytes tells them apart: for every length up to 20
// and every place of that byte, each name finds its own row, in any case.
TEST(SummaryTableIndex, NamesDifferingInOneByteOfTheSameHashStayApart) {
    struct Table : SummaryTable {
        ~Table() { SummaryTable_Free(this, 0, false); }
    };
    for (size_t length = 1; length <= 20; ++length) {
        for (size_t place = 0; place < length; ++place) {
            SCOPED_TRACE(testing::Message() << "length " << length << " place " << place);
            std::string at(length, 'k'), tick(length, 'k');
            at[place] = '@';
            tick[place] = '`';
            ASSERT_EQ(TableNameHash(at.c_str()), TableNameHash(tick.c_str()));
            Table table;
            uint32_t first = SummaryTable_FindOrAddName(&table, at.c_str());
            uint32_t second = SummaryTable_FindOrAddName(&table, tick.c_str());
            ASSERT_NE(0u, first);
            ASSERT_NE(0u, second);
            EXPECT_NE(first, second);
            std::string upper = tick;
            std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c == 'k' ? 'K' : c; });
            EXPECT_EQ(second, SummaryTable_FindOrAddName(&table, upper.c_str()));
            EXPECT_EQ(first, SummaryTable_FindOrAddNameKey(&table, MakeTableNameKey(at.c_str())));
            EXPECT_EQ(2u, table.items.size());  // no third row
        }
    }
}

}  // namespace summary_table_index_test
}  // namespace
ZAN_NAMESPACE_END
