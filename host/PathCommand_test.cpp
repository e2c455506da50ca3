// quorvane path normalize: a profile's log path as the web engine expands it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Library.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace path_command_test {

// A fixed now needs the test engine: the shipped one cannot be told a time.
const std::vector<std::string> kUtc{"TZ=UTC", "QUORVANE_LIB_DIR=" + qvtest::TestEngineDir()};
// Builds on kUtc because the day is read as local time: with TZ=UTC it means the same moment on
// every machine.
std::vector<std::string> Now(const std::string& day) {
    std::vector<std::string> env = kUtc;
    env.push_back("QUORVANE_NOW=" + day);
    return env;
}

TEST(PathCommand, ExpandsDateTokensForTheGivenDay) {
    qvtest::TempDir dir;
    // The tokens stand back to back, so each "%%" closes one and opens the next: 24, 03 and 02
    // give ex240302. The path has no relative start, so the base folder stays out of the result.
    auto run = qvtest::RunQuorvane({"path", "normalize", "logs\\ex%yy%%mm%%dd%.log", "--base", dir.path()},
                                   Now("2024-03-02"));
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ("logs/ex240302.log\n", run.out);

    // %date-1% leaves no text of its own but moves the tokens after it back a day: 1 March becomes
    // 29 February, 2024 being a leap year.
    auto yesterday =
        qvtest::RunQuorvane({"path", "normalize", "%date-1%ex%yyyy%-%Mon%-%dd%.log"}, Now("2024-03-01 08:30"));
    ASSERT_EQ(0, yesterday.status) << yesterday.err;
    EXPECT_EQ("ex2024-Feb-29.log\n", yesterday.out);
}

TEST(PathCommand, ResolvesRelativeStartsAgainstTheBaseFolder) {
    // 1709337600 is 2024-03-02 00:00:00 UTC, hence a03. The base lacks its final slash, which the
    // command adds before "..\" drops "data".
    auto parent = qvtest::RunQuorvane({"path", "normalize", "..\\logs\\a%mm%.log", "--base", "/srv/app/data"},
                                      Now("1709337600"));
    ASSERT_EQ(0, parent.status) << parent.err;
    EXPECT_EQ("/srv/app/logs/a03.log\n", parent.out);

    auto here = qvtest::RunQuorvane({"path", "normalize", "./a.log", "--base", "/srv/app/data/"}, kUtc);
    ASSERT_EQ(0, here.status) << here.err;
    EXPECT_EQ("/srv/app/data/a.log\n", here.out);

    // Options may come before the path, as on every command line.
    auto first = qvtest::RunQuorvane({"path", "normalize", "--base", "/srv/app/data/", "./a.log"}, kUtc);
    ASSERT_EQ(0, first.status) << first.err;
    EXPECT_EQ("/srv/app/data/a.log\n", first.out);
}

TEST(PathCommand, TheShippedEngineKeepsItsClock) {
    // Finding each name in the test engine proves it is spelled right; a mistyped name would pass
    // the null check on the shipped one.
    for (const char* name : {"ConfigCache_SetStampTime", "NormalizeLogPath_SetNow"}) {
        SCOPED_TRACE(name);
        quorvane::Library shipped(quorvane::kWebEngine, qvtest::LibraryDir());
        ASSERT_TRUE(shipped.ok()) << shipped.error();
        EXPECT_EQ(nullptr, shipped.Symbol(name));
        quorvane::Library test(quorvane::kWebEngine, qvtest::TestEngineDir());
        ASSERT_TRUE(test.ok()) << test.error();
        EXPECT_NE(nullptr, test.Symbol(name));
    }
    // This environment leaves out kUtc's QUORVANE_LIB_DIR. The day itself is well formed, so the
    // refusal comes from the engine having no clock setter.
    auto refused = qvtest::RunQuorvane({"path", "normalize", "a%yy%.log"}, {"TZ=UTC", "QUORVANE_NOW=2024-03-02"});
    EXPECT_EQ(2, refused.status);
    EXPECT_NE(std::string::npos, refused.err.find("QUORVANE_NOW needs a test build of the engine")) << refused.err;
    // Nor does the shipped program offer another day.
    auto help = qvtest::RunQuorvane({"path", "--help"});
    EXPECT_EQ(std::string::npos, (help.out + help.err).find("--now")) << help.out << help.err;
    EXPECT_EQ(2, qvtest::RunQuorvane({"path", "normalize", "a", "--now", "2024-03-02"}, kUtc).status);
    // The command returns before it normalises, so no path dated by the real clock is printed.
    EXPECT_EQ("", refused.out);
}

TEST(PathCommand, RefusesBadArguments) {
    EXPECT_EQ(2, qvtest::RunQuorvane({"path", "normalize"}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"path", "normalize", "a", "--base"}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"path", "normalise", "a"}).status);
    // Month 13 fails while the time is parsed, before the engine is loaded; the message tells this
    // status 2 from a usage error.
    auto badNow = qvtest::RunQuorvane({"path", "normalize", "a"}, Now("2024-13-01"));
    EXPECT_EQ(2, badNow.status);
    EXPECT_NE(std::string::npos, badNow.err.find("QUORVANE_NOW takes"));
}

}  // namespace path_command_test
}  // namespace
