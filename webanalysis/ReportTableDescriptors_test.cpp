/*
 * Checks the descriptors of the web engine's report tables: their names and numbers, the state an
 * engine starts with, what a report's content list sets in them, and how size limits mark tables
 * full. The descriptor tests run in an engine of their own, made current by a scope, so flags left
 * by one test do not reach the next. Hand-made content entries go either to MarkWantedTables,
 * which sets enabled and rowLimit, or to PrepareReportTables, which sets keepRows and clears full.
 * The last tests load and store the size limits through the module INI.
 */
#include "analysis/ReportTableDescriptors.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "analysis/MaxTableSizes.h"
#include "foundation/EngineTestFixture.h"
#include "zanthor/ReportTables.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace report_table_descriptors_test {

// These pin the byte layout of ContentListEntry: a field added, resized or moved ahead of another
// stops the build instead of silently shifting what follows. From 132 to 260 there are at most 128
// bytes for ElementName.
static_assert(offsetof(ContentListEntry, TitleVariable) == 4);
static_assert(offsetof(ContentListEntry, ElementName) == 132);
static_assert(offsetof(ContentListEntry, SectionKind) == 260);
static_assert(offsetof(ContentListEntry, GraphType) == 262);
static_assert(offsetof(ContentListEntry, FirstRow) == 264);
static_assert(offsetof(ContentListEntry, RowLimit) == 266);
static_assert(offsetof(ContentListEntry, ColumnCount) == 268);
static_assert(offsetof(ContentListEntry, Graph3D) == 270);
static_assert(offsetof(ContentListEntry, RowLimitMoved) == 274);
static_assert(offsetof(ContentListEntry, Reserved) == 278);

// Zeroing first leaves every field not set here at 0. strncpy writes no terminator when a name
// fills the field, which the code under test has to allow for. Of these fields, the matching reads
// only ElementName and RowLimit.
ContentListEntry Entry(const char* element, uint16_t rowLimit) {
    ContentListEntry entry;
    std::memset(&entry, 0, sizeof entry);
    std::strncpy(entry.ElementName, element, sizeof entry.ElementName);
    entry.RowLimit = rowLimit;
    entry.Include = 1;
    return entry;
}

// The descriptors are the engine's: every test starts from their load-time
// state in an engine of its own.
class ReportTablesTest : public ::testing::Test {
protected:
    ReportTablesTest() : scope(engine) {}
    // The order of these two members matters: scope is built after engine and destroyed before it,
    // so the engine exists for as long as it is the current one.
    Engine engine;
    ScopedEngine scope;

    // Looks the descriptors up anew on each call, because a test may make another engine current
    // in between; a reference kept across such a change would still point at the old engine's
    // table.
    ReportTableDescriptor& D(uint16_t table) { return TheReportTableDescriptors()[table]; }

    void Mark(const std::vector<ContentListEntry>& entries) {
        MarkWantedTables(entries.data(), static_cast<uint16_t>(entries.size()));
    }
    void Prepare(const std::vector<ContentListEntry>& entries) {
        // An empty list is passed as null, the form of a run without a content list:
        // ApplyContentRowLimits then skips its matching loop, and the zeros PrepareReportTables
        // has just written stay.
        PrepareReportTables(entries.empty() ? nullptr : entries.data(), static_cast<uint16_t>(entries.size()));
    }

    // The numbers come out ascending, so the expected lists in the tests have to be in
    // table-number order, not in the order of marking.
    std::vector<uint16_t> FullTables() {
        std::vector<uint16_t> full;
        for (uint16_t n = 0; n < kReportTableCount; ++n)
            if (D(n).full) full.push_back(n);
        return full;
    }
};

TEST_F(ReportTablesTest, NumbersAndNames) {
    EXPECT_STREQ("TopWeekdays", ReportTableName(TopWeekdays));
    // The literal numbers catch a name inserted or removed in the middle of the list, which would
    // shift every table after it. The last table is 53, so 54 is the first number without a name.
    EXPECT_STREQ("TopDocuments", ReportTableName(7));
    EXPECT_STREQ("ObsoleteTopPaths", ReportTableName(28));
    EXPECT_STREQ("TopSearchEnginesKeyPhraseDetail", ReportTableName(43));
    EXPECT_STREQ("TopGeoRegions", ReportTableName(53));
    EXPECT_EQ(nullptr, ReportTableName(54));
    EXPECT_EQ(TopReferingSites, ReportTableByName("toprefERINGsites"));
    // A lookup by name ignores case but needs the whole name: one letter too few or too many finds
    // nothing, unlike the prefix match of MarkWantedTables.
    EXPECT_EQ(-1, ReportTableByName("TopDocument"));
    EXPECT_EQ(-1, ReportTableByName("TopDocumentsX"));
    for (uint16_t n = 0; n < kReportTableCount; ++n) {
        SCOPED_TRACE(n);
        // ReportTableByName returns the first match, so this round trip also proves that no two
        // names are equal when case is ignored.
        EXPECT_EQ(n, ReportTableByName(ReportTableName(n)));
        EXPECT_STREQ(ReportTableName(n), D(n).name);
        EXPECT_STREQ(ReportTableName(n), ZAN_GetReportTableName(n));
    }
    EXPECT_EQ(nullptr, ZAN_GetReportTableName(-1));
    EXPECT_EQ(nullptr, ZAN_GetReportTableName(54));
}

