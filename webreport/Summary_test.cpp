// The report start of a summary: the settings it reads for the report, the
// fixed contents of referrer and agent logs, the call of the host's report
// engine with its nine arguments, and the summary error text it leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/ReportRun.h"
#include "foundation/Engine.h"
#include "logsource/FileInfo.h"
#include "pagetitles/TitleCache.h"
#include "report/ReportDefinition.h"
#include "tests/support/TempDir.h"
#include "webanalysis/HitTestSupport.h"
#include "webreport/GraphDrawing.h"
#include "zanthor/Network.h"
#include "zanthor/ReportDefinition.h"
#include "zanthor/ReportRun.h"
#include "zanthor/ReportToken.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace summary_test {

// The public handle and the internal run are one object under two types, so this cast lets a test
// change the analysis of a run that was made through the public functions.
ReportRun* Inside(ZanReportRun* run) { return reinterpret_cast<ReportRun*>(run); }

// What the host's report engine saw when it was called.
struct EngineCall {
    bool called = false;
    std::vector<std::string> texts;  // the five paths
    ZanReportRun* run = nullptr;
    // Read while the engine is being called, so it shows the definition after StartReportEngine
    // has put in any fixed log contents.
    std::string definition;          // the report definition's content then
    GraphSettings graphs;
    bool titlesOff = false;
    // The script's own ending: stop with this text (empty: answer success).
    std::string stopWith;
};
// A global because the engine is a plain function pointer with no room for user data. SetUp renews
// it, and tests that start several summaries renew it between them so that no old result counts.
EngineCall gCall;

// Records its arguments and the settings in force at the moment of the call. The answer follows
// the engine's convention, where 0 is success: StartReportEngine turns 0 into 1 and any other
// number into 0, which is what ZAN_DoSummary then returns.
int32_t HostEngine(const char* scriptPath, const char* scriptFolder, const char* applicationFolder,
                   const char* mainFolder, const char* definitionPath, ZanReportRun* run, void* getSummary,
                   void* takeStatus, void* fileActions) {
    gCall.called = true;
    gCall.texts = {scriptPath, scriptFolder, applicationFolder, mainFolder, definitionPath};
    gCall.run = run;
    gCall.definition = qvtest::ReadFile(definitionPath);
    gCall.graphs = TheGraphSettings();
    gCall.titlesOff = TitlesSwitchedOff();
    // The callbacks are compared by address. A wrong one makes the engine answer 1, so the test
    // sees ZAN_DoSummary return 0.
    if (getSummary != reinterpret_cast<void*>(&NewGetSummaryCallback) ||
        takeStatus != reinterpret_cast<void*>(&NewTakeStatus) ||
        fileActions != reinterpret_cast<void*>(&NewFileActions))
        return 1;
    if (gCall.stopWith.empty()) return 0;
    // The text has to be told before the failing answer is returned: StartReportEngine sets its
    // default text ahead of the call, and this one takes its place.
    auto take = reinterpret_cast<ZAN_TakeStatusFn>(takeStatus);
    EXPECT_EQ(0, take(run, 0, 0, gCall.stopWith.c_str(), 1));
    return 1;
}

