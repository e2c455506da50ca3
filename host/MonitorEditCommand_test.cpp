/*
 * Runs the edit and copy subcommands as a separate program on a copied example suite, with scripts
 * taking the place of a user. A test writes its script to a scratch folder, runs the command, and
 * then compares the exit status, the printed text and the values in the profile's file. The
 * scripts must match the sheet step for step, since an unexpected message box or a script that
 * ends too early makes the command exit 1. Wrong command lines exit 2 instead, which keeps the two
 * kinds of failure apart.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ini/Ini.h"
#include "tests/support/ExampleSuite.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

// A suite folder holding the example protocol table and monitor profiles.
class MonitorEditTest : public ::testing::Test {
protected:
    void SetUp() override { qvtest::CopyExampleSuite(suite_); }
    // The arguments are taken by value because "monitor" is put in front of them; callers start
    // with the subcommand.
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), "monitor");
        return qvtest::RunQuorvane(args, {"QUORVANE_KEY_FILE=" + suite_ / "key"});
    }
    // Each call overwrites the same file, so a test can use one script at a time: run the command
    // before making the next script.
    std::string Script(const std::string& text) {
        const std::string path = scripts_ / "script.txt";
        qvtest::WriteFile(path, text);
        return path;
    }
    std::string Stored(const char* file, const char* section, const char* key) {
        return qv::ini::Read(suite_ / (std::string("qvm_alrt/datfiles/") + file), section, key).value_or("");
    }
    qvtest::TempDir suite_, scripts_;
};

TEST_F(MonitorEditTest, TheRenameScriptRewritesTheProfileWithoutABrowser) {
    auto r = Run({"edit", "--app", suite_.path(), "lert0000.amp", "--script",
                  qvtest::SourceDir() + "/examples/ui/rename.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The command prints the description from the record after the sheet has returned, so the new
    // name here shows that the record in memory was updated; the next check covers the file.
    EXPECT_EQ(r.out, "lert0000.amp: Local host ping (renamed)\n");
    EXPECT_EQ(Stored("lert0000.amp", "Profile", "Description"), "Local host ping (renamed)");
}

TEST_F(MonitorEditTest, ATypeChangeAndBackAsksFlushHistoryAndTheDumpShowsTheSheet) {
    const std::string before = Stored("lert0000.amp", "Profile", "ProfileID");
    // Switching the type away and back clears the host name, so the first OK is refused with the
    // host name box. After a host is typed, the second OK gets as far as the flush question. Each
    // answer is placed just before the press that needs it.
    auto r = Run({"edit", "--app", suite_.path(), "lert0000.amp", "--dump", "--script",
                  Script("select 1053 \"#1\"\n"
                         "select 1053 \"#2\"\n"
                         "answer \"Invalid Profile Data\" \"You must enter a host name.\" OK\n"
                         "press OK\n"
                         "type 1097 localhost\n"
                         "answer \"Flush History\" \"The device being monitored has changed.  The log file contains "
                         "entries for the old device.\\r\\n\\r\\nDo you want to flush the log file?\" Yes\n"
                         "press OK\n")});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("sheet \"Edit Alerting and Monitoring Profile\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("message box \"Flush History\""), std::string::npos) << r.out;
    EXPECT_EQ(Stored("lert0000.amp", "Monitor", "MonitorType"), "PING");
    EXPECT_EQ(Stored("lert0000.amp", "Monitor", "HostName"), "localhost");
    EXPECT_NE(Stored("lert0000.amp", "Profile", "ProfileID"), before) << "Yes gives a new ProfileID";
}

TEST_F(MonitorEditTest, CopyMakesTheNextFileAndACancelledCopyNone) {
    // The cancelled copy runs first, while lert0005.amp is still free. That the later copy gets
    // this very number shows that a cancelled one uses none up.
    auto cancelled = Run({"copy", "--app", suite_.path(), "lert0000.amp", "--script", Script("press Cancel\n")});
    ASSERT_EQ(cancelled.status, 0) << cancelled.err;
    EXPECT_EQ(cancelled.out, "cancelled: nothing was copied\n");
    EXPECT_FALSE(qvtest::FileExists(suite_ / "qvm_alrt/datfiles/lert0005.amp"));
    auto copied = Run({"copy", "--app", suite_.path(), "lert0000.amp", "--script", Script("press OK\n")});
    ASSERT_EQ(copied.status, 0) << copied.err;
    EXPECT_EQ(copied.out, "copied lert0000.amp to lert0005.amp (Copy of Local host ping)\n");
    EXPECT_EQ(Stored("lert0005.amp", "Profile", "Description"), "Copy of Local host ping");
}

TEST_F(MonitorEditTest, AScriptThatStopsShortOrMeetsAnUnexpectedBoxFails) {
    const std::string before = qvtest::ReadFile(suite_ / "qvm_alrt/datfiles/lert0000.amp");
    struct Case {
        const char* script;
        const char* error;
        // True only skips the comparison with the old file; it does not check that the file
        // changed.
        bool written;  // the sheet had ended with OK before the script failed
    } cases[] = {
        {"type 1055 \"Half done\"\n", "the script ended while the sheet was open", false},
        {"type 4242 x\n", "control 4242", false},
        // The type change cleared the host, which the DNS page needs.
        {"select 1053 \"#1\"\npress OK\n", "an unexpected message box \"Invalid Profile Data\"", true},
    };
    // The cases share one suite and one earlier reading of the file, so the case that may write
    // has to stay last. Placed earlier, it could make the comparison fail for a case that wrote
    // nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto r = Run({"edit", "--app", suite_.path(), "lert0000.amp", "--script", Script(c.script)});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        if (!c.written) {
            EXPECT_EQ(qvtest::ReadFile(suite_ / "qvm_alrt/datfiles/lert0000.amp"), before);
        }
    }
    EXPECT_EQ(Run({"edit", "--app", suite_.path(), "lert0000.amp"}).status, 2) << "--script is needed";
    // The script is valid on purpose: it is read and parsed before the profile is looked up, so a
    // bad one would also exit 1, but with another message.
    auto missing = Run({"edit", "--app", suite_.path(), "lert0099.amp", "--script", Script("press OK\n")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no monitor profile lert0099.amp"), std::string::npos) << missing.err;
}

}  // namespace
