/*
 * Stores days of results in an ODBC data source, reads them back and compares them with the same
 * day kept in memory or in the file form. The scenarios are methods of one fixture, so the SQLite
 * tests at the end and the single PostgreSQL test run the same code against different connection
 * texts. Each scenario calls Open() before it touches the database, which drops and recreates the
 * tables, so none depends on rows left by another. A successful write consumes the tables given to
 * it unless told to keep them, so a scenario fills a second set for the expected values.
 * Messages() gathers the boxes shown and is cleared just before the step whose messages are
 * checked.
 */
#include "webresults/OdbcPeriod.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commerce/ROIAnalysisRun.h"
#include "commerce/ROIStoredState.h"
#include "customanalysis/QueryAnalysis.h"
#include "customanalysis/QueryTestProfiles.h"
#include "foundation/StringPool.h"
#include "webanalysis/PathsAnalysis.h"
#include "analysis/ReportTableDescriptors.h"
#include "webanalysis/TableTestSupport.h"
#include "webresults/StoredDayFixture.h"
#include "foundation/ProgressDispatch.h"
#include "resultsdb/FleetbaseTestFixture.h"
#include "resultsdb/OdbcResultsDatabase.h"
#include "tests/support/Ci.h"
#include "tests/support/OdbcDataSources.h"
#include "zanthor/OdbcResultsDatabase.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace odbc_period_test {

using namespace storedday;
// Start of the following day, 86400 seconds on. Open() makes a master row for it too, so a
// scenario can write a second period or read one that has no rows.
constexpr uint32_t kNextDay = kDay + 86400;

// LastAnalysed is set one second past the period's end, and the writer stores it as CurrentTime in
// the master row. That makes it the mark by which a scenario tells whether the master row was
// replaced.
FleetbasePeriodEntry Entry(uint32_t start) {
    FleetbasePeriodEntry entry = NewPeriodEntry(start);
    entry.LastAnalysed = entry.End + 1;
    return entry;
}

// Compares the numbered report tables and the visitor table only. The fields of the record and the
// realtime visitor table are not covered, so a scenario that cares about them checks them itself.
void ExpectSameTables(Tables& expected, Tables& back) {
    for (uint32_t n = 0; n < kReportTableCount; ++n) {
        SCOPED_TRACE(testing::Message() << "table " << n);
        ExpectSameTable(expected.table(n), back.table(n));
    }
    SCOPED_TRACE("visitor table");
    ExpectSameTable(expected.visitors(), back.visitors());
}

// Progress callback whose answer of 0 means the user cancelled. It is installed with
// PercentProgressScope and holds only while that scope lives.
int Cancel(uint32_t) { return 0; }

// Products and campaigns both take their ids from here, so a product and a campaign of the same
// number would share an id. The scenarios keep them apart by using 1 to 3 for products and 10 and
// 20 for campaigns.
uint64_t ProductId(uint16_t n) { return qvProfileHeader::MakeID(0x5F000000, n, 0); }

// A context with a commerce analysis of the products and campaigns (by
// number, one level of rank 1 each) and a query analysis of the profiles.
std::unique_ptr<AnalysisContext> ContextWith(const std::vector<uint16_t>& products,
                                             const std::vector<uint16_t>& campaigns, qvQueryProfileList profiles) {
    // The order of the numbers matters: a product's position in the list becomes its index in the
    // analysis, while its id depends on the number alone. Contexts built with {1, 2, 3} and {2, 1}
    // therefore hold the same P1 and P2 under different indexes.
    std::unique_ptr<AnalysisContext> context = AnalysisContext_New();
    qvROIConfig config;
    for (uint16_t p : products) {
        qvROIProductProfile product;
        product.Header().SetID(ProductId(p));
        product.Header().SetName(("P" + std::to_string(p)).c_str());
        qvROILevel level;
        level.Rank = 1;
        auto rule = std::make_unique<qvURLQualifyingHit>();
        rule->SetURL("/buy/*");
        level.Append(std::move(rule));
        product.Levels.push_back(std::move(level));
        config.Products.push_back(std::move(product));
    }
    for (uint16_t c : campaigns) {
        qvROIAdCampaignProfile campaign;
        campaign.Header().SetID(ProductId(c));
        campaign.Header().SetName(("C" + std::to_string(c)).c_str());
        campaign.SetEntryPage("/in");
        config.AdCampaigns.push_back(std::move(campaign));
    }
    qvROIAnalysisSet* set = ROIAnalysis_New();
    // 24 slots of 3600 seconds make 86400, exactly the range from kDay to kDay + 86399. The slots
    // 3, 5 and 9 used by the scenarios lie inside it.
    set->Configure(config, 24, 3600, kDay, kDay + 86399, nullptr);
    set->BuildTables();
    // Both analyses are attached under their kind, which is how the accessors used below and
    // OdbcPeriodAnalysesOf reach them from the context alone.
    context->attachments[static_cast<size_t>(RunAttachmentKind::kCommerce)] = std::make_unique<ROIRunAnalysis>(set);
    context->attachments[static_cast<size_t>(RunAttachmentKind::kQueryAnalysis)] =
        QueryAnalysis_FromProfiles(std::make_unique<qvQueryProfileList>(std::move(profiles)));
    return context;
}

// Fills the three counters and leaves the visit and visitor ids at -1, the value for which no row
// is stored. A scenario that needs ids sets them afterwards.
QueryCountCell PairCell(int32_t hits, int32_t visits, int32_t first) {
    QueryCountCell cell;
    cell.counters[0] = hits;
    cell.counters[1] = visits;
    cell.counters[2] = first;
    return cell;
}

// Level visits of a row's product cells, "P<n>@level:visits ...", then
// the qualified and non-qualified visits.
std::string CommerceCounts(const qvROIResultsRow& row) {
    // Counts of 0 are left out, and products appear in the order of the row's cells, which is the
    // order of the analysis's settings. Two analyses thus give equal text only when counts and
    // product order both agree. The level is the index from 0, so "P2@1:1" is one visit at index
    // 1.
    std::string text;
    for (const qvROIProductCell& cell : row.ProductCells)
        for (int k = 0; k < kROILevels; ++k)
            if (uint32_t n = cell.LevelVisits(k))
                text += std::string(cell.Product->Header().GetName()) + "@" + std::to_string(k) + ":" +
                        std::to_string(n) + " ";
    return text + "q:" + std::to_string(row.QualifiedVisits()) + " nq:" + std::to_string(row.NonQualifiedVisits());
}

