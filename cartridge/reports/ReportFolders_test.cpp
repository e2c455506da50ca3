/*
 * Tests the report folder paths, the making of a missing report folder, the error shown through
 * the host and the choice of a free alert file name. The fixture replaces both outlets of a
 * message: the host's callback, which appends to gShown, and the report message box, whose lambda
 * records the question and gives back answer_. A test sets answer_ before the call, then reads
 * questions_ or gShown to see which outlet was used. The file name test needs no cartridge and
 * works in a temporary folder of its own.
 */
#include "cartridge/reports/ReportFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cartridge/CartridgeTestFixture.h"
#include "platform/ui/Codes.h"
#include "tests/support/TempDir.h"

namespace {

struct Shown {
    std::string title, text;
    int kind;
};
std::vector<Shown> gShown;

// The host takes the callback as a bare pointer, which can carry no state, so the records go to a
// global. Null texts are kept as empty ones because a std::string can't be built from null.
int RecordMessage(const char* text, const char* title, const char*, int kind) {
    gShown.push_back({title ? title : "", text ? text : "", kind});
    return 1;
}

class ReportFolders : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        Attach();
        // The global outlives each fixture object, so records of an earlier test are dropped here.
        gShown.clear();
        SupplyCallback(HOST_CALLBACK_MESSAGE, reinterpret_cast<void*>(&RecordMessage));
        qvm::SetReportMessageBox([this](const std::string& text, const std::string& title, unsigned) {
            questions_.push_back(title + ": " + text);
            return answer_;
        });
    }
    void TearDown() override {
        // The lambda holds this, so it has to be gone before the fixture object is.
        qvm::SetReportMessageBox(nullptr);
        CartridgeTest::TearDown();
    }
    static bool IsFolder(const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    std::vector<std::string> questions_;
    // Read at the moment of the question, so a test can change it between two calls.
    int answer_ = qv::ui::IDYES;
};

TEST_F(ReportFolders, PathsLieBelowTheSuiteFolderAndTheAlertReportsFolderIsMade) {
    const std::string s = suite_.path();
    EXPECT_EQ(qvm::GetReportsFolder(), s + "reports/");
    EXPECT_EQ(qvm::GetAlertReportsFolder(), s + "reports/alert/");
    EXPECT_TRUE(IsFolder(s + "reports/alert"));
    EXPECT_EQ(qvm::GetCartridgeFolder(), s + "qvm_alrt/");
    EXPECT_EQ(qvm::GetDataFolder(), s + "qvm_alrt/datfiles/");
    EXPECT_EQ(qvm::GetMemorizedReportFolder(), qvm::GetDataFolder());
    EXPECT_EQ(qvm::GetScheduleFolder(), qvm::GetDataFolder());
    EXPECT_EQ(qvm::GetCartridgeIniPath(), s + "qvm_alrt/qvm_alrt.ini");
    EXPECT_EQ(qvm::GetHelpFilePath(), s + "help/english/qvm_alrt.hlp");
    EXPECT_EQ(qvm::GetTemplateFolder(), s + "qvm_alrt/template/");
}

TEST_F(ReportFolders, AnExistingFolderInAnotherCaseIsUsed) {
    ::mkdir((suite_ / "REPORTS").c_str(), 0755);
    ::mkdir((suite_ / "REPORTS/Alert").c_str(), 0755);
    EXPECT_EQ(qvm::GetAlertReportsFolder(), suite_ / "REPORTS/Alert/");
    // Where the file system tells case apart, this shows that no second folder was made beside
    // REPORTS.
    EXPECT_FALSE(IsFolder(suite_ / "reports"));
}

TEST_F(ReportFolders, ADriveAloneAndAnExistingFolderNeedNoQuestion) {
    // Without its page name this path is the drive alone, which leaves no folder to make.
    EXPECT_EQ(qvm::EnsureReportFolder(nullptr, "D:\\report.htm", false), 1);
    EXPECT_EQ(qvm::EnsureReportFolder(nullptr, (suite_ / "qvm_alrt/x.htm").c_str(), false), 1);
    EXPECT_EQ(qvm::EnsureReportFolder(nullptr, (suite_ / "qvm_alrt/").c_str(), false), 1);
    EXPECT_TRUE(questions_.empty());
}

TEST_F(ReportFolders, AFolderThreeLevelsDownIsMadeLevelByLevelAfterOneQuestion) {
    const std::string page = suite_ / "a/b/c/page.htm";
    EXPECT_EQ(qvm::EnsureReportFolder(nullptr, page.c_str(), false), 1);
    // Stops the test when no question was asked, as questions_[0] would then be out of range.
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_NE(questions_[0].find("Alert Cartridge: The report directory\r\n" + suite_ / "a/b/c" +
                                 "\r\ndoes not exist.\r\nDo you want to create it?"),
              std::string::npos);
    EXPECT_TRUE(IsFolder(suite_ / "a/b/c"));

    // Logging to the scheduler: made without a question.
    EXPECT_EQ(qvm::EnsureReportFolder(nullptr, (suite_ / "d\\e\\f\\page.htm").c_str(), true), 1);
    EXPECT_EQ(questions_.size(), 1u);
    // The path was given with backslashes, so they too have to count as borders between levels.
    EXPECT_TRUE(IsFolder(suite_ / "d/e/f"));
}

