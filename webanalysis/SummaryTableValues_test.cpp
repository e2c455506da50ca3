/*
 * Checks the by-row reading functions against small tables whose answers can be worked out by
 * hand. The fixture adds named rows through the table's own look-up and then writes the counters
 * straight into them; tests go on to alter the row array, the row count or a row's sub-items to
 * reach the case they need. Reads then go through the accessors, in array order and reversed, and
 * are compared with exact values. GoogleTest builds a new fixture for each test, so no change to
 * the table carries over into the next.
 */
#include "webanalysis/SummaryTableValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

ZAN_NAMESPACE_BEGIN
namespace {

// The counters one row is given. The accessors read visits as users, transfers as the hits not
// answered from a cache, and seconds divided by timed as the average.
struct RowValues {
    const char* name;
    uint32_t hits, visits;
    double bytes;
    uint32_t transfers, seconds, timed;
};

// A table whose rows are given in array order.
class SummaryTableValuesTest : public ::testing::Test {
protected:
    // The look-up answers a one-based row number, hence found - 1. A name already in the table, in
    // any case, gives back its existing row, whose values would then be overwritten.
    NameTableItem* Add(const RowValues& values) {
        uint32_t found = SummaryTable_FindOrAddName(&table, values.name);
        NameTableItem* row = table.items[found - 1];
        row->hits = values.hits;
        row->visits = values.visits;
        row->bytes = values.bytes;
        row->transfers = values.transfers;
        row->viewSeconds = values.seconds;
        row->viewCount = values.timed;
        return row;
    }
    // The byte values are exact in binary, so sums of them can be compared for equality. The
    // upper-case name serves the look-ups that ignore case, and the two middle rows each lack one
    // half of the average.
    void AddRows() {
        for (const RowValues& values : std::vector<RowValues>{{"/a.html", 10, 4, 1000, 9, 60, 4},
                                                        {"/b.html", 7, 3, 500.5, 7, 0, 3},
                                                        {"/C.HTML", 5, 2, 250, 1, 10, 0},
                                                        {"/d.gif", 1, 1, 0.25, 0, 7, 2}})
            Add(values);
    }
    // The buffer starts with text in it so that an accessor that writes nothing shows up. The size
    // is passed on unchecked and must not exceed the 64 characters of the buffer.
    std::string Name(bool reversed, uint32_t row, size_t size = 64) {
        char out[64] = "junk";
        SummaryTable_RowName(&table, reversed, row, out, size);
        return out;
    }
    SummaryTable table;
};

TEST_F(SummaryTableValuesTest, ReversedOrderCountsFromTheLastRow) {
    AddRows();
    struct Case {
        bool reversed;
        uint32_t row;
        const char* name;
        uint32_t hits, users, nonCached, average;
        double bytes;
    };
    // Reversed row 1 of four is entry 4 - 1 - 1 = 2, "/C.HTML". The averages are cut, not rounded:
    // 60 / 4 gives 15 and 7 / 2 gives 3.
    const Case cases[] = {
        {false, 0, "/a.html", 10, 4, 9, 15, 1000},
        {false, 3, "/d.gif", 1, 1, 0, 3, 0.25},
        {true, 0, "/d.gif", 1, 1, 0, 3, 0.25},  // row 0 of the reversed order is the last row
        {true, 1, "/C.HTML", 5, 2, 1, 0, 250},   // no timed visits: no average
        {true, 2, "/b.html", 7, 3, 7, 0, 500.5}, // no timed seconds: no average
        {true, 3, "/a.html", 10, 4, 9, 15, 1000},
        {false, 4, "", 0, 0, 0, 0, 0},           // past the end
        {true, 4, "", 0, 0, 0, 0, 0},
        {true, 65535, "", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.reversed ? "reversed " : "") << "row " << c.row);
        EXPECT_EQ(c.name, Name(c.reversed, c.row));
        EXPECT_EQ(c.hits, SummaryTable_Hits(&table, c.reversed, c.row));
        EXPECT_EQ(c.users, SummaryTable_Users(&table, c.reversed, c.row));
        EXPECT_EQ(c.nonCached, SummaryTable_NonCachedHits(&table, c.reversed, c.row));
        EXPECT_EQ(c.average, SummaryTable_Average(&table, c.reversed, c.row));
        EXPECT_EQ(c.bytes, SummaryTable_Bytes(&table, c.reversed, c.row));
    }
    EXPECT_EQ("/a.", Name(false, 0, 4));  // cut to the buffer
}

