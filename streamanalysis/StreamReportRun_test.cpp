// The streaming-media engine's report run: the log selection with its
// statuses, the record loop through the analysis, and the close.
#include "streamanalysis/StreamReportRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "foundation/EngineTestFixture.h"
#include "logsource/FileInfo.h"
#include "profile/AnalysisProfile.h"
#include "remotelogs/UrlTransfer.h"
#include "streamanalysis/StreamRunAnalysis.h"
#include "tests/support/TempDir.h"
#include "zanthor/LogSource.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace stream_report_run_test {

namespace fs = std::filesystem;

constexpr uint32_t kMarch2 = 1772409600;  // 2026-03-02 00:00:00 UTC
constexpr uint32_t kHour = 3600;

// The names stand in the order in which Line writes its values: 5000 falls to sc-bytes, 45 to
// x-duration, 100 to filelength and 9600 to avgbandwidth. A change to one needs the same change to
// the other.
constexpr const char kFields[] =
    "#Fields: date time c-ip cs-uri-stem c-status sc-bytes x-duration filelength avgbandwidth protocol audiocodec\n";

// A media line at hh:mm:ss of March 2.
std::string Line(const char* time, const char* host = "10.0.0.1", const char* url = "/a.asf", int status = 200) {
    return std::string("2026-03-02 ") + time + " " + host + " " + url + " " + std::to_string(status) +
           " 5000 45 100 9600 mms Voice\n";
}

class StreamReportRunTest : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        Register();
        fs::create_directories(engine.MainFolder() + "Template/");
        // The two sections belong to the two tables whose rows the record test reads. The file
        // must be there before a run is made, since the working template is trimmed from it.
        qvtest::WriteFile(engine.MainFolder() + "Template/template.var",
                          "%%MainBeginChapter%%\r\n%%TopPlayRewindForwardBeginSection%%\r\n"
                          "%%TopPlayRewindForwardEndSection%%\r\n%%TopReturnCodesBeginSection%%\r\n"
                          "%%TopReturnCodesEndSection%%\r\n%%MainEndChapter%%\r\n");
        profile.reset(AnalysisProfile_New());
        ASSERT_TRUE(profile);
    }
    void TearDown() override {
        // The log list is part of the profile, so it is closed while the profile still exists; the
        // member frees the profile only after TearDown.
        if (profile) FileInfo_CloseAll(&profile->LogFiles);
        // The table list is the engine's and not the profile's, and a run as well as
        // EnableAllTables changes it, so it goes back to its defaults here. The same goes for
        // listReady, which the FTP test sets to 1.
        StreamTableList_SetDefaults(&TheStreamTables());
        TheTransferState().listReady = 0;
    }

    std::string Log(const std::string& name, const std::string& lines) {
        std::string path = dataFolder() + name;
        qvtest::WriteFile(path, kFields + lines);
        return path;
    }
    // One server whose path names the logs ("a|b").
    void UseLogs(const std::string& paths) {
        ServerList_AddServer(&profile->Servers, "media", paths.c_str(), "", "");
        FileInfo_SetProfile(&profile->LogFiles, profile.get());
        // The answer is a set of bits; only the one that says a file was taken is tested, so other
        // bits may be set too.
        ASSERT_NE(0, FileInfo_Build(profile->Name, nullptr, &profile->Servers, &profile->LogFiles, 1, nullptr) &
                         kListFileTaken);
    }
    uint16_t Gather(uint32_t from = kMarch2, uint32_t to = kMarch2 + 86399) {
        // A value no test expects, so that a status left unwritten shows up as a failure.
        uint16_t status = 0xAAAA;
        result = StreamGatherLogFileInfo(profile.get(), from, to, nullptr, &status);
        return status;
    }

    ProfilePtr profile;
    uint16_t result = 0;
};

TEST_F(StreamReportRunTest, LogsOfOneServerOverlappingByMoreThanTheToleranceAreReported) {
    // The first log runs from 10:00:00 to 12:00:00, so a second one starting at 10:30:00 shares 90
    // minutes with it and one starting at 10:45:00 shares 75. The first two cases differ in the
    // flag alone: the same overlap is only reported without a fleetbase of files, but refuses the
    // selection with one.
    struct Case {
        const char* secondStart;
        uint16_t fleetbase;
        uint16_t status;
        uint16_t result;
    } cases[] = {
        {"10:30:00", PROFILE_FLEETBASE_NONE, kStreamLogsOverlap, 0},        // 5400 s shared
        {"10:30:00", PROFILE_FLEETBASE_FILES, kStreamDatabaseOverlap, 0xFFFF},
        {"10:45:00", PROFILE_FLEETBASE_NONE, kStreamStatusNone, 0},         // 4500 s shared
        {"12:00:01", PROFILE_FLEETBASE_FILES, kStreamStatusNone, 0},        // apart
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.secondStart) + " fleetbase " + std::to_string(c.fleetbase));
        // A new profile for each case, as UseLogs adds a server and the servers of the case before
        // would still be listed.
        profile.reset(AnalysisProfile_New());
        std::string a = Log("a.log", Line("10:00:00") + Line("12:00:00"));
        std::string b = Log("b.log", Line(c.secondStart) + Line("13:00:00"));
        UseLogs(a + "|" + b);
        profile->FleetbaseFlag = c.fleetbase;
        EXPECT_EQ(c.status, Gather());
        EXPECT_EQ(c.result, result);
        bool kept = c.result == 0;
        EXPECT_EQ(kept ? 2u : 0u, profile->LogFiles.entryCount) << "a refused selection empties the list";
        EXPECT_EQ(0, CloseGatheredLogs(&profile->LogFiles));
        EXPECT_EQ(0u, profile->LogFiles.entryCount);
    }
}