// Periods in an SQLite file and, where the server programs and driver are
// installed, in a throw-away PostgreSQL cluster: every scenario runs
// against both.
class OdbcPeriodTest : public FleetbaseTest {
protected:
    void SetUp() override {
        FleetbaseTest::SetUp();
        // A skip here keeps the test body from running. The PostgreSQL test passes through the
        // same SetUp, so it is skipped as well when the SQLite driver is absent.
        if (!qvtest::UsePrivateOdbcIni()) GTEST_SKIP() << "no SQLite ODBC driver";
        // Loads the driver manager only to learn whether it is there; the release on the next line
        // gives back this one load.
        if (!qv::odbc::LoadODBCLibrary()) GTEST_SKIP() << "no ODBC driver manager";
        qv::odbc::ReleaseODBCLibrary();
        // The flag marks the profile's results as living in a data source. It has to be set before
        // Open() creates and opens the database from the profile.
        profile->FleetbaseFlag = kFleetbaseOdbc;
        // The SQLite file is the default. The PostgreSQL test replaces this text before its first
        // Open(), so the SQLite connection is then never opened.
        UseConnection(qvtest::SqliteConnection(dir / "results.db"));
    }
    void TearDown() override {
        // db is still null when SetUp skipped the test or when Open() failed before the database
        // was opened.
        if (db) CloseFleetbaseDatabase(db);
        FleetbaseTest::TearDown();
    }

    void UseConnection(const std::string& text) {
        // The text is cut to the profile's field if it is too long. A change has no effect on a
        // database already open; the next Open() picks it up.
        std::snprintf(profile->ODBCFleetbase, sizeof profile->ODBCFleetbase, "%s", text.c_str());
    }

    // A fresh database with master rows for the two days.
    void Open() {
        // The old connection is closed before its tables are dropped. db is set to null at once,
        // because an assertion failing further down returns from here and TearDown would otherwise
        // close the same database twice.
        if (db) CloseFleetbaseDatabase(db);
        db = nullptr;
        // The answer is not checked, since on the first call there is nothing to delete yet.
        ZAN_DeleteODBCDatabase(profile.get());
        ASSERT_EQ(ZAN_CreateODBCTables(profile.get()), 1);
        // The range ends 100 seconds into the following day, so it touches two periods and both
        // get a master row.
        db = OpenFleetbaseDatabase(profile.get(), nullptr, kDay, kNextDay + 100, 1);
        ASSERT_NE(db, nullptr);
        // Drops whatever boxes the deletion and creation showed, so that a scenario sees only its
        // own messages.
        Messages().clear();
    }
    // The database's own connection rather than a second one. Statements run through it see
    // changes that are not yet committed on it, which DamagedRowsScenario relies on.
    SQLHDBC connection() {
        ODBCResultsConnection* state = ODBCStateOf(db);
        return state ? state->connection.handle : SQL_NULL_HDBC;
    }

    bool Sql(const std::string& text) {
        OdbcStatement stmt(connection());
        return stmt.ExecDirect(text, "test");
    }
    // First column of the first row as an integer, so it serves for single values such as
    // CurrentTime as well as for counts. A failed query or an empty result gives -1, which no
    // expected count equals.
    int64_t Count(const std::string& query) {
        OdbcStatement stmt(connection());
        SQLBIGINT value = -1;
        SQLLEN indicator = 0;
        if (!stmt.ExecDirect(query, "test") || !stmt.BindIntegerColumn(1, &value, &indicator) ||
            !qv::odbc::OdbcSucceeded(stmt.Fetch("test")))
            return -1;
        return value;
    }
    // First column of the first row as text, cut at 299 characters. That is long enough to show
    // that a page name was stored with 254 characters and not cut here.
    std::string Text(const std::string& query) {
        OdbcStatement stmt(connection());
        char text[300] = {};
        SQLLEN indicator = 0;
        if (!stmt.ExecDirect(query, "test") || !stmt.BindTextColumn(1, text, sizeof text, &indicator) ||
            !qv::odbc::OdbcSucceeded(stmt.Fetch("test")))
            return "(none)";
        return text;
    }
    // Tells the two databases apart by the connection text, so it relies on the SQLite text
    // holding no "Port=".
    bool IsPostgres() const { return std::string(profile->ODBCFleetbase).find("Port=") != std::string::npos; }

    // Passes no analyses, so the commerce and two-parameter tables get no rows. Unless keep is
    // set, t is empty after a successful write and has to be filled again before it can serve as
    // an expected value.
    int Write(Tables& t, uint32_t start = kDay, bool keep = false) {
        PeriodTables period = t.period();
        return WriteODBCPeriodTables(db, period, {}, Entry(start), keep);
    }
    // Mode 1 takes the realtime visitor table stored with the period itself; mode 0 takes the one
    // stored with the following day.
    int Read(Tables& t, int mode = 1, uint32_t start = kDay) {
        PeriodTables period = t.period();
        return ReadODBCPeriodTables(db, period, {}, Entry(start), mode);
    }

