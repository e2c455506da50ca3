// Test helpers for report tables: two tables (or rows) compared field by
// field, sub-entries included, with a message naming what differs.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "analysis/NameTableItem.h"
#include "analysis/SummaryTable.h"

// Compares report tables from the top down: ExpectSameTable checks the table's own counters, list
// ends and sorted index, then hands each pair of rows at the same position to ExpectSameRow, which
// ends by passing both to ExpectSameSubEntries. Most checks are non-fatal, so one run can report
// several differences, and the traces add the row and sub-entry number to each message. The
// comparison takes its arguments as const. TestRow stands apart from it, as the owner of a single
// row.
ZAN_NAMESPACE_BEGIN

// A row a test makes on its own (no table's), destroyed with its owner.
struct TestRowDestroyer {
    // unique_ptr calls its deleter only for a non-null pointer, so an empty TestRow never gets
    // here.
    void operator()(NameTableItem* row) const { NameTableItem_Destroy(row, 0); }
};
using TestRow = std::unique_ptr<NameTableItem, TestRowDestroyer>;

// Differing counts or kinds end this without a message, because ExpectSameRow has reported them by
// then. Past that test, one index and one cast are valid for both rows.
inline void ExpectSameSubEntries(const NameTableItem& a, const NameTableItem& b) {
    if (a.subCount != b.subCount || a.subKind != b.subKind || !a.subEntries || !b.subEntries) return;
    auto text = [](const char* s) { return s ? s : "(null)"; };
    for (uint32_t i = 0; i < a.subCount; ++i) {
        SCOPED_TRACE(testing::Message() << "sub-entry " << i);
        // The kind alone tells how the untyped array is laid out: plain numbers, pointers to
        // entries, or whole structs side by side.
        switch (a.subKind) {
            case SubEntryKind::None:
            case SubEntryKind::TextCounts: break;
            case SubEntryKind::ServerCounts:
                EXPECT_EQ(static_cast<const uint32_t*>(a.subEntries)[i], static_cast<const uint32_t*>(b.subEntries)[i]);
                break;
            case SubEntryKind::SlotBytes:
                // Equality is exact, with no tolerance: the same amounts added in another order
                // may differ in the last bits and fail.
                EXPECT_EQ(static_cast<const double*>(a.subEntries)[i], static_cast<const double*>(b.subEntries)[i]);
                break;
            case SubEntryKind::PathSteps: {
                // Entries are dereferenced untested, so the first subCount pointers must be
                // non-null in both rows.
                const SubEntry& x = *SubEntries(&a)[i];
                const SubEntry& y = *SubEntries(&b)[i];
                EXPECT_EQ(x.hits, y.hits);
                EXPECT_EQ(x.users, y.users);
                EXPECT_EQ(x.time, y.time);
                EXPECT_EQ(x.value, y.value);
                EXPECT_STREQ(text(x.name), text(y.name));
                break;
            }
            case SubEntryKind::SearchDetails: {
                const SearchDetail& x = *static_cast<SearchDetail* const*>(a.subEntries)[i];
                const SearchDetail& y = *static_cast<SearchDetail* const*>(b.subEntries)[i];
                EXPECT_EQ(x.hits, y.hits);
                EXPECT_EQ(x.visits, y.visits);
                EXPECT_STREQ(text(x.name), text(y.name));
                break;
            }
            case SubEntryKind::QueryValues: {
                const QueryValueEntry& x = *static_cast<QueryValueEntry* const*>(a.subEntries)[i];
                const QueryValueEntry& y = *static_cast<QueryValueEntry* const*>(b.subEntries)[i];
                EXPECT_EQ(x.id, y.id);
                EXPECT_EQ(x.hits, y.hits);
                EXPECT_EQ(x.users, y.users);
                EXPECT_STREQ(text(x.name), text(y.name));
                break;
            }
            case SubEntryKind::KeyLists: {
                const SubKeyList& x = static_cast<const SubKeyList*>(a.subEntries)[i];
                const SubKeyList& y = static_cast<const SubKeyList*>(b.subEntries)[i];
                EXPECT_EQ(x.count, y.count);
                // Room counts too: lists with equal keys but different capacities are reported as
                // different.
                EXPECT_EQ(x.capacity, y.capacity);
                // Stops at the shorter list: with counts 3 and 5, keys 0 to 2 are compared and
                // neither list is read past its end.
                for (uint32_t k = 0; k < x.count && k < y.count; ++k) EXPECT_EQ(x.keys[k], y.keys[k]) << "key " << k;
                break;
            }
        }
    }
}

inline void ExpectSameRow(const NameTableItem& a, const NameTableItem& b) {
    EXPECT_STREQ(a.name ? a.name : "(null)", b.name ? b.name : "(null)");
    EXPECT_EQ(a.isOther, b.isOther);
    EXPECT_EQ(a.isTop, b.isTop);
    EXPECT_EQ(a.isFree, b.isFree);
    // Equal names and counts are not enough: the rows' list links must match as well.
    EXPECT_EQ(a.prev, b.prev);
    EXPECT_EQ(a.next, b.next);
    EXPECT_EQ(a.lastUse, b.lastUse);
    EXPECT_EQ(NameTableItem_RowNumber(&a), NameTableItem_RowNumber(&b));
    EXPECT_EQ(a.hits, b.hits);
    EXPECT_EQ(NameTableItem_Transfers(&a), NameTableItem_Transfers(&b));
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.lastPageIsForm, b.lastPageIsForm);
    EXPECT_EQ(a.lastPageTime, b.lastPageTime);
    EXPECT_EQ(NameTableItem_LastPageRow(&a), NameTableItem_LastPageRow(&b));
    EXPECT_EQ(NameTableItem_ViewSeconds(&a), NameTableItem_ViewSeconds(&b));
    EXPECT_EQ(NameTableItem_ViewCount(&a), NameTableItem_ViewCount(&b));
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.subCount, b.subCount);
    EXPECT_EQ(a.subKind, b.subKind);
    for (uint32_t s = 0; s < 32; ++s) {
        EXPECT_EQ(a.hitSlots.Get(s), b.hitSlots.Get(s)) << s;
        EXPECT_EQ(a.visitSlots.Get(s), b.visitSlots.Get(s)) << s;
    }
    ExpectSameSubEntries(a, b);
}

inline void ExpectSameTable(const SummaryTable& a, const SummaryTable& b) {
    EXPECT_EQ(a.topCount, b.topCount);
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.freeCount, b.freeCount);
    EXPECT_EQ(a.freeHead, b.freeHead);
    EXPECT_EQ(a.cacheHead, b.cacheHead);
    EXPECT_EQ(a.cacheTail, b.cacheTail);
    EXPECT_EQ(a.topHead, b.topHead);
    EXPECT_EQ(a.topTail, b.topTail);
    EXPECT_EQ(a.capacity, b.capacity);
    // Dereferenced so that the contents are compared, not the addresses.
    EXPECT_EQ(*SummaryTable_SortedIndex(&a), *SummaryTable_SortedIndex(&b));
    // Fatal, unlike the checks above: on 5 rows against 4 it returns here, before the loop could
    // read past the end of b.
    ASSERT_EQ(a.items.size(), b.items.size());
    for (size_t i = 0; i < a.items.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        ExpectSameRow(*a.items[i], *b.items[i]);
    }
}

ZAN_NAMESPACE_END
