// The streaming-media engine's update of one day: a period written and
// advanced, a failed write that leaves the stored day and its record as they
// were, the day's visits counted once in the stored day record, a stored day
// read only when records are added to it (a damaged one then stores
// nothing, a missing one is analysed again), and a visit that goes on across
// two updates counted and closed once.
#include "streamresults/StreamRealtimeDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "logsource/FileInfo.h"
#include "logsource/SummaryError.h"
#include "resultsdb/FleetbaseTestFixture.h"
#include "resultsdb/RealtimeUpdate.h"
#include "streamanalysis/StreamRunAnalysis.h"
#include "streamresults/StreamPeriodFile.h"
#include "tests/support/TempDir.h"
#include "zanthor/ProfileSet.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace stream_realtime_database_test {

namespace fs = std::filesystem;

constexpr uint32_t kMarch2 = 1772409600;  // 2026-03-02 00:00:00 UTC

constexpr const char kFields[] =
    "#Fields: date time c-ip cs-uri-stem c-status sc-bytes x-duration filelength avgbandwidth protocol audiocodec\n";

std::string Line(const char* time, const char* host = "10.0.0.1", const char* url = "/a.asf") {
    return std::string("2026-03-02 ") + time + " " + host + " " + url + " 200 5000 45 100 9600 mms Voice\n";
}

bool FailingWrite(int, const void*, size_t) { return false; }

class StreamDayUpdateTest : public FleetbaseTest {
protected:
    void SetUp() override {
        FleetbaseTest::SetUp();
        fs::create_directories(engine.MainFolder() + "Template/");
        qvtest::WriteFile(engine.MainFolder() + "Template/template.var",
                          "%%MainBeginChapter%%\r\n%%TopUsersBeginSection%%\r\n%%TopUsersEndSection%%\r\n"
                          "%%MainEndChapter%%\r\n");
        log = dataFolder() + "media.log";
        profile->RealtimeAnalysis = 1;
        ServerList_AddServer(&profile->Servers, "media", log.c_str(), "", "");
    }
    void TearDown() override {
        FileInfo_CloseAll(&profile->LogFiles);
        FileInfo_Clear(&profile->LogFiles);
        StreamTableList_SetDefaults(&TheStreamTables());
        FleetbaseTest::TearDown();
    }
    int32_t Update() {
        ZanRealtimeHost host{};
        host.UpdateEnabled = 1;
        int32_t done = 0;
        return UpdateRealtimeDatabase(profile.get(), &host, &done, UpdateRunHooks{});
    }
    std::string PeriodFile() const { return PathIn(daily(), PeriodFileName(kMarch2)); }

    std::string log;
};

TEST_F(StreamDayUpdateTest, AFailedWriteKeepsTheStoredDayAndItsRecord) {
    qvtest::WriteFile(log, kFields + Line("10:00:00") + Line("10:05:00", "10.0.0.2"));
    ASSERT_EQ(REALTIME_UPDATE_ADDED, Update()) << LastSummaryError();
    ASSERT_TRUE(fs::exists(PeriodFile()));
    const std::string stored = qvtest::ReadFile(PeriodFile());
    const std::string index = qvtest::ReadFile(master());
    ASSERT_EQ(1u, Records(master()).size());
    EXPECT_EQ(kMarch2 + 10 * 3600 + 300, Records(master())[0].LastAnalysed);

    // Later: a new user, and the first user back for a new visit.
    qvtest::WriteFile(log, kFields + Line("10:00:00") + Line("10:05:00", "10.0.0.2") + Line("12:00:00", "10.0.0.3") +
                               Line("12:01:00"));
    engine.SetWiring(StreamPeriodWrite{&FailingWrite});
    EXPECT_EQ(REALTIME_UPDATE_FAILED, Update());
    EXPECT_NE(std::string::npos, LastSummaryError().find("could not be written")) << LastSummaryError();
    EXPECT_EQ(stored, qvtest::ReadFile(PeriodFile()));
    EXPECT_EQ(index, qvtest::ReadFile(master()));

    // The next update adds the line the failed one could not store.
    engine.SetWiring(StreamPeriodWrite{});
    ASSERT_EQ(REALTIME_UPDATE_ADDED, Update()) << LastSummaryError();
    EXPECT_EQ(kMarch2 + 12 * 3600 + 60, Records(master())[0].LastAnalysed);

    // The stored day: four visits of three users (a user counts one visit
    // in TopUsers), the day kept open with its hits and visits (the report
    // counts it among the days).
    std::unique_ptr<AnalysisContext, void (*)(AnalysisContext*)> context(AnalysisContext_New(), &AnalysisContext_Free);
    ASSERT_EQ(kPeriodRead, ReadFleetbasePeriodFile(nullptr, PeriodFile(), context.get()));
    const TemplateTables& day = context->templateTables;
    EXPECT_EQ(4u, day.dayHits);
    EXPECT_EQ(4u, day.dayVisits);
    EXPECT_EQ(0u, day.dayCount);
    EXPECT_EQ(kMarch2 + 10 * 3600, day.dayStart);
    uint32_t users = 0, visits = 0;
    for (const NameTableItem* row : day.tables[StreamTable::TopUsers].items)
        if (row && !row->isFree && !row->isOther) ++users, visits += row->visits;
    EXPECT_EQ(3u, users);
    EXPECT_EQ(3u, visits) << "a user stored before counts no second visit";
}