    // The file form and the data source read back the same tables; slots
    // and server counts of 0 are not stored.
    void RoundTripScenario() {
        // An assertion inside Open() only returns from Open(); this wrapper makes the scenario
        // stop as well instead of going on with a null database.
        ASSERT_NO_FATAL_FAILURE(Open());
        // A row named "" (a server without a name, a page without a file
        // type) is a row of its own, not one without a name.
        auto withEmptyName = [](Tables& t) {
            // One unnamed row in each of two tables, which gives the two rows with an empty
            // qvString counted further down.
            for (uint32_t n : {uint32_t{TopExtensions}, uint32_t{TopBrowsers}})
                Hit(t.table(n), "", kDay + 40);
        };
        Tables day;
        FillDay(day, DayForm::kDataSource);
        withEmptyName(day);
        ASSERT_EQ(kOdbcPeriodWritten, Write(day));
        EXPECT_EQ(nullptr, day.block.tables) << "the writer consumes the tables";
        EXPECT_TRUE(Messages().empty()) << Messages().front();

        EXPECT_EQ(0, Count("SELECT COUNT(*) FROM QVLogDwordIntervalTable WHERE intervalValue = 0"));
        EXPECT_EQ(0, Count("SELECT COUNT(*) FROM QVServerCounts WHERE qvServerCountValue = 0"));
        EXPECT_EQ(4, Count("SELECT COUNT(*) FROM QVServerCounts")) << "one non-zero count in each of 4 tables";
        EXPECT_LT(0, Count("SELECT COUNT(*) FROM QVLogNameTable WHERE qvPrevLink = 268435453"))
            << "-1 is stored as 0x0ffffffd";
        // The prefix is the version in hexadecimal: 0x0510 is 5 * 256 + 16 = 1296, the number
        // expected in block.version after the read.
        EXPECT_EQ("0510::Thursday 23 December 1999", Text("SELECT Today FROM QVLogTemplateTable"));
        EXPECT_EQ(Entry(kDay).LastAnalysed, Count("SELECT CurrentTime FROM QVLogMasterTable WHERE StartTime = " +
                                                  std::to_string(kDay)));
        for (const char* table : {"qvROIProductIDs", "qvROIProductResults", "qvROISession", "qv2DTable"})
            EXPECT_EQ(0, Count(std::string("SELECT COUNT(*) FROM ") + table)) << "no analysis, no rows: " << table;

        // The same day in the file form.
        Tables file, expected;
        // Two further fills of the same day: file goes through the period file and comes back from
        // it, while expected never leaves memory. Comparing the result with both shows that the
        // data source agrees with the file form and that neither form lost anything.
        FillDay(file, DayForm::kDataSource);
        FillDay(expected, DayForm::kDataSource);
        withEmptyName(file);
        withEmptyName(expected);
        EXPECT_EQ(2, Count("SELECT COUNT(*) FROM QVLogNameTable WHERE qvString = ''"));
        std::string folder = dir / "daily/";
        std::filesystem::create_directories(folder);
        PeriodTables filePeriod = file.period();
        ASSERT_EQ(kPeriodWritten, WriteFleetbasePeriodFile(Entry(kDay), folder + PeriodFileName(kDay), filePeriod));
        // The write above consumed the tables behind filePeriod, so the same object can take in
        // what the file holds.
        ASSERT_EQ(kPeriodRead, ReadFleetbasePeriodFile(Entry(kDay), folder + PeriodFileName(kDay), filePeriod, 1));

        // Fields without a column come back at their reset values, not as the
        // record held them before.
        Tables back;
        std::snprintf(back.block.label1, sizeof back.block.label1, "stale");
        back.block.minValue1 = 3;
        ASSERT_EQ(kPeriodRead, Read(back));
        EXPECT_TRUE(Messages().empty()) << Messages().front();
        ExpectSameTables(file, back);
        ExpectSameTables(expected, back);
        EXPECT_STREQ("Thursday 23 December 1999", back.block.dayText);
        EXPECT_EQ(1296u, back.block.version);
        EXPECT_EQ(120u, back.block.dayHits);
        EXPECT_EQ(28u, back.block.hitsBySlot[23]);
        // Slot 24 lies past the last hour of the day but within the 32 slots of the array. Its 0
        // was never stored, so it has to come from the reader clearing the array first.
        EXPECT_EQ(0u, back.block.hitsBySlot[24]);
        EXPECT_EQ(23000.0, back.block.bytesBySlot[23]);
        EXPECT_EQ(7u, back.block.status404Count);
        EXPECT_EQ(54u, back.block.tableCount);
        EXPECT_STREQ("", back.block.label1);
        EXPECT_EQ(0xFFFFFFFFu, back.block.minValue1);
        // The last row of this table carries its byte totals by slot in subEntries, as doubles.
        // Slot 0 has no stored row and must read as 0; slot 23 makes the trip as integer text.
        const double* bytes = static_cast<const double*>(back.table(TopBandwidth).items.back()->subEntries);
        ASSERT_NE(nullptr, bytes);
        EXPECT_EQ(0.0, bytes[0]);
        EXPECT_EQ(4096.0, bytes[23]);

        // The realtime visitor table of the period itself: both visitors live.
        ASSERT_EQ(2u, back.carry->items.size());
        EXPECT_EQ(0u, back.carry->freeCount);
        EXPECT_STREQ("10.0.0.9", back.carry->items[0]->name);
        EXPECT_EQ(12, back.carry->items[0]->keyLists()[kKeysDocuments].keys[0]);
        ExpectSameTable(*file.carry, *back.carry);

        // Written again, the day replaces its rows.
        int64_t names = Count("SELECT COUNT(*) FROM QVLogNameTable");
        // Writes what was just read, not a fresh fill. An unchanged row count shows both that the
        // old rows were deleted first and that the read had lost or doubled no name rows.
        ASSERT_EQ(kOdbcPeriodWritten, Write(back));
        EXPECT_EQ(names, Count("SELECT COUNT(*) FROM QVLogNameTable"));
        EXPECT_EQ(1, Count("SELECT COUNT(*) FROM QVLogTemplateTable"));
    }

    // The version in Today's prefix; the tables older versions lack are made.
    void VersionScenario() {
        ASSERT_NO_FATAL_FAILURE(Open());
        Tables day;
        FillDay(day, DayForm::kDataSource);
        ASSERT_EQ(kOdbcPeriodWritten, Write(day));

        // Without "::" the whole text is the day's text and the version is taken as 769. That is
        // below 1280 and 1296, the first versions with the list table and the two-parameter
        // tables, so the reader has to make those tables itself.
        ASSERT_TRUE(Sql("UPDATE QVLogTemplateTable SET Today = 'Thursday'"));
        // These tables are dropped because a day of that version would come without them; the
        // checks after the read then show that the reader created them.
        DropODBCTable(connection(), ODBCTableRegistry()[kOdbcTopNameTable2]);
        for (size_t t = kOdbc2DTable; t <= kOdbc2DColDataTable; ++t)
            DropODBCTable(connection(), ODBCTableRegistry()[t]);
        Tables old;
        ASSERT_EQ(kPeriodRead, Read(old));
        EXPECT_EQ(769u, old.block.version);
        EXPECT_EQ(769u, ODBCStateOf(db)->version);
        EXPECT_STREQ("Thursday", old.block.dayText);
        for (size_t t : {size_t{kOdbcTopNameTable2}, size_t{kOdbc2DTable}, size_t{kOdbc2DLevel1Table},
                         size_t{kOdbc2DLevel2Table}, size_t{kOdbc2DColDataTable}})
            EXPECT_TRUE(ODBCTableExists(connection(), ODBCTableRegistry()[t].name)) << ODBCTableRegistry()[t].name;
        EXPECT_EQ(0u, old.table(TopPaths).items.size()) << "path rows of an older version are not kept";
        EXPECT_EQ(0u, old.visitors().items[0]->keyLists()[kKeysPathSteps].count) << "its lists were dropped";

        // 0x0511 is 1297, one above the 1296 that the writer stores, so this is the smallest
        // version that has to be refused.
        ASSERT_TRUE(Sql("UPDATE QVLogTemplateTable SET Today = '0511::Friday'"));
        Messages().clear();
        Tables newer;
        EXPECT_EQ(kPeriodBad, Read(newer));
        ASSERT_EQ(1u, Messages().size());
        // rfind with position 0 is a test for the beginning of the text; the rest of the message
        // is left open.
        EXPECT_EQ(0u, Messages()[0].rfind("Quorvane: Fleetbase database was made by a newer version", 0))
            << Messages()[0];
        // The following day has a master row from Open() but was never written, so the answer is
        // kPeriodEmpty and not a failure.
        EXPECT_EQ(kPeriodEmpty, Read(newer, 1, kNextDay)) << "no template row";
    }

