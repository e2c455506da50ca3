// The stream engine's report exports on a real run: the summary that ends
// the analysis and writes the report (twice on one run), the realtime
// report's early answers, and the progress slots both leave behind.
#include "streamreport/StreamSummary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/ReportRun.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "foundation/EngineTestFixture.h"
#include "logsource/FileInfo.h"
#include "logsource/SummaryError.h"
#include "profile/AnalysisProfile.h"
#include "streamanalysis/StreamReportRun.h"
#include "tests/support/TempDir.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace stream_summary_test {

namespace fs = std::filesystem;

constexpr uint32_t kMarch2 = 1772409600;  // 2026-03-02 00:00:00 UTC

// Three records from two addresses, all on March 2 and so inside the tested range; the summary
// test relies on their number for its "hits 3".
constexpr const char kLog[] =
    "#Fields: date time c-ip cs-uri-stem c-status sc-bytes x-duration filelength avgbandwidth protocol audiocodec\n"
    "2026-03-02 10:00:00 10.0.0.1 /a.asf 200 5000 45 100 9600 mms Voice\n"
    "2026-03-02 11:00:00 10.0.0.2 /b.asf 200 7000 30 100 9600 mms Voice\n"
    "2026-03-02 11:30:00 10.0.0.1 /a.asf 200 5000 45 100 9600 mms Voice\n";

// The counters are globals because the callbacks are plain functions without a context argument;
// SetUp resets them for each test.
int gPercentCalls = 0;
int Percent(uint32_t) {
    ++gPercentCalls;
    return 1;
}
void Idle() {}
std::vector<std::string> gReportFiles;
// Keeps the text of a kind 1 call with flag 0 only. The tests expect that text to be the path of a
// written report, once per report.
int32_t Status(int32_t kind, const char* text, int32_t flag) {
    if (kind == 1 && flag == 0) gReportFiles.push_back(text);
    return 1;
}

class StreamSummaryTest : public EngineTestFixture {
protected:
    // The order matters: the string file is in place before the engine registers, and the log
    // exists before FileInfo_Build looks for the server's files.
    void SetUp() override {
        EngineTestFixture::SetUp();
        qvtest::WriteFile(stringFile(),
                          "5591=Cannot open the file %s.\n5594=Error writing the report.\n"
                          "5595=Error reading the report data.\n");
        // Idle is the registration's idle callback, the one ExpectSlotsBack later looks for in the
        // progress slots.
        ASSERT_NE(Register(0, nullptr, &Idle), kFailure16);
        fs::create_directories(engine.MainFolder() + "Template/");
        // A small template with one header figure and one repeated section, enough to show that
        // totals and table rows reach the page.
        qvtest::WriteFile(engine.MainFolder() + "Template/template.var",
                          "<P>hits %%HeaderTotalHits%%</P>\r\n%%MainBeginChapter%%\r\n"
                          "%%TopHoursBeginSection[TABLE,{Hours}]%%\r\n"
                          "%%%BeginRepeat%%%<TR><TD>%%TopHoursName[~]%%</TD><TD>%%TopHoursHits[~]%%</TD>"
                          "</TR>%%%EndRepeat[0,5]%%%\r\n"
                          "%%TopHoursEndSection%%\r\n%%MainEndChapter%%\r\n");
        // The single content entry names the same element as the template's section token,
        // TopHoursBeginSection, and allows it five rows.
        content.resize(1);
        content[0].Include = 1;
        std::snprintf(content[0].ElementName, sizeof content[0].ElementName, "TopHoursBeginSection");
        content[0].SectionKind = SECTION_KIND_TABLE;
        content[0].RowLimit = 5;
        qvtest::WriteFile(dataFolder() + "media.log", kLog);
        profile.reset(AnalysisProfile_New());
        ASSERT_TRUE(profile);
        ServerList_AddServer(&profile->Servers, "media", (dataFolder() + "media.log").c_str(), "", "");
        FileInfo_SetProfile(&profile->LogFiles, profile.get());
        // The build answers with bits, so the test masks out the one for a file taken into the
        // list; without it the runs would have no log to read.
        ASSERT_NE(0, FileInfo_Build(profile->Name, nullptr, &profile->Servers, &profile->LogFiles, 1, nullptr) &
                         kListFileTaken);
        gReportFiles.clear();
        gPercentCalls = 0;
    }
    // The run is closed first, while the profile and its file list still exist, since it was
    // created on them. Finding it through StreamHostRun also covers a test that an assertion ended
    // early.
    void TearDown() override {
        if (StreamHostRun()) {
            CloseStreamReportRun(StreamHostRun());
            StreamHostRun() = nullptr;
        }
        if (profile) FileInfo_CloseAll(&profile->LogFiles);
        StreamTableList_SetDefaults(&TheStreamTables());
    }

