// Characterization runs through the report-run exports, as the host drives
// them: the style name switches the mode on, the record loop feeds the
// statistics, the summary writes the page and the parameter file.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "webanalysis/HitTestSupport.h"
#include "analysis/ReportRun.h"
#include "foundation/Engine.h"
#include "logsource/CharacterizeHooks.h"
#include "logsource/FileInfo.h"
#include "logsource/LogRecordFinish.h"
#include "webreport/CharacterizePage.h"
#include "webreport/CharacterizeStats.h"
#include "tests/support/TempDir.h"
#include "zanthor/ReportRun.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace characterization_test {

// The exports hand out an opaque pointer to the engine's own run object, so this cast is valid
// only for runs that came from ZAN_Cre8Report.
ReportRun* Inside(ZanReportRun* run) { return reinterpret_cast<ReportRun*>(run); }

std::string ReadText(const std::string& path) { return qvtest::ReadFile(path); }

// Errors the engine shows the user.
std::vector<std::string> gShown;
// Registered as the engine's error display, so a test reads what a user would have seen. A null
// title or message is kept as empty text, since std::string cannot be built from a null pointer.
int CaptureError(void*, const char* title, const char* message, uint16_t, uint16_t, uint32_t) {
    gShown.push_back(std::string(title ? title : "") + ": " + (message ? message : ""));
    return 0;
}

// Each test calls MakeProfile, then Create, then Drive and at last ZAN_DoSummary; the statistics
// have to be inspected before the summary, because the summary empties them.
class CharacterizationTest : public HitAnalysisTest {
protected:
    void SetUp() override {
        HitAnalysisTest::SetUp();
        SetSuccessReturnCodes("");
        HitSteps steps;
        // The URLs and parameters of a record reach the statistics through this step; the test
        // wires it itself in place of the library's wiring.
        steps.characterizeRecord = &Characterize_Record;
        engine.SetWiring(steps);
        gShown.clear();
        ASSERT_NE(0xFFFF, Register(0, nullptr, nullptr, &CaptureError));
    }
    void TearDown() override {
        // Order matters: the runs were given a pointer to the profile, so they close first, then
        // the log list is emptied, and the profile goes last.
        for (ZanReportRun* run : open_) ZAN_CloseReport(run, 0);
        if (profile_) {
            FileInfo_CloseAll(&profile_->LogFiles);
            FileInfo_Clear(&profile_->LogFiles);
        }
        profile_.reset();
        // A test that stopped before its summary would otherwise leave the mode on for the next
        // one.
        Characterize_Begin(CharacterizeMode::kOff);
        HitAnalysisTest::TearDown();
        SetSuccessReturnCodes(nullptr);
    }

    // The profile of the given log files, its log list built as
    // ZAN_CloseURL builds it.
    void MakeProfile(const std::vector<std::string>& paths) {
        std::string list;
        // The profile takes its log paths joined by a bar, with none in front: the paths a and b
        // give a|b.
        for (const std::string& path : paths) list += (list.empty() ? "" : "|") + path;
        WriteProfile("[Profile]\r\nVersion=5\r\nDescription=Shop <b>front</b>\r\nIsServerCluster=0\r\n"
                     "ServerName=shop\r\nLogFilePath=" + list + "\r\nHomePageBaseDir=http://www.shop.example/\r\n"
                     "DNSLookup=0\r\n");
        profile_.reset(AnalysisProfile_New());
        ASSERT_NE(0, ReadZanthFile(profilePath().c_str(), profile_.get()));
        FileInfo_Build("00000001", profile_->ODBCDataSource, &profile_->Servers, &profile_->LogFiles, 0, nullptr);
    }
    // The fixture log with unparsable and out-of-order lines, copied into
    // the data folder.
    std::string ShopLog() {
        std::string path = dataFolder() + "shop.log";
        qvtest::WriteFile(path, ReadText(qvtest::FixturePath("characterize/shop.log")));
        return path;
    }

