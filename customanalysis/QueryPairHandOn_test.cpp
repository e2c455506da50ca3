// Visits that go on across midnight in the two-parameter tables: two days,
// the second taking over the open visitors of the first, merged, give the
// tables of one context that counted every hit.
#include "customanalysis/QueryPairHandOn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if !ZAN_FLAVOR_STREAM  // the web engine's analysis
#include "webanalysis/AnalysisContext.h"
#include "customanalysis/QueryAnalysis.h"
#include "customanalysis/QueryPairStore.h"
#include "customanalysis/QueryTestProfiles.h"
#include "foundation/ByteCoding.h"
#include "webanalysis/DayByDayAnalysis.h"
#include "webanalysis/HitTestSupport.h"

ZAN_NAMESPACE_BEGIN
namespace {

// A hit of the script: which visitor, on which day (0 or 1), which pair.
struct PairHit {
    const char* visitor;
    int day;
    const char* color;
    const char* size;
};

// Visitor flags: A's visit began without the cookie and received it (a
// first-time visitor); B's began with it; C never sent one.
uint32_t FlagsOf(const std::string& visitor) {
    if (visitor == "A") return kRowSentCookie;
    if (visitor == "B") return kRowSentCookie | kRowFirstHitCookie;
    return 0;
}

// "row/cell: hits visits first-time" of every cell and total in report
// order, after the finish.
std::string TablesText(QueryPairTables* tables) {
    QueryPairTables_Finish(tables);
    std::string text;
    auto counts = [](const QueryCountCell& c) {
        return std::to_string(c.hits()) + " " + std::to_string(c.visits()) + " " +
               std::to_string(c.firstTimeVisitors()) + "\n";
    };
    for (const auto& [index, table] : *tables) {
        text += "table " + std::to_string(index) + ": " + counts(table.total);
        for (const auto* row : table.rowOrder) {
            text += std::string(QueryPairTable::ValueText(row->first)) + ": " + counts(row->second.total);
            for (const auto* cell : row->second.cellOrder)
                text += std::string(QueryPairTable::ValueText(row->first)) + "/" +
                        QueryPairTable::ValueText(cell->first) + ": " + counts(cell->second);
        }
    }
    return text;
}

class QueryPairHandOn : public HitAnalysisTest {
protected:
    void SetUp() override {
        HitAnalysisTest::SetUp();
        MakeRun({VisitorTracking});
    }
    void TearDown() override {
        for (ReportRunPtr& p : contexts_) p.reset();
        HitAnalysisTest::TearDown();
    }
    // A context of its own with the query analysis of /order.asp (color,
    // size), its visitor table empty.
    AnalysisContext* Context() {
        contexts_.emplace_back(ReportRun_New(profile_.get(), profilePath().c_str(), nullptr, 0, kHitTestMarch1,
                                             kHitTestMarch1 + 2 * 86400 - 1, kRunModeAnalyse, nullptr, nullptr,
                                             nullptr, 0));
        EXPECT_EQ(1, CloneRunAnalysis(contexts_.back().get(), run_.get(), true));
        AnalysisContext* c = contexts_.back()->analysis;
        qvQueryProfileList profiles{QueryTestProfile("Orders", "/order.asp", {{"color", ""}, {"size", ""}})};
        c->attachments[static_cast<size_t>(RunAttachmentKind::kQueryAnalysis)] =
            QueryAnalysis_FromProfiles(std::make_unique<qvQueryProfileList>(std::move(profiles)));
        return c;
    }
    static NameTableItem* VisitorIn(AnalysisContext* c, const std::string& name, uint32_t time) {
        // The row of the name (a visitor handed on has one), else a new one.
        uint32_t flags = 0;
        uint32_t found = SummaryTable_Find(c->templateTables.visitorTable, name.c_str(), nullptr, &flags);
        if (!found) found = SummaryTable_Insert(c->templateTables.visitorTable, name.c_str(), nullptr, time, true, &flags);
        EXPECT_NE(0u, found);
        NameTableItem* row = c->templateTables.visitorTable->items[found - 1];
        row->flags |= FlagsOf(name);
        row->lastUse = time;
        return row;
    }
    static void Count(AnalysisContext* c, NameTableItem* visitor, const PairHit& hit) {
        QueryAnalysis* analysis = QueryAnalysisOf(c);
        QueryPairCounting counting;
        counting.tree = analysis->tree;
        counting.maps = analysis->maps;
        counting.tables = analysis->pairs;
        QueryPairVector pairs{{"color", hit.color}, {"size", hit.size}};
        ASSERT_EQ(1, QueryPair_Count(counting, "/order.asp", pairs, visitor));
    }

