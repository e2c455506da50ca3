/*
 * Tests the counting and finishing of query pairs, mostly through one small profile whose tables
 * are read back after a few hits. Make builds the tree, the map files and the tables in that
 * order, and Count sends one hit of a color and a size through QueryPair_Count. The helpers row,
 * cell and table then look the counts up by pool index. Several tests count the same pair twice or
 * more, because the second meeting may take the remembered row and cell instead of the full
 * lookup. Hit totals of rows and tables are read only after QueryPairTables_Finish.
 */
#include "customanalysis/QueryPairTables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "analysis/NameTableItem.h"
#include "customanalysis/QueryMapFiles.h"
#include "customanalysis/QueryTestProfiles.h"
#include "customanalysis/QueryTree.h"
#include "foundation/EngineTestFixture.h"
#include "foundation/StringPool.h"

ZAN_NAMESPACE_BEGIN
namespace {

// Gives the row back through the visitor table's own destroy call, also when a failed ASSERT
// leaves the test early.
struct RowDeleter {
    void operator()(NameTableItem* row) const { NameTableItem_Destroy(row, kVisitorTableNumber); }
};
using VisitorRow = std::unique_ptr<NameTableItem, RowDeleter>;

// One two-parameter profile on /order.asp (color, size) at index 0, with a
// map file for color when the test writes one.
class QueryPairTablesTest : public EngineTestFixture {
protected:
    // The base class sets up the engine first, since DatfilesFolder is asked of it; the folder
    // must exist before a test writes a map file into it.
    void SetUp() override {
        EngineTestFixture::SetUp();
        std::filesystem::create_directories(engine.DatfilesFolder());
    }
    // Tests that never call Make arrive here with null pointers, as the fields start out null.
    void TearDown() override {
        QueryPairTables_Free(tables_);
        QueryMapFiles_Free(maps_);
        QueryTree_Free(tree_);
    }
    // A map file must be written before this call, because the map files are loaded here. Called
    // once per test: tables_ is overwritten without being freed, so a test that wants new tables
    // releases the old ones and sets counting_.tables itself.
    void Make(const std::string& colorMap = "") {
        qvQueryProfileList profiles{QueryTestProfile("Colors", "/order.asp", {{"color", colorMap}, {"size", ""}})};
        QueryTree_Build(&profiles, &tree_);
        QueryMapFiles_Load(tree_, &maps_);
        tables_ = QueryPairTables_New();
        counting_.tree = tree_;
        counting_.maps = maps_;
        counting_.tables = tables_;
    }
    // The pair's texts are views of the caller's strings, which outlive the call. holdValues stays
    // false in these tests, so the per-hit list of values is not used.
    int Count(const char* color, const char* size, NameTableItem* visitor) {
        QueryPairVector pairs{{"color", color}, {"size", size}};
        return QueryPair_Count(counting_, "/order.asp", pairs, visitor);
    }
    // Each call makes a separate row, and so a separate visit, although the address text is the
    // same: the marks of a visit live in the row's key lists, not under its address.
    static VisitorRow Visitor(uint32_t flags = 0) {
        VisitorRow row(NameTableItem_New("10.0.0.1"));
        row->flags = flags;
        return row;
    }
    // Adds an empty table when index 0 has none, so a test that must see whether a table exists
    // asks tables_ directly.
    QueryPairTable& table() { return (*tables_)[0]; }
    // Looking up a missing value adds an empty row, and cell adds an empty cell likewise. A
    // mistaken lookup therefore reads as zeros and also raises the sizes checked later.
    QueryPairRow& row(const char* value) { return table().rows[StringPool_Intern(value)]; }
    QueryCountCell& cell(const char* x, const char* y) { return row(x).cells[StringPool_Intern(y)]; }
    static std::vector<int32_t> Counts(const QueryCountCell& c) { return {c.hits(), c.visits(), c.firstTimeVisitors()}; }

