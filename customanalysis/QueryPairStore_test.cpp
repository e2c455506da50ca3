/*
 * Checks the stored block byte by byte, the way back into tables, and the merge. Blocks come from
 * two sources: QueryPairTables_Save, and the Bytes builder, which can also make blocks the writer
 * does not, such as cells with five counters. Tables are filled directly through their maps. Rows
 * and cells are keyed by indexes of the shared string pool, so expected and loaded entries meet
 * under the same key.
 */
#include "customanalysis/QueryPairStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "customanalysis/QueryTestProfiles.h"
#include "foundation/StringPool.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace query_pair_store_test {

// Interning a text again gives the index it already has, so this finds entries the loader made
// from the same text.
uint32_t Key(const char* text) { return StringPool_Intern(text); }

// The ids default to -1, the value a cell made by a merge has, so totals can be written with
// counters alone.
QueryCountCell Cell(int32_t hits, int32_t visits, int32_t first, int32_t visitId = -1, int32_t visitorId = -1) {
    QueryCountCell cell;
    cell.counters[0] = hits;
    cell.counters[1] = visits;
    cell.counters[2] = first;
    cell.visitId = visitId;
    cell.visitorId = visitorId;
    return cell;
}

std::vector<int32_t> Counts(const QueryCountCell& c) { return {c.hits(), c.visits(), c.firstTimeVisitors()}; }

// Bytes of a stored block built by hand.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& Text(const char* text) {
        data.insert(data.end(), text, text + std::strlen(text) + 1);
        return *this;
    }
    // The store's own writer appends the value, so hand-built blocks follow its byte order.
    // Returning *this lets a block be chained in the order it is stored.
    Bytes& U32(uint32_t value) {
        ByteWriter(data).PutU32(value);
        return *this;
    }
};

qvQueryProfileList OrderProfiles() {
    return {QueryTestProfile("Orders", "/order.asp", {{"color", ""}, {"size", ""}})};
}

// The /order.asp table with row red holding cell L (hits 3, visits 1,
// first-time 0, visit id 5, visitor id -1).
QueryPairTables OrderTables() {
    QueryPairTables tables;
    QueryPairRow& red = tables[0].rows[Key("red")];
    red.cells[Key("L")] = Cell(3, 1, 0, 5, -1);
    red.total = Cell(0, 1, 0);
    tables[0].total = Cell(0, 1, 0);
    return tables;
}

TEST(QueryPairStoreTest, AnEmptyMapIsTheTagAndACountOfZero) {
    QueryPairTables tables;
    qvQueryProfileList profiles = OrderProfiles();
    std::vector<uint8_t> out;
    ByteWriter writer(out);
    // 19 bytes of tag with its zero, and 4 of count.
    EXPECT_EQ(QueryPairTables_Save(&tables, &profiles, writer), 23u);
    EXPECT_EQ(out, Bytes().Text("2DQueryAnalysisSet").U32(0).data);
}

TEST(QueryPairStoreTest, ATableIsWrittenAsItsKeyRowsCellsAndTotals) {
    QueryPairTables tables = OrderTables();
    qvQueryProfileList profiles = OrderProfiles();
    std::vector<uint8_t> out;
    ByteWriter writer(out);
    size_t written = QueryPairTables_Save(&tables, &profiles, writer);
    Bytes expected;
    expected.Text("2DQueryAnalysisSet").U32(1).Text("/order.asp").Text("color").Text("size");
    expected.U32(1).Text("red").U32(1).Text("L");
    // A cell in stored order: visit id 5, visitor id -1 as 0xFFFFFFFF, then 3 for the number of
    // counters, then hits 3, visits 1 and first-time 0. The two threes mean different things.
    for (uint32_t v : {5u, 0xFFFFFFFFu, 3u, 3u, 1u, 0u}) expected.U32(v);
    for (uint32_t v : {0xFFFFFFFFu, 0xFFFFFFFFu, 3u, 0u, 1u, 0u}) expected.U32(v);  // row total
    for (uint32_t v : {0xFFFFFFFFu, 0xFFFFFFFFu, 3u, 0u, 1u, 0u}) expected.U32(v);  // table total
    EXPECT_EQ(out, expected.data);
    EXPECT_EQ(written, out.size());

    // A table whose index names no profile cannot be keyed.
    QueryPairTables orphan;
    // Naming the index is enough to make an empty table at 3, while the list has only profile 0.
    // The tag and the count are already written when the key fails, so only the result is checked.
    orphan[3];
    std::vector<uint8_t> none;
    ByteWriter second(none);
    EXPECT_EQ(QueryPairTables_Save(&orphan, &profiles, second), 0u);
}

