#include "webanalysis/TableSorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "webanalysis/AnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/SummaryTable.h"
#include "analysis/TemplateTables.h"
#include "foundation/EngineTestFixture.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace table_sorting_test {

// A plain table of rows "r0", "r1", ... with the given hits.
void Fill(SummaryTable* table, const std::vector<uint32_t>& hits) {
    for (size_t i = 0; i < hits.size(); ++i) {
        std::string name = "r" + std::to_string(i);
        uint32_t found = SummaryTable_FindOrAddName(table, name.c_str());
        ASSERT_NE(found, 0u);
        table->items[found - 1]->hits = hits[i];
    }
}

std::vector<std::string> Order(const SummaryTable& table) {
    std::vector<std::string> names;
    for (const NameTableItem* row : table.items) names.push_back(row->name ? row->name : "(free)");
    return names;
}

std::vector<uint32_t> Hits(const SummaryTable& table) {
    std::vector<uint32_t> hits;
    for (const NameTableItem* row : table.items) hits.push_back(row->hits);
    return hits;
}

// A cached table: the Others row, then a row per name, each with its hits.
void FillCached(SummaryTable* table, const std::vector<std::pair<const char*, uint32_t>>& rows, uint32_t others) {
    ASSERT_EQ(SummaryTable_Init(nullptr, table, true), 1);
    table->items[0]->hits = others;
    for (const auto& [name, hits] : rows) {
        uint32_t flags = 0;
        uint32_t found = SummaryTable_FindOrAdd(kTableModeRows, &flags, nullptr, table, name, nullptr, 100, 1800, 0, 500);
        ASSERT_NE(found, 0u);
        table->items[found - 1]->hits = hits;
    }
}

TEST(TableSortingTest, RowsWithoutHitsKeepTheirOrder) {
    SummaryTable table;
    Fill(&table, std::vector<uint32_t>(30, 0));
    std::vector<std::string> before = Order(table);
    SortTable(&table, kSortByHits, 10);
    EXPECT_EQ(Order(table), before);
    SortTableBottom(&table, kSortByHits, 10);
    EXPECT_EQ(Order(table), before);
}

TEST(TableSortingTest, KeepingTenOfFiftyRowsOrdersTheFrontAndOnlySwapsTheRest) {
    std::vector<uint32_t> hits;
    for (uint32_t i = 0; i < 50; ++i) hits.push_back((i * 7) % 13);  // many ties
    SummaryTable table;
    Fill(&table, hits);
    std::vector<std::string> before = Order(table);

    // The ten with the most hits, ties in their earlier order: a stable sort
    // of the original rows.
    std::vector<size_t> byHits(50);
    for (size_t i = 0; i < 50; ++i) byHits[i] = i;
    std::stable_sort(byHits.begin(), byHits.end(), [&](size_t a, size_t b) { return hits[a] > hits[b]; });

    SortTable(&table, kSortByHits, 10);
    std::vector<std::string> after = Order(table);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(after[i], before[byHits[i]]) << i;

    // Behind the front, the rows that were not moved keep their places; the
    // rows swapped out of the front took the places of the rows chosen.
    std::vector<std::string> front(before.begin(), before.begin() + 10);
    for (size_t i = 10; i < 50; ++i) {
        bool chosen = std::find(after.begin(), after.begin() + 10, before[i]) != after.begin() + 10;
        if (!chosen) EXPECT_EQ(after[i], before[i]) << i;
        else EXPECT_NE(std::find(front.begin(), front.end(), after[i]), front.end()) << i;
    }
}

TEST(TableSortingTest, TheOthersRowIsSortedLikeAnyRowButNeverAmongCompaniesOrBottomRows) {
    SummaryTable a, b, c;
    FillCached(&a, {{"x", 5}, {"y", 9}, {"z", 1}}, 3);
    FillCached(&b, {{"x", 5}, {"y", 9}, {"z", 1}}, 3);
    FillCached(&c, {{"x", 5}, {"y", 0}, {"z", 1}}, 0);

    SortTable(&a, kSortByHits, 10);
    EXPECT_EQ(Hits(a), (std::vector<uint32_t>{9, 5, 3, 1}));

    SortCompanies(&b, kSortByHits, false, 10);
    EXPECT_EQ(Hits(b), (std::vector<uint32_t>{3, 9, 5, 1}));
    EXPECT_TRUE(b.items[0]->isOther);

    SortBottomRows(&c, kSortByHits, 2, c.count);
    EXPECT_TRUE(c.items[0]->isOther);  // the smallest, yet it stays first
    EXPECT_EQ(Order(c), (std::vector<std::string>{c.items[0]->name, "x", "z", "y"}));
}