TEST_F(StreamReportRunTest, TheOverlapCheckAloneLeavesTheProfilesListAlone) {
    std::string a = Log("a.log", Line("10:00:00") + Line("12:00:00"));
    std::string b = Log("b.log", Line("10:30:00") + Line("13:00:00"));
    // Only the server is added, without UseLogs: the check has to find the logs through the
    // servers, and the profile's own list is seen to stay empty.
    ServerList_AddServer(&profile->Servers, "media", (a + "|" + b).c_str(), "", "");
    profile->FleetbaseFlag = PROFILE_FLEETBASE_FILES;
    EXPECT_EQ(kStreamDatabaseOverlap, CheckFileOverlap(profile.get(), kMarch2, kMarch2 + 86399));
    EXPECT_EQ(0u, profile->LogFiles.entryCount);
    // The day after the logs: no record falls into it, and that answer comes before any question
    // of overlap.
    EXPECT_EQ(kStreamNoLogData, CheckFileOverlap(profile.get(), kMarch2 + 86400, kMarch2 + 2 * 86400));
}

TEST_F(StreamReportRunTest, NoLogDataInTheRangeStillGetsARunWhenTheKnownLogRangeMeetsIt) {
    std::string log = Log("a.log", Line("10:00:00"));
    // The log's only record is at 10:00, hours before this range from 20:00 to 23:00.
    uint32_t from = kMarch2 + 20 * kHour, to = kMarch2 + 23 * kHour;
    StreamRunRequest request;
    request.start = from;
    request.end = to;
    request.mode = kRunModeAnalyse | 1;
    for (bool knownRange : {false, true}) {
        SCOPED_TRACE(knownRange);
        profile.reset(AnalysisProfile_New());
        UseLogs(log);
        if (knownRange) {
            // The known range covers all of March 2 and so meets the hours asked for. The status
            // is the same in both rounds; only whether a run is made differs.
            profile->FleetbaseFirstTime = kMarch2;
            profile->FleetbaseLastTime = kMarch2 + 86399;
        }
        request.profile = profile.get();
        uint16_t status = 0;
        ReportRun* run = CreateStreamReportRun(request, &status);
        EXPECT_EQ(kStreamNoLogData, status);
        EXPECT_EQ(knownRange, run != nullptr);
        if (!run) continue;
        // With no log to read, the very first peek answers done, and null is accepted for both
        // outputs.
        EXPECT_EQ(kStreamReportDone, PeekStreamReportRun(run, nullptr, nullptr));
        CloseStreamReportRun(run);
    }
}

TEST_F(StreamReportRunTest, AnFtpProfileWithoutFetchedLogsIsRefused) {
    ServerList_AddServer(&profile->Servers, "ftp", "ftp://logs.example/media.log", "", "");
    profile->Servers.Protocol = LOG_PROTOCOL_FTP;
    TheTransferState().listReady = 1;
    // The list is empty here, so the reset of listReady does not depend on there being logs to
    // close.
    CloseGatheredLogs(&profile->LogFiles);
    EXPECT_EQ(0, TheTransferState().listReady) << "closing ends the transfers' place";
    // The status is not looked at; the refusal shows in the result.
    Gather();
    EXPECT_EQ(kStreamGatherFailed, result);
}

TEST_F(StreamReportRunTest, EveryRecordGoesThroughTheAnalysisInBothRunModes) {
    for (int32_t mode : {0x2001, 0x2002}) {
        SCOPED_TRACE(mode);
        profile.reset(AnalysisProfile_New());
        // Out of order by 20 seconds: the window puts them right.
        UseLogs(Log("a.log", Line("10:00:20") + Line("10:00:01", "10.0.0.2") + Line("10:00:30", "10.0.0.1", "/b.asf", 404)));
        StreamRunRequest request;
        request.profile = profile.get();
        request.start = kMarch2;
        request.end = kMarch2 + 86399;
        request.mode = mode;
        uint16_t status = 0xAAAA;
        ReportRun* run = CreateStreamReportRun(request, &status);
        ASSERT_TRUE(run);
        EXPECT_EQ(0, status);
        // Must follow the creation, whose pre-scan leaves on only the tables the template asks
        // for.
        EnableAllTables();
        uint16_t flag = 0;
        // The loop adds the flag rather than one per peek, so the 3 holds however many peeks the
        // run needs.
        int records = 0;
        while (PeekStreamReportRun(run, nullptr, &flag) == kStreamReportMore) records += flag;
        EXPECT_EQ(3, records);
        EXPECT_EQ(3u, run->recordsRead);
        ASSERT_TRUE(run->analysis);
        TemplateTables& block = run->analysis->templateTables;
        EXPECT_EQ(2u, block.dayVisits);
        SummaryTable* plays = &block.tables[StreamTable::TopPlayRewindForward];
        // The answer is the row's index plus one, with 0 for a name not found, hence found - 1
        // below.
        uint32_t found = SummaryTable_Find(plays, "/a.asf", nullptr, nullptr);
        ASSERT_NE(0u, found);
        EXPECT_EQ(2u, SummaryTable_Row(plays, found - 1)->hits);
        SummaryTable* codes = &block.tables[StreamTable::TopReturnCodes];
        EXPECT_NE(0u, SummaryTable_Find(codes, "404 Object Not Found.", nullptr, nullptr));
        CloseStreamReportRun(run);
    }
}

}  // namespace stream_report_run_test
}  // namespace
ZAN_NAMESPACE_END