class SummaryTest : public HitAnalysisTest {
protected:
    // The order matters: the log file is written before the profile that names it, the profile is
    // read before its log files are built, and the template folder is created before the two .wct
    // files go into it.
    void SetUp() override {
        HitAnalysisTest::SetUp();
        gCall = EngineCall{};
        ASSERT_NE(0xFFFF, Register());
        std::string log = dataFolder() + "access.log";
        qvtest::WriteFile(log, "10.0.0.1 - - [01/Mar/2024:10:00:00 +0000] \"GET /a.html HTTP/1.0\" 200 10\n");
        WriteProfile("[Profile]\r\nVersion=5\r\nDescription=Shop\r\nIsServerCluster=0\r\nServerName=shop\r\n"
                     "LogFilePath=" + log + "\r\nHomePageBaseDir=http://www.shop.example/\r\n");
        profile_.reset(AnalysisProfile_New());
        ASSERT_NE(0, ReadZanthFile(profilePath().c_str(), profile_.get()));
        FileInfo_Build("00000001", profile_->ODBCDataSource, &profile_->Servers, &profile_->LogFiles, 0, nullptr);
        qvtest::WriteFile(engine.DatfilesFolder() + "chapters.txt", "TopDocuments Most requested pages,Pages\r\n");
        std::filesystem::create_directories(engine.TemplateFolder());
        // The object names Referrers1 and Browsers1 occur in no other input here, so finding one
        // in the definition shows which fixed contents were used.
        qvtest::WriteFile(engine.TemplateFolder() + "referlog.wct", "[Content]\r\nreportobjects=1\r\n[Object1]\r\nName=Referrers1\r\n");
        qvtest::WriteFile(engine.TemplateFolder() + "agentlog.wct", "[Content]\r\nreportobjects=1\r\n[Object1]\r\nName=Browsers1\r\n");
    }
    // The run is closed before the profile is released because it was created from the profile's
    // pointer. Tests that close a run themselves set run_ to null, which keeps it from being
    // closed twice here.
    void TearDown() override {
        if (run_) ZAN_CloseReport(run_, 0);
        FileInfo_CloseAll(&profile_->LogFiles);
        FileInfo_Clear(&profile_->LogFiles);
        profile_.reset();
        HitAnalysisTest::TearDown();
    }
    // A run of the profile with one included section, its records read.
    ZanReportRun* Run(const std::string& output = "report.htm") {
        char path[ZAN_REPORT_PATH_SIZE];
        std::snprintf(path, sizeof path, "%s", output.c_str());
        ContentListEntry pages{};
        pages.Include = 1;
        std::snprintf(pages.ElementName, sizeof pages.ElementName, "TopDocumentsBeginSection");
        pages.SectionKind = SECTION_KIND_TABLE;
        pages.RowLimit = 10;
        // Kept in a member so that the array handed over by pointer outlives this function, as the
        // run does.
        content_ = {pages};
        uint16_t status = 0;
        run_ = ZAN_Cre8Report(nullptr, profile_.get(), profilePath().c_str(), nullptr, path, 0, 0, kHitTestMarch1,
                              kHitTestMarch1 + 86399, ZAN_REPORT_MODE_ANALYSE, 0, nullptr, nullptr, nullptr,
                              content_.data(), 1, 0, &status);
        if (!run_) return nullptr;
        uint16_t flag = 0;
        // The guard ends the loop after 1000 peeks, so a run that does not reach ZAN_REPORT_DONE
        // cannot hang the test.
        for (int guard = 0; guard < 1000 && ZAN_PeekReport(run_, nullptr, &flag) != ZAN_REPORT_DONE; ++guard) {}
        return run_;
    }
    static std::string SummaryError() {
        char text[ZAN_SUMMARY_ERROR_SIZE];
        ZAN_GetSummaryErrMsg(text);
        return text;
    }

    std::unique_ptr<AnalysisProfile, HitTestProfileDeleter> profile_;
    std::vector<ContentListEntry> content_;
    ZanReportRun* run_ = nullptr;
};

TEST_F(SummaryTest, TheEngineGetsItsNineArgumentsAndTheRunsDefinition) {
    ZanReportRun* run = Run();
    ASSERT_NE(nullptr, run);
    EXPECT_EQ(1, ZAN_DoSummary(run, nullptr, nullptr, &HostEngine));
    ASSERT_TRUE(gCall.called);
    const std::string app = engine.ApplicationFolderText();
    // No separator is put between the application folder and "qv_script", so the folder's text has
    // to bring its own trailing slash.
    EXPECT_EQ(app + "qv_script/qv_runreport.pl", gCall.texts[0]);
    EXPECT_EQ(app + "qv_script", gCall.texts[1]);
    EXPECT_EQ(app, gCall.texts[2]);
    EXPECT_EQ(engine.MainFolder(), gCall.texts[3]);
    char wct[WCT_PATH_SIZE];
    wct_GetWctFilePath(wct);
    EXPECT_EQ(std::string(wct), gCall.texts[4]);
    EXPECT_EQ(run, gCall.run);
    // The definition the run wrote, with its objects.
    EXPECT_NE(std::string::npos, gCall.definition.find("Name=TopDocumentsTable1")) << gCall.definition;
}