TEST_F(ReportTablesTest, LoadTimeState) {
    // The first use of D in a new engine creates the descriptors, and their constructor puts them
    // into this state.
    for (uint16_t n = 0; n < kReportTableCount; ++n) {
        SCOPED_TRACE(D(n).name);
        bool statistics = n == GeneralStats || n == TechnicalStats || n == ActivityStats;
        EXPECT_EQ(statistics ? 1 : 0, D(n).enabled);
        EXPECT_EQ(1, D(n).empty);
        EXPECT_EQ(n == TopReferingSites ? 1 : 0, D(n).wantsSnapshot);
        EXPECT_EQ(0, D(n).full);
        EXPECT_EQ(0, D(n).keepRows);
    }
}

TEST_F(ReportTablesTest, EachEngineKeepsItsOwnDescriptorsEvenWhereAnEndedEngineStood) {
    D(TopHours).enabled = 1;
    {
        Engine other;
        ScopedEngine otherScope(other);
        // The fixture's engine has this flag at 1; reading 0 shows that the lookup followed the
        // change of engine.
        EXPECT_EQ(0, D(TopHours).enabled);
        D(TopDocuments).full = 1;
    }
    EXPECT_EQ(1, D(TopHours).enabled);
    EXPECT_EQ(0, D(TopDocuments).full);
    // An engine made in the very storage of an ended one starts from the
    // load-time state, never from what its predecessor left.
    alignas(Engine) unsigned char storage[sizeof(Engine)];
    // Two rounds are needed: the memo remembers an engine by its address, and only the second
    // engine stands where an ended one stood. It would find the old descriptors if ~RunDescriptors
    // did not clear the memo.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Engine* made = new (storage) Engine;
        {
            // The inner block ends the scope before the engine is destroyed, so the engine is no
            // longer current by then.
            ScopedEngine madeScope(*made);
            EXPECT_EQ(0, D(TopWeekdays).enabled);
            EXPECT_EQ(0, D(TopWeekdays).full);
            D(TopWeekdays).enabled = 1;
            D(TopWeekdays).full = 1;
        }
        // Placement new took no memory from the heap, so the destructor is called by hand and
        // nothing is deleted.
        made->~Engine();
    }
    EXPECT_EQ(0, D(TopWeekdays).enabled);
    EXPECT_EQ(1, D(TopHours).enabled);
}

TEST_F(ReportTablesTest, ElementsEnableTheirTablesWithTheLargestRowCount) {
    D(TopDocuments).enabled = 1;  // left from an earlier report
    D(TopHours).empty = 0;
    D(TopHours).rowLimit2 = 9;
    // A table is wanted when an element's name starts with the table's name, ignoring case,
    // whatever follows. So all three TopReferers elements count, the graph included, and the
    // largest of 25, 40 and 10 wins, not the last.
    Mark({Entry("TopReferersBeginSection", 25), Entry("TopReferersGraph", 40), Entry("topreferersbeginsection", 10),
          Entry("TopSearchEnginesKeyPhraseDetailBeginSection", 15), Entry("ObsoleteTopPathsBeginSection", 5),
          Entry("TopUsersBeginSection", 30), Entry("TopHoursBeginSection", 24)});

    EXPECT_EQ(1, D(TopReferers).enabled);
    EXPECT_EQ(40, D(TopReferers).rowLimit);
    // The prefix rule: the detail section also enables TopSearchEngines.
    EXPECT_EQ(1, D(TopSearchEnginesKeyPhraseDetail).enabled);
    EXPECT_EQ(1, D(TopSearchEngines).enabled);
    EXPECT_EQ(15, D(TopSearchEngines).rowLimit);
    EXPECT_EQ(0, D(TopSearchKeyPhrases).enabled);
    // Never enabled, whatever the elements say.
    EXPECT_EQ(0, D(ObsoleteTopPaths).enabled);
    EXPECT_EQ(0, D(ObsoleteTopPaths).rowLimit);
    // VisitorTracking takes the row count of TopUsers (and stays disabled).
    EXPECT_EQ(30, D(VisitorTracking).rowLimit);
    EXPECT_EQ(0, D(VisitorTracking).enabled);
    // Everything else is reset.
    EXPECT_EQ(0, D(TopDocuments).enabled);
    EXPECT_EQ(1, D(TopHours).empty);
    EXPECT_EQ(0, D(TopHours).rowLimit2);
    // The statistics tables start enabled, but marking clears every table first, and no element
    // here names this one.
    EXPECT_EQ(0, D(GeneralStats).enabled);
}