TEST(QueryPairStoreTest, StoredTablesFindTheirProfileByPageAndNamesWhateverTheCase) {
    QueryPairTables stored = OrderTables();
    // The key is stored in upper case while the profiles below use lower case, so each match also
    // tests the comparison without regard to case.
    qvQueryProfileList written{QueryTestProfile("Orders", "/A.ASP", {{"COLOR", ""}, {"SIZE", ""}})};
    std::vector<uint8_t> block;
    ByteWriter writer(block);
    ASSERT_GT(QueryPairTables_Save(&stored, &written, writer), 0u);

    struct Case {
        const char* name;
        qvQueryProfileList profiles;
        int32_t index;  // -1: the table is read past
    };
    std::vector<Case> cases = {
        {"same profile in lower case", {QueryTestProfile("A", "/a.asp", {{"color", ""}, {"size", ""}})}, 0},
        {"profile moved behind another",
         {QueryTestProfile("B", "/b.asp", {{"x", ""}, {"y", ""}}),
          QueryTestProfile("A", "/a.asp", {{"color", ""}, {"size", ""}})},
         1},
        {"first of two matching profiles",
         {QueryTestProfile("A", "/a.asp", {{"color", ""}, {"size", ""}}),
          QueryTestProfile("A2", "/a.asp", {{"color", ""}, {"size", ""}})},
         0},
        {"profile now has three parameters",
         {QueryTestProfile("A", "/a.asp", {{"color", ""}, {"size", ""}, {"fit", ""}})},
         -1},
        {"parameters swapped", {QueryTestProfile("A", "/a.asp", {{"size", ""}, {"color", ""}})}, -1},
        {"no profile", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueryPairTables tables;
        ByteReader in(block.data(), block.size());
        // The whole block is consumed even when its table is dropped, so whatever came behind it
        // would still be read in its place.
        EXPECT_EQ(QueryPairTables_Load(&tables, &c.profiles, in), block.size());
        if (c.index < 0) {
            EXPECT_TRUE(tables.empty());
            continue;
        }
        ASSERT_EQ(tables.size(), 1u);
        const QueryCountCell& cell = tables.at(c.index).rows.at(Key("red")).cells.at(Key("L"));
        EXPECT_EQ(Counts(cell), (std::vector<int32_t>{3, 1, 0}));
        EXPECT_EQ(cell.visitId, 5);
        EXPECT_EQ(cell.visitorId, -1);
    }
}

TEST(QueryPairStoreTest, LoadingReplacesTheCellsOfTheSameTextsAndKeepsTheOthers) {
    qvQueryProfileList profiles = OrderProfiles();
    QueryPairTables stored = OrderTables();
    std::vector<uint8_t> block;
    ByteWriter writer(block);
    QueryPairTables_Save(&stored, &profiles, writer);

    QueryPairTables tables;
    // red/L is in the block too and must give way to 3, 1, 0; blue/S is not and must survive.
    tables[0].rows[Key("red")].cells[Key("L")] = Cell(9, 9, 9);
    tables[0].rows[Key("blue")].cells[Key("S")] = Cell(1, 1, 1);
    ByteReader in(block.data(), block.size());
    ASSERT_EQ(QueryPairTables_Load(&tables, &profiles, in), block.size());
    EXPECT_EQ(Counts(tables[0].rows[Key("red")].cells[Key("L")]), (std::vector<int32_t>{3, 1, 0}));
    EXPECT_EQ(Counts(tables[0].rows[Key("blue")].cells[Key("S")]), (std::vector<int32_t>{1, 1, 1}));
}

// A block with one cell whose counter count is given.
std::vector<uint8_t> BlockWithCounters(uint32_t count) {
    Bytes b;
    b.Text("2DQueryAnalysisSet").U32(1).Text("/order.asp").Text("color").Text("size");
    b.U32(1).Text("red").U32(1).Text("L").U32(5).U32(0xFFFFFFFFu).U32(count);
    // The counters run 10, 11, 12 and so on, while both totals below are 7, 8, 9, so a reader that
    // lost its place in the cell shows up as wrong totals.
    for (uint32_t i = 0; i < count; ++i) b.U32(10 + i);
    for (int total = 0; total < 2; ++total) b.U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(3).U32(7).U32(8).U32(9);
    return b.data;
}

TEST(QueryPairStoreTest, ACellOfAnotherCounterCountKeepsItsPlaceInTheBlock) {
    qvQueryProfileList profiles = OrderProfiles();
    struct Case {
        uint32_t count;
        std::vector<int32_t> cell;
    };
    // Missing counters read as 0, so a count of 2 gives 10, 11, 0. Of 5 counters the last two, 13
    // and 14, are read and dropped.
    for (const Case& c : std::vector<Case>{{0, {0, 0, 0}}, {2, {10, 11, 0}}, {3, {10, 11, 12}}, {5, {10, 11, 12}}}) {
        SCOPED_TRACE(c.count);
        std::vector<uint8_t> block = BlockWithCounters(c.count);
        QueryPairTables tables;
        ByteReader in(block.data(), block.size());
        ASSERT_EQ(QueryPairTables_Load(&tables, &profiles, in), block.size());
        const QueryPairRow& red = tables[0].rows.at(Key("red"));
        EXPECT_EQ(Counts(red.cells.at(Key("L"))), c.cell);
        // What follows the cell is read in its place.
        EXPECT_EQ(Counts(red.total), (std::vector<int32_t>{7, 8, 9}));
        EXPECT_EQ(Counts(tables[0].total), (std::vector<int32_t>{7, 8, 9}));
    }
}

TEST(QueryPairStoreTest, ADamagedBlockIsBadAndLeavesTheTablesAsTheyWere) {
    qvQueryProfileList profiles = OrderProfiles();
    std::vector<uint8_t> good = BlockWithCounters(3);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    // Each shorter length from 0 up is tried; the full length is left out because it loads.
    for (size_t cut = 0; cut < good.size(); ++cut)
        cases.emplace_back("cut to " + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + cut));
    // All 17 counters are present, so only the limit can turn this block down.
    cases.emplace_back("too many counters", BlockWithCounters(kQueryPairMaxStoredCounters + 1));
    std::vector<uint8_t> huge = good;
    // Offset 19 is right behind the tag. The one real table reads well and the second finds no
    // text, so the loop ends long before the count does.
    EncodeFixed32(huge.data() + 19, 0x7FFFFFFF);  // table count
    cases.emplace_back("table count beyond the block", huge);
    std::vector<uint8_t> noZero = good;
    noZero.resize(19 + 4 + 5);  // the page text without its zero at the end
    cases.emplace_back("text without its zero", noZero);

    for (const auto& [name, block] : cases) {
        SCOPED_TRACE(name);
        QueryPairTables tables;
        // Placed at index 0, where the block's table would go, so that a load that wrote anything
        // before failing would show in the row count or the counters.
        tables[0].rows[Key("green")].cells[Key("M")] = Cell(4, 2, 1);
        // The reader sees exactly the block's bytes: a sanitized build
        // catches any read beyond them.
        std::vector<uint8_t> exact(block);
        ByteReader in(exact.data(), exact.size());
        EXPECT_EQ(QueryPairTables_Load(&tables, &profiles, in), 0u);
        ASSERT_EQ(tables.size(), 1u);
        ASSERT_EQ(tables[0].rows.size(), 1u);
        EXPECT_EQ(Counts(tables[0].rows[Key("green")].cells[Key("M")]), (std::vector<int32_t>{4, 2, 1}));
    }
}

