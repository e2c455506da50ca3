// The activity detail of a streaming-media run, driven through the engine's
// exports as its host drives it: ZAN_Cre8Report with mode bit 0x1000 over
// the fixture media log, ZAN_PeekReport to the end, then the view buffers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/EngineTestFixture.h"
#include "logsource/FileInfo.h"
#include "logsource/SummaryError.h"
#include "profile/AnalysisProfile.h"
#include "streamanalysis/StreamReportRun.h"
#include "tests/support/TempDir.h"
#include "zanthor/ActivityView.h"
#include "zanthor/ReportRun.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace stream_activity_test {

namespace fs = std::filesystem;

constexpr uint32_t kMarch8 = 1709856000;         // 2024-03-08 00:00:00 UTC
// The last second of March 9, so the range covers two whole days: 1709856000 + 172800 - 1 =
// 1710028799.
constexpr uint32_t kMarch9End = kMarch8 + 2 * 86400 - 1;
// A buffer's description begins with a key field of this fixed size, and its label follows; Label
// skips the field.
constexpr size_t kKeySize = 260;

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa". The part must not be empty, as an empty one matches at every position.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class StreamActivityTest : public EngineTestFixture {
protected:
    // The order matters: the base fixture sets up the engine whose main folder is used here, and
    // the server must be in the profile's list before FileInfo_Build turns that list into log
    // files. The final check tests one bit of the answer, so other bits may be set as well.
    void SetUp() override {
        EngineTestFixture::SetUp();
        std::string strings = qvtest::SourceDir() + "/host/strings/en.txt";
        ASSERT_NE(0xFFFF, Register(0, nullptr, nullptr, nullptr, strings.c_str()));
        fs::create_directories(engine.MainFolder() + "Template/");
        qvtest::WriteFile(engine.MainFolder() + "Template/template.var", "%%MainBeginChapter%%\r\n%%MainEndChapter%%\r\n");
        profile.reset(AnalysisProfile_New());
        ASSERT_TRUE(profile);
        ServerList_AddServer(&profile->Servers, "wms", log.c_str(), "", "");
        FileInfo_SetProfile(&profile->LogFiles, profile.get());
        ASSERT_NE(0, FileInfo_Build(profile->Name, nullptr, &profile->Servers, &profile->LogFiles, 1, nullptr) &
                         kListFileTaken);
    }
    void TearDown() override {
        // The run goes before the profile's log files, since it was made from that profile. A test
        // that closes its run itself must set the pointer to null, or the run would be closed
        // twice.
        if (run) ZAN_CloseReport(run, 0);
        if (profile) FileInfo_CloseAll(&profile->LogFiles);
    }

    // The run of the two days of the media log, read to its end.
    ZanReportRun* Start(int32_t mode, int32_t split, int32_t width = 80) {
        // Starts at a value that is not 0, so the check below also proves that the call wrote the
        // status.
        uint16_t status = 0xAAAA;
        run = ZAN_Cre8Report(nullptr, profile.get(), "00000001.slp", "Media day", nullptr, width, 0, kMarch8, kMarch9End,
                             mode, split, nullptr, nullptr, nullptr, nullptr, 0, 0, &status);
        EXPECT_EQ(0, status);
        if (!run) return nullptr;
        // Each call advances the run, so the body is empty. Any answer other than ZAN_REPORT_MORE
        // ends the loop, an error included; the tests then judge the run by its buffers.
        while (ZAN_PeekReport(run, nullptr, nullptr) == ZAN_REPORT_MORE) {
        }
        return run;
    }
    // The viewed buffer's label and its text, read through its path.
    std::string Label(int32_t n) {
        // A missing description gives "(none)", which matches no expected label, instead of an
        // offset from a null pointer.
        const char* key = ADT_GetViewReportDescPtr(run, n);
        return key ? key + kKeySize : "(none)";
    }
    std::string Viewed() {
        char path[ZAN_ACTIVITY_PATH_SIZE] = "";
        if (!ADT_GetReportASCII_Filename(run, path)) return "(no file)";
        return qvtest::ReadFile(path);
    }

    // Set when the fixture is constructed, so SetUp can already hand it to the server list.
    const std::string log = qvtest::SourceDir() + "/tests/fixtures/stream-analysis/media.log";
    ProfilePtr profile;
    ZanReportRun* run = nullptr;
};

