/*
 * Checks the control file from the request to the bytes on disk: the three templates, the
 * splitting of destinations, the choice of language, the folders made on the way and the two ways
 * to fail. The fixture owns one request record and the output buffers, and most tests fill the
 * record and call Write. Since a write changes SaveReportAs, loops set it again for each case.
 * Message boxes are answered by a function put in by SetUp, so no window is needed.
 */
#include "cartridge/reports/ReportControlFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/reports/ReportFolders.h"
#include "platform/ini/Ini.h"
#include "platform/ui/Codes.h"

namespace {

// The search goes on behind the inserted text, so a replacement that contains from is not replaced
// again. An empty from would never end the loop.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class ControlFile : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        Attach();
        // Answers Yes to everything and keeps the texts, so that a test can tell whether a
        // question was asked.
        qvm::SetReportMessageBox([this](const std::string& text, const std::string&, unsigned) {
            boxes_.push_back(text);
            return qv::ui::IDYES;
        });
        // A zeroed record has URLType 0, so tests that do not set the type get a file destination.
        std::memset(&report_, 0, sizeof report_);
    }
    void TearDown() override {
        // The installed function holds this fixture's address, so it must be removed before the
        // fixture goes away.
        qvm::SetReportMessageBox(nullptr);
        CartridgeTest::TearDown();
    }
    std::string Golden(const char* name, const std::string& reportFile, const std::string& style,
                       const std::string& language) {
        // The stored files carry markers where a value is known only at run time, such as the
        // suite folder. What remains is compared exactly, line ends included.
        std::string text = qvtest::ReadFile(qvtest::SourceDir() + "/tests/fixtures/monitor-reports/" + name);
        text = Replace(text, "@REPORT@", reportFile);
        text = Replace(text, "@STYLE@", style);
        text = Replace(text, "@LANG@", language);
        return Replace(text, "@SUITE@", suite_.path());
    }
    // Logging to the scheduler is the default here, so a missing folder is made without a
    // question. A test that wants the question passes 0.
    int Write(int events, int type, bool background, int logToScheduler = 1) {
        return qvm::WriteReportControlFile(nullptr, events, type, logToScheduler, &report_, folder_, file_, control_,
                                           "", background ? 1 : 0);
    }

    qvm::MemorizedReport report_;
    char folder_[260] = "", file_[260] = "", control_[260] = "";
    std::vector<std::string> boxes_;
};