    // ZAN_Cre8Report over March 1 to 3 with a style and an output path;
    // closed with the test.
    ZanReportRun* Create(const char* style, const std::string& output = "") {
        // The export takes the output path as a writable buffer of fixed size, so output is copied
        // into one; without an output a null pointer is passed instead of an empty buffer.
        char path[ZAN_REPORT_PATH_SIZE] = "";
        std::snprintf(path, sizeof path, "%s", output.c_str());
        uint16_t status = 0;
        // The range ends on the last second it includes: 3 * 86400 - 1 is 259,199 seconds after
        // the start of March 1, that is 23:59:59 on March 3.
        ZanReportRun* run = ZAN_Cre8Report(nullptr, profile_.get(), profilePath().c_str(), nullptr,
                                           output.empty() ? nullptr : path, 0, 0, kHitTestMarch1,
                                           kHitTestMarch1 + 3 * 86400 - 1, ZAN_REPORT_MODE_ANALYSE, 0, style,
                                           nullptr, nullptr, nullptr, 0, 0, &status);
        if (run) open_.push_back(run);
        return run;
    }
    static void Drive(ZanReportRun* run) {
        // The bound turns a record loop that never reports done into a test failure instead of a
        // hang.
        for (int guard = 0; guard < 100000; ++guard)
            if (ZAN_PeekReport(run, nullptr, nullptr) == ZAN_REPORT_DONE) return;
        ADD_FAILURE() << "the record loop did not end";
    }
    std::string reports() const { return TheEngine().ReportsFolder(); }
    uint32_t AnalysedHits(ZanReportRun* run) const {
        return Inside(run)->analysis ? Inside(run)->analysis->templateTables.hitsBySlot[0] : 0;
    }

    std::vector<ZanReportRun*> open_;
};

TEST_F(CharacterizationTest, CharacterizeAnalysisMeasuresTheLogAndWritesThePageInsteadOfTheReport) {
    std::string log = ShopLog();
    MakeProfile({log});
    std::string output = dir / "c.htm";
    ZanReportRun* run = Create("CharacterizeAnalysis", output);
    ASSERT_NE(nullptr, run);
    Drive(run);

    // The counts of the fixture log before the summary empties them.
    const CharacterizeState& state = TheCharacterizeState();
    ASSERT_EQ(1u, state.files.size());
    // A reference into the state: it must not be used once ZAN_DoSummary has cleared the files.
    const CharacterizeFile& file = state.files.begin()->second;
    std::string text = ReadText(log);
    struct Count {
        const char* name;
        uint64_t value, expected;
    } counts[] = {
        {"good", file.good, 7},
        {"unparsable", file.unparsable, 2},
        {"total", file.total, 9},
        {"out of order", file.outOfOrder, 1},
        {"open count", file.openCount, 1},
        {"size", file.size, text.size()},
        {"longest", file.longest, 160},
        {"usable (all files)", state.usable, 7},
        {"unparsable (all files)", state.unparsable, 2},
        {"distinct URLs of the records analysed", state.urls.size(), 7},  // the one out of order too
        {"dynamic page names", state.pages.size(), 2},  // /shop/item.asp, /cart/x.gif
    };
    for (const Count& c : counts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, c.value);
    }
    // Positions are byte offsets from the start of the file, so they compare directly with what
    // find returns.
    EXPECT_EQ((std::vector<uint64_t>{text.find("not a log"), text.find("10.0.0.9")}), file.unparsablePositions);
    ASSERT_EQ(3u, file.samples.size());  // the .gif line is never a sample
    EXPECT_NE(std::string::npos, file.samples[0].find("/index.html"));
    EXPECT_NE(std::string::npos, file.samples[1].find("/shop/item.asp?id=7&color=red"));
    EXPECT_NE(std::string::npos, file.samples[2].find("/late.html"));
    EXPECT_EQ(std::string::npos, file.samples[2].find('\n'));
    // Nothing was analysed.
    EXPECT_EQ(0u, AnalysedHits(run));

    // The summary writes the page to the output path, not the report.
    EXPECT_EQ(1, ZAN_DoSummary(run, nullptr, nullptr, nullptr));
    std::string page = ReadText(output);
    EXPECT_TRUE(page.starts_with("<HTML>\n<HEAD>\n<TITLE>Quorvane Traffic Analysis Characterization</TITLE>"));
    EXPECT_TRUE(page.ends_with("<BR><BR></BODY></HTML>"));
    EXPECT_NE(std::string::npos, page.find("<TD ALIGN=RIGHT>00000001.wlp</TD>"));
    EXPECT_NE(std::string::npos, page.find("Shop &lt;b&gt;front&lt;/b&gt;"));
    EXPECT_NE(std::string::npos, page.find("<B>Usable records</B></TD><TD ALIGN=RIGHT>7</TD>"));
    EXPECT_NE(std::string::npos, page.find("<B>Out of order records</B></TD><TD ALIGN=RIGHT>1</TD>"));
    EXPECT_NE(std::string::npos, page.find("<TD ALIGN=RIGHT><FONT COLOR=\"red\">1</FONT></TD>"));  // out of order
    EXPECT_NE(std::string::npos, page.find("03/01/24&nbsp;&nbsp;10:00:00"));
    EXPECT_NE(std::string::npos, page.find("/shop/item.asp?id=7&amp;color=red"));  // a sample, escaped
    // With this style the page goes to the output path of the report, yet the parameter file still
    // goes to the reports folder.
    EXPECT_FALSE(std::filesystem::exists(reports() + "characterize.htm"));
    EXPECT_TRUE(std::filesystem::exists(reports() + "characterizeparms.txt"));
    EXPECT_FALSE(std::filesystem::exists(output + ".tmp"));
    // The mode ended with the page and its statistics are gone.
    EXPECT_EQ(CharacterizeMode::kOff, TheCharacterizeState().mode);
    EXPECT_TRUE(TheCharacterizeState().files.empty());
    EXPECT_EQ(nullptr, TheCharacterizeListener());
    // Other errors may be shown during a run without a report engine; only those of the
    // characterization count here.
    for (const std::string& shown : gShown) EXPECT_EQ(std::string::npos, shown.find("Characterization")) << shown;
}