TEST_F(SummaryTableValuesTest, EmptyOrMissingTablesAnswerNothing) {
    char out[8] = "junk";
    SummaryTable_RowName(&table, false, 0, out, sizeof out);
    EXPECT_STREQ("", out);
    SummaryTable_RowName(nullptr, true, 0, out, sizeof out);
    EXPECT_STREQ("", out);
    SummaryTable_TopRowName(&table, false, 0, out, sizeof out);
    EXPECT_STREQ("", out);
    EXPECT_EQ(0u, SummaryTable_Hits(nullptr, false, 0));
    // With no rows, count - 1 - row would wrap in unsigned arithmetic, so this holds only if the
    // row is checked against the count first.
    EXPECT_EQ(0u, SummaryTable_Users(&table, true, 0));
    EXPECT_EQ(nullptr, SummaryTable_SubItem(&table, false, 0, 0));
    EXPECT_EQ(0u, SummaryTable_SumHits(nullptr, 10, 0));
    EXPECT_EQ(0u, SummaryTable_HitsByName(nullptr, "x"));
    EXPECT_EQ(0u, SummaryTable_SumHitsByName(&table, 10, 0, nullptr));
    // A row without a name reads as an empty name.
    Add({nullptr, 3, 1, 0, 0, 0, 0});
    SummaryTable_RowName(&table, false, 0, out, sizeof out);
    EXPECT_STREQ("", out);
    EXPECT_EQ(3u, SummaryTable_Hits(&table, false, 0));
}

TEST_F(SummaryTableValuesTest, FreeRowsBehindTheSortedRowsAreNeverRead) {
    AddRows();
    // Only the count is lowered; the array still holds four rows. Reversed row 0 therefore becomes
    // entry 3 - 1 - 0 = 2, and the sum stops at 10 + 7 + 5 = 22.
    table.count = 3;  // the fourth row is free
    EXPECT_EQ("/C.HTML", Name(true, 0));
    EXPECT_EQ(0u, SummaryTable_Hits(&table, false, 3));
    EXPECT_EQ(22u, SummaryTable_SumHits(&table, 100, 0));
    // The count agrees with the array again before the fixture destroys the table.
    table.count = 4;
}

TEST_F(SummaryTableValuesTest, SlotCountsAndSlotBytes) {
    AddRows();
    NameTableItem* row = table.items[1];
    // The last argument says whether a visit is counted with the hit, so slot 3 ends with two hits
    // but one user. Slot 31 is the last valid one and brings the row's total to 3.
    NameTableItem_CountHitAndVisit(row, 3, true);
    NameTableItem_CountHitAndVisit(row, 3, false);
    NameTableItem_CountHit(row, 31);
    NameTableItem_CountHit(table.items[3], 3);
    double* bytes = NameTableItem_SlotBytes(row);
    ASSERT_NE(nullptr, bytes);
    bytes[0] = 100;
    bytes[31] = 0.5;

    EXPECT_EQ(2u, SummaryTable_SlotHits(&table, false, 1, 3));
    EXPECT_EQ(2u, SummaryTable_SlotHits(&table, true, 2, 3));
    EXPECT_EQ(1u, SummaryTable_SlotUsers(&table, false, 1, 3));
    EXPECT_EQ(0u, SummaryTable_SlotHits(&table, false, 1, 32));
    EXPECT_EQ(3u, SummaryTable_SlotHitsTotal(&table, false, 1));
    EXPECT_EQ(100.0, SummaryTable_SlotBytes(&table, 1, 0));
    EXPECT_EQ(0.5, SummaryTable_SlotBytes(&table, 1, 31));
    EXPECT_EQ(0.0, SummaryTable_SlotBytes(&table, 1, 32));
    EXPECT_EQ(0.0, SummaryTable_SlotBytes(&table, 0, 0));  // a row without per-slot bytes
    EXPECT_EQ(100.5, SummaryTable_SlotBytesTotal(&table, true, 2));
    EXPECT_EQ(0.0, SummaryTable_SlotBytesTotal(&table, false, 0));
    // Per-slot bytes are held by value, so the answer points at the double itself and has to be
    // cast to that type.
    const double* second = static_cast<const double*>(SummaryTable_SubItem(&table, false, 1, 31));
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(0.5, *second);
    EXPECT_EQ(nullptr, SummaryTable_SubItem(&table, false, 1, 32));
    // Slot 3 from row 1 on: row 1 and row 3.
    EXPECT_EQ(3u, SummaryTable_SlotHitsOfRows(&table, 3, 1));
    EXPECT_EQ(1u, SummaryTable_SlotHitsOfRows(&table, 3, 2));
    EXPECT_EQ(0u, SummaryTable_SlotHitsOfRows(&table, 3, 9));
}

TEST_F(SummaryTableValuesTest, PathStepSubItemsAreThePointersHeld) {
    AddRows();
    NameTableItem* row = table.items[0];
    // The test frees neither the array nor its entries; both are left to the row once subEntries
    // is set.
    SubEntry** steps = static_cast<SubEntry**>(std::calloc(2, sizeof(SubEntry*)));
    steps[0] = new SubEntry{};
    steps[1] = new SubEntry{};
    steps[1]->hits = 42;
    row->subEntries = steps;
    row->subCount = row->subCapacity = 2;
    // The kind tells the accessor how to read subEntries, so it must match what the array holds:
    // here the answer is the stored pointer, not the address of its place in the array.
    row->subKind = SubEntryKind::PathSteps;
    const SubEntry* step = static_cast<const SubEntry*>(SummaryTable_SubItem(&table, true, 3, 1));
    ASSERT_NE(nullptr, step);
    EXPECT_EQ(42u, step->hits);
    EXPECT_EQ(nullptr, SummaryTable_SubItem(&table, false, 0, 2));
}