TEST_F(StreamDayUpdateTest, AStoredDayIsReadWhenRecordsAreAddedToItAndADamagedOneStoresNothing) {
    const std::string first = kFields + Line("10:00:00") + Line("10:05:00", "10.0.0.2");
    qvtest::WriteFile(log, first);
    ASSERT_EQ(REALTIME_UPDATE_ADDED, Update()) << LastSummaryError();
    const uint32_t resumed = Records(master())[0].LastAnalysed;
    ASSERT_EQ(kMarch2 + 10 * 3600 + 300, resumed);

    // The file loses its end: an update without a new record leaves it and
    // the record as they are.
    const std::string damaged = qvtest::ReadFile(PeriodFile()).substr(0, 600);
    qvtest::WriteFile(PeriodFile(), damaged);
    EXPECT_EQ(REALTIME_UPDATE_ADDED, Update()) << LastSummaryError();
    EXPECT_EQ(damaged, qvtest::ReadFile(PeriodFile()));
    EXPECT_EQ(resumed, Records(master())[0].LastAnalysed);

    // A new record is not stored over the damaged day, nor the day closed.
    qvtest::WriteFile(log, first + Line("12:00:00", "10.0.0.3"));
    EXPECT_EQ(REALTIME_UPDATE_FAILED, Update());
    EXPECT_NE(std::string::npos, LastSummaryError().find("cannot be read")) << LastSummaryError();
    EXPECT_EQ(damaged, qvtest::ReadFile(PeriodFile()));
    EXPECT_EQ(resumed, Records(master())[0].LastAnalysed);

    // A day whose file is gone is analysed again from its start.
    fs::remove(PeriodFile());
    ASSERT_EQ(REALTIME_UPDATE_ADDED, Update()) << LastSummaryError();
    EXPECT_EQ(kMarch2 + 12 * 3600, Records(master())[0].LastAnalysed);
    std::unique_ptr<AnalysisContext, void (*)(AnalysisContext*)> context(AnalysisContext_New(), &AnalysisContext_Free);
    ASSERT_EQ(kPeriodRead, ReadFleetbasePeriodFile(nullptr, PeriodFile(), context.get()));
    EXPECT_EQ(3u, context->templateTables.dayHits);
}

// The live rows of a table: name -> (hits, visits).
std::map<std::string, std::pair<uint32_t, uint32_t>> Rows(const SummaryTable& table) {
    std::map<std::string, std::pair<uint32_t, uint32_t>> rows;
    for (const NameTableItem* row : table.items)
        if (row && !row->isFree && !row->isOther && row->name) rows[row->name] = {row->hits, row->visits};
    return rows;
}

TEST_F(StreamDayUpdateTest, AVisitAcrossTwoUpdatesOfTheDayIsCountedOnceAndEndsOnce) {
    using Counts = std::map<std::string, std::pair<uint32_t, uint32_t>>;
    auto read = [&] {
        std::unique_ptr<AnalysisContext, void (*)(AnalysisContext*)> context(AnalysisContext_New(),
                                                                             &AnalysisContext_Free);
        EXPECT_EQ(kPeriodRead, ReadFleetbasePeriodFile(nullptr, PeriodFile(), context.get()));
        return context;
    };
    qvtest::WriteFile(log, kFields + Line("10:00:00"));
    ASSERT_EQ(REALTIME_UPDATE_ADDED, Update()) << LastSummaryError();
    {
        auto day = read();
        EXPECT_EQ(Counts{}, Rows(day->templateTables.tables[StreamTable::TopExit])) << "the visit is still open";
        EXPECT_EQ((Counts{{"10.0.0.1", {1, 0}}}), Rows(*day->templateTables.visitorTable));
    }

    // The visit goes on after the update, and another begins.
    qvtest::WriteFile(log, kFields + Line("10:00:00") + Line("10:10:00", "10.0.0.1", "/b.asf") +
                               Line("10:20:00", "10.0.0.2"));
    ASSERT_EQ(REALTIME_UPDATE_ADDED, Update()) << LastSummaryError();
    {
        auto day = read();
        EXPECT_EQ(2u, day->templateTables.dayVisits);
        EXPECT_EQ((Counts{{"/a.asf", {2, 2}}}), Rows(day->templateTables.tables[StreamTable::TopEntry]));
        EXPECT_EQ(Counts{}, Rows(day->templateTables.tables[StreamTable::TopExit]));
        EXPECT_EQ(2u, Rows(*day->templateTables.visitorTable).size());
    }

    // Both visits end, each at its last page.
    qvtest::WriteFile(log, kFields + Line("10:00:00") + Line("10:10:00", "10.0.0.1", "/b.asf") +
                               Line("10:20:00", "10.0.0.2") + Line("12:00:00", "10.0.0.3"));
    ASSERT_EQ(REALTIME_UPDATE_ADDED, Update()) << LastSummaryError();
    auto day = read();
    EXPECT_EQ(3u, day->templateTables.dayVisits);
    EXPECT_EQ((Counts{{"/a.asf", {3, 3}}}), Rows(day->templateTables.tables[StreamTable::TopEntry]));
    EXPECT_EQ((Counts{{"/a.asf", {1, 1}}, {"/b.asf", {1, 1}}}), Rows(day->templateTables.tables[StreamTable::TopExit]));
    EXPECT_EQ((Counts{{"10.0.0.3", {1, 0}}}), Rows(*day->templateTables.visitorTable));
}

}  // namespace stream_realtime_database_test
}  // namespace
ZAN_NAMESPACE_END