TEST(TableSortingTest, TheOthersRowStaysFirstWhenCompaniesOrBottomRowsAreSortedFully) {
    std::vector<std::pair<const char*, uint32_t>> rows;
    std::vector<std::string> names;
    for (uint32_t i = 0; i < 300; ++i) names.push_back("c" + std::to_string(i));
    for (uint32_t i = 0; i < 300; ++i) rows.emplace_back(names[i].c_str(), 1 + (i * 37) % 101);
    SummaryTable companies, documents;
    FillCached(&companies, rows, 0);
    FillCached(&documents, rows, 0);

    SortCompanies(&companies, kSortByHits, false, 250);
    EXPECT_TRUE(companies.items[0]->isOther);
    std::vector<uint32_t> hits = Hits(companies);
    EXPECT_TRUE(std::is_sorted(hits.begin() + 1, hits.end(), std::greater<>()));

    SortTableBottom(&documents, kSortByHits, 250);
    EXPECT_TRUE(documents.items[0]->isOther);
    hits = Hits(documents);
    EXPECT_TRUE(std::is_sorted(hits.begin() + 1, hits.end(), std::greater<>()));
}

TEST(TableSortingTest, BottomRowsTakeTheHighestOfEqualRowsFirst) {
    SummaryTable table;
    Fill(&table, {7, 1, 4, 1, 9, 4});
    SortTableBottom(&table, kSortByHits, 3);
    // The smallest last: of the two 1s the later goes last, the earlier next
    // (r4 takes its place); the later 4 is already in the third place from
    // the end and the earlier 4 does not displace it.
    EXPECT_EQ(Order(table), (std::vector<std::string>{"r0", "r4", "r2", "r5", "r1", "r3"}));
}

TEST(TableSortingTest, KeepingMoreThan200RowsSortsTheWholeTable) {
    std::vector<uint32_t> hits;
    for (uint32_t i = 0; i < 300; ++i) hits.push_back((i * 37) % 101);
    SummaryTable table;
    Fill(&table, hits);
    SortTable(&table, kSortByHits, 201);
    std::vector<uint32_t> sorted = hits;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    EXPECT_EQ(Hits(table), sorted);

    SummaryTable selected;
    Fill(&selected, hits);
    SortTable(&selected, kSortByHits, 200);
    std::vector<uint32_t> front = Hits(selected);
    EXPECT_TRUE(std::equal(sorted.begin(), sorted.begin() + 200, front.begin()));
    EXPECT_FALSE(std::is_sorted(front.begin() + 200, front.end(), std::greater<>()));
}

TEST(TableSortingTest, OtherKeys) {
    SummaryTable table;
    Fill(&table, {1, 2, 3});
    table.items[0]->visits = 9;
    table.items[2]->viewSeconds = 100;  // 100 / 4 = 25 seconds a view
    table.items[2]->viewCount = 4;
    table.items[1]->viewSeconds = 60;  // no views: 0
    SortTable(&table, kSortByVisits, 1);
    EXPECT_STREQ(table.items[0]->name, "r0");
    SortTable(&table, kSortByAverageTime, 1);
    EXPECT_STREQ(table.items[0]->name, "r2");

    SummaryTable hours;
    for (const char* name : {"b", "C", "a"}) SummaryTable_FindOrAddName(&hours, name);
    SortTable(&hours, kSortByName, 1);  // the name key sorts every row
    EXPECT_EQ(Order(hours), (std::vector<std::string>{"a", "b", "C"}));
}

TEST(TableSortingTest, CompaniesDifferingOnlyInCaseMerge) {
    SummaryTable table;
    ASSERT_EQ(SummaryTable_Init(nullptr, &table, true), 1);
    uint32_t flags = 0;
    auto hit = [&](const char* name, uint32_t time) {
        uint32_t found = SummaryTable_FindOrAdd(kTableModeRows, &flags, nullptr, &table, name, nullptr, time, 1800, 0, 500);
        ASSERT_NE(found, 0u);
        NameTableItem_CountHit(table.items[found - 1], 0);
    };
    hit("Acme Corp", 100);
    hit("Acme Corp", 200);
    hit("Beta", 2500);       // Acme Corp leaves the cache for the top list
    hit("ACME CORP", 2600);  // comes back as a cached row of its own
    hit("Beta", 2600);
    ASSERT_EQ(table.count, 4u);

    SortCompanies(&table, kSortByHits, true, 10);
    ASSERT_EQ(table.count, 3u);
    EXPECT_STREQ(table.items[1]->name, "Acme Corp");
    EXPECT_EQ(table.items[1]->hits, 3u);
    EXPECT_EQ(table.items[1]->lastUse, 2600u);
    EXPECT_STREQ(table.items[2]->name, "Beta");
    EXPECT_TRUE(table.items[3]->isFree);
}