    std::string output() const { return dir / "out/report.htm"; }

    // Gives an open run whose records have all been pulled, the state in which StreamDoSummary is
    // called. Null when the run could not be created; LastSummaryError then has the reason.
    ReportRun* PulledRun() {
        fs::create_directories(dir / "out");
        // This request gets a writable buffer with spare room, unlike StreamRealtimeRequest, whose
        // path is read only.
        std::vector<char> path(300, '\0');
        std::snprintf(path.data(), path.size(), "%s", output().c_str());
        StreamRunRequest request;
        request.profile = profile.get();
        request.profileFile = "media.slp";
        request.outputPath = path.data();
        request.start = kMarch2;
        // The last second of the day, 23:59:59, as 86400 seconds make a day and the range starts
        // at midnight.
        request.end = kMarch2 + 86399;
        request.mode = 0x2000;
        request.contentList = content.data();
        request.contentCount = 1;
        uint16_t status = 0;
        ReportRun* run = CreateStreamReportRun(request, &status);
        if (!run) return nullptr;
        // Stored as soon as the run exists, so that TearDown closes it whatever happens next.
        StreamHostRun() = run;
        // The peeks do the work and need no body; only kStreamReportDone ends the loop.
        while (PeekStreamReportRun(run, nullptr, nullptr) != kStreamReportDone) {
        }
        return run;
    }

    // Checks that a report left no callback of its own behind: the percent and realtime slots are
    // empty and the idle slot holds the registration's callback again.
    void ExpectSlotsBack() {
        EXPECT_EQ(nullptr, engine.Progress().PercentCallback);
        EXPECT_EQ(nullptr, engine.Progress().RealtimeProgressCallback);
        EXPECT_EQ(&Idle, engine.Progress().IdleCallback);
    }

    // A member, so the entries that the requests point to outlive every run of the test.
    std::vector<StreamContentListEntry> content;
    ProfilePtr profile;
    // Held as a string so that its c_str() stays valid for as long as a request points to it;
    // output() returns a temporary.
    const std::string page = dir / "out/report.htm";
};

// The second call on the same run must give the same bytes, which shows that ending the analysis
// again does not count or sort anything twice. Status hears of the file once per call, hence the
// two equal paths.
TEST_F(StreamSummaryTest, TheSummaryWritesTheSameReportEachTimeItIsCalled) {
    ReportRun* run = PulledRun();
    ASSERT_TRUE(run) << LastSummaryError();
    ASSERT_EQ(1, StreamDoSummary(run, &Percent, reinterpret_cast<void*>(&Status))) << LastSummaryError();
    ExpectSlotsBack();
    EXPECT_GT(gPercentCalls, 0);
    const std::string first = qvtest::ReadFile(output());
    EXPECT_NE(std::string::npos, first.find("<P>hits 3</P>")) << first;
    ASSERT_EQ(1, StreamDoSummary(run, &Percent, reinterpret_cast<void*>(&Status))) << LastSummaryError();
    EXPECT_EQ(first, qvtest::ReadFile(output()));
    EXPECT_EQ((std::vector<std::string>{output(), output()}), gReportFiles);
}