// The media log: 10.0.0.1 plays three clips, 10.0.0.2 asks for a missing
// one (404), 10.0.0.3 plays one clip on each day (the first with status 999).
TEST_F(StreamActivityTest, EachSplitOfTheMediaLogGivesItsBuffersAndRecords) {
    // Labels and records run in parallel, one entry per buffer. The split only deals out the same
    // six records, so each case's counts add up to 6: 3 + 1 + 2 by client, 4 + 2 by result. The
    // two failed ones are the 404 and the status 999.
    struct Case {
        int32_t mode;
        int32_t split;
        std::vector<std::string> labels;
        std::vector<size_t> records;  // per buffer
        const char* recordMark;
    } cases[] = {
        {ZAN_REPORT_MODE_ACTIVITY | 1, 8, {"10.0.0.1", "10.0.0.2", "10.0.0.3"}, {3, 1, 2}, "\r\nAddress:\t"},
        {ZAN_REPORT_MODE_ACTIVITY | 1, 6, {"Successful", "Failed"}, {4, 2}, "\r\nAddress:\t"},
        {ZAN_REPORT_MODE_ACTIVITY | 1, 3, {"mms"}, {6}, "\r\nAddress:\t"},
        {ZAN_REPORT_MODE_ACTIVITY | 2, 0, {""}, {6}, "\t\x01\x0e\x01\x01"},  // a column row: its empty method
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " split " + std::to_string(c.split));
        ASSERT_NE(nullptr, Start(c.mode, c.split)) << LastSummaryError();
        // This has to stop the test on a mismatch, because the loop below uses the buffer number
        // as an index into labels and records.
        ASSERT_EQ(static_cast<int32_t>(c.labels.size()), ADT_ViewReportCount(run));
        for (int32_t n = 0; n < ADT_ViewReportCount(run); ++n) {
            ADT_SetViewReportBuffer(run, n);
            EXPECT_EQ(c.labels[n], Label(n));
            const std::string text = Viewed();
            // Every buffer opens with the run's header.
            EXPECT_EQ(0u, text.find("\x01\x0a" "Activity Detail for 00000001.slp\r\n")) << text;
            EXPECT_NE(std::string::npos, text.find("Log File:\t\x01\x0e" + log + "\r\n")) << text;
            EXPECT_NE(std::string::npos, text.find("Activity:\t\x01\x0eMedia day\r\n")) << text;
            EXPECT_EQ(c.records[n], Count(text, c.recordMark)) << text;
        }
        // Closed and cleared in each round: the next Start overwrites the pointer, and TearDown
        // would close a stale one again.
        ZAN_CloseReport(run, 0);
        run = nullptr;
    }
}

