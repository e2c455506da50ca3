// quorvane ui demo as a user runs it: the sample wizard worked by a script.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace ui_command_test {

// Runs the quorvane program as a separate process and judges it by exit status, stdout and stderr.
// The fixture writes script text to a file in its temporary directory; the tests pass that file
// through --script or feed it to standard input for --interactive. Output is matched by fragments,
// so text around them may change without failing a test.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class UiCommand : public ::testing::Test {
protected:
    std::string Script(const std::string& text) {
        std::string path = dir / "script.txt";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the program reads it. A second call in one test overwrites the first
        // script.
        std::ofstream(path) << text;
        return path;
    }
    qvtest::TempDir dir;
};

TEST_F(UiCommand, TheExampleScriptRunsTheWizardToFinishWithDumps) {
    auto r = qvtest::RunQuorvane({"ui", "demo", "--script", qvtest::SourceDir() + "/examples/ui/demo-wizard.txt", "--dump"});
    // Status 0 also needs the script to be used up when the wizard ends; leftover lines give 1.
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "message box \"Invalid Sample Data\" \"You must enter a name.\" icon warning answered OK\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "    1001 edit \"\" focus limit 10\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "window 1 wizard \"Sample Wizard\" page 1 of 2 context-help\n"
                                "  buttons: Back Next(disabled) Finish Cancel\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "finished: name \"Sample pro\" count 100 colour 2 remember 1\n")) << r.out;
}

TEST_F(UiCommand, ABadLineStopsTheScriptWithItsNumberAndReason) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"type 1001 Bob\npress Next\nselect 1004 Purple\npress Finish\n", "line 3: control 1004 has no row \"Purple\""},
        {"type 1001 Bob\nclick 4242\n", "line 2: the window has no control 4242"},
        {"spin 1001 up\n", "line 1: control 1001 (edit) has no action spin"},
        {"press Next\n", "line 1: an unexpected message box \"Invalid Sample Data\""},
        {"# fine\nfrob 1\n", "line 2: no command \"frob\""},
        {"type 1001 \"open\n", "line 1: a quote is not closed"},
        {"press Back\n", "line 1: the Back button is disabled"},
        {"type 1001 Bob\n", "the script ended while the wizard was open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto r = qvtest::RunQuorvane({"ui", "demo", "--script", Script(c.script)});
        EXPECT_EQ(1, r.status);
        EXPECT_TRUE(Contains(r.err, c.error)) << r.err;
        EXPECT_FALSE(Contains(r.out, "finished")) << r.out;
    }
    auto usage = qvtest::RunQuorvane({"ui", "demo"});
    EXPECT_EQ(2, usage.status);
}

TEST_F(UiCommand, InteractiveLinesComeFromTheTerminal) {
    // Standard input is the script file: lines typed at the terminal.
    auto r = qvtest::RunProgram({"/bin/sh", "-c", qvtest::QuorvanePath() + " ui demo --interactive < " +
                                                      Script("press Next\nOK\nbogus\ntype 1001 Ann\npress Next\npress Cancel\n")});
    ASSERT_EQ(0, r.status) << r.err;
    // A bad typed line is reported on stdout and reading goes on, hence status 0 here, where a
    // script file would give 1.
    EXPECT_TRUE(Contains(r.out, "no command \"bogus\"")) << r.out;
    EXPECT_TRUE(Contains(r.out, "1001 edit \"Ann\" focus limit 10")) << r.out;
    EXPECT_TRUE(Contains(r.out, "cancelled\n")) << r.out;
}

}  // namespace ui_command_test
}  // namespace