TEST_F(SummaryTest, ReferrerAndAgentLogsGetTheFixedReportContents) {
    struct Case {
        uint16_t format;
        const char* object;
    };
    // Format 1 is the counter-example: it keeps the definition the run wrote, while 7 and 8 have
    // its objects replaced.
    for (Case c : {Case{7, "Name=Referrers1"}, Case{8, "Name=Browsers1"}, Case{1, "Name=TopDocumentsTable1"}}) {
        SCOPED_TRACE(c.format);
        ZanReportRun* run = Run();
        ASSERT_NE(nullptr, run);
        // Changed after Run() has read the records, so the log is still read in its real format
        // and the new value applies from the summary on.
        Inside(run)->analysis->runLogFormat = c.format;
        gCall = EngineCall{};
        EXPECT_EQ(1, ZAN_DoSummary(run, nullptr, nullptr, &HostEngine));
        EXPECT_NE(std::string::npos, gCall.definition.find(c.object)) << gCall.definition;
        // The general part stays.
        EXPECT_NE(std::string::npos, gCall.definition.find("savereportas=")) << gCall.definition;
        // The run's own table must be gone for formats 7 and 8, not merely joined by the fixed
        // object.
        EXPECT_EQ(c.format == 1, gCall.definition.find("TopDocumentsTable1") != std::string::npos);
        // Run() overwrites run_, so each case closes its run first; otherwise TearDown would close
        // just the last one.
        ZAN_CloseReport(run_, 0);
        run_ = nullptr;
    }
}

TEST_F(SummaryTest, TheOutputsExtensionDecidesGraphTypeAndFullPath) {
    // Full Path=0 and Graph Type=1 differ from what the first three extensions give, so those
    // results can't come from the INI files. The .htm case gets 1 and 0 back unchanged, and the
    // mixed case of "DOC" and "Xls" shows that letter case does not count.
    qvtest::WriteFile(baseIni(), "[Report]\r\nFull Path=0\r\n[Main]\r\nDebug=1\r\n");
    WriteModuleIni("[Report]\r\nGraph Type=1\r\n[Defaults]\r\nNoHTMLTitles=1\r\n");
    struct Case {
        const char* output;
        int32_t graphType, fullPath;
    };
    for (Case c : {Case{"report.DOC", 2, 1}, Case{"sheet.Xls", 2, 1}, Case{"report.txt", 3, 1},
                   Case{"report.htm", 1, 0}}) {
        SCOPED_TRACE(c.output);
        ZanReportRun* run = Run(c.output);
        ASSERT_NE(nullptr, run);
        gCall = EngineCall{};
        EXPECT_EQ(1, ZAN_DoSummary(run, nullptr, nullptr, &HostEngine));
        EXPECT_EQ(c.graphType, gCall.graphs.graphType);
        EXPECT_EQ(c.fullPath, gCall.graphs.fullPath);
        EXPECT_EQ(1, gCall.graphs.debug);
        EXPECT_TRUE(gCall.titlesOff);
        ZAN_CloseReport(run_, 0);
        run_ = nullptr;
    }
}

// One run serves three summaries. The first ends the analysis and sets summaryDone, so the later
// two go on to the engine without ending it again.
TEST_F(SummaryTest, TheSummaryErrorTextOfAnEngineThatFailed) {
    // Without an engine: the analysis is ended, the answer is 0.
    ZanReportRun* run = Run();
    ASSERT_NE(nullptr, run);
    EXPECT_EQ(0, ZAN_DoSummary(run, nullptr, nullptr, nullptr));
    EXPECT_FALSE(gCall.called);

    // A script that stops with its own text leaves that text.
    gCall.stopWith = "The template standard.rpl could not be prepared.";
    EXPECT_EQ(0, ZAN_DoSummary(run, nullptr, nullptr, &HostEngine));
    EXPECT_EQ("The template standard.rpl could not be prepared.", SummaryError());

    // An engine that fails without a word.
    gCall = EngineCall{};
    // Without captures, the lambda converts to the engine's function pointer type. Its answer 3
    // shows that failure is any nonzero number, not just 1.
    auto failing = [](const char*, const char*, const char*, const char*, const char*, ZanReportRun*, void*, void*,
                      void*) -> int32_t { return 3; };
    EXPECT_EQ(0, ZAN_DoSummary(run, nullptr, nullptr, failing));
    // The default text is set anew before each engine call, so the text left by the previous
    // script does not survive into this summary.
    EXPECT_EQ("Reporting engine did not initialize.", SummaryError());
}

}  // namespace summary_test
}  // namespace
ZAN_NAMESPACE_END