TEST_F(StreamActivityTest, TheEventsOfAClientShowTheMediaRecordsAsLogged) {
    ASSERT_NE(nullptr, Start(ZAN_REPORT_MODE_ACTIVITY | 1, 8));
    ADT_SetViewReportBuffer(run, 2);
    const std::string text = Viewed();
    EXPECT_NE(std::string::npos, text.find("Date:\t03/08/24 11:30:00\r\nAddress:\t10.0.0.3\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find("Protocol:\tmms\r\nFile:\t/news/\x01\x0a" "evening.asf\r\nSize:\t0.9K\r\n"))
        << text;
    EXPECT_NE(std::string::npos, text.find("Result:\t\x01\x06" "Failed, 999 - ")) << text;
    // Both plays of this client are in the buffer, but only the failed one has a result line, so a
    // count of 1 shows that the successful play added none.
    EXPECT_EQ(1u, Count(text, "Result:\t")) << "the play of the next day succeeded: " << text;
}

TEST_F(StreamActivityTest, TheViewExportsPageTheBuffersAndTheCloseRemovesThem) {
    ASSERT_NE(nullptr, Start(ZAN_REPORT_MODE_ACTIVITY | 1, 8));
    ASSERT_EQ(3, ADT_ViewReportCount(run));
    EXPECT_EQ(0, ADT_GetViewReportBufferNum(run));
    for (int32_t n = 0; n < 3; ++n) {
        ADT_SetViewReportBuffer(run, n);
        // The attached number marks the buffer being viewed. The calls that move the view answer
        // the number of the buffer they arrive at, so 100, 101 and 102 below tell buffers 0, 1 and
        // 2 apart.
        ADT_AttachLongToReport(run, 100 + n);
    }
    // Back from the first is the last; on from the last is the first.
    EXPECT_EQ(100, ADT_SetViewReportBuffer(run, 0));
    // From buffer 0 the view wraps back to buffer 2, whose number is 102; the next two calls then
    // wrap on to buffer 0 and move to buffer 1.
    EXPECT_EQ(102, ADT_PreviousViewReportBuffer(run));
    EXPECT_EQ(2, ADT_GetViewReportBufferNum(run));
    EXPECT_EQ(100, ADT_NextViewReportBuffer(run));
    EXPECT_EQ(101, ADT_NextViewReportBuffer(run));
    EXPECT_EQ(1, ADT_GetViewReportBufferNum(run));
    // Three buffers are numbered 0 to 2, so 3 is the first number out of range.
    EXPECT_EQ(nullptr, ADT_GetViewReportDescPtr(run, 3));

    // The descriptor reads what the path names.
    int fd = ADT_GetReportASCII_fh(run);
    ASSERT_GE(fd, 0);
    const std::string text = Viewed();
    // The 16 spare bytes let a file longer than the text show up as a larger read count. Reading
    // at offset 0 with pread makes the check independent of the descriptor's current position.
    std::string read(text.size() + 16, '\0');
    ASSERT_EQ(static_cast<ssize_t>(text.size()), ::pread(fd, read.data(), read.size(), 0));
    read.resize(text.size());
    EXPECT_EQ(text, read);

    char path[ZAN_ACTIVITY_PATH_SIZE] = "";
    ASSERT_NE(nullptr, ADT_GetReportASCII_Filename(run, path));
    // Taken while the run is open, because the path can only be asked of a live run and the folder
    // is checked again after the close.
    const fs::path folder = fs::path(path).parent_path();
    // A reverse search limited to position 0 is a prefix test: the folder must lie under the
    // engine's data folder.
    EXPECT_EQ(0u, folder.string().rfind(dataFolder(), 0)) << folder;
    // One file per buffer and nothing else.
    EXPECT_EQ(3, std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    ZAN_CloseReport(run, 0);
    run = nullptr;
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(StreamActivityTest, ARunWithoutActivityHasNoBuffers) {
    ASSERT_NE(nullptr, Start(ZAN_REPORT_MODE_ANALYSE | 1, 8));
    EXPECT_EQ(0, ADT_ViewReportCount(run));
    EXPECT_EQ(-1, ADT_GetReportASCII_fh(run));
    // Filled beforehand to show that a refused call leaves the caller's path as it was.
    char path[ZAN_ACTIVITY_PATH_SIZE] = "untouched";
    EXPECT_EQ(nullptr, ADT_GetReportASCII_Filename(run, path));
    EXPECT_STREQ("untouched", path);
}

TEST_F(StreamActivityTest, ARunWhoseActivityFilesCannotBeMadeIsRefusedAndLeavesNothingOpen) {
    // The parent folders do not exist either, so the activity files have no place to be created.
    engine.ReplaceDataFolder(dir / "no/such/folder/");
    uint16_t status = 0;
    // Called directly, because Start expects a run with status 0. The fixture's pointer stays
    // null, so TearDown has nothing to close if the test stops here.
    EXPECT_EQ(nullptr, ZAN_Cre8Report(nullptr, profile.get(), "00000001.slp", "Media day", nullptr, 80, 0, kMarch8,
                                      kMarch9End, ZAN_REPORT_MODE_ACTIVITY | 1, 8, nullptr, nullptr, nullptr, nullptr,
                                      0, 0, &status));
    EXPECT_EQ("The activity-detail files could not be made.", LastSummaryError());
    // The refusal must also give back the log files opened on the way to it.
    EXPECT_EQ(0u, profile->LogFiles.openCount);
    // No run was left open: the next one is made.
    engine.ReplaceDataFolder(dataFolder());
    EXPECT_NE(nullptr, Start(ZAN_REPORT_MODE_ACTIVITY | 1, 0));
}

}  // namespace stream_activity_test
}  // namespace
ZAN_NAMESPACE_END