    std::vector<ReportRunPtr> contexts_;
};

TEST_F(QueryPairHandOn, DaysThatHandTheirVisitsOnGiveTheTablesOfOnePass) {
    // Each script holds the hits of the day before first.
    struct Case {
        const char* what;
        std::vector<PairHit> hits;
    } cases[] = {
        {"the same cell before and after midnight",
         {{"A", 0, "red", "L"}, {"A", 1, "red", "L"}, {"C", 1, "red", "L"}}},
        {"another cell of the same row after midnight",
         {{"A", 0, "red", "L"}, {"B", 0, "red", "M"}, {"A", 1, "red", "M"}, {"B", 1, "red", "M"}}},
        {"another row after midnight, and a cell the visit never came back to",
         {{"C", 0, "blue", "S"}, {"C", 0, "red", "L"}, {"C", 1, "blue", "S"}, {"A", 1, "green", "S"}}},
        {"only the day before",
         {{"A", 0, "red", "L"}, {"B", 0, "red", "M"}}},
        {"a first-time visitor that began before midnight",
         {{"A", 0, "red", "L"}, {"A", 0, "blue", "M"}, {"A", 1, "blue", "M"}, {"A", 1, "blue", "S"},
          {"B", 1, "blue", "M"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnalysisContext* whole = Context();
        AnalysisContext* days[2] = {Context(), Context()};
        std::map<std::string, NameTableItem*> wholeVisitors;
        bool handed = false;
        for (const PairHit& hit : c.hits) {
            const uint32_t time = kHitTestMarch1 + 86400 - 600 + static_cast<uint32_t>(hit.day) * 1200;
            if (hit.day == 1 && !handed) {
                ASSERT_TRUE(HandOnOpenVisitors(days[0], days[1], {}, {}));
                handed = true;
            }
            NameTableItem*& one = wholeVisitors[hit.visitor];
            if (!one) one = VisitorIn(whole, hit.visitor, time);
            Count(whole, one, hit);
            Count(days[hit.day], VisitorIn(days[hit.day], hit.visitor, time), hit);
        }
        QueryPairTables merged;
        for (AnalysisContext* day : days) ASSERT_EQ(1, QueryPairTables_Merge(&merged, QueryAnalysisOf(day)->pairs));
        const std::string expected = TablesText(QueryAnalysisOf(whole)->pairs);
        EXPECT_EQ(expected, TablesText(&merged));
        // The second day alone shows only what its own hits counted.
        const std::string second = TablesText(QueryAnalysisOf(days[1])->pairs);
        for (const PairHit& hit : c.hits) {
            const bool counted = std::any_of(c.hits.begin(), c.hits.end(), [&](const PairHit& h) {
                return h.day == 1 && std::string(h.color) == hit.color && std::string(h.size) == hit.size;
            });
            if (!counted) {
                EXPECT_EQ(std::string::npos, second.find(std::string(hit.color) + "/" + hit.size)) << second;
            }
        }
    }
}

TEST_F(QueryPairHandOn, AStoredDayHandsItsVisitsOnAsTheDayInMemoryDoes) {
    // The day before as the update reads it back: its tables through the
    // stored block into a context without a tree.
    AnalysisContext* day = Context();
    NameTableItem* visitor = VisitorIn(day, "A", kHitTestMarch1 + 86000);
    Count(day, visitor, {"A", 0, "red", "L"});
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    ASSERT_NE(0u, QueryPairTables_Save(QueryAnalysisOf(day)->pairs, QueryAnalysisOf(day)->profiles, out));

    AnalysisContext* read = Context();
    QueryAnalysis* readQueries = QueryAnalysisOf(read);
    QueryTree_Free(readQueries->tree);
    readQueries->tree = nullptr;
    ByteReader in(bytes.data(), bytes.size());
    ASSERT_NE(0u, QueryPairTables_Load(readQueries->pairs, readQueries->profiles, in));
    NameTableItem* stored = VisitorIn(read, "A", kHitTestMarch1 + 86000);
    for (uint32_t list : {kKeysCustom1, kKeysCustom2}) {
        const SubKeyList& keys = visitor->keyLists()[list];
        for (uint32_t i = 0; i < keys.count; ++i) ASSERT_EQ(1, NameTableItem_AddUniqueKey(stored, list, keys.keys[i]));
    }

    AnalysisContext* next = Context();
    ASSERT_TRUE(HandOnOpenVisitors(read, next, {}, {}));
    Count(next, VisitorIn(next, "A", kHitTestMarch1 + 86500), {"A", 1, "red", "L"});
    const QueryPairTable& table = QueryAnalysisOf(next)->pairs->at(0);
    EXPECT_EQ(0, table.total.visits());
    const QueryPairRow& row = table.rows.begin()->second;
    EXPECT_EQ(0, row.total.visits());
    EXPECT_EQ(1, row.cells.begin()->second.hits());
    EXPECT_EQ(0, row.cells.begin()->second.visits());
}

// An update that resumes a stored day in a new process: the id counter
// starts again, the tree's table ids are new, and the visit still open
// counts on.
TEST_F(QueryPairHandOn, ADayReadBackToGoOnWithCountsItsOpenVisitsOnce) {
    QueryAnalysis_SetLastID(0);
    AnalysisContext* day = Context();
    NameTableItem* visitor = VisitorIn(day, "A", kHitTestMarch1 + 3600);
    Count(day, visitor, {"A", 0, "red", "L"});
    Count(day, visitor, {"A", 0, "blue", "L"});
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    ASSERT_NE(0u, QueryPairTables_Save(QueryAnalysisOf(day)->pairs, QueryAnalysisOf(day)->profiles, out));

    QueryAnalysis_SetLastID(0);
    AnalysisContext* resumed = Context();
    NameTableItem* stored = VisitorIn(resumed, "A", kHitTestMarch1 + 3600);
    for (uint32_t list : {kKeysCustom1, kKeysCustom2}) {
        const SubKeyList& keys = visitor->keyLists()[list];
        for (uint32_t i = 0; i < keys.count; ++i) ASSERT_EQ(1, NameTableItem_AddUniqueKey(stored, list, keys.keys[i]));
    }
    QueryAnalysis* queries = QueryAnalysisOf(resumed);
    ByteReader in(bytes.data(), bytes.size());
    ASSERT_NE(0u, QueryPairTables_Load(queries->pairs, queries->profiles, in));
    ASSERT_TRUE(QueryAnalysis_GoOnWithStored(resumed));

    // A new visitor first, so that new cells take the ids a new process
    // hands out first.
    Count(resumed, VisitorIn(resumed, "C", kHitTestMarch1 + 7200), {"C", 0, "green", "M"});
    Count(resumed, VisitorIn(resumed, "C", kHitTestMarch1 + 7200), {"C", 0, "green", "S"});
    Count(resumed, stored, {"A", 0, "red", "L"});
    Count(resumed, stored, {"A", 0, "green", "M"});
    Count(resumed, stored, {"A", 0, "green", "S"});
    // A is a first-time visitor: once in each cell, row and the table.
    EXPECT_EQ("table 0: 7 2 1\n"
              "green: 4 2 1\n"
              "green/M: 2 2 1\n"
              "green/S: 2 2 1\n"
              "red: 2 1 1\n"
              "red/L: 2 1 1\n"
              "blue: 1 1 1\n"
              "blue/L: 1 1 1\n",
              TablesText(queries->pairs));
}

}  // namespace
ZAN_NAMESPACE_END
#endif