TEST_F(ReportTablesTest, NoElementLeavesEveryTableDisabled) {
    // "Top" begins most table names, yet it enables none: the element has to contain the whole
    // table name, not the other way round.
    Mark({Entry("SomethingElse", 10), Entry("Top", 10)});
    for (uint16_t n = 0; n < kReportTableCount; ++n) EXPECT_EQ(0, D(n).enabled) << D(n).name;
    // With a null list the count of 3 must not be used; the tables are still reset.
    MarkWantedTables(nullptr, 3);
    EXPECT_EQ(0, D(GeneralStats).enabled);
    EXPECT_EQ(0, D(TechnicalStats).enabled);
    EXPECT_EQ(0, D(ActivityStats).enabled);
    EXPECT_EQ(0, D(ObsoleteTopPaths).enabled);
}

TEST_F(ReportTablesTest, ElementNameNeedNotBeTerminated) {
    ContentListEntry entry = Entry("", 7);
    std::memset(entry.ElementName, 'x', sizeof entry.ElementName);
    // Copies the nine letters without their zero, so the field reads "TopCities" followed by x up
    // to its very end. Reading the name has to stop at the field's size.
    std::memcpy(entry.ElementName, "TopCities", 9);
    MarkWantedTables(&entry, 1);
    EXPECT_EQ(1, D(TopCities).enabled);
    EXPECT_EQ(7, D(TopCities).rowLimit);
}

TEST_F(ReportTablesTest, PreparedRunsKeepTheRowsOfTheirOwnReport) {
    Prepare({Entry("TopReferersBeginSection", 25), Entry("TopReferersBeginSection", 60),
             Entry("TopReferersBeginSectionX", 99), Entry("TopReferersGraph", 80), Entry("TopUsersBeginSection", 30),
             Entry("TopBandwidthBeginSection", 10), Entry("TopDocumentsBeginSection", 100)});
    // Unlike rowLimit, keepRows needs the exact section name: the 99 of "BeginSectionX" and the 80
    // of the graph are passed over, and 60 is the larger of the two that remain.
    EXPECT_EQ(60, D(TopReferers).keepRows);
    EXPECT_EQ(30, D(TopUsers).keepRows);
    EXPECT_EQ(30, D(VisitorTracking).keepRows);
    // The fixed count replaces the 10 asked for by the element.
    EXPECT_EQ(kBandwidthKeepRows, D(TopBandwidth).keepRows);
    EXPECT_EQ(100, D(TopDocuments).keepRows);
    EXPECT_EQ(0, D(TopHours).keepRows);

    // A later run without a content list keeps nothing of the report before
    // it, and starts with no table full.
    D(TopDocuments).full = 1;
    D(TopPaths).full = 1;
    Prepare({});
    for (uint16_t n = 0; n < kReportTableCount; ++n) {
        SCOPED_TRACE(D(n).name);
        // TopBandwidth gets its fixed count even without a content list, since that assignment
        // stands outside the check for one.
        EXPECT_EQ(n == TopBandwidth ? kBandwidthKeepRows : 0, D(n).keepRows);
        EXPECT_EQ(0, D(n).full);
    }
}

// Full marking.

class FullTablesTest : public ReportTablesTest {
protected:
    void SetUp() override {
        ReportTablesTest::SetUp();
        // Starting with no limits, no entries and every table enabled, a test sets only what it is
        // about. Enabling matters because a disabled table is not marked full.
        limits.limit.fill(kNoTableLimit);
        counts.fill(0);
        for (uint16_t n = 0; n < kReportTableCount; ++n) D(n).enabled = 1;
    }
    void Apply(const MaxTableSizes* with) {
        // The counts are read at the time of the call, so a test can change them between two
        // calls.
        ApplyMaxTableSizes(with, [this](uint16_t n) { return counts[n]; });
    }
    MaxTableSizes limits;
    std::array<uint32_t, kReportTableCount> counts;
};