TEST_F(StreamSummaryTest, ASummaryWhoseReportCannotBeWrittenAnswersZero) {
    // Without a run there is no reason of its own to report, so the general text 5595 is expected.
    EXPECT_EQ(0, StreamDoSummary(nullptr, nullptr, nullptr));
    EXPECT_EQ("Error reading the report data.", LastSummaryError());
    ReportRun* run = PulledRun();
    ASSERT_TRUE(run);
    // Removed after the pull, so the analysis is sound and only opening the report file fails; the
    // error is then text 5591 with the path put in for %s.
    fs::remove_all(dir / "out");  // the report's folder is gone
    EXPECT_EQ(0, StreamDoSummary(run, &Percent, reinterpret_cast<void*>(&Status)));
    EXPECT_EQ("Cannot open the file " + output() + ".", LastSummaryError());
    EXPECT_TRUE(gReportFiles.empty());
    ExpectSlotsBack();
}

// The profile keeps the settings it was made with, without a results database, so the call ends at
// the run's creation. No page is written and no host run stays behind.
TEST_F(StreamSummaryTest, ARealtimeReportWithoutResultsDatabaseWritesNothing) {
    fs::create_directories(dir / "out");
    StreamRealtimeRequest request;
    request.profile = profile.get();
    request.outputPath = page.c_str();
    request.percent = &Percent;
    request.statusCallback = reinterpret_cast<void*>(&Status);
    request.start = kMarch2;
    request.end = kMarch2 + 86399;
    request.contentList = content.data();
    request.contentCount = 1;
    EXPECT_EQ(0, StreamDoRealtime(request));  // the creation's status
    EXPECT_FALSE(qvtest::FileExists(output()));
    EXPECT_EQ(nullptr, StreamHostRun());
    ExpectSlotsBack();
}

// With only the update asked for, the update's own answer comes back as it
// is; the same failure on the way to a report is a failed report (1).
TEST_F(StreamSummaryTest, AnUpdateOnlyAnswersTheUpdatesOwnStatusAndWritesNoReport) {
    fs::create_directories(dir / "out");
    // The profile now asks for a results database but names no folder for it. The run can be made,
    // and the failure comes later, in the update.
    profile->FleetbaseFlag = PROFILE_FLEETBASE_FILES;
    profile->FleetbaseRepository[0] = '\0';
    StreamRealtimeRequest request;
    request.profile = profile.get();
    request.outputPath = page.c_str();
    request.start = kMarch2;
    request.end = kMarch2 + 86399;
    request.contentList = content.data();
    request.contentCount = 1;
    request.percent = &Percent;
    request.updateOnly = 1;
    const uint16_t update = StreamDoRealtime(request);
    EXPECT_NE(0, update);  // the fixture's profile has no database folder
    // The update's status has to differ from ZAN_STREAM_REPORT_FAILED, or the second half of the
    // test could not tell a passed-on status from a translated one.
    EXPECT_NE(ZAN_STREAM_REPORT_FAILED, update);
    EXPECT_EQ(nullptr, StreamHostRun());
    ExpectSlotsBack();
    // The same request again with only this field changed, so the different answer comes from
    // updateOnly alone.
    request.updateOnly = 0;
    EXPECT_EQ(ZAN_STREAM_REPORT_FAILED, StreamDoRealtime(request));
    EXPECT_FALSE(qvtest::FileExists(output()));
    ExpectSlotsBack();
}

// The status is not checked: whether or not a report comes out, the host's string must read as it
// did before the call.
TEST_F(StreamSummaryTest, ARealtimeReportLeavesTheHostsPathAlone) {
    StreamRealtimeRequest request;
    request.profile = profile.get();
    const std::string given = "out/report.htm";  // relative: the engine resolves it against its data folder
    request.outputPath = given.c_str();
    request.start = kMarch2;
    request.end = kMarch2 + 86399;
    request.contentList = content.data();
    request.contentCount = 1;
    StreamDoRealtime(request);
    EXPECT_EQ("out/report.htm", given);
}

}  // namespace stream_summary_test
}  // namespace
ZAN_NAMESPACE_END
