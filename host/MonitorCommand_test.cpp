// quorvane monitor SUBCOMMAND: a subcommand takes only its own options of
// those "quorvane monitor" declares, each with a value at most once, and
// answers any other line with its own usage before it touches a suite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace monitor_command_test {

struct BadLine {
    std::vector<std::string> args;  // after "monitor"
    const char* usage;              // the usage line on stderr
};

TEST(MonitorCommand, ASubcommandRefusesWhatItDoesNotTakeWithItsOwnUsage) {
    qvtest::TempDir dir;
    const std::string app = dir.path();
    const std::vector<BadLine> cases = {
        {{"info", "--app", app, "extra"}, "usage: quorvane monitor info --app DIR\n"},
        {{"info", "--app", app, "--sort", "1"}, "usage: quorvane monitor info --app DIR\n"},
        {{"info", "--app", app, "--app", app}, "usage: quorvane monitor info --app DIR\n"},
        {{"info", "--app", ""}, "usage: quorvane monitor info --app DIR\n"},
        {{"info", "--", "--app", app}, "usage: quorvane monitor info --app DIR\n"},
        {{"list", "--app", app, "--sort", "1", "--sort", "2"}, "usage: quorvane monitor list "},
        {{"list", "--app", app, "--timeout", "5"}, "usage: quorvane monitor list "},
        {{"delete", "--app", app, "a.amp", "b.amp"}, "usage: quorvane monitor delete --app DIR FILE\n"},
        {{"delete", "a.amp"}, "usage: quorvane monitor delete --app DIR FILE\n"},
        {{"ping", "h1", "h2"}, "usage: quorvane monitor ping [--timeout MS] HOST\n"},
        {{"ping", "--type", "1", "127.0.0.1"}, "usage: quorvane monitor ping [--timeout MS] HOST\n"},
        {{"ping", "--timeout", "5", "--timeout", "6", "127.0.0.1"}, "usage: quorvane monitor ping "},
        {{"ping", "--timeout", "soon", "127.0.0.1"}, "usage: quorvane monitor ping "},
        {{"connect", "--type", "x", "127.0.0.1", "1"}, "usage: quorvane monitor connect "},
        {{"connect", "--type", "1", "--type", "2", "127.0.0.1", "1"}, "usage: quorvane monitor connect "},
        {{"connect", "127.0.0.1", "-1"}, "usage: quorvane monitor connect "},
        {{"run", "--app", app, "--seconds", "0"}, "usage: quorvane monitor run "},
        {{"run", "--app", app, "extra"}, "usage: quorvane monitor run "},
        {{"run", "--events"}, "usage: quorvane monitor run "},
        {{"log", "--profile-id", "1"}, "usage: quorvane monitor log "},
        {{"log", "--file", "a.log", "--file", "b.log"}, "usage: quorvane monitor log "},
    };
    for (const BadLine& c : cases) {
        std::vector<std::string> args = {"monitor"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string line;
        for (const std::string& word : args) line += word + " ";
        SCOPED_TRACE(line);
        auto result = qvtest::RunQuorvane(args);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(result.err.rfind(c.usage, 0), 0u) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST(MonitorCommand, RepeatedSwitchesAndValuesThatLookLikeOptionsAreTaken) {
    qvtest::TempDir dir;
    // --events twice is still --events; the run then fails on the missing
    // suite, not on its line.
    auto run = qvtest::RunQuorvane({"monitor", "run", "--app", dir / "none", "--events", "--events", "--seconds", "1"});
    EXPECT_NE(run.status, 2) << run.err;
    EXPECT_EQ(run.err.find("usage:"), std::string::npos) << run.err;
    // A value is the word after its option, whatever it looks like.
    auto log = qvtest::RunQuorvane({"monitor", "log", "--file", "--profile-id"});
    EXPECT_EQ(log.status, 1) << log.err;
    EXPECT_NE(log.err.find("cannot read --profile-id"), std::string::npos) << log.err;
}

}  // namespace monitor_command_test
}  // namespace