TEST_F(ControlFile, TheThreeTemplatesAreWrittenByteForByte) {
    // The summary is the one written as the background report, so the cases cover both control
    // file names as well as the three types.
    const struct { int type; const char* golden; const char* name; } cases[] = {
        {1, "short.wct", "ALERT.WCT"}, {2, "complete.wct", "ALERT.WCT"}, {3, "summary.wct", "BKGND.WCT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        std::strcpy(report_.SaveReportAs, ("file://" + suite_ / "out/summary.htm").c_str());
        std::strcpy(report_.ReportStyle, "Blue Sky");
        std::strcpy(report_.ReportLanguage, "ENGLISH");
        // A complete report whose window holds 10 entries, the closing one included.
        ASSERT_EQ(Write(10, c.type, c.type == 3), 1);
        EXPECT_EQ(std::string(control_), Cartridge(c.name));
        EXPECT_EQ(std::string(folder_), suite_ / "out/");
        EXPECT_EQ(std::string(file_), suite_ / "out/summary.htm");
        EXPECT_EQ(qvtest::ReadFile(control_), Golden(c.golden, suite_ / "out/summary.htm", "Blue Sky", "ENGLISH"));
    }
}

TEST_F(ControlFile, DestinationsSplitByTheirType) {
    const std::string alert = suite_ / "reports/alert/";
    struct Case { const char* destination; int type; std::string folder, file, rewritten; };
    const Case cases[] = {
        {"file:///srv/www/r.htm", 0, "/srv/www/", "r.htm", "/srv/www/r.htm"},
        {"/srv/www/r.htm", 0, "/srv/www/", "r.htm", "/srv/www/r.htm"},
        {"file:///C:/web/r.htm", 0, alert + "C:/web/", "r.htm", "C:/web/r.htm"},
        {"FILE:///C|\\web\\r.htm", 0, alert + "C|/web/", "r.htm", "C|\\web\\r.htm"},
        {"sub\\r.htm", 0, alert + "sub/", "r.htm", "sub\\r.htm"},
        {"./sub/r.htm", 0, alert + "sub/", "r.htm", "./sub/r.htm"},
        {".\\r.htm", 0, alert, "r.htm", ".\\r.htm"},
        {"file://./deep/r.htm", 0, alert + "deep/", "r.htm", "./deep/r.htm"},
        {"r.htm", 0, alert, "r.htm", "r.htm"},
        {"ftp://host/pub/r.htm", 1, alert, "r.htm", "host/pub/r.htm"},
        {"mailto:ops@example.org/r.htm", 3, alert, "r.htm", "mailto:ops@example.org"},
        {"mailto:ops@example.org\\r.htm", 3, alert, "r.htm", "mailto:ops@example.org"},
        {"mailto:ops@example.org", 3, alert, "", "mailto:ops@example.org"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        std::strcpy(report_.SaveReportAs, c.destination);
        // The record is shared by all rows, so the type has to be set along with the destination.
        report_.URLType = c.type;
        std::string folder, file;
        qvm::SplitReportDestination(&report_, &folder, &file);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(file, c.file);
        EXPECT_STREQ(report_.SaveReportAs, c.rewritten.c_str());
    }
}

TEST_F(ControlFile, AFolderBeginningWithADotLandsBelowTheAlertReportsFolder) {
    std::strcpy(report_.SaveReportAs, "./nightly/all.htm");
    ASSERT_EQ(Write(0, 3, false), 1);
    EXPECT_EQ(std::string(file_), suite_ / "reports/alert/nightly/all.htm");
    // Looks at the disk itself, because a correct path in file_ would not show that the folder was
    // made.
    struct stat st;
    EXPECT_EQ(::stat((suite_ / "reports/alert/nightly").c_str(), &st), 0);
    EXPECT_TRUE(boxes_.empty());  // logging to the scheduler: no question
}

TEST_F(ControlFile, TheDefaultLanguageIsTheCartridgeSettingElseEnglish) {
    // The last row shows that a language named in the request wins over the cartridge setting.
    const struct { const char* language; const char* setting; const char* written; } cases[] = {
        {"(Default)", nullptr, "ENGLISH"}, {"", nullptr, "ENGLISH"},          {"(Default)", "GERMAN", "GERMAN"},
        {"", "GERMAN", "GERMAN"},          {"FRENCH", "GERMAN", "FRENCH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + "/" + (c.setting ? c.setting : "-"));
        // Takes effect at once, because the setting is read from the INI file during each write
        // that needs the default.
        qv::ini::Write(Cartridge("qvm_alrt.ini"), "Language", "Report", c.setting);
        std::strcpy(report_.SaveReportAs, "r.htm");
        std::strcpy(report_.ReportLanguage, c.language);
        ASSERT_EQ(Write(0, 1, false), 1);
        EXPECT_EQ(qv::ini::Read(control_, "General", "ReportLanguage"),
                  suite_ / "qvm_alrt/template/" + c.written + ".rpl");
    }
}

TEST_F(ControlFile, AFolderRefusedOrAControlFileThatCannotBeWrittenAnswersZero) {
    // The user says No to making the folder: nothing is written.
    qvm::SetReportMessageBox([](const std::string&, const std::string&, unsigned) { return qv::ui::IDNO; });
    // The folder "new" does not exist, and the 0 for logToScheduler below lets the question be
    // asked. The refusal must end the call before ALERT.WCT is touched.
    std::strcpy(report_.SaveReportAs, ("file://" + suite_ / "new/r.htm").c_str());
    EXPECT_EQ(Write(0, 3, false, 0), 0);
    EXPECT_FALSE(qvtest::FileExists(Cartridge("ALERT.WCT")));

    // A folder in the control file's place: the message goes to the
    // scheduler's log.
    ::mkdir(Cartridge("BKGND.WCT").c_str(), 0755);
    // A bare file name goes to the alert folder, which is made without a question, so the only
    // step left to fail is the control file.
    std::strcpy(report_.SaveReportAs, "r.htm");
    char log[260];
    std::strcpy(log, (suite_ / "scheduler.log").c_str());
    EXPECT_EQ(qvm::WriteReportControlFile(nullptr, 0, 3, 1, &report_, folder_, file_, control_, log, 1), 0);
    // The message has CR LF before the path. In the log those two characters appear as two blanks,
    // which keeps the entry on one line.
    EXPECT_NE(qvtest::ReadFile(suite_ / "scheduler.log").find("Error:Unable to create the Perl control file  " +
                                                              Cartridge("BKGND.WCT") + "."),
              std::string::npos);
}

TEST_F(ControlFile, TheFtpLoginNeverReachesTheControlFile) {
    // An FTP request with a full login; both the name and the password must be absent from the
    // whole text, not just from certain keys.
    std::strcpy(report_.SaveReportAs, "ftp://host/pub/r.htm");
    report_.URLType = 1;
    std::strcpy(report_.SaveToUserName, "uploader");
    std::strcpy(report_.SaveToPassword, "s3cret-pass");
    ASSERT_EQ(Write(0, 2, false), 1);
    const std::string text = qvtest::ReadFile(control_);
    EXPECT_EQ(text.find("s3cret-pass"), std::string::npos);
    EXPECT_EQ(text.find("uploader"), std::string::npos);
}

}  // namespace