TEST(TableSortingTest, LiveRowsBehindAFreeRowStillReachTheFront) {
    // Two rows expire into Others (top limit 1) and are freed; one new row
    // reuses a free row, the other stays free below the last live row.
    SummaryTable table;
    ASSERT_EQ(SummaryTable_Init(nullptr, &table, true), 1);
    uint32_t flags = 0;
    auto hit = [&](const char* name, uint32_t time, uint32_t hits) {
        uint32_t found = SummaryTable_FindOrAdd(kTableModeRows, &flags, nullptr, &table, name, nullptr, time, 1800, 0, 1);
        ASSERT_NE(found, 0u);
        table.items[found - 1]->hits += hits;
    };
    hit("a", 0, 1);
    hit("b", 0, 1);
    hit("c", 1000, 50);
    hit("d", 2500, 2);
    ASSERT_EQ(table.freeCount, 1u);
    ASSERT_EQ(table.count, 3u);
    ASSERT_STREQ(table.items[3]->name, "c");

    SortTable(&table, kSortByHits, 2);
    EXPECT_STREQ(table.items[0]->name, "c");
    EXPECT_STREQ(table.items[1]->name, "d");  // ties with the Others row (a and b) and comes first
    EXPECT_TRUE(table.items[2]->isOther);
    EXPECT_TRUE(table.items[3]->isFree);
}

TEST(TableSortingTest, RowNumbersArePositions) {
    SummaryTable table;
    Fill(&table, {1, 5, 3});
    NumberTableRows(&table);
    SortTable(&table, kSortByHits, 3);
    EXPECT_EQ(table.items[0]->rowNumber, 1u);
    EXPECT_EQ(table.items[1]->rowNumber, 2u);
    EXPECT_EQ(table.items[2]->rowNumber, 0u);
}

class TableSortingRunTest : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        context = AnalysisContext_New();
        ASSERT_EQ(TemplateTables_AllocTables(&context->templateTables), 1);
        run.analysis = context.get();
        run.mainFolder = dir.path() + "main/";
        std::filesystem::create_directories(run.mainFolder);
    }
    void TearDown() override {
        run.analysis = nullptr;
        TemplateTables_FreeTables(&context->templateTables, nullptr, false);
    }
    SummaryTable* tables() { return context->templateTables.tables; }

    std::unique_ptr<AnalysisContext> context;
    ReportRun run;
};