    QueryTree* tree_ = nullptr;
    QueryMapFiles* maps_ = nullptr;
    QueryPairTables* tables_ = nullptr;
    // Keeps its remembered values, pairs and tables for the whole test, even when the tables are
    // replaced; each test starts with a new one.
    QueryPairCounting counting_;
};

TEST_F(QueryPairTablesTest, HitsOfOneVisitCountOneVisitAndTheFinishSetsTheHitTotals) {
    Make();
    VisitorRow visitor = Visitor();
    // The first hit puts the visit's marks into the visitor row; the next two find them and add
    // hits only, which gives 3 hits and 1 visit.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(1, Count("red", "L", visitor.get()));
    EXPECT_EQ((std::vector<int32_t>{3, 1, 0}), Counts(cell("red", "L")));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 0}), Counts(row("red").total)) << "hit totals wait for the finish";
    EXPECT_EQ((std::vector<int32_t>{0, 1, 0}), Counts(table().total));

    QueryPairTables_Finish(tables_);
    EXPECT_EQ((std::vector<int32_t>{3, 1, 0}), Counts(row("red").total));
    EXPECT_EQ((std::vector<int32_t>{3, 1, 0}), Counts(table().total));

    // A second finish (a second summary of the run, a report after a merge)
    // changes nothing.
    QueryPairTables_Finish(tables_);
    EXPECT_EQ((std::vector<int32_t>{3, 1, 0}), Counts(row("red").total));
    EXPECT_EQ((std::vector<int32_t>{3, 1, 0}), Counts(table().total));
    // The orders are filled anew by each finish; appending to the old ones would give two entries
    // here.
    ASSERT_EQ(1u, table().rowOrder.size());
    EXPECT_EQ(1u, table().rowOrder[0]->second.cellOrder.size());
}

TEST_F(QueryPairTablesTest, AnotherVisitorRowCountsAnotherVisit) {
    Make();
    VisitorRow first = Visitor(), second = Visitor();
    Count("red", "L", first.get());
    // The second row carries no marks yet, so this hit counts a new visit in the cell, the row and
    // the table. The hit after it adds nothing but a hit: 3 hits, 2 visits.
    Count("red", "L", second.get());
    Count("red", "L", second.get());
    EXPECT_EQ((std::vector<int32_t>{3, 2, 0}), Counts(cell("red", "L")));
    EXPECT_EQ(2, row("red").total.visits());
    EXPECT_EQ(2, table().total.visits());
}

TEST_F(QueryPairTablesTest, AVisitCountsEachCellRowAndTableOnceAndNoVisitorCountsEveryHit) {
    // The same hits once within one visit and once without a visitor row
    // (every hit its own visit): the visits of each cell, row and table.
    const char* const hits[][2] = {{"red", "L"}, {"red", "M"}, {"blue", "L"}, {"red", "L"}};
    struct Case {
        bool visitor;
        std::vector<int32_t> redL, redM, blueL;
        int32_t red, blue, table;
    };
    // Within one visit, red/M is a new cell and counts a visit there, but the row total of red
    // already has this visit and stays 1. Without a visitor the three red hits make 3 visits, the
    // blue one 1, and the table 4.
    const Case cases[] = {
        {true, {2, 1, 0}, {1, 1, 0}, {1, 1, 0}, 1, 1, 1},
        {false, {2, 2, 0}, {1, 1, 0}, {1, 1, 0}, 3, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visitor ? "one visit" : "no visitor");
        if (!tree_) {
            Make();
        } else {
            QueryPairTables_Release(&tables_);
            // The counting holds its own copy of the pointer, so both are set together; otherwise
            // it would count into the freed tables.
            counting_.tables = tables_ = QueryPairTables_New();
        }
        VisitorRow visitor = Visitor();
        for (const auto& hit : hits) ASSERT_EQ(1, Count(hit[0], hit[1], c.visitor ? visitor.get() : nullptr));
        EXPECT_EQ(c.redL, Counts(cell("red", "L")));
        EXPECT_EQ(c.redM, Counts(cell("red", "M")));
        EXPECT_EQ(c.blueL, Counts(cell("blue", "L")));
        EXPECT_EQ(c.red, row("red").total.visits());
        EXPECT_EQ(c.blue, row("blue").total.visits());
        EXPECT_EQ(c.table, table().total.visits());
    }
}

