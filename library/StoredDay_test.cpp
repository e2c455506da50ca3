// One day of a real run stored as its period file and read back: the
// analysis of a small shop's day (every table the run fills, the visitor
// table with its key lists, path steps and search details) written from
// its context and read into a context again gives the same tables; the
// day stored through the profile's results database reads back through
// the period index.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#if !ZAN_FLAVOR_STREAM  // the web engine's analysis
#include "webanalysis/AnalysisContext.h"
#include "webanalysis/DayByDayAnalysis.h"
#include "webanalysis/HitTestSupport.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportTableDescriptors.h"
#include "webanalysis/TableTestSupport.h"
#include "logsource/FileInfo.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/FleetbasePath.h"
#include "webresults/OdbcPeriod.h"
#include "resultsdb/OdbcResultsDatabase.h"
#include "tests/support/OdbcDataSources.h"
#include "webresults/PeriodContext.h"
#include "tests/support/TempDir.h"
#include "zanthor/ReportRun.h"

ZAN_NAMESPACE_BEGIN
namespace {

class PeriodOfARun : public HitAnalysisTest {
protected:
    void SetUp() override {
        // The engine's own steps (the fixture clears them).
        HitSteps wired = TheHitSteps();
        HitAnalysisTest::SetUp();
        engine.SetWiring(wired);
        ASSERT_NE(0xFFFF, Register());
        qvtest::WriteFile(app() + "/keywords.ini",
                          "[SearchEngines]\r\nEngine1=Finder\r\nEngine2=NoMore\r\n"
                          "[Finder]\r\nID1=finder.example\r\nKeywordIndicator1=?q=\r\n");
        std::string log = qvtest::FixturePath("period/day.log");
        WriteProfile("[Profile]\r\nVersion=5\r\nDescription=Shop\r\nIsServerCluster=0\r\nServerName=shop\r\n"
                     "LogFilePath=" + log + "\r\nHomePageBaseDir=http://www.shop.example/\r\n"
                     "HomePageDefaults=index.html\r\nFleetbaseFlag=1\r\nFleetbaseRepository=" + dataFolder() +
                     "db\r\n");
        profile_.reset(AnalysisProfile_New());
        ASSERT_NE(0, ReadZanthFile(profilePath().c_str(), profile_.get()));
        FileInfo_Build("00000001", profile_->ODBCDataSource, &profile_->Servers, &profile_->LogFiles, 0, nullptr);
        // As the host's scan of the logs finds it: the log goes on into 2 March.
        profile_->LastRecordTime.Seconds = kHitTestMarch1 + 86400 + 8 * 3600;
        OpenRun();
    }
    // The report run over 1 March, as the host makes it, every report table
    // counted; a run made before is closed first.
    void OpenRun() {
        if (report_) {
            ZAN_CloseReport(report_, 0);
            // The log list afresh, as a new scan of the profile makes it.
            FileInfo_CloseAll(&profile_->LogFiles);
            FileInfo_Clear(&profile_->LogFiles);
            FileInfo_Build("00000001", profile_->ODBCDataSource, &profile_->Servers, &profile_->LogFiles, 0,
                           nullptr);
        }
        uint16_t status = 0;
        report_ = ZAN_Cre8Report(nullptr, profile_.get(), profilePath().c_str(), nullptr, nullptr, 0, 0,
                                 kHitTestMarch1, kHitTestMarch1 + 86399, ZAN_REPORT_MODE_ANALYSE, 0, nullptr, nullptr,
                                 nullptr, nullptr, 0, 0, &status);
        ASSERT_NE(nullptr, report_) << status;
        for (ReportTableDescriptor& d : TheReportTableDescriptors()) d.enabled = 1;
    }
    void TearDown() override {
        if (report_) ZAN_CloseReport(report_, 0);
        if (profile_) {
            FileInfo_CloseAll(&profile_->LogFiles);
            FileInfo_Clear(&profile_->LogFiles);
        }
        profile_.reset();
        HitAnalysisTest::TearDown();
    }
    ReportRun* run() { return reinterpret_cast<ReportRun*>(report_); }

    // The day analysed into a period of its own.
    ReportRunPtr Day() {
        ReportRunPtr period;
        std::string error;
        EXPECT_EQ(kMergeDone, AnalyzeOneDay(run(), kHitTestMarch1, &period, nullptr, &error)) << error;
        return period;
    }