TEST_F(TableSortingRunTest, TablesToDumpWritesTheNamedTablesInRowOrder) {
    WriteModuleIni("[Defaults]\r\nTablesToDump=topdocuments, TopForms;NoSuchTable\r\n");
    Fill(&tables()[TopDocuments], {1, 4});
    Fill(&tables()[TopForms], {2});
    Fill(&tables()[TopExit], {2});
    DumpTables(tables(), run.mainFolder);
    EXPECT_EQ(qvtest::ReadFile(run.mainFolder + "TopDocuments.txt"), "        0\tr0\n        1\tr1\n");
    EXPECT_EQ(qvtest::ReadFile(run.mainFolder + "TopForms.txt"), "        0\tr0\n");
    EXPECT_FALSE(std::filesystem::exists(run.mainFolder + "TopExit.txt"));
    EXPECT_FALSE(std::filesystem::exists(run.mainFolder + "NoSuchTable.txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(run.mainFolder), {}), 2);
}

TEST_F(TableSortingRunTest, SortAllTablesPutsEachTableInItsReportOrder) {
    TheReportTableDescriptors()[TopDocuments].keepRows = 2;
    TheReportTableDescriptors()[TopBottom].keepRows = 1;
    TheReportTableDescriptors()[TopReferingSites].keepRows = 5;
    TheReportTableDescriptors()[TopHours].keepRows = 1;
    TheReportTableDescriptors()[TopWeekdays].keepRows = 5;
    Fill(&tables()[TopDocuments], {3, 1, 8, 0, 5});
    Fill(&tables()[TopReferingSites], {9, 1, 5});
    tables()[TopReferingSites].items[1]->visits = 4;
    for (const char* hour : {"10", "02", "23"}) SummaryTable_FindOrAddName(&tables()[TopHours], hour);
    Fill(&tables()[TopWeekdays], {1, 2, 3});
    SortAllTables(&run, true);

    // TopDocuments: numbered in creation order, the top two first, the least
    // requested document last.
    EXPECT_EQ(Hits(tables()[TopDocuments]), (std::vector<uint32_t>{8, 5, 3, 1, 0}));
    EXPECT_EQ(tables()[TopDocuments].items[0]->rowNumber, 2u);
    EXPECT_EQ(Order(tables()[TopReferingSites]), (std::vector<std::string>{"r1", "r0", "r2"}));  // by visits
    EXPECT_TRUE(tables()[TopReferingSites].hasSnapshot);
    EXPECT_STREQ(tables()[TopReferingSites].snapshot[0]->name, "r0");
    EXPECT_EQ(Order(tables()[TopHours]), (std::vector<std::string>{"02", "10", "23"}));
    EXPECT_EQ(Order(tables()[TopWeekdays]), (std::vector<std::string>{"r0", "r1", "r2"}));  // creation order
}

// The cut-off is read once by each engine: a new engine reads the INI of
// its day, the first keeps what it read.
TEST_F(TableSortingRunTest, EachEngineReadsTheCutOffOnce) {
    WriteModuleIni("[Defaults]\r\nBigTableCutoff=3\r\n");
    EXPECT_EQ(GetBigTableCutoff(), 3u);
    WriteModuleIni("[Defaults]\r\nBigTableCutoff=7\r\n");
    EXPECT_EQ(GetBigTableCutoff(), 3u);
    {
        Engine other;
        ScopedEngine scope(other);
        other.InitApplicationPath(app().c_str());
        EXPECT_EQ(GetBigTableCutoff(), 7u);
    }
    EXPECT_EQ(GetBigTableCutoff(), 3u);
}

TEST_F(TableSortingRunTest, AfterStoredPeriodsEmptyUselessAndHugeTablesAreSwitchedOff) {
    ASSERT_EQ(SummaryTable_Init(nullptr, &tables()[TopReferers], true), 1);
    ASSERT_EQ(SummaryTable_Init(nullptr, &tables()[TopBrowsers], true), 1);
    Fill(&tables()[TopBrowsers], {1});
    std::vector<uint32_t> many(GetBigTableCutoff() + 1, 1);
    ASSERT_EQ(GetBigTableCutoff(), 10000u);
    Fill(&tables()[TopCompanies], many);
    Fill(&tables()[TopPaths], {1, 1});
    // One named row without an Others row is a row worth showing.
    SummaryTable_FindOrAddName(&tables()[TopReferingSites], "http://www.example.com/");
    // Visitors without a cookie only: a run would not show the table.
    SummaryTable_FindOrAddName(&tables()[NewVsReturningUsers], "Unknown");
    ApplyBigTableCutoff(&run);

    const ReportTableDescriptors& d = TheReportTableDescriptors();
    EXPECT_EQ(d[TopReferers].enabled, 0);  // only its Others row
    EXPECT_EQ(d[TopReferers].empty, 1);
    EXPECT_EQ(d[TopBrowsers].enabled, 1);  // Others and one more
    EXPECT_EQ(d[TopBrowsers].empty, 0);
    EXPECT_EQ(d[TopCompanies].enabled, 0);
    EXPECT_EQ(d[TopPaths].enabled, 1);
    EXPECT_EQ(d[TopHours].enabled, 0);  // no rows
    EXPECT_EQ(d[TopReferingSites].enabled, 1);
    EXPECT_EQ(d[NewVsReturningUsers].enabled, 0);
    // A visitor known by a cookie shows it.
    SummaryTable_FindOrAddName(&tables()[NewVsReturningUsers], "New Users");
    ApplyBigTableCutoff(&run);
    EXPECT_EQ(d[NewVsReturningUsers].enabled, 1);

    EnableAllTables();
    for (const ReportTableDescriptor& one : d) EXPECT_EQ(one.enabled, 1);
}

}  // namespace table_sorting_test
}  // namespace
ZAN_NAMESPACE_END