TEST_F(QueryPairTablesTest, FirstTimeVisitorsAreVisitsThatReceivedTheCookieLater) {
    Make();
    struct Case {
        const char* what;
        uint32_t flags;
        int32_t firstTime;
    } cases[] = {
        {"opened without the cookie, received it later", kRowSentCookie, 1},
        {"opened with the cookie", kRowSentCookie | kRowFirstHitCookie, 0},
        {"never sent a cookie", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QueryPairTables_Release(&tables_);
        tables_ = QueryPairTables_New();
        counting_.tables = tables_;
        // A new row for each case, so that no marks of the previous case suppress the visit.
        VisitorRow visitor = Visitor();
        Count("red", "L", visitor.get());  // the first hit, before the cookie
        // The flags change only after the first hit was counted, so a first-time visitor can be
        // noticed only on a later hit of the same visit. The third hit has the same flags and must
        // not count the visitor again.
        visitor->flags = c.flags;
        Count("red", "L", visitor.get());
        Count("red", "L", visitor.get());
        EXPECT_EQ(c.firstTime, cell("red", "L").firstTimeVisitors());
        EXPECT_EQ(c.firstTime, row("red").total.firstTimeVisitors());
        EXPECT_EQ(c.firstTime, table().total.firstTimeVisitors());
    }
}

TEST_F(QueryPairTablesTest, ValuesAreTranslatedAndComparedExactly) {
    qvtest::WriteFile(engine.DatfilesFolder() + "colors.map", "1,Red\n2,Light+Blue\n");
    Make("colors.map");
    VisitorRow visitor = Visitor();
    Count("1", "L", visitor.get());
    Count("9", "L", visitor.get());
    // The size has no map, yet its '+' still becomes a blank, so this hit lands in the cell "X L".
    // Colors 9 and 8 are both unlisted and together give their row 2 hits.
    Count("8", "X+L", visitor.get());
    Count("2", "L", visitor.get());
    QueryPairTables_Finish(tables_);
    std::vector<std::string> rows;
    for (const auto* r : table().rowOrder) rows.push_back(QueryPairTable::ValueText(r->first));
    // The row with 2 hits leads. The other two have 1 hit each, and Light Blue is expected before
    // Red although Red was counted first.
    EXPECT_EQ((std::vector<std::string>{"(not recognized)", "Light Blue", "Red"}), rows)
        << "unlisted values share one row; '+' shows as a blank";
    EXPECT_EQ(2, row("(not recognized)").total.hits());
    EXPECT_EQ(1, cell("(not recognized)", "X L").hits());
}

TEST_F(QueryPairTablesTest, AValueMetAgainIsTranslatedByTheNamesOfItsOwnParameterAndMapFiles) {
    qvtest::WriteFile(engine.DatfilesFolder() + "colors.map", "1,Red\n");
    Make("colors.map");
    // "1" as a color is "Red", as a size (no value names) it stays "1".
    for (int i = 0; i < 2; ++i) ASSERT_EQ(1, Count("1", "1", nullptr));
    EXPECT_EQ(2, cell("Red", "1").hits());

    // Other map files for the same counting: the value is translated anew.
    qvtest::WriteFile(engine.DatfilesFolder() + "colors.map", "1,Rot\n");
    QueryMapFiles* other = nullptr;
    // The maps loaded earlier keep their names although the file has been rewritten: maps_ still
    // gives "Red" below.
    QueryMapFiles_Load(tree_, &other);
    ASSERT_NE(nullptr, other);
    counting_.maps = other;
    ASSERT_EQ(1, Count("1", "1", nullptr));
    // Going back must drop what was remembered under the other maps, or this hit would land in
    // "Rot". Red ends with 2 + 1 = 3 hits and Rot with 1.
    counting_.maps = maps_;
    ASSERT_EQ(1, Count("1", "1", nullptr));
    // Freed only after the counting points at maps_ again and has counted a hit with it.
    QueryMapFiles_Free(other);
    EXPECT_EQ(1, cell("Rot", "1").hits());
    EXPECT_EQ(3, cell("Red", "1").hits());
    EXPECT_EQ(2u, table().rows.size());
}

TEST_F(QueryPairTablesTest, ValuesMetAgainCountInTheirOwnRowsAndCells) {
    // More values than the counting remembers, some short, some longer than
    // it keeps, some with '+': each met twice lands twice in its own row.
    Make();
    // Well above the 1024 places for known values, so many values push others out before they are
    // met again.
    constexpr int kValues = 3000;
    // For example, 3 gives "a+3", and 7 gives "7" followed by 30 x, which is 31 bytes and too long
    // for both the known values and the known pairs. The number keeps all the values distinct.
    auto value = [](int i) {
        return (i % 3 == 0 ? "a+" : "") + std::to_string(i) + (i % 7 == 0 ? std::string(30, 'x') : "");
    };
    // The rounds are the outer loop, so that 2999 other values come between the two meetings of a
    // value.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kValues; ++i)
            ASSERT_EQ(1, Count(value(i).c_str(), i % 2 ? "X+L" : "M", nullptr));
    QueryPairTables_Finish(tables_);
    ASSERT_EQ(static_cast<size_t>(kValues), table().rows.size());
    for (int i = 0; i < kValues; i += 97) {
        std::string shown = value(i);
        // The prefix "a+" has its '+' at position 1, which the translation turns into a blank.
        if (i % 3 == 0) shown[1] = ' ';
        EXPECT_EQ(2, cell(shown.c_str(), i % 2 ? "X L" : "M").hits()) << shown;
    }
    // Many of these pairs share the places of the known pairs: each still
    // counted into its own row's one cell, twice.
    for (const auto& [x, r] : table().rows) {
        ASSERT_EQ(1u, r.cells.size()) << StringPool_GetString(x);
        EXPECT_EQ(2, r.cells.begin()->second.hits()) << StringPool_GetString(x);
    }
}

TEST_F(QueryPairTablesTest, ShortValuesDifferingInAnyOneByteCountApart) {
    // Values of every length the counting remembers pairs of (and one
    // beyond), each also with any one byte changed, met by turns in two
    // rounds: a pair met again lands in its own row and cell only.
    Make();
    std::vector<std::string> values;
    // Lengths run from 1 to 16; at 16 the text no longer fits a known pair and takes the longer
    // way. Length n gives n + 1 values, 152 in all.
    for (size_t n = 1; n <= QueryPairCounting::KnownPair::kRoom + 1; ++n) {
        const std::string base(n, 'a');
        values.push_back(base);
        for (size_t at = 0; at < n; ++at) {
            std::string changed = base;
            changed[at] = 'b';
            values.push_back(changed);
        }
    }
    // Each value as the row with one cell "s" and as a cell of the row "f".
    for (int round = 0; round < 2; ++round)
        for (const std::string& value : values) {
            ASSERT_EQ(1, Count(value.c_str(), "s", nullptr));
            ASSERT_EQ(1, Count("f", value.c_str(), nullptr));
        }
    QueryPairTables_Finish(tables_);
    // The extra row is "f", which cannot be one of the values, as they consist of a and b only.
    // That makes 153 rows, and "f" itself has 152 cells.
    ASSERT_EQ(values.size() + 1, table().rows.size());
    EXPECT_EQ(values.size(), row("f").cells.size());
    for (const std::string& value : values) {
        ASSERT_EQ(1u, row(value.c_str()).cells.size()) << value;
        EXPECT_EQ(2, cell(value.c_str(), "s").hits()) << value;
        EXPECT_EQ(2, cell("f", value.c_str()).hits()) << value;
    }
}

TEST_F(QueryPairTablesTest, APairMetAgainAfterItsTableWasDroppedCountsInTheNewTable) {
    // The counting remembers where a pair was counted; the tables are
    // cleared or replaced from outside between periods.
    Make();
    // Each case takes away or replaces the table that the counting remembers. Some renew the mark
    // of the map, while assigning a table leaves the map and the table's address as they were, so
    // that only the table's own mark shows the change.
    struct Case {
        const char* what;
        std::function<void()> drop;
    } cases[] = {
        {"tables cleared", [this] { tables_->clear(); }},
        {"table erased", [this] { tables_->erase(0); }},
        {"table erased by position", [this] { tables_->erase(tables_->find(0)); }},
        {"table extracted", [this] { tables_->extract(0); }},
        {"tables assigned empty ones", [this] { *tables_ = QueryPairTables(); }},
        {"tables swapped with empty ones",
         [this] {
             // After the swap the counted table belongs to this local map and is destroyed with
             // it, so a pointer still remembered would dangle.
             QueryPairTables empty;
             tables_->swap(empty);
         }},
        {"tables moved away (the moved-to map keeps its counts)",
         [this] {
             // The move hands over the table itself, so a remembered pointer would still reach a
             // living table, but one in the wrong map. The renewed mark of the emptied map
             // prevents that.
             QueryPairTables moved(std::move(*tables_));
             ASSERT_EQ(2, moved[0].rows[StringPool_Intern("red")].cells[StringPool_Intern("L")].hits());
             Count("blue", "S", nullptr);  // counted into the emptied map, not the moved-to one
             EXPECT_EQ(1u, moved[0].rows.size());
             // Removes the blue row again, since the check after the drop expects a single row.
             tables_->clear();
         }},
        {"tables freed and made anew",
         [this] {
             QueryPairTables_Release(&tables_);
             tables_ = QueryPairTables_New();
             counting_.tables = tables_;
         }},
        {"table assigned an empty one", [this] { table() = QueryPairTable(); }},
        {"table assigned a copy of another",
         [this] {
             // The copy brings 5 hits to the same table address. The next hit must find the new
             // cell and make it 6, not write to the erased one.
             QueryPairTable other;
             other.rows[StringPool_Intern("red")].cells[StringPool_Intern("L")].counters[0] = 5;
             table() = other;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tables_->clear();
        // The first hit makes the row and cell, and the second can take them from the remembered
        // places, so the pair is known before the drop.
        for (int i = 0; i < 2; ++i) ASSERT_EQ(1, Count("red", "L", nullptr));
        ASSERT_EQ(2, cell("red", "L").hits());
        c.drop();
        // Asks count first, because cell would add the table. Kept is 5 for the copied table and 0
        // in the other cases.
        const int32_t kept = tables_->count(0) ? cell("red", "L").hits() : 0;
        ASSERT_EQ(1, Count("red", "L", nullptr));
        EXPECT_EQ(kept + 1, cell("red", "L").hits());
        EXPECT_EQ(1u, table().rows.size());
    }
}

TEST_F(QueryPairTablesTest, RowsDifferingInCaseAreTwoRows) {
    Make();
    Count("Red", "L", nullptr);
    Count("red", "L", nullptr);
    EXPECT_EQ(2u, table().rows.size());
}

TEST_F(QueryPairTablesTest, ThePairVectorMustHoldTwoEntries) {
    Make();
    QueryPairVector one{{"color", "red"}};
    QueryPairVector three{{"color", "red"}, {"size", "L"}, {"size", "M"}};
    EXPECT_EQ(0, QueryPair_Count(counting_, "/order.asp", one, nullptr));
    EXPECT_EQ(0, QueryPair_Count(counting_, "/order.asp", three, nullptr));
    // Refused for two reasons, the null entry and the three pairs.
    EXPECT_EQ(0, QueryPair_CountRegExp(counting_, "/x*", nullptr, three, nullptr));
    // A refused pair must not leave an empty table behind; table() would add one and hide that.
    EXPECT_TRUE(tables_->empty());
}

TEST_F(QueryPairTablesTest, TheFinishOrdersRowsByHitsAndCellsByHitsVisitsAndFirstTimeVisitors) {
    Make();
    QueryPairTable& t = table();
    // Writes the counters directly, so hits and visits can be chosen freely without going through
    // visits and ids.
    auto put = [&](const char* x, const char* y, int32_t hits, int32_t visits) {
        QueryCountCell& c = t.rows[StringPool_Intern(x)].cells[StringPool_Intern(y)];
        c.counters[0] = hits;
        c.counters[1] = visits;
    };
    put("five", "a", 5, 1);
    put("nine", "a", 9, 1);
    put("seven", "a", 7, 1);
    put("four", "few", 4, 1);
    put("four", "many", 4, 3);
    QueryPairTables_Finish(tables_);
    std::vector<std::string> rows;
    for (const auto* r : t.rowOrder) rows.push_back(QueryPairTable::ValueText(r->first));
    // "four" comes second because its two cells add up to 4 + 4 = 8 hits, between 9 and 7.
    EXPECT_EQ((std::vector<std::string>{"nine", "four", "seven", "five"}), rows);
    const QueryPairRow& four = t.rows[StringPool_Intern("four")];
    ASSERT_EQ(2u, four.cellOrder.size());
    // Both cells have 4 hits, so the visits decide: 3 before 1.
    EXPECT_STREQ("many", QueryPairTable::ValueText(four.cellOrder[0]->first));
    EXPECT_EQ(8, four.total.hits());
    EXPECT_EQ(29, t.total.hits());
}

TEST_F(QueryPairTablesTest, IdsRunFromOneToTheLargestAndStartAgain) {
    // The counter belongs to the engine, not to the tables, so the test sets its start instead of
    // relying on what was counted before.
    QueryAnalysis_SetLastID(0);
    EXPECT_EQ(1, QueryAnalysis_NextID());
    EXPECT_EQ(2, QueryAnalysis_NextID());
    // The next id is the largest int32_t; the one after it must be 1, not 0 or a negative number,
    // as -1 stands for a cell without an id.
    QueryAnalysis_SetLastID(std::numeric_limits<int32_t>::max() - 1);
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), QueryAnalysis_NextID());
    EXPECT_EQ(1, QueryAnalysis_NextID());
}

TEST_F(QueryPairTablesTest, ReleaseClearsThePointer) {
    QueryPairTables* tables = QueryPairTables_New();
    // A map of its own, still to be freed after the one it was made from is gone.
    QueryPairTables* like = QueryPairTables_NewLike(tables);
    ASSERT_NE(nullptr, like);
    QueryPairTables_Release(&tables);
    EXPECT_EQ(nullptr, tables);
    QueryPairTables_Release(nullptr);
    QueryPairTables_Finish(nullptr);
    QueryPairTables_Free(like);
}

}  // namespace
ZAN_NAMESPACE_END
