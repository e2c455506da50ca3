// quorvane date: times shown as reports write them, and dates converted by
// the engine's own two-digit-year rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace date_command_test {

// Runs the date command as a separate process and compares its whole output, so an extra line or
// space fails a test as a wrong date does. The time zone is passed in the environment for each
// run, usually this one; a test that depends on zone or names passes its own list.
const std::vector<std::string> kUtc{"TZ=UTC"};

TEST(DateCommand, FormatsInTheChosenDateOrder) {
    auto run = qvtest::RunQuorvane({"date", "--order", "1", "--sep", ".", "--format", "%D %T", "952146367"}, kUtc);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("04.03.2000 05:06:07\n", run.out);

    // Without %D in the format, order and separator have no effect. %y counts years from 1900, so
    // 2105 gives 105 and not 05.
    run = qvtest::RunQuorvane({"date", "--order", "2", "--sep", "-", "--format", "%A %d %B %Y, %y", "4291747199"},
                              kUtc);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("Thursday 31 December 2105, 105\n", run.out);
}

TEST(DateCommand, DatesAfter2038AndTwoDigitYearsConvertThroughTheEngine) {
    // The zone is deliberately not UTC: without --local it must not shift the results, or the
    // first would be 18000 higher. 69 is read as 2069 and 99 as 1999, and 2038-01-19 03:14:08 is
    // 2^31, one past the signed 32-bit range.
    auto run = qvtest::RunQuorvane({"date", "--seconds", "00-01-01", "2038-01-19 03:14:08", "69-01-01", "99-12-31 23:59:59",
                                    "2105-12-31 23:59:59"},
                                   {"TZ=EST5EDT,M3.2.0,M11.1.0"});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("946684800\n2147483648\n3124224000\n946684799\n4291747199\n", run.out);
}

TEST(DateCommand, NamesComeFromTheHostStringsAsInReports) {
    qvtest::TempDir dir;
    const std::string strings = dir / "de.txt";
    std::string text;
    const char* months[] = {"Januar", "Februar", "M\xC3\xA4rz", "April",     "Mai",      "Juni",
                            "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    const char* days[] = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
    // Names are found by number: months count from 5640 and days from 5659 with Sunday first, so
    // Thursday is 5663.
    for (int i = 0; i < 12; ++i) text += std::to_string(5640 + i) + "=" + months[i] + "\n";
    for (int i = 0; i < 7; ++i) text += std::to_string(5659 + i) + "=" + days[i] + "\n";
    qvtest::WriteFile(strings, text);
    auto run = qvtest::RunQuorvane({"date", "--format", "%A, %d. %B %Y", "4291747199", "2000-03-04"},
                                   {"TZ=UTC", "QUORVANE_STRINGS=" + strings});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("Donnerstag, 31. Dezember 2105\nSamstag, 04. M\xC3\xA4rz 2000\n", run.out);
}

TEST(DateCommand, RefusesWhatHasNoTimeValue) {
    // The largest 32-bit number, 2^32 - 1, is refused although it consists of digits only.
    auto run = qvtest::RunQuorvane({"date", "4294967295"}, kUtc);
    EXPECT_EQ(1, run.status);
    run = qvtest::RunQuorvane({"date", "2107-01-01"}, kUtc);
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.err.find("outside the range"));
    run = qvtest::RunQuorvane({"date", "yesterday"}, kUtc);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"date"}, kUtc).status);
    // The value 0 is valid, so only the order 4 can cause the usage error.
    EXPECT_EQ(2, qvtest::RunQuorvane({"date", "--order", "4", "0"}, kUtc).status);
}

}  // namespace date_command_test
}  // namespace
