// The streaming-media engine's sorting of its tables before a report.
#include "streamanalysis/StreamTableSorting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace stream_table_sorting_test {

// Owns one context for the length of a test. The tables are allocated separately because table()
// indexes straight into templateTables.tables, which needs them to be there. Keep a holder
// uncopied: each destructor frees the context it points to.
struct ContextHolder {
    AnalysisContext* context = AnalysisContext_New();
    ContextHolder() { TemplateTables_AllocTables(&context->templateTables); }
    ~ContextHolder() { AnalysisContext_Free(context); }
    SummaryTable* table(uint32_t n) { return &context->templateTables.tables[n]; }
};

// The lookup answers a number that starts at 1, hence the - 1 for the row's place. The counters
// are set, not added, so a second call with the same name overwrites the first one's figures. The
// engine keeps users in visits.
NameTableItem* Add(SummaryTable* table, const char* name, uint32_t hits, uint32_t users = 0) {
    NameTableItem* row = SummaryTable_Row(table, SummaryTable_FindOrAddName(table, name) - 1);
    row->hits = hits;
    row->visits = users;
    return row;
}

// Lists the names by position in the item array, which is what a sort changes. It goes over items
// and not over count, so rows cut off behind the row count still show up here.
std::vector<std::string> Names(const SummaryTable* table) {
    std::vector<std::string> names;
    for (const NameTableItem* row : table->items) names.push_back(row->name ? row->name : "(free)");
    return names;
}

// The two rows are opposed on purpose: 9 hits with 1 user against 2 hits with 5 users, so the
// first place tells which key was used. Documents follow sortBy, while the referring sites have to
// give the same answer in both rounds.
TEST(StreamSorting, SortByTwoOrdersByUsersAndReferringSitesAlwaysByUsers) {
    for (uint32_t sortBy : {0u, 2u}) {
        SCOPED_TRACE(sortBy);
        ContextHolder h;
        h.context->sortBy = sortBy;
        for (uint32_t table : {StreamTable::TopDocuments, StreamTable::TopReferingSites}) {
            Add(h.table(table), "many-hits", 9, 1);
            Add(h.table(table), "many-users", 2, 5);
        }
        SortAllTables(h.context, false);
        EXPECT_EQ(sortBy == 2 ? "many-users" : "many-hits", Names(h.table(StreamTable::TopDocuments))[0]);
        EXPECT_EQ("many-users", Names(h.table(StreamTable::TopReferingSites))[0]);
    }
}

// Hits are 10, 9, 8, 7, 6 and 0, so user5 sorts to place 5 and the cut makes that place the row
// count: 5 rows shown, 1 free. The row itself stays in the item array, which is why its name can
// still be read at place 5.
TEST(StreamSorting, TheUsersTableEndsAtItsFirstRowWithoutHits) {
    ContextHolder h;
    SummaryTable* users = h.table(StreamTable::TopUsers);
    for (uint32_t i = 0; i < 6; ++i) Add(users, ("user" + std::to_string(i)).c_str(), i < 5 ? 10 - i : 0);
    SortAllTables(h.context, false);
    EXPECT_EQ(5u, users->count);
    EXPECT_EQ(1u, users->freeCount);
    EXPECT_EQ("user5", Names(users)[5]);
    SummaryTable full;
    Add(&full, "a", 1);
    EXPECT_EQ(1u, CutTableAtFirstEmpty(&full)) << "every row with hits: nothing changes";
    EXPECT_EQ(0u, full.freeCount);
    SummaryTable_Free(&full, 0, false);
}

