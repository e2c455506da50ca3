// The commands that take a date read it by one set of rules, whether they
// count it as UTC (log-range), as local time (path normalize, the day QUORVANE_NOW gives) or hand
// it to the engine (date).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace time_text_test {

const std::vector<std::string> kUtc{"TZ=UTC"};
// Only the test engine takes another day for today.
const std::vector<std::string> kUtcTestEngine{"TZ=UTC", "QUORVANE_LIB_DIR=" + qvtest::TestEngineDir()};

// Whether each command took the date: log-range answers 2 for a time it
// cannot read (1 when no record falls in the range), path 2, date 1.
struct Readings {
    bool range, now, date;
};

Readings ReadEverywhere(const std::string& text) {
    const std::string log = qvtest::FixturePath("logs/times.log");
    auto range = qvtest::RunQuorvane({"log-range", log, text, "4000000000"}, kUtc);
    std::vector<std::string> nowEnv = kUtcTestEngine;
    nowEnv.push_back("QUORVANE_NOW=" + text);
    auto now = qvtest::RunQuorvane({"path", "normalize", "a%yy%.log"}, nowEnv);
    auto date = qvtest::RunQuorvane({"date", "--seconds", text}, kUtc);
    EXPECT_TRUE(range.status == 0 || range.status == 1 || range.status == 2) << range.err;
    EXPECT_TRUE(now.status == 0 || now.status == 2) << now.err;
    EXPECT_TRUE(date.status == 0 || date.status == 1) << date.err;
    return {range.status != 2, now.status == 0, date.status == 0};
}

TEST(DateReaders, CommandsShareOneSetOfRules) {
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {
        {"2024-02-29 23:59:59", true},
        {"2024-3-1T8:05", true},
        {"99-12-31 23:59", true},  // a two-digit year, as the engines read them
        {"1709337600", true},
        {"2024-01-01 10:00:60", false},  // no leap seconds
        {"2023-02-29", false},           // a day the month does not have
        {"1969-12-31", false},
        {"2024-01-01 10:00:00x", false},
        {" 2024-01-01", false},
        {"4294967295", false},  // stands for no time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Readings read = ReadEverywhere(c.text);
        EXPECT_EQ(c.accepted, read.range);
        EXPECT_EQ(c.accepted, read.now);
        EXPECT_EQ(c.accepted, read.date);
    }
}

}  // namespace time_text_test
}  // namespace
