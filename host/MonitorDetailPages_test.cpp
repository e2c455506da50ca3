// The monitor type pages of the edit sheet worked through `quorvane monitor
// edit`, as a user's script works them.
#include <gtest/gtest.h>

#include <string>

#include "platform/ini/Ini.h"
#include "tests/support/ExampleSuite.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

// googletest builds a new fixture for each test, so every test edits its own copy of the example
// suite. The checks read the profile back from disk after the program has ended, so they see what
// was stored and not only what the sheet showed.
class MonitorDetailPagesTest : public ::testing::Test {
protected:
    void SetUp() override { qvtest::CopyExampleSuite(suite_); }
    qvtest::ProgramResult Edit(const char* file, const std::string& script, bool dump = false) {
        const std::string path = scripts_ / "script.txt";
        qvtest::WriteFile(path, script);
        std::vector<std::string> args = {"monitor", "edit", "--app", suite_.path(), file, "--script", path};
        if (dump) args.push_back("--dump");
        return qvtest::RunQuorvane(args, {"QUORVANE_KEY_FILE=" + suite_ / "key"});
    }
    // A key that is missing reads as an empty string, the same as a key stored empty.
    std::string Stored(const char* file, const char* key) {
        return qv::ini::Read(suite_ / (std::string("qvm_alrt/datfiles/") + file), "Monitor", key).value_or("");
    }
    qvtest::TempDir suite_, scripts_;
};

TEST_F(MonitorDetailPagesTest, TheExampleFilterScriptWritesTheFieldFilterOfALogFileProfile) {
    auto r = Edit("lert0003.amp", qvtest::ReadFile(qvtest::SourceDir() + "/examples/ui/log-filter.txt"));
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(Stored("lert0003.amp", "LogFileFilter"), "1");
    EXPECT_EQ(Stored("lert0003.amp", "LogFileFieldDelim"), "32");
    EXPECT_EQ(Stored("lert0003.amp", "LogFileField"), "3");
    EXPECT_EQ(Stored("lert0003.amp", "LogFileComparison"), "4");
    EXPECT_EQ(Stored("lert0003.amp", "FileComparator"), "ERROR");
    EXPECT_EQ(Stored("lert0003.amp", "HostName"), "/var/log/syslog");
}

TEST_F(MonitorDetailPagesTest, AUrlLoginIsStoredEncipheredAndTheDumpNeverShowsItsPassword) {
    // Steps go to the newest window, so the first OK closes the login dialog and the second ends
    // the sheet. Without the second the script would end with the sheet still open, which fails
    // the command.
    auto r = Edit("lert0004.amp",
                  "tab 1\n"
                  "click 1268\n"
                  "type 1025 webuser\n"
                  "type 1008 Pa55-word-42\n"
                  "dump\n"
                  "press OK\n"
                  "press OK\n",
                  true);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("dialog 31025 \"Enter Login Info\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("password set"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Pa55-word-42"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Pa55-word-42"), std::string::npos) << r.err;
    EXPECT_EQ(Stored("lert0004.amp", "UserName"), "webuser");
    const std::string password = Stored("lert0004.amp", "Password");
    // This check gives the next one its meaning: a password that was not stored reads as empty,
    // and the search for the clear text would pass on it.
    EXPECT_FALSE(password.empty());
    EXPECT_EQ(password.find("Pa55-word-42"), std::string::npos);
}

TEST_F(MonitorDetailPagesTest, ARefusedUrlKeepsTheSheetOpenAndWritesNothing) {
    const std::string before = qvtest::ReadFile(suite_ / "qvm_alrt/datfiles/lert0004.amp");
    // The answer stands before the press that raises the box, because the box appears while OK is
    // being handled. Status 0 also proves that the sheet stayed open: had it ended at OK, the
    // Cancel step would be left over and the command would exit 1.
    auto r = Edit("lert0004.amp",
                  "tab 1\n"
                  "set 1097 \"\"\n"
                  "answer \"Invalid Profile Data\" \"You must enter a valid Web Page URL.\" OK\n"
                  "press OK\n"
                  "press Cancel\n");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(qvtest::ReadFile(suite_ / "qvm_alrt/datfiles/lert0004.amp"), before);
}

}  // namespace
