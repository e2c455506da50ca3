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

}  // namespace
ZAN_NAMESPACE_END
