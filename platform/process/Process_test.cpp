/*
 * Tests splitting and joining of command lines, the mapping of start errors to numbers and texts,
 * and real program starts. The first two parts are tables of cases and start nothing. The fixture
 * gives the real starts a folder of their own and a bounded wait, which a test must pass before it
 * looks at what a program left behind.
 */
#include "platform/process/Process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace qv::process;
using Args = std::vector<std::string>;

// Each line is split, then its expected vector is joined and split again, so a case also checks
// that both functions agree on the quoting.
TEST(Process, CommandLinesSplitIntoArgumentVectors) {
    struct Case {
        const char* line;
        Args args;
    } cases[] = {
        {"/usr/bin/touch /tmp/a", {"/usr/bin/touch", "/tmp/a"}},
        {"  prog \t a   b  ", {"prog", "a", "b"}},
        {"\"C:\\Program Files\\x.exe\" /s", {"C:\\Program Files\\x.exe", "/s"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog \"\" x", {"prog", "", "x"}},
        {"prog say\\\"hi\\\"", {"prog", "say\"hi\""}},
        {"prog \"a \\\" b\"", {"prog", "a \" b"}},
        {"prog C:\\dir\\ end\\", {"prog", "C:\\dir\\", "end\\"}},
        // Separators of a shell are plain characters of an argument.
        {"prog \"; rm -rf x; \"", {"prog", "; rm -rf x; "}},
        {"prog a;b|c&&d $(e) `f`", {"prog", "a;b|c&&d", "$(e)", "`f`"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto args = SplitCommandLine(c.line);
        ASSERT_TRUE(args.has_value());
        EXPECT_EQ(*args, c.args);
        // The logged form reads back as the same vector.
        auto again = SplitCommandLine(JoinCommandLine(c.args));
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, c.args);
    }
    // In the last line the first quote is escaped and plain, so the second one opens a group that
    // nothing closes.
    for (const char* unclosed : {"prog \"a b", "\"", "prog a\\\"\"b"}) {
        SCOPED_TRACE(unclosed);
        EXPECT_FALSE(SplitCommandLine(unclosed).has_value());
    }
}

// Errors without a text of their own show the errno itself, here 13 and 22 as Linux numbers them.
TEST(Process, StartErrorsMapToTheLaunchersNumbersAndTexts) {
    struct Case {
        int error;
        const char* text;
    } cases[] = {
        {ENOENT, "2 Executable Not Found"},          {ENOTDIR, "3 Executable Path Not Found"},
        {ENOEXEC, "11 Invalid Executable Format"},   {EAGAIN, "0 System Resources Exhausted"},
        {ENOMEM, "0 System Resources Exhausted"},    {EACCES, "13 Unknown Error Launching Executable"},
        {EINVAL, "22 Unknown Error Launching Executable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const Launch launch = LaunchOfError(c.error);
        EXPECT_FALSE(launch.started());
        EXPECT_EQ(LaunchResultText(launch), c.text);
    }
}

class StartedPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid in the name keeps test processes running at the same time apart.
        dir_ = std::filesystem::temp_directory_path() / ("qv-process-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Waits (bounded) until every started program has ended and was reaped.
    static bool AllReaped() {
        // 500 rounds of 10 ms bound the wait to about five seconds, so a program that hangs fails
        // the test and does not block it.
        for (int i = 0; i < 500; ++i) {
            if (ReapStartedPrograms() == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::filesystem::path dir_;
};

TEST_F(StartedPrograms, AProgramRunsWithItsArgumentsAndIsReaped) {
    // Blanks and semicolons in the name would make several commands if a shell read it.
    const std::string target = (dir_ / "made; rm -rf x; ").string();
    Launch launch = StartProgram({"touch", target});
    ASSERT_TRUE(launch.started()) << LaunchResultText(launch);
    EXPECT_EQ(LaunchResultText(launch), "0 Successfully Launched Executable");
    // StartProgram returns while touch may still be working, so the file can be looked for only
    // after this wait.
    ASSERT_TRUE(AllReaped());
    // The whole argument named one file: no shell split it.
    EXPECT_TRUE(std::filesystem::exists(target));
    // The reaped child is gone: waiting for it again finds no such child.
    EXPECT_EQ(::waitpid(launch.pid, nullptr, WNOHANG), -1);
}

TEST_F(StartedPrograms, FailedStartsAnswerTheirResults) {
    const std::string script = (dir_ / "noformat").string();
    // The literal is split because E is a hex digit and would otherwise be taken into the escape.
    // The file has the first bytes of an ELF program but no valid header. The stream is a
    // temporary and closes at the end of the statement, before the file is started.
    std::ofstream(script) << "\x7f" "ELFgarbage";
    ::chmod(script.c_str(), 0755);
    // A plain file used as a folder in the path is what brings ENOTDIR.
    const std::string file = (dir_ / "file").string();
    std::ofstream(file) << "x";
    struct Case {
        Args args;
        const char* text;
    } cases[] = {
        {{"/no/such/program"}, "2 Executable Not Found"},
        {{"qv-no-such-program-on-path"}, "2 Executable Not Found"},
        {{file + "/prog"}, "3 Executable Path Not Found"},
        {{script}, "11 Invalid Executable Format"},
        {{}, "22 Unknown Error Launching Executable"},
        {{""}, "22 Unknown Error Launching Executable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(LaunchResultText(StartProgram(c.args)), c.text);
    }
    // Failed starts must leave no pid in the list.
    EXPECT_TRUE(AllReaped());
}

}  // namespace