// Two rows whose names differ in case stand for one company, one of them a top row and the other
// not. The merge has to add the second to the first before the sort, since the lists that lead to
// the rows hold the places from before it.
TEST(StreamSorting, ACachedCompanyRowMergesIntoItsTopTwin) {
    ContextHolder h;
    SummaryTable* companies = h.table(StreamTable::TopCompanies);
    // Counts through the slot functions instead of setting totals, so that the merge can be
    // checked on slot 3 as well as on the row's sums. Each call also adds 100 sent packets,
    // whatever its hits.
    auto hit = [&](const char* name, uint32_t time, uint32_t hits, uint32_t users) {
        uint32_t found =
            SummaryTable_FindOrAdd(kTableModeRows, nullptr, h.context, companies, name, nullptr, time, 10, 0, 10);
        NameTableItem* row = SummaryTable_Row(companies, found - 1);
        for (uint32_t i = 0; i < hits; ++i) NameTableItem_CountSlotHit(row, 3);
        for (uint32_t i = 0; i < users; ++i) NameTableItem_CountSlotVisit(row, 3);
        NameTableItem_MakeFigures(row)->packetsSent += 100;
        return row;
    };
    hit("Acme", 1, 4, 2);
    hit("Other Co", 100, 1, 1);  // Acme becomes a top row
    // Differs from the first row in case only, and must start as a separate row that is not a top
    // one; otherwise there would be nothing to merge.
    NameTableItem* cached = hit("ACME", 100, 3, 1);
    EXPECT_FALSE(cached->isTop);
    SortAllTables(h.context, true);
    // Place 0 belongs to the Others row, so the best company is at 1. The merged row has 4 + 3 = 7
    // hits and 2 + 1 = 3 users against 1 and 1 for Other Co, so it leads by either main key.
    const NameTableItem* first = companies->items[1];
    ASSERT_TRUE(first->name);
    EXPECT_STREQ("Acme", first->name);
    EXPECT_TRUE(first->isTop);
    EXPECT_EQ(7u, first->hits);
    EXPECT_EQ(3u, first->visits);
    EXPECT_EQ(7u, first->hitSlots.Get(3));
    EXPECT_EQ(100u, NameTableItem_Figures(first).packetsSent) << "the media figures of the cached row are not added";
    // The merged row is marked free but not deleted, so the pointer taken before the sort can
    // still be read.
    EXPECT_TRUE(cached->isFree);
    EXPECT_TRUE(companies->items[0]->isOther) << "the Others row stays first";
}

// Sorts the same four rows, entered as c, a, d, b, by one key after another. Keys 4 and 13 are not
// in the enum and must leave that entry order as it is.
TEST(StreamSorting, Keys) {
    auto row = [](const char* name, auto set) {
        NameTableItem* r = NameTableItem_New(name);
        set(r);
        return r;
    };
    struct Case {
        int key;
        std::vector<std::string> expected;
    };
    // Ties check that equal rows keep their order. By wait, c has 10 / 5 = 2 and b has 14 / 7 = 2,
    // so c stays before b. By view percent, d has no views and b no clip length; both count as 0
    // and d stays first. By rising quality, b has 50, a has 100, and c and d count as 101.
    const Case cases[] = {
        {kStreamSortHits, {"b", "c", "a", "d"}},    {kStreamSortUsers, {"c", "a", "d", "b"}},
        {kStreamSortAverage, {"d", "a", "b", "c"}}, {kStreamSortName, {"a", "b", "c", "d"}},
        {kStreamSortWait, {"a", "c", "b", "d"}},    {kStreamSortStat3, {"c", "d", "a", "b"}},
        {kStreamSortClients, {"b", "a", "c", "d"}}, {kStreamSortViewPercent, {"c", "a", "d", "b"}},
        {kStreamSortCpu, {"d", "b", "a", "c"}},     {kStreamSortQuality, {"a", "b", "c", "d"}},
        {kStreamSortQualityUp, {"b", "a", "c", "d"}}, {kStreamSortPackets, {"a", "d", "b", "c"}},
        {4, {"c", "a", "d", "b"}},                  {13, {"c", "a", "d", "b"}},
    };
    // The table is built anew for each key, because a sort rearranges the item array in place and
    // the next key must start from c, a, d, b again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SummaryTable table;
        // The rows are put straight into the item array, without the name index or the row count
        // being set, so the sort must manage with the items alone.
        table.items = {
            row("c", [](NameTableItem* r) { RowMediaFigures* m = NameTableItem_MakeFigures(r);
                                            r->hits = 5; r->visits = 9; r->viewSeconds = 2; r->viewCount = 2;
                                            m->bufferTime = 10; m->stat3Count = 8; m->maxTotalClients = 2;
                                            m->views = 1; m->viewedSeconds = 60; m->clipLength = 60;
                                            m->packetsSent = 1; }),
            row("a", [](NameTableItem* r) { RowMediaFigures* m = NameTableItem_MakeFigures(r);
                                            r->hits = 2; r->visits = 7; r->viewSeconds = 9; r->viewCount = 3;
                                            m->bufferTime = 20; m->stat3Count = 3; m->maxTotalClients = 5;
                                            m->views = 2; m->viewedSeconds = 61; m->clipLength = 60;
                                            m->cpuCount = 2; m->cpuSum = 3; m->qualitySum = 100; m->qualityCount = 1;
                                            m->packetsReceived = 50; }),
            row("d", [](NameTableItem* r) { RowMediaFigures* m = NameTableItem_MakeFigures(r);
                                            r->hits = 1; r->visits = 3; r->viewSeconds = 10; r->viewCount = 1;
                                            m->stat3Count = 4; m->cpuCount = 1; m->cpuSum = 4;
                                            m->packetsResent = 20; }),
            row("b", [](NameTableItem* r) { RowMediaFigures* m = NameTableItem_MakeFigures(r);
                                            r->hits = 7; r->visits = 1; r->viewSeconds = 5; r->viewCount = 2;
                                            m->bufferTime = 14; m->maxTotalClients = 9; m->views = 3;
                                            m->viewedSeconds = 30; m->clipLength = 0; m->cpuCount = 1; m->cpuSum = 2;
                                            m->qualitySum = 50; m->qualityCount = 1; m->packetsSent = 10; }),
        };
        SortTableByKey(&table, c.key);
        EXPECT_EQ(c.expected, Names(&table));
        SummaryTable_Free(&table, 0, false);
    }
}

