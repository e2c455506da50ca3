// quorvane range: realtime report ranges at a given moment, in UTC and in a
// zone with daylight saving time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RunProgram.h"

namespace {
namespace range_command_test {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(RangeCommand, PrintsTheRangeOfACodeAtTheGivenMoment) {
    // The zone becomes TZ of the program under test. The expected texts end in the zone's
    // abbreviation, so a bound on the wrong side of a clock change fails even where date and hour
    // agree.
    struct Case {
        const char* zone;
        std::vector<std::string> args;
        std::string start;
        std::string end;
    };
    // Code 9 covers seven calendar days ending with today: from 3 March that reaches 26 February
    // in leap year 2000 but 25 February in 1999. Code 17 asked in February gives the previous
    // quarter, which starts in EDT and ends in EST. Code 26 takes its day from --end: 1 March 2000
    // gives 29 February, although --now lies in 2005.
    const Case cases[] = {
        {"UTC", {"2", "--now", "2000-03-03T10:07:30", "--start", "2000-03-03 09:00"}, "2000-03-03 09:53:00 UTC",
         "2000-03-03 10:07:30 UTC"},
        {"UTC", {"9", "--now", "2000-03-03T10:07:30"}, "2000-02-26 00:00:00 UTC", "2000-03-03 23:59:59 UTC"},
        {"America/New_York", {"9", "--now", "1999-03-03 10:07:30"}, "1999-02-25 00:00:00 EST",
         "1999-03-03 23:59:59 EST"},
        {"America/New_York", {"17", "--now", "2000-02-15"}, "1999-10-01 00:00:00 EDT", "1999-12-31 23:59:59 EST"},
        {"Europe/Berlin", {"19", "--now", "2000-03-03T10:07:30"}, "1999-07-01 00:00:00 CEST",
         "1999-12-31 23:59:59 CET"},
        {"UTC", {"26", "--now", "2005-01-01", "--end", "2000-03-01 05:00"}, "2000-02-29 00:00:00 UTC",
         "2000-02-29 23:59:59 UTC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " code " + c.args[0]);
        std::vector<std::string> args{"range"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = qvtest::RunQuorvane(args, {std::string("TZ=") + c.zone});
        ASSERT_EQ(0, r.status) << r.err;
        // The leading newline ties the text to the start of a line, and " (" ends it before the
        // seconds, which are not compared.
        EXPECT_TRUE(Contains(r.out, "\nstart: " + c.start + " (")) << r.out;
        EXPECT_TRUE(Contains(r.out, "\nend: " + c.end + " (")) << r.out;
        EXPECT_TRUE(Contains(r.out, "\nmonth mode: none\n")) << r.out;
    }
}

TEST(RangeCommand, YearsByMonthShowTheirMonthTable) {
    // Months count from 0, so month 3 is April, already in summer time. Entry 12 is the start of
    // the following January, the end of the twelfth month.
    auto r = qvtest::RunQuorvane({"range", "21", "--now", "2000-03-03T10:07:30"}, {"TZ=Europe/Berlin"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "month mode: 12 months\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "month  3: 2000-04-01 00:00:00 CEST\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "end   12: 2001-01-01 00:00:00 CET\n")) << r.out;

    // Two years need 25 entries, 24 starts and the end, which fills the command's table. Month 13
    // is February of the second year.
    r = qvtest::RunQuorvane({"range", "24", "--now", "2000-03-03T10:07:30"}, {"TZ=UTC"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "start: 1999-01-01 00:00:00 UTC")) << r.out;
    EXPECT_TRUE(Contains(r.out, "month mode: 24 months\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "month 13: 2000-02-01 00:00:00 UTC\n")) << r.out;
}

TEST(RangeCommand, RefusesWhatIsNoCodeOrTime) {
    // 70000 passes the five-digit length check and is stopped by its value, before the cast to 16
    // bits. 49 is the first number past the last code.
    for (std::vector<std::string> args : {std::vector<std::string>{"range"}, {"range", "9"},
                                          {"range", "x", "--now", "2000-01-01"}, {"range", "70000", "--now", "1"}, {"range", "49", "--now", "1"},
                                          {"range", "999", "--now", "1"},
                                          {"range", "9", "--now", "yesterday"}}) {
        SCOPED_TRACE(args.size());
        const qvtest::ProgramResult r = qvtest::RunQuorvane(args, {"TZ=UTC"});
        EXPECT_EQ(2, r.status);
        // The size test comes first because the shortest case has no args[1].
        if (args.size() == 4 && (args[1] == "49" || args[1] == "999"))
            EXPECT_TRUE(Contains(r.err, "'" + args[1] + "' is no realtime range code (the codes are 0 to 48)")) << r.err;
    }
}

}  // namespace range_command_test
}  // namespace