TEST(QueryPairStoreTest, MergingAddsCountersByTextAndCopiesMissingTables) {
    QueryPairTables target, source;
    target[0].rows[Key("red")].cells[Key("L")] = Cell(2, 1, 1, 7, 8);
    target[0].rows[Key("red")].total = Cell(2, 1, 1);
    target[0].total = Cell(2, 1, 1);
    source[0].rows[Key("red")].cells[Key("L")] = Cell(3, 2, 0, 11, 12);
    source[0].rows[Key("red")].total = Cell(3, 2, 0);
    source[0].rows[Key("blue")].cells[Key("S")] = Cell(1, 1, 1, 13, 14);
    source[0].rows[Key("blue")].total = Cell(1, 1, 1);
    source[0].total = Cell(4, 3, 1);
    // Index 2 is absent from the target, so this table takes the copying path.
    source[2].rows[Key("x")].cells[Key("y")] = Cell(6, 5, 4, 21, 22);
    source[2].total = Cell(6, 5, 4);

    ASSERT_EQ(QueryPairTables_Merge(&target, &source), 1);
    const QueryCountCell& red = target[0].rows[Key("red")].cells[Key("L")];
    EXPECT_EQ(Counts(red), (std::vector<int32_t>{5, 3, 1}));
    EXPECT_EQ(red.visitId, 7);  // the target's ids stay
    const QueryCountCell& blue = target[0].rows[Key("blue")].cells[Key("S")];
    EXPECT_EQ(Counts(blue), (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(blue.visitId, -1);  // a new cell keeps -1
    EXPECT_EQ(Counts(target[0].rows[Key("red")].total), (std::vector<int32_t>{5, 3, 1}));
    // 2 + 4, 1 + 3 and 1 + 1: the source's table total is added as it stands, not worked out from
    // the rows.
    EXPECT_EQ(Counts(target[0].total), (std::vector<int32_t>{6, 4, 2}));
    // A table the target lacks is copied with its ids.
    EXPECT_EQ(target[2].rows[Key("x")].cells[Key("y")].visitId, 21);
    EXPECT_EQ(Counts(target[2].total), (std::vector<int32_t>{6, 5, 4}));

    // Counters stop at the largest value.
    QueryPairTables big;
    // A table without rows is enough, since totals are added apart from the rows. 2147483647 + 1
    // must stay at the limit and not turn negative.
    big[0].total = Cell(2147483647, 0, 0);
    QueryPairTables one;
    one[0].total = Cell(1, 0, 0);
    ASSERT_EQ(QueryPairTables_Merge(&big, &one), 1);
    EXPECT_EQ(big[0].total.hits(), 2147483647);
}

}  // namespace query_pair_store_test
}  // namespace
ZAN_NAMESPACE_END
