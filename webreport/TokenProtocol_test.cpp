// The three callbacks of the report script: the token call with its status
// text and bounded answer, the script's progress against its maximum, and
// the produced files copied into the report's folder.
#include "webreport/TokenProtocol.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "webanalysis/AnalysisContext.h"
#include "foundation/EngineTestFixture.h"
#include "foundation/ProgressDispatch.h"
#include "logsource/SummaryError.h"
#include "tests/support/TempDir.h"
#include "zanthor/ReportToken.h"

ZAN_NAMESPACE_BEGIN
namespace {

struct StatusCall {
    int32_t kind;
    std::string text;
    int32_t flag;
};
// The callback is a plain function without a context argument, so what it records has to be
// global; SetUp empties it for each test.
std::vector<StatusCall> gStatusCalls;
int32_t RecordStatus(int32_t kind, const char* text, int32_t flag) {
    // A null text is stored as "(null)" to tell it from an empty one.
    gStatusCalls.push_back({kind, text ? text : "(null)", flag});
    return 1;
}

std::vector<uint32_t> gPercents;
bool gCancel = false;
// An answer of 0 cancels and 1 goes on, so gCancel lets a test play a host that wants to stop.
int RecordPercent(uint32_t percent) {
    gPercents.push_back(percent);
    return gCancel ? 0 : 1;
}

ZanReportRun* Outside(ReportRun* run) { return reinterpret_cast<ZanReportRun*>(run); }

// Calls go through the exported functions, with the run cast by Outside as the host would hold it,
// while results are read from the recorded calls and the summary error text.
class TokenProtocolTest : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        gStatusCalls.clear();
        gPercents.clear();
        gCancel = false;
        // The error text outlives a single call, so one left by an earlier test is cleared here.
        ClearSummaryError();
        run.statusCallback = reinterpret_cast<void*>(&RecordStatus);
        run.fileCallback = run.statusCallback;
    }
    void TearDown() override {
        // The context is declared after run and is therefore destroyed first; clearing the pointer
        // keeps run from holding a dead analysis in between.
        run.analysis = nullptr;
    }
    ReportRun run;
    std::unique_ptr<AnalysisContext> context;
};

TEST_F(TokenProtocolTest, EveryTokenCallReportsTheSameStatusText) {
    context = AnalysisContext_New();
    context->description = "Shop site";
    run.analysis = context.get();
    struct Case {
        const char* token;
        const char* parameters;
        const char* answer;
    } cases[] = {
        {"TitleLogDescription", "", "Shop site"},
        {"NoSuchToken", "", ""},
        {"TitleLogDescription", nullptr, ""},  // no parameter text: no answer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        // The buffer starts with other text, so the check below shows that the status was really
        // written.
        char status[64] = "?";
        EXPECT_STREQ(NewGetSummaryCallback(Outside(&run), c.token, 0, 0, c.parameters, status), c.answer);
        EXPECT_STREQ(status, "TOKEN RETREIVED SUCCESSFULLY");
    }
    // No status buffer and no run: still an answer, the empty one.
    EXPECT_STREQ(NewGetSummaryCallback(nullptr, "HeaderTotalHits", 0, 0, "", nullptr), "");
}

TEST_F(TokenProtocolTest, AnAnswerIsCutToTheAnswerBufferAndTerminated) {
    context = AnalysisContext_New();
    run.analysis = context.get();
    // The buffer holds 4095 characters and a terminator: 4095 fit exactly, 4096 lose one, and
    // 10000 are cut to 4095.
    for (size_t length : {size_t{4095}, size_t{4096}, size_t{10000}}) {
        SCOPED_TRACE(length);
        context->description.assign(length, 'd');
        const char* answer = NewGetSummaryCallback(Outside(&run), "TitleLogDescription", 0, 0, "", nullptr);
        EXPECT_EQ(std::strlen(answer), std::min<size_t>(length, ZAN_TOKEN_ANSWER_SIZE - 1));
    }
    // The next call replaces the answer in the same buffer.
    const char* first = NewGetSummaryCallback(Outside(&run), "TitleLogDescription", 0, 0, "", nullptr);
    const char* second = NewGetSummaryCallback(Outside(&run), "NoSuchToken", 0, 0, "", nullptr);
    // The pointers themselves are compared: both calls return the one buffer, so first now reads
    // as the empty second answer as well.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "");
}

