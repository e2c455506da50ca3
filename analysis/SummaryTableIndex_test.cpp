#include "analysis/SummaryTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "analysis/TableNameOrder.h"

ZAN_NAMESPACE_BEGIN
namespace {

constexpr uint32_t kCache = 1800;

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
    auto expected = [&table]() {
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
    };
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

}  // namespace
ZAN_NAMESPACE_END