TEST_F(CharacterizationTest, CharacterizeAndAnalyzeWritesThePageIntoTheReportsFolderAndAnalyses) {
    MakeProfile({ShopLog()});
    ZanReportRun* run = Create("CharacterizeAndAnalyze");
    ASSERT_NE(nullptr, run);
    Drive(run);
    EXPECT_EQ(7u, AnalysedHits(run));  // every record, the one out of time order too
    // No report engine here: the page is written, then the summary answers
    // as it does without one.
    EXPECT_EQ(0, ZAN_DoSummary(run, nullptr, nullptr, nullptr));
    std::string page = ReadText(reports() + "characterize.htm");
    EXPECT_NE(std::string::npos, page.find("<B>Total records</B></TD><TD ALIGN=RIGHT>9</TD>"));
    EXPECT_NE(std::string::npos, page.find("Dynamic Page and Parameter Info"));
    std::string parameters = ReadText(reports() + "characterizeparms.txt");
    // Ids are new in each run, so they are replaced by a star before comparing; an id that is not
    // 11 letters or digits stays and makes the comparison fail.
    std::regex id("ProfileID = [0-9A-Za-z]{11}\n");
    // Pages come by hits before name: /cart would sort before /shop, so /shop/item.asp leads
    // because it was hit more often. Its parameters follow in name order, color before id.
    EXPECT_EQ("[QueryProfile0]\nProfileName = /shop/item.asp?color\nPage = /shop/item.asp\nParameter = color\n"
              "ProfileID = *\nProfileVersion = 1\nMapFile = \n\n"
              "[QueryProfile1]\nProfileName = /shop/item.asp?id\nPage = /shop/item.asp\nParameter = id\n"
              "ProfileID = *\nProfileVersion = 1\nMapFile = \n\n"
              "[QueryProfile2]\nProfileName = /cart/x.gif?id\nPage = /cart/x.gif\nParameter = id\n"
              "ProfileID = *\nProfileVersion = 1\nMapFile = \n\n",
              std::regex_replace(parameters, id, "ProfileID = *\n"));
}

TEST_F(CharacterizationTest, ALogOpenedTwiceInOneRunShowsOpenCountTwo) {
    std::string log = ShopLog();
    MakeProfile({log, log});
    ZanReportRun* run = Create("CharacterizeAnalysis", dir / "c.htm");
    ASSERT_NE(nullptr, run);
    // The files are counted when the run is created, before Drive reads the records. The same path
    // twice is one entry with an open count of 2, not two entries.
    ASSERT_EQ(1u, TheCharacterizeState().files.size());
    EXPECT_EQ(2u, TheCharacterizeState().files.begin()->second.openCount);
    Drive(run);
    EXPECT_EQ(1, ZAN_DoSummary(run, nullptr, nullptr, nullptr));
    // Matching the row end as well ties the 2 to a last column, which is Open Count in the first
    // table.
    EXPECT_NE(std::string::npos, ReadText(dir / "c.htm").find("<TD ALIGN=RIGHT>2</TD></TR>"));
}

TEST_F(CharacterizationTest, AStyleWithoutTheWordsLeavesTheRunAsItWas) {
    MakeProfile({ShopLog()});
    ZanReportRun* run = Create("Corporate");
    ASSERT_NE(nullptr, run);
    EXPECT_EQ(CharacterizeMode::kOff, TheCharacterizeState().mode);
    EXPECT_EQ(nullptr, TheCharacterizeListener());
    Drive(run);
    EXPECT_EQ(7u, AnalysedHits(run));
    EXPECT_EQ(0, ZAN_DoSummary(run, nullptr, nullptr, nullptr));
    EXPECT_FALSE(std::filesystem::exists(reports() + "characterize.htm"));
}