TEST_F(ReportFolders, ANoOrAFolderThatCannotBeMadeAnswersZero) {
    answer_ = qv::ui::IDNO;
    EXPECT_EQ(qvm::EnsureReportFolder(nullptr, (suite_ / "x/y/page.htm").c_str(), false), 0);
    // x would be the first level made, so its absence shows that a No stops before any level is
    // made.
    EXPECT_FALSE(IsFolder(suite_ / "x"));

    answer_ = qv::ui::IDYES;
    // A plain file stands where a folder level is needed, so nothing can be made below it.
    qvtest::WriteFile(suite_ / "file", "not a folder");
    EXPECT_EQ(qvm::EnsureReportFolder(nullptr, (suite_ / "file/sub/page.htm").c_str(), true), 0);
    ASSERT_FALSE(questions_.empty());
    // Looks at the last entry because the question answered with No is still first in the list.
    // The failure comes through the message box although the call asked for scheduler logging.
    EXPECT_NE(questions_.back().find("could not be created!"), std::string::npos);
}

TEST_F(ReportFolders, AnEmptyPathIsReportedThroughTheHost) {
    EXPECT_EQ(qvm::EnsureReportFolder(nullptr, "", false), 0);
    EXPECT_EQ(qvm::EnsureReportFolder(nullptr, nullptr, true), 0);
    ASSERT_EQ(gShown.size(), 2u);
    EXPECT_EQ(gShown[0].title, "Quorvane Error ");
    EXPECT_EQ(gShown[0].text, "Invalid or unspecified destination path. Unable to write report.");
    EXPECT_EQ(gShown[0].kind, 3);
}

TEST_F(ReportFolders, DisplayReportErrorFallsBackToQuorvaneAndReportFailed) {
    // Both are longer than what is shown: the last case expects the first 100 of 150 characters
    // and the first 500 of 600.
    const std::string longTitle(150, 't');
    const std::string longText(600, 'x');
    struct Case { const char* title; const char* text; int flag; std::string wantTitle, wantText; int kind; };
    const Case cases[] = {
        {nullptr, nullptr, 0, "Quorvane", "Report failed", 3},
        {"", "", 1, "Quorvane", "Report failed", 1},
        {"T", "X", 0, "T", "X", 3},
        {longTitle.c_str(), longText.c_str(), 0, longTitle.substr(0, 100), longText.substr(0, 500), 3},
    };
    for (const auto& c : cases) {
        gShown.clear();
        qvm::DisplayReportError(nullptr, c.title, c.text, 0, 0, c.flag);
        ASSERT_EQ(gShown.size(), 1u);
        EXPECT_EQ(gShown[0].title, c.wantTitle);
        EXPECT_EQ(gShown[0].text, c.wantText);
        EXPECT_EQ(gShown[0].kind, c.kind);
    }
}

// Names asked for at once by several programs: each claim takes a name of
// its own (a file in another case counts as taken).
TEST(FreeAlertFileName, ClaimsTakeDistinctNamesWhileAPlainAskOnlyLooks) {
    qvtest::TempDir dir;
    const std::string folder = dir.path();
    qvtest::WriteFile(folder + "ALERT0.AMS", "");
    qvtest::WriteFile(folder + "alert1.ams", "");
    // ALERT0.AMS is taken and alert1.ams blocks number 1 in spite of its case, so 2 is the first
    // free number.
    EXPECT_EQ(qvm::FreeAlertFileName(folder, "AMS"), folder + "ALERT2.AMS");
    EXPECT_EQ(qvm::FreeAlertFileName(folder, "AMS"), folder + "ALERT2.AMS");  // not taken
    // Sized before the threads start, so each thread writes to an element of its own and the
    // vector never moves.
    std::vector<std::string> names(8);
    std::vector<std::thread> threads;
    for (std::string& name : names) threads.emplace_back([&] { name = qvm::FreeAlertFileName(folder, "AMS", true); });
    for (std::thread& thread : threads) thread.join();
    std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), names.size());
    // Eight claims after the taken 0 and 1 have to give the numbers 2 to 9 without a gap.
    for (int n = 2; n < 10; ++n) EXPECT_EQ(distinct.count(folder + "ALERT" + std::to_string(n) + ".AMS"), 1u) << n;
    EXPECT_EQ(qvm::FreeAlertFileName(folder + "missing/", "AMS", true), "");
}

}  // namespace