TEST_F(TokenProtocolTest, ProgressIsTakenOfAMaximumThatOnlyGrowsUntilReset) {
    PercentProgressScope progress(&RecordPercent);
    // Each step builds on the maximum left by the one before, so their order matters. 10 of 40 is
    // 25, and the smaller total of 20 still measures against 40. 30 of 80 is 37.5, cut to 37.
    // After the reset, 3 of 6 starts afresh at 50.
    struct Step {
        int32_t done, total;
        int32_t maximum;
        std::vector<uint32_t> percents;  // reported by this step
    } steps[] = {
        {5, 0, 0, {}},           // total 0: no percentage at all
        {10, 40, 40, {25}},
        {10, 20, 40, {25}},      // a smaller total keeps the maximum
        {30, 80, 80, {37}},
        {4, 0, 0, {}},           // reset
        {3, 6, 6, {50}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.done) + " of " + std::to_string(s.total));
        // Cleared for each step, so an empty list means that this step reported no percentage.
        gPercents.clear();
        EXPECT_EQ(NewTakeStatus(Outside(&run), s.done, s.total, "writing", 0), 1);
        EXPECT_EQ(ScriptProgressMaximum(), s.maximum);
        EXPECT_EQ(gPercents, s.percents);
    }
    // Every step went to the status callback as a status line.
    ASSERT_EQ(gStatusCalls.size(), std::size(steps));
    EXPECT_EQ(gStatusCalls[0].kind, 0);
    EXPECT_EQ(gStatusCalls[0].text, "writing");
    EXPECT_EQ(gStatusCalls[0].flag, 0);
}

TEST_F(TokenProtocolTest, ACancelOrAStopEndsTheScript) {
    PercentProgressScope progress(&RecordPercent);
    // A text is put in first, so that the check can see the cancel empty it.
    SetSummaryErrorText("Reporting engine did not initialize.");
    gCancel = true;
    EXPECT_EQ(NewTakeStatus(Outside(&run), 1, 2, "page 1", 0), 0);
    EXPECT_EQ(LastSummaryError(), "");

    // A stop carries the script's error text; a cancel wins over it.
    SetSummaryErrorText("before");
    EXPECT_EQ(NewTakeStatus(Outside(&run), 1, 2, "template missing", 1), 0);
    EXPECT_EQ(LastSummaryError(), "");
    gCancel = false;
    EXPECT_EQ(NewTakeStatus(Outside(&run), 1, 2, "template missing", 1), 0);
    EXPECT_EQ(LastSummaryError(), "template missing");
    // Without a maximum there is nothing to cancel, but the stop holds.
    gCancel = true;
    // Total 0 resets the maximum left by the calls above, so the host is not asked and gCancel has
    // no effect; the text therefore comes from the stop.
    EXPECT_EQ(NewTakeStatus(Outside(&run), 0, 0, "no page", 1), 0);
    EXPECT_EQ(LastSummaryError(), "no page");
}

class FileActionsTest : public TokenProtocolTest {
protected:
    void SetUp() override {
        TokenProtocolTest::SetUp();
        std::filesystem::create_directories(out / "report");
        // Only the folder of this path is used for copies, so index.htm itself need not exist.
        run.outputPath = (out / "report/index.htm");
        qvtest::WriteFile(work / "chart.gif", "GIF89a");
    }
    qvtest::TempDir out;
    qvtest::TempDir work;
};