TEST_F(FullTablesTest, TopDocumentsLimitStopsThePageTablesAndTopBottom) {
    limits.limit[TopDocuments] = 100;
    // A table is full once its count reaches the limit: 99 of 100 still passes, 100 does not.
    counts[TopDocuments] = 99;
    Apply(&limits);
    EXPECT_TRUE(FullTables().empty());
    counts[TopDocuments] = 100;  // the next hit after 100 entries
    Apply(&limits);
    // The other six tables have neither a limit nor entries here, so their marks come from
    // TopDocuments alone.
    EXPECT_EQ((std::vector<uint16_t>{TopDocuments, TopBottom, TopEntryPage, TopExit, TopSinglePage, TopPaths,
                                     TopReversePaths}),
              FullTables());
    // A full mark stays for the rest of the run.
    counts[TopDocuments] = 3;
    Apply(&limits);
    EXPECT_EQ(7u, FullTables().size());
}

TEST_F(FullTablesTest, TopFormsLimitStopsThePageTablesWithoutTopBottom) {
    limits.limit[TopForms] = 10;
    // TopForms spreads its mark to the same page tables, but neither to TopBottom nor to
    // TopDocuments.
    counts[TopForms] = 11;
    Apply(&limits);
    EXPECT_EQ((std::vector<uint16_t>{TopForms, TopEntryPage, TopExit, TopSinglePage, TopPaths, TopReversePaths}),
              FullTables());
}

TEST_F(FullTablesTest, OtherTablesStopAloneAndOnlyWhenEnabled) {
    limits.limit[TopBrowsers] = 5;
    limits.limit[TopCities] = 5;
    limits.limit[TopStates] = 0;  // a limit of 0 stops the table at once
    counts[TopBrowsers] = 5;
    counts[TopCities] = 500;
    counts[TopHours] = 1000;  // no limit
    D(TopCities).enabled = 0;
    Apply(&limits);
    // TopCities is far above its limit but disabled, and TopHours has entries but no limit, so
    // neither is marked.
    EXPECT_EQ((std::vector<uint16_t>{TopBrowsers, TopStates}), FullTables());
    // Null limits mark nothing new and leave the earlier marks in place.
    Apply(nullptr);  // a run without limits
    EXPECT_EQ(2u, FullTables().size());
}

// The limits in the module INI.

class MaxTableSizesTest : public EngineTestFixture {};

TEST_F(MaxTableSizesTest, LoadReadsOneKeyPerTable) {
    WriteModuleIni("[MaxTableSizes]\r\nTopDocuments=100\r\ntopforms=7\r\nTopHours=\r\nTopCities=-1\r\n");
    auto limits = MaxTableSizes_Load();
    ASSERT_NE(nullptr, limits);
    EXPECT_EQ(100, limits->limit[TopDocuments]);
    EXPECT_EQ(7, limits->limit[TopForms]);
    // An empty key, an explicit -1 and a missing key all read as -1, no limit. Keys are matched
    // without regard to case, as "topforms" shows.
    EXPECT_EQ(-1, limits->limit[TopHours]);
    EXPECT_EQ(-1, limits->limit[TopCities]);
    EXPECT_EQ(-1, limits->limit[TopGeoRegions]);
    EXPECT_TRUE(limits->anyLimit);

    WriteModuleIni("[MaxTableSizes]\r\nTopHours=\r\nTopCities=-1\r\n");
    limits = MaxTableSizes_Load();
    ASSERT_NE(nullptr, limits);
    EXPECT_FALSE(limits->anyLimit);  // the test before every hit is skipped
}

TEST_F(MaxTableSizesTest, SetLimitWritesTheKeyAndMinusOneEmptiesIt) {
    EXPECT_EQ(-1, MaxTableSizes_GetLimit(TopDocuments));
    EXPECT_NE(0, MaxTableSizes_SetLimit(TopDocuments, 100));
    EXPECT_EQ(100, MaxTableSizes_GetLimit(TopDocuments));
    EXPECT_NE(std::string::npos, qvtest::ReadFile(moduleIni()).find("[MaxTableSizes]\r\nTopDocuments=100\r\n"));

    EXPECT_NE(0, MaxTableSizes_SetLimit(TopDocuments, -1));
    // Lifting a limit keeps the key and empties its value, which then reads back as -1.
    EXPECT_NE(std::string::npos, qvtest::ReadFile(moduleIni()).find("[MaxTableSizes]\r\nTopDocuments=\r\n"));
    EXPECT_EQ(-1, MaxTableSizes_GetLimit(TopDocuments));

    // A number outside the tables is refused with 0 when setting. Reading one gives -1, the same
    // answer as for a table without a limit.
    EXPECT_EQ(0, MaxTableSizes_SetLimit(54, 5));
    EXPECT_EQ(0, MaxTableSizes_SetLimit(-1, 5));
    EXPECT_EQ(-1, MaxTableSizes_GetLimit(54));
    EXPECT_EQ(-1, MaxTableSizes_GetLimit(-7));
}

}  // namespace report_table_descriptors_test
}  // namespace
ZAN_NAMESPACE_END