    ZanReportRun* report_ = nullptr;
};

// Rows of every table, so that a damaged read cannot pass as an empty one.
size_t RowsOf(const TemplateTables& t) {
    size_t rows = t.visitorTable ? t.visitorTable->items.size() : 0;
    for (uint32_t n = 0; n < t.tableCount; ++n) rows += t.tables[n].items.size();
    return rows;
}

bool HasSubEntriesOfKind(const SummaryTable& table, SubEntryKind kind) {
    for (const NameTableItem* row : table.items)
        if (row && row->subKind == kind && row->subCount > 0) return true;
    return false;
}

// A day read back holds what its run counted: every table with its rows'
// visits, the visitor table, the slots and the day's counters.
void ExpectSameStoredDay(const TemplateTables& want, const TemplateTables& got) {
    ASSERT_EQ(want.tableCount, got.tableCount);
    EXPECT_EQ(RowsOf(want), RowsOf(got));
    for (uint32_t n = 0; n < kReportTableCount; ++n) {
        SCOPED_TRACE(testing::Message() << "table " << ReportTableName(static_cast<uint16_t>(n)));
        ExpectSameTable(want.tables[n], got.tables[n]);
        for (size_t i = 0; i < want.tables[n].items.size() && i < got.tables[n].items.size(); ++i)
            EXPECT_EQ(want.tables[n].items[i]->visits, got.tables[n].items[i]->visits) << "row " << i;
    }
    {
        SCOPED_TRACE("visitor table");
        ExpectSameTable(*want.visitorTable, *got.visitorTable);
    }
    EXPECT_EQ(0, std::memcmp(want.hitsBySlot, got.hitsBySlot, sizeof want.hitsBySlot));
    EXPECT_EQ(0, std::memcmp(want.visitsBySlot, got.visitsBySlot, sizeof want.visitsBySlot));
    EXPECT_EQ(0, std::memcmp(want.bytesBySlot, got.bytesBySlot, sizeof want.bytesBySlot));
    EXPECT_EQ(want.pageViews, got.pageViews);
    EXPECT_EQ(want.dayStart, got.dayStart);
    EXPECT_STREQ(want.dayText, got.dayText);
    EXPECT_EQ(want.formSubmissions, got.formSubmissions);
    EXPECT_EQ(want.status404Count, got.status404Count);
    EXPECT_EQ(want.status500Count, got.status500Count);
    EXPECT_EQ(kStoredFormVersion, got.version);
}

TEST_F(PeriodOfARun, ADayOfARealRunWrittenAndReadBackIsTheSame) {
    // Two analyses of the same day: one is written (which consumes it) and
    // read back into its own context, the other is what it must equal.
    // Each from a run of its own over a log list of its own.
    ReportRunPtr stored = Day();
    OpenRun();
    ReportRunPtr expected = Day();
    ASSERT_TRUE(stored && expected);
    const TemplateTables& want = expected->analysis->templateTables;
    ASSERT_EQ(kReportTableCount, want.tableCount);

    // What the day holds: the shapes a period file must carry.
    size_t tablesWithRows = 0;
    for (uint32_t n = 0; n < kReportTableCount; ++n) tablesWithRows += want.tables[n].items.empty() ? 0 : 1;
    EXPECT_GE(tablesWithRows, 25u);
    EXPECT_TRUE(HasSubEntriesOfKind(want.tables[TopPaths], SubEntryKind::PathSteps));
    EXPECT_TRUE(HasSubEntriesOfKind(want.tables[TopSearchKeywords], SubEntryKind::SearchDetails));
    EXPECT_TRUE(HasSubEntriesOfKind(want.tables[TopSearchEngines], SubEntryKind::SearchDetails));
    EXPECT_TRUE(HasSubEntriesOfKind(*want.visitorTable, SubEntryKind::KeyLists));
    // 10.0.0.5 is still in its visit at midnight: the stored day keeps it open.
    EXPECT_GE(want.visitorTable->count, 1u);

    FleetbasePeriodEntry entry = NewPeriodEntry(kHitTestMarch1);
    entry.LastAnalysed = entry.End + 1;
    std::string path = dataFolder() + entry.DataFile;
    AnalysisContext* context = stored->analysis;
    ASSERT_EQ(kPeriodWritten, WriteContextPeriod(entry, path, context));
    EXPECT_EQ(nullptr, context->templateTables.tables);  // consumed
    ASSERT_EQ(kPeriodRead, ReadContextPeriod(entry, path, context, 1));

    ExpectSameStoredDay(want, context->templateTables);
}

// The same day stored in a data source (an SQLite file through its ODBC
// driver) reads back to the same tables as its period file does.
TEST_F(PeriodOfARun, ADayOfARealRunStoredInADataSourceReadsBackTheSame) {
    if (!qvtest::UsePrivateOdbcIni()) GTEST_SKIP() << "no SQLite ODBC driver";
    profile_->FleetbaseFlag = kFleetbaseOdbc;
    std::snprintf(profile_->ODBCFleetbase, sizeof profile_->ODBCFleetbase, "%s",
                  qvtest::SqliteConnection(dataFolder() + "results.db").c_str());
    ASSERT_EQ(kTablesCreated, CreateODBCTablesFor(profile_.get()));
    ReportRunPtr stored = Day();
    OpenRun();
    ReportRunPtr expected = Day();
    ASSERT_TRUE(stored && expected);
    const TemplateTables& want = expected->analysis->templateTables;

    FleetbaseDatabase* database = OpenFleetbaseDatabase(profile_.get(), profilePath().c_str(), kHitTestMarch1,
                                                        kHitTestMarch1 + 86399, 1);
    ASSERT_NE(nullptr, database);
    FleetbasePeriodEntry entry = NewPeriodEntry(kHitTestMarch1);
    entry.LastAnalysed = entry.End + 1;
    AnalysisContext* context = stored->analysis;
    ASSERT_EQ(1, WriteODBCPeriod(database, context, nullptr, entry, 0));
    EXPECT_EQ(nullptr, context->templateTables.tables);  // consumed
    ASSERT_EQ(kPeriodRead, ReadODBCContextPeriod(entry, database, context, 1));
    CloseFleetbaseDatabase(database);

    ExpectSameStoredDay(want, context->templateTables);
}

TEST_F(PeriodOfARun, AStoredDayReadsBackThroughThePeriodIndex) {
    {
        StoredDay done;
        std::string error;
        ASSERT_EQ(kMergeDone, StoreDayPeriod(run(), kHitTestMarch1 + 3600, &done, &error)) << error;
        EXPECT_EQ(kHitTestMarch1, done.entry.Start);
        EXPECT_EQ(18u, done.records);
        // The logs go on into the next day: the day is complete.
        EXPECT_EQ(done.entry.End + 1, done.entry.LastAnalysed);
        EXPECT_TRUE(std::filesystem::exists(done.path)) << done.path;
    }

    OpenRun();
    ReportRunPtr target = Day();
    ASSERT_TRUE(target);
    size_t expectedRows = RowsOf(target->analysis->templateTables);
    FleetbaseDatabase* database = OpenFleetbaseDatabase(profile_.get(), profilePath().c_str(), 0, 0, 0);
    ASSERT_NE(nullptr, database);
    FleetbasePeriodEntry entry;
    bool found = false;
    while (!found && ReadNextFleetbaseEntry(database, &entry)) found = entry.Start == kHitTestMarch1;
    ASSERT_TRUE(found);
    EXPECT_EQ(entry.End + 1, entry.LastAnalysed);
    // Emptied first, so that the rows counted are those read.
    TemplateTables_FreeTables(&target->analysis->templateTables, nullptr, false);
    EXPECT_EQ(kPeriodRead, ReadFleetbasePeriod(entry, database, target->analysis, PeriodReaders{&ReadContextPeriod, nullptr}, 1));
    CloseFleetbaseDatabase(database);
    EXPECT_EQ(expectedRows, RowsOf(target->analysis->templateTables));
}

TEST_F(PeriodOfARun, ADayWithoutRecordsOrWithoutADatabaseInFilesIsNotStored) {
    StoredDay done;
    std::string error;
    EXPECT_EQ(kMergeFailed, StoreDayPeriod(run(), kHitTestMarch1 + 5 * 86400, &done, &error));
    EXPECT_NE(std::string::npos, error.find("no record")) << error;
    profile_->FleetbaseFlag = 0;
    EXPECT_EQ(kMergeFailed, StoreDayPeriod(run(), kHitTestMarch1, &done, &error));
    EXPECT_NE(std::string::npos, error.find("FleetbaseFlag")) << error;
}

}  // namespace
ZAN_NAMESPACE_END

#endif  // !ZAN_FLAVOR_STREAM
