/*
 * Tests where a report message goes and how the script's answer becomes a text. The fixture swaps
 * the message box for a lambda that joins title, text and flags with bars into one entry of
 * boxes_, while log lines are read back from a file in the suite folder. That lets a test tell a
 * box, a log line and silence apart.
 */
#include "cartridge/reports/ReportMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/reports/ReportFolders.h"
#include "platform/ui/Codes.h"

namespace {

class ReportMessages : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        Attach();
        qvm::SetReportMessageBox([this](const std::string& text, const std::string& title, unsigned flags) {
            boxes_.push_back(title + "|" + text + "|" + std::to_string(flags));
            return qv::ui::IDOK;
        });
    }
    void TearDown() override {
        // The lambda holds this and must not outlive the fixture.
        qvm::SetReportMessageBox(nullptr);
        CartridgeTest::TearDown();
    }
    std::vector<std::string> boxes_;
};

TEST_F(ReportMessages, ABoxForAnInteractiveReportALogLineForAScheduledOneElseNothing) {
    // ShowReportMessage only checks that this name isn't empty, so the scheduler's writer has to
    // arrive at the same file by itself.
    const std::string log = suite_ / "scheduler.log";
    qvm::ShowReportMessage(nullptr, 0, log.c_str(), "Error:one");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "Alert Cartridge|Error:one|" + std::to_string(qv::ui::MB_OK | qv::ui::MB_ICONERROR));
    qvm::ShowReportMessage(nullptr, 1, log.c_str(), "Error:two");
    qvm::ShowReportMessage(nullptr, 1, "", "Error:three");
    EXPECT_EQ(boxes_.size(), 1u);
    const std::string text = qvtest::ReadFile(log);
    EXPECT_NE(text.find("Error:two\n"), std::string::npos);
    EXPECT_EQ(text.find("three"), std::string::npos);
}

TEST_F(ReportMessages, TheScriptsAnswerNamesItsReason) {
    const struct { int result; int answer; const char* reason; } cases[] = {
        {0, 1, nullptr}, {1, 0, "Problems with the template file."}, {2, 0, "Report was canceled."},
        {3, 0, "General error."}, {-1, 0, "General error."}};
    for (const auto& c : cases) {
        boxes_.clear();
        EXPECT_EQ(qvm::ReportResultMessage(c.result, nullptr, 0, "/r/page.htm", ""), c.answer);
        if (!c.reason) {
            EXPECT_TRUE(boxes_.empty());
            continue;
        }
        ASSERT_EQ(boxes_.size(), 1u);
        // The flags are digits, so the last bar is the one before them, and cutting there leaves
        // title and text.
        EXPECT_EQ(boxes_[0].substr(0, boxes_[0].rfind('|')),
                  std::string("Alert Cartridge|Error:Could not create the report file\r\n/r/page.htm.\r\n") + c.reason);
    }
}

}  // namespace