TEST(StreamSorting, QualityUpPutsRowsWithoutQualityAfterTheBest) {
    SummaryTable table;
    Add(&table, "none", 1);
    NameTableItem* best = Add(&table, "best", 1);
    NameTableItem_MakeFigures(best)->qualitySum = 200;
    NameTableItem_MakeFigures(best)->qualityCount = 2;
    SortTableByKey(&table, kStreamSortQualityUp);
    EXPECT_EQ((std::vector<std::string>{"best", "none"}), Names(&table));
    SummaryTable_Free(&table, 0, false);
}

// Three hours share 5 hits, so a sort by hits alone would leave them as entered: 10, 02, 23. Only
// the name key gives the expected order. The languages are entered with the fewer hits first, so
// any sort by hits would swap them.
TEST(StreamSorting, HoursEndInNameOrderAndUnsortedTablesKeepTheirs) {
    ContextHolder h;
    for (const char* hour : {"10:00-10:59", "02:00-02:59", "23:00-23:59"}) Add(h.table(StreamTable::TopHours), hour, 5);
    Add(h.table(StreamTable::TopHours), "00:00-00:59", 9);
    Add(h.table(StreamTable::TopLanguage), "de", 1);
    Add(h.table(StreamTable::TopLanguage), "en", 8);
    SortAllTables(h.context, false);
    EXPECT_EQ((std::vector<std::string>{"00:00-00:59", "02:00-02:59", "10:00-10:59", "23:00-23:59"}),
              Names(h.table(StreamTable::TopHours)));
    EXPECT_EQ((std::vector<std::string>{"de", "en"}), Names(h.table(StreamTable::TopLanguage)));
}

// After the sort /second is at place 0 but keeps rowNumber 1, its place during the analysis. Path
// data refers to documents by that number, so numbering the rows again after the sort would break
// the link.
TEST(StreamSorting, PathReferencesKeepTheRowNumbersOfTheAnalysis) {
    ContextHolder h;
    Add(h.table(StreamTable::TopDocuments), "/first", 1);
    Add(h.table(StreamTable::TopDocuments), "/second", 5);
    SortAllTables(h.context, false);
    const SummaryTable* documents = h.table(StreamTable::TopDocuments);
    EXPECT_STREQ("/second", documents->items[0]->name);
    EXPECT_EQ(1u, documents->items[0]->rowNumber);
    EXPECT_EQ(0u, documents->items[1]->rowNumber);
}

}  // namespace stream_table_sorting_test
}  // namespace
ZAN_NAMESPACE_END