TEST_F(CharacterizationTest, APageThatCannotBeWrittenIsReportedAndTheStatisticsStillGo) {
    MakeProfile({ShopLog()});
    // Only the reports folder is created on demand, so opening the temporary file in this missing
    // folder fails.
    ZanReportRun* run = Create("CharacterizeAnalysis", dir / "no-such-folder/c.htm");
    ASSERT_NE(nullptr, run);
    Drive(run);
    // The answer is still 1: a page that failed does not bring the report back.
    EXPECT_EQ(1, ZAN_DoSummary(run, nullptr, nullptr, nullptr));
    std::vector<std::string> errors;
    // Exactly one characterization error is expected; the page is not committed after a failed
    // open, so no second message follows.
    for (const std::string& shown : gShown)
        if (shown.find("Characterization") != std::string::npos) errors.push_back(shown);
    EXPECT_EQ(std::vector<std::string>{"Quorvane Analysis Characterization Error: Unable to open report file " +
                                       Inside(run)->outputPath},
              errors);
    EXPECT_TRUE(TheCharacterizeState().files.empty());
    EXPECT_EQ(CharacterizeMode::kOff, TheCharacterizeState().mode);
}

TEST_F(CharacterizationTest, TextsFromHostileLogsCannotMarkUpThePageOrAddParameterSections) {
    std::string log = dataFolder() + "hostile.log";
    qvtest::WriteFile(
        log,
        "10.0.0.1 - - [01/Mar/2024:10:00:00 +0000] \"GET /find.asp?q=%3Cscript%3Ealert(1)%3C/script%3E HTTP/1.0\" "
        "200 10 \"-\" \"<script>alert('agent')</script>\"\n"
        "10.0.0.1 - - [01/Mar/2024:10:00:01 +0000] "
        "\"GET /evil%0D%0A%5BQueryProfile9%5D.asp?x%5D%0D%0A%5BInjected%5D%0D%0AMapFile=/etc/passwd HTTP/1.0\" "
        "200 10 \"-\" \"Mozilla/4.0\"\n");
    MakeProfile({log});
    std::string output = dir / "c.htm";
    ZanReportRun* run = Create("CharacterizeAnalysis", output);
    ASSERT_NE(nullptr, run);
    Drive(run);
    // Both requests carry a query, so each makes a page entry; the escapes in the second are
    // decoded before its name is written out.
    ASSERT_EQ(2u, TheCharacterizeState().pages.size());
    EXPECT_EQ(1, ZAN_DoSummary(run, nullptr, nullptr, nullptr));

    std::string page = ReadText(output);
    EXPECT_EQ(std::string::npos, page.find("<script>"));
    EXPECT_NE(std::string::npos, page.find("&lt;script&gt;alert(&#39;agent&#39;)&lt;/script&gt;"));  // the sample
    EXPECT_NE(std::string::npos, page.find("&lt;script&gt;alert(1)&lt;/sc..."));  // a parameter value, cut

    std::string parameters = ReadText(reports() + "characterizeparms.txt");
    std::vector<std::string> lines;
    for (size_t at = 0; at < parameters.size();) {
        // Each line of the file ends in a newline, which the loop needs to reach the end.
        size_t end = parameters.find('\n', at);
        lines.push_back(parameters.substr(at, end - at));
        at = end + 1;
    }
    // Two sections of eight lines each; the only lines that open a section
    // are the two the file writes.
    ASSERT_EQ(16u, lines.size());
    std::vector<std::string> sections;
    for (const std::string& line : lines)
        if (line.find('[') != std::string::npos || line.find(']') != std::string::npos) sections.push_back(line);
    EXPECT_EQ((std::vector<std::string>{"[QueryProfile0]", "[QueryProfile1]"}), sections);
    EXPECT_EQ(std::string::npos, parameters.find('\r'));
    // The decoded name is /evil, a line break and [QueryProfile9].asp; dropping the break and both
    // brackets joins it to one line.
    EXPECT_NE(std::string::npos, parameters.find("Page = /evilQueryProfile9.asp\n"));
    // Here x], a break, [Injected], a break and MapFile shrink to one name. The text after the
    // equals sign is the value, which this file does not write.
    EXPECT_NE(std::string::npos, parameters.find("Parameter = xInjectedMapFile\n"));
}

}  // namespace characterization_test
}  // namespace
ZAN_NAMESPACE_END