TEST_F(FileActionsTest, ARegularFileIsCopiedIntoTheReportFolderUnderItsOwnName) {
    EXPECT_EQ(NewFileActions(Outside(&run), 0, (work / "chart.gif").c_str()), 1);
    EXPECT_EQ(qvtest::ReadFile(out / "report/chart.gif"), "GIF89a");
    // Written again over an older copy; a file already in the folder stays.
    qvtest::WriteFile(work / "chart.gif", "GIF89a new");
    EXPECT_EQ(NewFileActions(Outside(&run), 0, (work / "chart.gif").c_str()), 1);
    EXPECT_EQ(qvtest::ReadFile(out / "report/chart.gif"), "GIF89a new");
    // Source and target are the same file here, which counts as success and leaves the content
    // alone.
    EXPECT_EQ(NewFileActions(Outside(&run), 0, (out / "report/chart.gif").c_str()), 1);
    EXPECT_EQ(qvtest::ReadFile(out / "report/chart.gif"), "GIF89a new");
    // A path with '\' separators and ".." parts still copies the file under
    // its own name only.
    std::string windowsPath = work.path() + "\\sub\\..\\chart.gif";
    std::filesystem::create_directories(work / "sub");
    EXPECT_EQ(NewFileActions(Outside(&run), 0, windowsPath.c_str()), 1);
    // A copy is not announced as a produced file; that is left to action 1.
    EXPECT_TRUE(gStatusCalls.empty());
}

TEST_F(FileActionsTest, AFailedCopyAnswers0WithTheReasonInTheSummaryError) {
    std::filesystem::create_directories(work / "folder");
    ::mkfifo((work / "pipe").c_str(), 0600);
    // The reasons are matched as parts of the message. The folder and the pipe both exist, so they
    // get past the lookup and fail on their kind. The last case gets through the checks on the
    // source and fails only at the write, as the folder gone is not created.
    struct Case {
        const char* name;
        std::string path;
        std::string outputPath;
        const char* reason;
    } cases[] = {
        {"missing file", (work / "nothing.gif"), run.outputPath, "No such file"},
        {"a folder", (work / "folder"), run.outputPath, "not a regular file"},
        {"a pipe", (work / "pipe"), run.outputPath, "not a regular file"},
        {"a name that is ..", (work / "folder/.."), run.outputPath, "names no file"},
        {"a path ending in a separator", (work / "folder/"), run.outputPath, "names no file"},
        {"no path", "", run.outputPath, "no file was named"},
        {"no output folder", (work / "chart.gif"), "", "no output folder"},
        {"an output folder that does not exist", (work / "chart.gif"), (out / "gone/index.htm"),
         "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run.outputPath = c.outputPath;
        // Without this, the reason of the case before could satisfy the check of the next one.
        ClearSummaryError();
        EXPECT_EQ(NewFileActions(Outside(&run), 0, c.path.c_str()), 0);
        EXPECT_NE(LastSummaryError().find(c.reason), std::string::npos) << LastSummaryError();
    }
    // A null path is treated like an empty one and refused before the output folder is looked at.
    EXPECT_EQ(NewFileActions(Outside(&run), 0, nullptr), 0);
    // Nothing was written beside the report.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out / "report"), {}), 0);
}

TEST_F(FileActionsTest, OtherActionsHandThePathOnOrDoNothing) {
    EXPECT_EQ(NewFileActions(Outside(&run), 1, "/reports/index.htm"), 1);
    ASSERT_EQ(gStatusCalls.size(), 1u);
    EXPECT_EQ(gStatusCalls[0].kind, 1);
    EXPECT_EQ(gStatusCalls[0].text, "/reports/index.htm");
    EXPECT_EQ(gStatusCalls[0].flag, 1);
    // The file exists and could be copied, so the unchanged call count and the missing target show
    // that action 2 does nothing, yet it answers 1.
    EXPECT_EQ(NewFileActions(Outside(&run), 2, (work / "chart.gif").c_str()), 1);
    EXPECT_EQ(gStatusCalls.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(out / "report/chart.gif"));
    run.statusCallback = nullptr;
    // With no callback set there is nobody to tell, and the action still counts as done.
    EXPECT_EQ(NewFileActions(Outside(&run), 1, "x"), 1);
}

}  // namespace
ZAN_NAMESPACE_END
