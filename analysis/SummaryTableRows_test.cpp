#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "analysis/SummaryTable.h"

ZAN_NAMESPACE_BEGIN
namespace {

NameTableItem* Fake(uintptr_t n) { return reinterpret_cast<NameTableItem*>(n * 8 + 8); }

// The item array keeps every row, in order, while it grows from a small heap
// block to mapped pages and on through several moves of those pages, and
// through a reserve, a swap and a move; the room it reports is always room
// it has.
TEST(SummaryTableRows, ArrayKeepsItsRowsAcrossEveryKindOfGrowth) {
    constexpr uintptr_t kRows = 600000;  // several MB of pointers
    RowArray rows;
    EXPECT_TRUE(rows.empty());
    for (uintptr_t i = 0; i < kRows; ++i) {
        rows.push_back(Fake(i));
        ASSERT_GE(rows.capacity(), rows.size());
    }
    ASSERT_EQ(kRows, rows.size());
    bool same = true;
    for (uintptr_t i = 0; i < kRows; ++i) same = same && rows[i] == Fake(i);
    EXPECT_TRUE(same);
    EXPECT_EQ(Fake(kRows - 1), rows.back());
    rows.pop_back();
    EXPECT_EQ(Fake(kRows - 2), rows.back());

    rows.reserve(3 * kRows);
    ASSERT_GE(rows.capacity(), 3 * kRows);
    rows.push_back(Fake(kRows + 5));
    EXPECT_EQ(Fake(kRows + 5), rows.back());
    EXPECT_EQ(Fake(12345), rows[12345]);

    RowArray other;
    other = {Fake(1), Fake(2)};
    swap(rows, other);
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(Fake(2), rows[1]);
    ASSERT_EQ(kRows, other.size());
    RowArray moved(std::move(other));
    EXPECT_TRUE(other.empty());
    ASSERT_EQ(kRows, moved.size());
    EXPECT_EQ(Fake(kRows - 2), moved[kRows - 2]);
    size_t counted = 0;
    for (NameTableItem* row : moved) counted += row != nullptr;
    EXPECT_EQ(kRows, counted);
    moved.clear();
    EXPECT_TRUE(moved.empty());
    moved.push_back(Fake(3));
    EXPECT_EQ(Fake(3), moved[0]);
}

}  // namespace
ZAN_NAMESPACE_END
