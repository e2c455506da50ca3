/*
 * Runs the program on fixture logs and checks what a user sees of log-times and log-range: the
 * exit status, the output and the error text. Successful runs must first show status 0, then
 * contain a block of consecutive lines, so other lines around the block do not matter. Failing
 * runs keep apart status 1, when the log has nothing to show, and status 2, when the times given
 * are refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace log_times_command_test {

const std::vector<std::string> kEnv = {"TZ=UTC"};

std::string Fixture(const char* name) { return qvtest::FixturePath(std::string("logs/") + name); }

TEST(LogTimesCommandTest, PrintsFirstAndLastTimes) {
    auto result = qvtest::RunQuorvane({"log-times", Fixture("times.log")}, kEnv);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("first: 1999-12-23 10:00:00 (945943200)\nlast: 1999-12-23 10:20:00 (945944400)\n"),
              std::string::npos)
        << result.out;

    // The file opens but yields zero for both times, which the command reports as a log without
    // records.
    result = qvtest::RunQuorvane({"log-times", Fixture("empty.log")}, kEnv);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("no records"), std::string::npos) << result.err;
    EXPECT_NE(qvtest::RunQuorvane({"log-times"}, kEnv).status, 0);
}

TEST(LogTimesCommandTest, RangeGivesOffsetsAndTimes) {
    // The offsets step by 73 bytes for every five minutes: 10:05 is at 73, 10:10 at 146, 10:15 at
    // 219. The end offset is therefore where the last record of the range begins, not where it
    // ends. The third case puts both bounds exactly on records, and both are included.
    struct Case {
        std::string from, to, expected;
    } cases[] = {
        {"1999-12-23 10:03", "1999-12-23 10:12",
         "start offset: 73\nend offset: 146\nfirst: 1999-12-23 10:05:00 (945943500)\n"
         "last: 1999-12-23 10:10:00 (945943800)\n"},
        {"1999-12-23", "1999-12-24",
         "start offset: 0\nend offset: 292\nfirst: 1999-12-23 10:00:00 (945943200)\n"
         "last: 1999-12-23 10:20:00 (945944400)\n"},
        {"945943500", "1999-12-23 10:15:00",
         "start offset: 73\nend offset: 219\nfirst: 1999-12-23 10:05:00 (945943500)\n"
         "last: 1999-12-23 10:15:00 (945944100)\n"},
    };
    for (const Case& c : cases) {
        auto result = qvtest::RunQuorvane({"log-range", Fixture("times.log"), c.from, c.to}, kEnv);
        ASSERT_EQ(result.status, 0) << c.from << result.err;
        EXPECT_NE(result.out.find(c.expected), std::string::npos) << result.out;
    }
}

TEST(LogTimesCommandTest, RangeErrors) {
    auto result = qvtest::RunQuorvane({"log-range", Fixture("times.log"), "2000-01-01", "2000-01-02"}, kEnv);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("no records"), std::string::npos) << result.err;
    // These fail while the times are parsed, before the log is looked at. 99999999999 is all
    // digits but exceeds 4294967295, the most a 32-bit time holds.
    for (const char* bad : {"1999-13-01", "yesterday", "1999-12-23 25:00", "99999999999", "1999-12-23 10:00:00x"}) {
        result = qvtest::RunQuorvane({"log-range", Fixture("times.log"), bad, "1999-12-24"}, kEnv);
        EXPECT_EQ(result.status, 2) << bad;
    }
    EXPECT_EQ(qvtest::RunQuorvane({"log-range", Fixture("times.log"), "1999-12-24", "1999-12-23"}, kEnv).status, 2);
    EXPECT_NE(qvtest::RunQuorvane({"log-range", Fixture("times.log")}, kEnv).status, 0);
}

// Read from an offset behind a "#Fields:" change, the records get the list
// in force there; read from before it, each side gets its own.
TEST(LogTimesCommandTest, RangeRecordsOfAW3CLogFollowItsFieldLists) {
    std::string log = qvtest::FixturePath("formats/w3c-fields-change.log");
    // An empty referrer prints as a dash, but an empty agent or cookie prints as nothing between
    // its quotes.
    const std::string second = "1999-12-23 11:05:00 10.0.0.4 - POST /form.asp 302 20 \"-\" \"curl/7.0\" \"\"\n";
    auto result = qvtest::RunQuorvane({"log-range", "--records", log, "1999-12-23 11:05", "1999-12-23 12:00"}, kEnv);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("first: 1999-12-23 11:05:00"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(second + "records: 1\n"), std::string::npos) << result.out;

    // This range straddles the change: the 10:05 record shows no user, referrer or agent, the
    // 11:00 record all three.
    result = qvtest::RunQuorvane({"log-range", "--records", log, "1999-12-23 10:04", "1999-12-23 11:02"}, kEnv);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("1999-12-23 10:05:00 10.0.0.2 - GET /search.asp?q=blue 200 2048 \"-\" \"\" \"\"\n"
                              "1999-12-23 11:00:00 10.0.0.3 alice GET /b.html 200 512 \"http://www.example.com/\" "
                              "\"Mozilla/4.0 (compatible; MSIE 5.0)\" \"\"\nrecords: 2\n"),
              std::string::npos)
        << result.out;
}

}  // namespace log_times_command_test
}  // namespace