TEST_F(SummaryTableValuesTest, SumsOverRanges) {
    AddRows();
    struct Case {
        uint32_t end, from;
        uint64_t hits, users;
        double bytes;
    };
    // The range is half open: rows 2 and 3 give 5 + 1 = 6 hits. An end beyond the table is cut to
    // the row count, and a start at or after the end gives an empty sum.
    const Case cases[] = {
        {4, 0, 23, 10, 1750.75}, {100, 0, 23, 10, 1750.75}, {2, 0, 17, 7, 1500.5},
        {4, 2, 6, 3, 250.25},    {2, 2, 0, 0, 0},           {1, 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rows " << c.from << " to " << c.end);
        EXPECT_EQ(c.hits, SummaryTable_SumHits(&table, c.end, c.from));
        EXPECT_EQ(c.users, SummaryTable_SumUsers(&table, c.end, c.from));
        EXPECT_EQ(c.bytes, SummaryTable_SumBytes(&table, c.end, c.from));
    }
    // Sums of 32-bit counts do not wrap.
    table.items[0]->hits = 0xFFFFFFFFu;
    table.items[1]->hits = 0xFFFFFFFFu;
    // Twice 0xFFFFFFFF needs 33 bits; a 32-bit sum would give 0xFFFFFFFE.
    EXPECT_EQ(0x1FFFFFFFEull, SummaryTable_SumHits(&table, 2, 0));
}

TEST_F(SummaryTableValuesTest, LookUpsByNameIgnoreCaseAndTakeTheFirstRow) {
    AddRows();
    struct Case {
        const char* name;
        uint32_t hits, users;
    };
    const Case cases[] = {
        {"/A.HTML", 10, 4}, {"/c.html", 5, 2}, {"/d.gif", 1, 1}, {"/missing", 0, 0}, {"", 0, 0}, {nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(c.hits, SummaryTable_HitsByName(&table, c.name));
        EXPECT_EQ(c.users, SummaryTable_UsersByName(&table, c.name));
    }

    // The other table: names in another case, one missing, one twice (the
    // first counts), and a row of its own.
    SummaryTable other;
    auto add = [&](const char* name, uint32_t hits, uint32_t visits) {
        uint32_t found = SummaryTable_FindOrAddName(&other, name);
        other.items[found - 1]->hits = hits;
        other.items[found - 1]->visits = visits;
    };
    add("/B.HTML", 100, 10);
    add("/a.html", 20, 2);
    add("/x.html", 1000, 100);
    add("/d.GIF", 3, 1);
    // The twin is appended by hand because the look-up would answer the existing "/a.html" row
    // instead of making a second. The count must be raised as well, or the new row would lie past
    // the valid rows.
    NameTableItem* twin = NameTableItem_New("/A.html");
    twin->hits = 5000;
    other.items.push_back(twin);
    ++other.count;
    EXPECT_EQ(20u, SummaryTable_HitsByName(&other, "/A.HTML"));
    // 20 + 100 + 3; the 5000 hits of the twin and the 1000 of "/x.html" stay out.
    EXPECT_EQ(123u, SummaryTable_SumHitsByName(&table, 100, 0, &other));  // a, b and d; C is not there
    EXPECT_EQ(13u, SummaryTable_SumUsersByName(&table, 100, 0, &other));
    // The end comes before the start in the arguments: this is rows 1 and 2, of which only
    // "/b.html" has a match.
    EXPECT_EQ(100u, SummaryTable_SumHitsByName(&table, 3, 1, &other));
    EXPECT_EQ(0u, SummaryTable_SumHitsByName(&table, 1, 1, &other));
}

TEST_F(SummaryTableValuesTest, TopRowNamesComeFromTheUnsortedCopy) {
    AddRows();
    // The copy must be taken before the swap below, since it keeps the order the rows have at this
    // moment.
    ASSERT_EQ(1, SummaryTable_Snapshot(&table));
    std::swap(table.items[0], table.items[3]);  // the sort moves rows; the copy keeps them
    char out[32];
    SummaryTable_TopRowName(&table, false, 0, out, sizeof out);
    EXPECT_STREQ("/a.html", out);
    // Reversed counting applies to the copy too: row 0 is its last entry, 4 - 1 - 0 = 3.
    SummaryTable_TopRowName(&table, true, 0, out, sizeof out);
    EXPECT_STREQ("/d.gif", out);
    SummaryTable_TopRowName(&table, false, 4, out, sizeof out);
    EXPECT_STREQ("", out);
    EXPECT_EQ("/d.gif", Name(false, 0));
}

}  // namespace
ZAN_NAMESPACE_END