    // Rows that contradict their counts answer 24 and leave the tables as
    // they were.
    void DamagedRowsScenario() {
        struct Case {
            const char* what;
            std::string sql;
            const char* message;  // the box shown, or "" for none
        };
        // Each statement changes one thing, so a refusal can be traced to it. The copied sort
        // index rows are moved by 100 so that their positions do not coincide with the originals.
        // Lowering qvCount by 1 leaves the name rows alone, so the last row fetched is one too
        // many.
        const Case cases[] = {
            {"two sort index rows more than Count",
             "INSERT INTO QVLogSortIndexTable (StartTime, SummaryTableType, qvArrayOrder, SortIndex) SELECT StartTime, "
             "SummaryTableType, qvArrayOrder + 100, SortIndex FROM QVLogSortIndexTable WHERE SummaryTableType = 1 AND "
             "qvArrayOrder < 2",
             "Reading ODBC Tables Error: Actual sort index count is larger than expected count."},
            {"an interval number above 31", "UPDATE QVLogDwordIntervalTable SET IntervalNumber = 40 WHERE DataType = 9",
             "Reading ODBC Tables Error: Illegal value for interval number."},
            {"a name row more than counted",
             "UPDATE QVLogSummaryTable SET qvCount = qvCount - 1 WHERE SummaryTableType = 2",
             "Reading ODBC Tables Error: Actual name table count is larger than expected count."},
            {"a row position outside the table",
             "UPDATE QVLogNameTable SET qvArrayOrder = 1000 WHERE SummaryTableType = 3 AND qvArrayOrder = 0", ""},
            {"a count above the capacity",
             "UPDATE QVLogSummaryTable SET qvCount = 400000000 WHERE SummaryTableType = 5", ""},
            {"a list head past the rows",
             "UPDATE QVLogSummaryTable SET TopTableListHead = 77 WHERE SummaryTableType = 0", ""},
            {"a missing table row", "DELETE FROM QVLogSummaryTable WHERE SummaryTableType = 53", ""},
        };
        ASSERT_NO_FATAL_FAILURE(Open());
        Tables day;
        FillDay(day, DayForm::kDataSource);
        ASSERT_EQ(kOdbcPeriodWritten, Write(day));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Each damage is rolled back before the next.
            OdbcTransaction damage(connection());
            ASSERT_TRUE(damage.ok());
            // The change is not committed. The read below sees it because it runs on the same
            // connection, and it disappears when damage goes out of scope at the end of this turn.
            ASSERT_TRUE(Sql(c.sql));
            Messages().clear();
            // Two equal fills: now is offered to the reader and before is not. After a refused
            // read they must still match, which shows that no half-read table was put in place.
            Tables before, now;
            FillDay(before, DayForm::kDataSource);
            FillDay(now, DayForm::kDataSource);
            EXPECT_EQ(kPeriodBad, Read(now));
            // A case with an empty message checks only the answer and the untouched tables, not
            // that no box was shown.
            if (*c.message) {
                ASSERT_EQ(1u, Messages().size());
                EXPECT_EQ(c.message, Messages()[0]);
            }
            ExpectSameTables(before, now);
        }
    }

    // Reading a period for a report takes the realtime visitor table that was
    // written with the following day; resuming it, the period's own.
    void RealtimeScenario() {
        ASSERT_NO_FATAL_FAILURE(Open());
        Tables first, second;
        // The two days differ in their hits, 120 and 130, and in the name of the realtime visitor,
        // so each value read back shows which day it came from.
        FillDay(first, DayForm::kDataSource, 120, "first day's visitor");
        FillDay(second, DayForm::kDataSource, 130, "second day's visitor");
        ASSERT_EQ(kOdbcPeriodWritten, Write(first, kDay));
        ASSERT_EQ(kOdbcPeriodWritten, Write(second, kNextDay));
        Tables report, resumed;
        // Both reads are of the first day. Mode 0 must bring the second day's visitor and mode 1
        // the first day's.
        ASSERT_EQ(kPeriodRead, Read(report, 0, kDay));
        ASSERT_EQ(kPeriodRead, Read(resumed, 1, kDay));
        ASSERT_EQ(2u, report.carry->items.size());
        EXPECT_STREQ("second day's visitor", report.carry->items[0]->name);
        EXPECT_STREQ("first day's visitor", resumed.carry->items[0]->name);
        // Only the realtime visitor table comes from the following day; the figures stay those of
        // the day asked for, 120 and not 130.
        EXPECT_EQ(120u, report.block.dayHits);

        // An empty realtime visitor table writes none: the day before then
        // gets none for a report (its table stays as it was).
        Tables empty;
        FillDay(empty, DayForm::kDataSource, 140);
        // Empties the realtime visitors alone, so that rewriting the second day removes the rows
        // the first day's report took before.
        SummaryTable_Free(empty.carry, kCarryOverVisitorTableNumber, false);
        ASSERT_EQ(kOdbcPeriodWritten, Write(empty, kNextDay));
        // Starts without realtime visitors. If it is still empty after the read, the reader did
        // not fall back on the table stored with the first day itself.
        Tables again;
        ASSERT_EQ(kPeriodRead, Read(again, 0, kDay));
        EXPECT_TRUE(again.carry->items.empty());
    }

    // A write that fails midway or cannot start leaves the day stored before
    // as it was, master row included; the tables are kept for another try.
    void FailedWriteScenario() {
        ASSERT_NO_FATAL_FAILURE(Open());
        Tables stored;
        FillDay(stored, DayForm::kDataSource, 120);
        ASSERT_EQ(kOdbcPeriodWritten, Write(stored));
        int64_t names = Count("SELECT COUNT(*) FROM QVLogNameTable");
        // Both triggers refuse the summary row of table 40. PostgreSQL needs a function for the
        // trigger to call, while SQLite takes the RAISE in the trigger's own body.
        if (IsPostgres()) {
            ASSERT_TRUE(Sql("CREATE FUNCTION qv_refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END "
                            "$$ LANGUAGE plpgsql"));
            ASSERT_TRUE(Sql("CREATE TRIGGER qv_refuse BEFORE INSERT ON QVLogSummaryTable FOR EACH ROW WHEN "
                            "(NEW.SummaryTableType = 40) EXECUTE FUNCTION qv_refuse()"));
        } else {
            ASSERT_TRUE(Sql("CREATE TRIGGER qv_refuse BEFORE INSERT ON QVLogSummaryTable WHEN NEW.SummaryTableType = "
                            "40 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        }
        Messages().clear();
        Tables changed;
        // 999 hits against the stored 120, so a single figure tells which of the two days a later
        // read returns.
        FillDay(changed, DayForm::kDataSource, 999);
        FleetbasePeriodEntry entry = Entry(kDay);
        // A LastAnalysed of its own, so the check of CurrentTime below would notice a master row
        // replaced by the failed write. Write() always uses Entry(), which is why the writer is
        // called directly here.
        entry.LastAnalysed = kDay + 600;
        PeriodTables period = changed.period();
        EXPECT_EQ(kOdbcPeriodNotWritten, WriteODBCPeriodTables(db, period, {}, entry, false));
        EXPECT_FALSE(Messages().empty()) << "the refused insert is shown";
        // The scenario depends on this: the same tables are offered again in the two attempts
        // below.
        EXPECT_NE(nullptr, changed.block.tables) << "a failed write keeps the tables";
        EXPECT_EQ(names, Count("SELECT COUNT(*) FROM QVLogNameTable"));
        EXPECT_EQ(Entry(kDay).LastAnalysed, Count("SELECT CurrentTime FROM QVLogMasterTable WHERE StartTime = " +
                                                  std::to_string(kDay)));
        Tables back, expected;
        FillDay(expected, DayForm::kDataSource, 120);
        ASSERT_EQ(kPeriodRead, Read(back));
        EXPECT_EQ(120u, back.block.dayHits);
        ExpectSameTables(expected, back);

        // A table gone: the write cannot start, the day stays.
        ASSERT_TRUE(Sql("DROP TRIGGER qv_refuse" + std::string(IsPostgres() ? " ON QVLogSummaryTable" : "")));
        // No commerce analysis is passed, so no session row would be written, yet the write must
        // fail: the INSERT of each table is prepared before the rows go in, and this one has no
        // table.
        DropODBCTable(connection(), ODBCTableRegistry()[kOdbcROISessionTable]);
        EXPECT_EQ(kOdbcPeriodNotWritten, Write(changed));
        Tables after;
        ASSERT_EQ(kPeriodRead, Read(after));
        EXPECT_EQ(120u, after.block.dayHits);

        // A cancel is a failure too.
        CreateODBCResultTableByIndex(connection(), kOdbcROISessionTable);
        {
            // The scope ends before the read that follows; otherwise that read would be cancelled
            // too.
            PercentProgressScope cancel(&Cancel);
            EXPECT_EQ(kOdbcPeriodNotWritten, Write(changed));
        }
        Tables last;
        ASSERT_EQ(kPeriodRead, Read(last));
        EXPECT_EQ(120u, last.block.dayHits);
    }

    // The row operations of the commerce and two-parameter tables.
    void CommerceAndQueryPairRowsScenario() {
        ASSERT_NO_FATAL_FAILURE(Open());
        // 5 * 4294967296 + 7 = 21474836487. It does not fit in 32 bits, so an id cut anywhere on
        // the way would come back as 7.
        const int64_t id = (int64_t{5} << 32) + 7;
        {
            // The block ends the transaction and its prepared inserts before the reads below start
            // with statements of their own.
            OdbcTransaction transaction(connection());
            OdbcPeriodStatements s(connection(), kDay);
            // Has to come before the row writers, which execute the statements prepared here.
            ASSERT_TRUE(s.PrepareInserts());
            EXPECT_EQ(1, WriteROIProductIDsRow(s, 2, id));
            // The row id of -3 is there to show that a negative number survives in this column.
            EXPECT_EQ(1, WriteROIProductResultsRow(s, 2, 4, -3, id, 1, 9));
            // 0x10000003 is row 3 with kOdbcCarryOverBit set, the form of index used for a row of
            // the realtime visitor table.
            EXPECT_EQ(1, WriteROISessionRow(s, 0x10000003, 5, id, 6, 7, 8, 9, 10));
            EXPECT_EQ(1, Write2DParamValuesRow(s, 1, std::string(300, 'p').c_str(), "colour", "size"));
            EXPECT_EQ(1, Write2DParam1DValuesRow(s, 11, "blue", 1));
            EXPECT_EQ(1, Write2DParam1DValuesRow(s, 12, "red", 1));
            EXPECT_EQ(1, Write2DParam2DValuesRow(s, 21, 11, 1, "small"));
            EXPECT_EQ(1, Write2DParamColumnDataRow(s, 0, 42, 11, -1, 1));
            {
                // The refused row has type 3; the count of one product id row after the commit
                // shows that it was not stored.
                PercentProgressScope cancel(&Cancel);
                EXPECT_EQ(0, WriteROIProductIDsRow(s, 3, 1)) << "a cancelled commerce write writes nothing";
            }
            ASSERT_TRUE(transaction.Commit());
        }
        EXPECT_EQ("21474836487", Text("SELECT qvROIProductID FROM qvROIProductIDs"));
        EXPECT_EQ(1, Count("SELECT COUNT(*) FROM qvROIProductIDs"));
        EXPECT_EQ(254u, Text("SELECT qv2DPage FROM qv2DTable").size()) << "cut to the column";

        // Bound to the same day, so its selects find only the rows of that period. PrepareInserts
        // is not needed for reading.
        OdbcPeriodStatements s(connection(), kDay);
        int64_t back = 0;
        ASSERT_EQ(1, SelectROIProductIDs(s, 2));
        ASSERT_EQ(1, FetchROIProductIDsRow(s, &back));
        EXPECT_EQ(id, back);
        // 0 here means that the rows have run out, not that the fetch failed.
        EXPECT_EQ(0, FetchROIProductIDsRow(s, &back));
        ASSERT_EQ(1, SelectROIProductIDs(s, 9));
        EXPECT_EQ(0, FetchROIProductIDsRow(s, &back)) << "another type has none";

        uint32_t interval = 0, level = 0, visits = 0;
        int64_t rowId = 0, product = 0;
        ASSERT_EQ(1, SelectROIProductResults(s, 2));
        ASSERT_EQ(1, FetchROIProductResultsRow(s, &interval, &rowId, &product, &level, &visits));
        EXPECT_EQ(4u, interval);
        EXPECT_EQ(-3, rowId);
        EXPECT_EQ(id, product);
        EXPECT_EQ(9u, visits);

        uint32_t referrer = 0, size = 0, index = 0, qualifications = 0;
        int64_t ad = 0;
        ASSERT_EQ(1, SelectROISessions(s, 0x10000003));
        ASSERT_EQ(1, FetchROISessionRow(s, &interval, &ad, &referrer, &size, &index, &level, &qualifications));
        EXPECT_EQ(id, ad);
        EXPECT_EQ(10u, qualifications);

        std::vector<std::string> pairs;
        EXPECT_EQ(1, Read2DParamValues(s, [&](uint32_t table, const char* page, const char* p1, const char* p2) {
                      pairs.push_back(std::to_string(table) + " " + std::to_string(std::strlen(page)) + " " + p1 + " " + p2);
                      return 1;
                  }));
        EXPECT_EQ(std::vector<std::string>{"1 254 colour size"}, pairs);
        // An answer of 0 from the callback ends the read and makes it fail, which is how an
        // analysis refuses a row it cannot take.
        EXPECT_EQ(0, Read2DParamValues(s, [](uint32_t, const char*, const char*, const char*) { return 0; }));

        ASSERT_EQ(kQueryPairRow, Select2DParam1DValues(s, 1));
        std::vector<std::string> values;
        uint32_t level1 = 0;
        std::string value;
        while (Fetch2DParam1DValuesRow(s, &level1, &value) == kQueryPairRow) values.push_back(std::to_string(level1) + value);
        EXPECT_EQ((std::vector<std::string>{"11blue", "12red"}), values);
        // The fetch that finds no more rows also clears the text, so the last value "red" does not
        // linger in it.
        EXPECT_EQ("", value);
        ASSERT_EQ(kQueryPairRow, Select2DParam2DValues(s, 11, 1));
        uint32_t level2 = 0;
        ASSERT_EQ(kQueryPairRow, Fetch2DParam2DValuesRow(s, &level2, &value));
        EXPECT_EQ(21u, level2);
        EXPECT_EQ("small", value);
        EXPECT_EQ(kQueryPairNoMoreRows, Fetch2DParam2DValuesRow(s, &level2, &value));

        int64_t cell = 0;
        EXPECT_EQ(kQueryPairRow, Read2DParamColumnData(s, 0, &cell, 11, -1, 1));
        EXPECT_EQ(42, cell);
        // This read treats a missing row as an error and sets the result to -1, unlike
        // Read2DParamColumnDataIfAny, for which a missing row is an ordinary answer.
        EXPECT_EQ(kQueryPairError, Read2DParamColumnData(s, 1, &cell, 11, -1, 1)) << "never written";
        EXPECT_EQ(-1, cell);
    }

    // Through the context: the data-source reader answers for a database in
    // a data source.
    void ContextScenario() {
        ASSERT_NO_FATAL_FAILURE(Open());
        Tables day;
        FillDay(day, DayForm::kDataSource);
        // Keeping the tables lets one fill serve for both days; the write of the following day
        // then consumes them.
        ASSERT_EQ(kOdbcPeriodWritten, Write(day, kDay, true));
        EXPECT_NE(nullptr, day.block.tables) << "kept";
        ASSERT_EQ(kOdbcPeriodWritten, Write(day, kNextDay));
        FleetbasePeriodEntry entry = Entry(kDay);
        std::unique_ptr<AnalysisContext> context = AnalysisContext_New();
        ASSERT_NE(nullptr, context);
        // Goes through the general entry point with only the data source's reader supplied, so
        // this read depends on the database being recognised as one in a data source.
        EXPECT_EQ(kPeriodRead, ReadFleetbasePeriod(entry, db, context.get(), PeriodReaders{nullptr, &ReadODBCContextPeriod}, 0));
        EXPECT_EQ(120u, context->templateTables.dayHits);
        EXPECT_EQ(kPeriodRead, ReadODBCPeriod(db, context.get(), entry));
        ASSERT_EQ(1, WriteODBCPeriod(db, context.get(), &context->templateTables, entry, 0));
        // With keepTables 0 the context gives up its tables after the write. The read that follows
        // therefore has to build them again from the stored rows.
        EXPECT_EQ(nullptr, context->templateTables.tables);
        EXPECT_EQ(kPeriodRead, ReadODBCPeriod(db, context.get(), entry));
        EXPECT_EQ(120u, context->templateTables.dayHits);
    }

    // The commerce and two-parameter analyses of a context: written with
    // the day, read back into a context whose settings changed, with the
    // file form's figures; damaged rows leave the analyses as they were.
    void AnalysesScenario() {
        ASSERT_NO_FATAL_FAILURE(Open());
        auto writer = ContextWith({1, 2, 3}, {10, 20}, {QueryTestProfile("Orders", "/order.asp", {{"color", ""}, {"size", ""}})});
        qvROIAnalysisSet* set = ROIAnalysisOf(writer.get());
        // The arguments are the slot, the product's index, the level and the campaign's index; -1
        // stands for no product or no campaign. For the referrer results the last one is the
        // referrer.
        set->AdCampaignResults().AddVisitor(3, 0, 1, 0);    // P1 through C10
        set->AdCampaignResults().AddVisitor(3, 1, 1, 1);    // P2 through C20, deleted below
        set->AdCampaignResults().AddVisitor(5, -1, 0, -1);  // non-qualified
        set->ReferrerResults().AddVisitor(3, 0, 1, 4);
        QueryPairTables& pairs = *QueryAnalysisOf(writer.get())->pairs;
        // The outer key is the index of the query profile, here the only one. The inner keys are
        // the numbers the string pool gives the two parameter values, not the texts.
        pairs[0].rows[StringPool_Intern("red")].cells[StringPool_Intern("L")] = PairCell(3, 1, 0);
        pairs[0].rows[StringPool_Intern("red")].total = PairCell(0, 1, 0);
        pairs[0].total = PairCell(0, 1, 0);
        Tables day;
        FillDay(day, DayForm::kDataSource);
        uint32_t flags = 0;
        // The answer is the row's position counted from 1, with 0 for failure, hence items[row -
        // 1] below.
        uint32_t row = SummaryTable_Insert(&day.visitors(), "S", nullptr, kDay + 100, true, &flags);
        ASSERT_NE(0u, row);
        auto* state = new qvROIVisitorState;
        // One triple for each product in the order P1, P2, P3: P1 and P3 have a bit set and P2 has
        // none.
        state->LevelBits = {{0, 1, 0}, {0, 0, 0}, {0, 1, 0}};
        state->AdCampaignIndex = 0;
        state->IntervalSlot = 3;
        state->ReferrerIndex = 4;
        day.visitors().items[row - 1]->visitorState = state;
        // The same analysis saved in the file form, kept as the reference for what the data source
        // gives back.
        std::vector<uint8_t> fileForm;
        ByteWriter fileWriter(fileForm);
        ASSERT_GT(ROIAnalysis_SaveState(set, fileWriter), 0u);
        {
            PeriodTables period = day.period();
            ASSERT_EQ(kOdbcPeriodWritten,
                      WriteODBCPeriodTables(db, period, OdbcPeriodAnalysesOf(writer.get()), Entry(kDay), true));
        }
        EXPECT_EQ(4, Count("SELECT COUNT(*) FROM qvROIProductIDs"));
        // Only slots with counts: per row its cell, its sum over products,
        // and the non-qualified count.
        EXPECT_EQ(2 + 2 + 1 + 2, Count("SELECT COUNT(*) FROM qvROIProductResults"));
        EXPECT_EQ(9, Count("SELECT COUNT(*) FROM qvROISession"));
        // Three counters for each of three holders, the cell, the row's total and the table's
        // total, make 9. The ids are all -1 and add no rows.
        EXPECT_EQ(9, Count("SELECT COUNT(*) FROM qv2DColData"));

        // Since then P3 and C20 were deleted, P1 and P2 swapped, and a query
        // profile was put before the pair table's.
        auto reader = ContextWith({2, 1}, {10}, {QueryTestProfile("Other", "/x.asp", {{"a", ""}, {"b", ""}}),
                                                 QueryTestProfile("Orders", "/order.asp", {{"color", ""}, {"size", ""}})});
        Tables back;
        {
            PeriodTables period = back.period();
            ASSERT_EQ(kPeriodRead, ReadODBCPeriodTables(db, period, OdbcPeriodAnalysesOf(reader.get()), Entry(kDay), 1));
        }
        qvROIAnalysisSet* read = ROIAnalysisOf(reader.get());
        auto fromFile = ContextWith({2, 1}, {10}, {});
        ByteReader fileIn(fileForm.data(), fileForm.size());
        // The loader answers how many bytes it used; equality with the size shows that it read the
        // state to its end.
        ASSERT_EQ(ROIAnalysis_LoadState(ROIAnalysisOf(fromFile.get()), fileIn), fileForm.size());
        // Both analyses go through the same finishing step before their rows are compared, so a
        // difference can only come from the two stored forms.
        ASSERT_EQ(1, ROIAnalysis_Finish(read));
        ASSERT_EQ(1, ROIAnalysis_Finish(ROIAnalysisOf(fromFile.get())));
        // The visits of P1 and P2 at level 1 are the two qualified ones, and the visitor without a
        // campaign is the non-qualified one. P2 comes first because the reader's settings list it
        // first.
        EXPECT_EQ(CommerceCounts(read->AdCampaignResults().TotalRow), "P2@1:1 P1@1:1 q:2 nq:1");
        EXPECT_EQ(CommerceCounts(read->AdCampaignResults().TotalRow),
                  CommerceCounts(ROIAnalysisOf(fromFile.get())->AdCampaignResults().TotalRow));
        // P2's visit came through C20, which the reader no longer has, so it is counted here
        // beside the non-qualified visitor. P1's visit came through C10, which still exists, and
        // is absent.
        EXPECT_EQ(CommerceCounts(read->AdCampaignResults().NoCampaignRow), "P2@1:1 q:1 nq:1");
        ASSERT_EQ(1u, read->ReferrerResults().Rows.size());
        EXPECT_EQ(4, read->ReferrerResults().Rows[0].Referrer);

        row = SummaryTable_Find(back.block.visitorTable, "S", nullptr, &flags);
        ASSERT_NE(0u, row);
        auto* stateBack = static_cast<qvROIVisitorState*>(back.visitors().items[row - 1]->visitorState);
        ASSERT_NE(nullptr, stateBack);
        // The triples follow the products by id: the first is now P2's empty one and the second
        // P1's. P3's triple is dropped with its product.
        EXPECT_EQ(stateBack->LevelBits, (std::vector<qvROIBitTriple>{{0, 0, 0}, {0, 1, 0}}));
        EXPECT_EQ(-2, stateBack->AdCampaignIndex) << "known by its ProfileID until it closes";
        EXPECT_EQ(ProductId(10), stateBack->AdCampaignID);
        EXPECT_EQ(3, stateBack->IntervalSlot);

        // Stored as table 0, read into the table of the profile's index now.
        const QueryPairTables& pairsBack = *QueryAnalysisOf(reader.get())->pairs;
        ASSERT_EQ(1u, pairsBack.size());
        const QueryCountCell& cell = pairsBack.at(1).rows.at(StringPool_Intern("red")).cells.at(StringPool_Intern("L"));
        EXPECT_EQ(3, cell.hits());
        EXPECT_EQ(1, cell.visits());

        // A missing counter row fails the read; the analyses keep what they
        // held.
        ASSERT_TRUE(Sql("DELETE FROM qv2DColData WHERE qv2DColIndex = 2 AND qv2DLevel2ID = -2"));
        auto damaged = ContextWith({1}, {}, {QueryTestProfile("Orders", "/order.asp", {{"color", ""}, {"size", ""}})});
        // A count made before the read, in a slot the stored day does not use. Finding exactly
        // this text afterwards shows that the failed read neither cleared the analysis nor added
        // to it.
        ROIAnalysisOf(damaged.get())->AdCampaignResults().AddVisitor(9, 0, 1, -1);
        Tables none;
        {
            PeriodTables period = none.period();
            EXPECT_EQ(kPeriodBad,
                      ReadODBCPeriodTables(db, period, OdbcPeriodAnalysesOf(damaged.get()), Entry(kDay), 1));
        }
        EXPECT_EQ(CommerceCounts(ROIAnalysisOf(damaged.get())->AdCampaignResults().NoCampaignRow), "P1@1:1 q:0 nq:0");
        EXPECT_TRUE(QueryAnalysisOf(damaged.get())->pairs->empty());

        // A day without products writes no product ids.
        auto empty = ContextWith({}, {}, {});
        Tables plain;
        FillDay(plain, DayForm::kDataSource);
        {
            PeriodTables period = plain.period();
            ASSERT_EQ(kOdbcPeriodWritten,
                      WriteODBCPeriodTables(db, period, OdbcPeriodAnalysesOf(empty.get()), Entry(kDay), false));
        }
        EXPECT_EQ(0, Count("SELECT COUNT(*) FROM qvROIProductIDs"));
    }

    // The ids of the two-parameter cells and totals (the marks of the
    // visits that counted them) come back with the day; a day stored
    // without them reads them as -1, and an id that does not fit refuses
    // the day.
    void QueryPairIdsScenario() {
        ASSERT_NO_FATAL_FAILURE(Open());
        // Builds a new profile on each call, because ContextWith moves the profiles it is given
        // into the context.
        auto orders = [] { return QueryTestProfile("Orders", "/order.asp", {{"color", ""}, {"size", ""}}); };
        auto writer = ContextWith({}, {}, {orders()});
        QueryPairTables& pairs = *QueryAnalysisOf(writer.get())->pairs;
        QueryPairRow& red = pairs[0].rows[StringPool_Intern("red")];
        QueryCountCell& large = red.cells[StringPool_Intern("L")];
        large = PairCell(3, 1, 0);
        // Only the visit id is set here. The visitor id stays -1, which gives the later checks a
        // missing id next to a stored one.
        large.visitId = 5;
        red.total = PairCell(0, 1, 1);
        // The largest 32-bit signed value, to show that the range check still lets the upper end
        // through.
        red.total.visitId = 2147483647;
        red.total.visitorId = 8;
        pairs[0].total = PairCell(0, 1, 0);
        Tables day;
        FillDay(day, DayForm::kDataSource);
        {
            PeriodTables period = day.period();
            ASSERT_EQ(kOdbcPeriodWritten,
                      WriteODBCPeriodTables(db, period, OdbcPeriodAnalysesOf(writer.get()), Entry(kDay), false));
        }
        // Nine counter rows as for any cell with its two totals, plus three for the ids that are
        // set: 5, 2147483647 and 8.
        EXPECT_EQ(3 * 3 + 3, Count("SELECT COUNT(*) FROM qv2DColData")) << "no row for an id of -1";
        // Column index 3 holds visit ids. The row's total has one too, under a negative
        // second-level id, so the condition on qv2DLevel2ID leaves only the cell's 5.
        EXPECT_EQ(5, Count("SELECT qv2DColData FROM qv2DColData WHERE qv2DColIndex = 3 AND qv2DLevel2ID >= 0"));

        struct Ids {
            int32_t cellVisit, cellVisitor, rowVisit, rowVisitor;
        };
        // Reads the day into a new context and new tables on each call, so no id can be left over
        // from an earlier read. It answers -1, which matches no expected result, when a failed
        // read left something in the analysis or a good one did not give exactly one table.
        auto readBack = [&](Ids* ids, int32_t* hits) {
            auto reader = ContextWith({}, {}, {orders()});
            Tables back;
            PeriodTables period = back.period();
            const int result =
                ReadODBCPeriodTables(db, period, OdbcPeriodAnalysesOf(reader.get()), Entry(kDay), 1);
            const QueryPairTables& read = *QueryAnalysisOf(reader.get())->pairs;
            if (result != kPeriodRead) return read.empty() ? result : -1;
            if (read.size() != 1) return -1;
            const QueryPairRow& row = read.at(0).rows.at(StringPool_Intern("red"));
            const QueryCountCell& cell = row.cells.at(StringPool_Intern("L"));
            *ids = {cell.visitId, cell.visitorId, row.total.visitId, row.total.visitorId};
            *hits = cell.hits();
            return result;
        };
        Ids ids{};
        int32_t hits = 0;
        ASSERT_EQ(kPeriodRead, readBack(&ids, &hits));
        EXPECT_EQ(3, hits);
        EXPECT_EQ(5, ids.cellVisit);
        EXPECT_EQ(-1, ids.cellVisitor);
        EXPECT_EQ(2147483647, ids.rowVisit);
        EXPECT_EQ(8, ids.rowVisitor);

        int64_t value = 0;
        {
            OdbcPeriodStatements s(connection(), kDay);
            // Column index 4 holds visitor ids, and this cell has none. The two functions look for
            // the same missing row: the first reports that there is no row, the second reports an
            // error.
            EXPECT_EQ(kQueryPairNoMoreRows,
                      Read2DParamColumnDataIfAny(s, 4, &value, StringPool_Intern("red"),
                                                 static_cast<int32_t>(StringPool_Intern("L")), 0));
            EXPECT_EQ(-1, value);
            EXPECT_EQ(kQueryPairError, Read2DParamColumnData(s, 4, &value, StringPool_Intern("red"),
                                                             static_cast<int32_t>(StringPool_Intern("L")), 0));
        }

        // An id out of range is a damaged day: the analysis keeps nothing
        // of it.
        ASSERT_TRUE(Sql("UPDATE qv2DColData SET qv2DColData = 4294967296 WHERE qv2DColIndex = 4"));
        EXPECT_EQ(kPeriodBad, readBack(&ids, &hits));

        // A day stored before the ids were kept reads with -1 and the
        // counters it holds.
        ASSERT_TRUE(Sql("DELETE FROM qv2DColData WHERE qv2DColIndex > 2"));
        ASSERT_EQ(kPeriodRead, readBack(&ids, &hits));
        EXPECT_EQ(3, hits);
        EXPECT_EQ(-1, ids.cellVisit);
        EXPECT_EQ(-1, ids.rowVisit);
        EXPECT_EQ(-1, ids.rowVisitor);
    }

    // The database of the running scenario: null until Open() succeeds, replaced by each further
    // Open() and closed by TearDown.
    FleetbaseDatabase* db = nullptr;
};

// One test for each scenario, on the SQLite file chosen in SetUp, so a failure is reported under
// the scenario's own name.
TEST_F(OdbcPeriodTest, ADayReadsBackAsTheFileFormDoesInSqlite) { RoundTripScenario(); }
TEST_F(OdbcPeriodTest, TheVersionComesFromTodayInSqlite) { VersionScenario(); }
TEST_F(OdbcPeriodTest, DamagedRowsAreRefusedInSqlite) { DamagedRowsScenario(); }
TEST_F(OdbcPeriodTest, TheRealtimeVisitorsComeFromTheNextDayInSqlite) { RealtimeScenario(); }
TEST_F(OdbcPeriodTest, AFailedWriteKeepsTheStoredDayInSqlite) { FailedWriteScenario(); }
TEST_F(OdbcPeriodTest, CommerceAndQueryPairRowsInSqlite) { CommerceAndQueryPairRowsScenario(); }
TEST_F(OdbcPeriodTest, ThroughTheContextInSqlite) { ContextScenario(); }
TEST_F(OdbcPeriodTest, CommerceAndTwoParameterAnalysesInSqlite) { AnalysesScenario(); }
TEST_F(OdbcPeriodTest, TheTwoParameterIdsInSqlite) { QueryPairIdsScenario(); }

// One cluster for every PostgreSQL check (it takes seconds to make).
TEST_F(OdbcPeriodTest, EverythingInPostgres) {
    qvtest::PostgresCluster cluster;
    // A cluster that cannot be started skips the test on a developer's machine; the macro does not
    // let it pass as a skip in CI.
    if (!cluster.ok()) QVTEST_SKIP_OUTSIDE_CI(cluster.error());
    // Takes over from the SQLite text set in SetUp and has to come before the first scenario,
    // whose Open() creates the tables from it.
    UseConnection(cluster.Connection());
    {
        // All scenarios share this one test, so the trace names the one that failed. A fatal
        // assertion returns only from its own scenario; the next still runs and starts from new
        // tables.
        SCOPED_TRACE("round trip");
        RoundTripScenario();
    }
    {
        SCOPED_TRACE("version");
        VersionScenario();
    }
    {
        SCOPED_TRACE("damaged rows");
        DamagedRowsScenario();
    }
    {
        SCOPED_TRACE("realtime");
        RealtimeScenario();
    }
    {
        SCOPED_TRACE("failed write");
        FailedWriteScenario();
    }
    {
        SCOPED_TRACE("commerce and query pair rows");
        CommerceAndQueryPairRowsScenario();
    }
    {
        SCOPED_TRACE("context");
        ContextScenario();
    }
    {
        SCOPED_TRACE("commerce and two-parameter analyses");
        AnalysesScenario();
    }
    {
        SCOPED_TRACE("two-parameter ids");
        QueryPairIdsScenario();
    }
}

}  // namespace odbc_period_test
}  // namespace
ZAN_NAMESPACE_END
