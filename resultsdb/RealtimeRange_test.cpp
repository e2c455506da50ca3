// Realtime report ranges with an injected "now", in UTC and in a zone with
// daylight saving time, and the month slots of the 12- and 24-month modes.
#include "resultsdb/RealtimeRange.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <string>

#include "analysis/MonthSlots.h"
#include "analysis/TimeSlots.h"
#include "foundation/Engine.h"

namespace zan {
namespace {
namespace realtime_range_test {

// Sets TZ for the test and puts the old one back.
class ZoneTest : public ::testing::Test {
protected:
    // Members are constructed in the order they are declared, so engine_ exists before scope_
    // takes it and outlives it at the end.
    ZoneTest() : scope_(engine_) {}
    // The C library keeps its own copy of the zone rules, so tzset must follow each change of TZ.
    void SetZone(const char* zone) {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Runs after a failed assertion too, so a zone set by one test does not leak into the next.
    void TearDown() override {
        if (saved_.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", saved_.c_str(), 1);
        ::tzset();
    }

private:
    Engine engine_;  // the month mode and table of the range
    ScopedEngine scope_;
    // Read while the fixture is constructed, before a test body can call SetZone. The text is
    // copied because a later setenv may invalidate the pointer from getenv.
    std::string saved_ = std::getenv("TZ") ? std::getenv("TZ") : "";
};

// Local time of fields.
uint32_t Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    // Expected times come from mktime and not from the code's own day arithmetic, so a mistake in
    // that arithmetic cannot cancel itself out.
    struct tm fields {};
    fields.tm_year = y - 1900;
    fields.tm_mon = mo - 1;
    fields.tm_mday = d;
    fields.tm_hour = h;
    fields.tm_min = mi;
    fields.tm_sec = s;
    fields.tm_isdst = -1;
    return static_cast<uint32_t>(mktime(&fields));
}

constexpr const char* kZones[] = {"UTC", "America/New_York"};

// One calendar code with the dates it must give. A local now is enough because the codes in the
// table lie between 5 and 24, which take their base date from the local date of now.
struct RangeCase {
    uint16_t code;
    int now[6];        // local
    int first[3];      // local date of the start, 00:00:00
    int last[3];       // local date of the end, 23:59:59
};

// The cases sit on the edges of the date arithmetic: leap and common Februaries, January stepping
// back into the old year, and weeks seen from a Friday and from a Sunday.
TEST_F(ZoneTest, CalendarCodesRunFromMidnightOfTheFirstDayToTheLastSecondOfTheLast) {
    const RangeCase cases[] = {
        {9, {1999, 3, 3, 10, 7, 30}, {1999, 2, 25}, {1999, 3, 3}},   // 7 days in a February of 28
        {9, {2000, 3, 3, 10, 7, 30}, {2000, 2, 26}, {2000, 3, 3}},   // ... and of 29
        {17, {2000, 2, 15, 12, 0, 0}, {1999, 10, 1}, {1999, 12, 31}},
        {19, {2000, 3, 3, 10, 7, 30}, {1999, 7, 1}, {1999, 12, 31}},  // across the end of summer time
        {5, {2000, 3, 3, 10, 7, 30}, {2000, 3, 3}, {2000, 3, 3}},
        {6, {2000, 3, 1, 0, 0, 1}, {2000, 2, 29}, {2000, 2, 29}},
        {7, {2000, 3, 3, 10, 7, 30}, {2000, 2, 27}, {2000, 3, 4}},   // a Friday: Sunday to Saturday
        {8, {2000, 3, 5, 10, 7, 30}, {2000, 2, 27}, {2000, 3, 4}},   // a Sunday: the week before
        {10, {2000, 3, 3, 10, 7, 30}, {2000, 2, 20}, {2000, 3, 4}},
        {11, {2000, 3, 3, 10, 7, 30}, {2000, 2, 13}, {2000, 2, 26}},
        {14, {2000, 1, 10, 9, 0, 0}, {1999, 12, 1}, {1999, 12, 31}},  // last month from January
        {16, {2000, 11, 30, 9, 0, 0}, {2000, 10, 1}, {2000, 12, 31}},
        {18, {2000, 6, 30, 9, 0, 0}, {2000, 1, 1}, {2000, 6, 30}},
        {21, {2000, 3, 3, 10, 7, 30}, {2000, 1, 1}, {2000, 12, 31}},
        {23, {2000, 3, 3, 10, 7, 30}, {1999, 1, 1}, {1999, 12, 31}},
        {24, {2000, 3, 3, 10, 7, 30}, {1999, 1, 1}, {2000, 12, 31}},
    };
    // The dates expected are the same in both zones; just the times they stand for differ.
    for (const char* zone : kZones) {
        SetZone(zone);
        for (const RangeCase& c : cases) {
            SCOPED_TRACE(std::string(zone) + " code " + std::to_string(c.code));
            uint32_t now = Local(c.now[0], c.now[1], c.now[2], c.now[3], c.now[4], c.now[5]);
            // These codes do not read the given times, so 1 and 2 serve as marks that would show
            // if a result were not written.
            uint32_t start = 1, end = 2;
            CalculateRealtimeReportRange(c.code, &start, &end, true, now);
            EXPECT_EQ(Local(c.first[0], c.first[1], c.first[2]), start);
            // The end is converted apart from the start: for code 19 in New York, July 1 is four
            // hours behind UTC and December 31 is five.
            EXPECT_EQ(Local(c.last[0], c.last[1], c.last[2], 23, 59, 59), end);
        }
    }
}

TEST_F(ZoneTest, TheLastQuarterHourStartsNoEarlierThanTheGivenStart) {
    for (const char* zone : kZones) {
        SetZone(zone);
        SCOPED_TRACE(zone);
        uint32_t now = Local(2000, 3, 3, 10, 7, 30);
        uint32_t start = Local(2000, 3, 3, 9, 0, 0), end = 0;
        CalculateRealtimeReportRange(2, &start, &end, true, now);
        // 10:07:30 rounds down to 10:07:00, and 840 seconds before that is 09:53:00.
        EXPECT_EQ(Local(2000, 3, 3, 9, 53, 0), start);
        EXPECT_EQ(now, end);

        // The given start now lies after the computed 09:53:00, so the computed one is dropped and
        // the range shrinks to now.
        start = Local(2000, 3, 3, 9, 55, 0);
        CalculateRealtimeReportRange(2, &start, &end, true, now);
        EXPECT_EQ(now, start);
        EXPECT_EQ(now, end);

        // A start of 0 lets the computed time through. Code 3 rounds to 10:05:00 and goes back
        // 3300 seconds, to 09:10:00.
        start = 0;
        CalculateRealtimeReportRange(3, &start, &end, true, now);
        EXPECT_EQ(Local(2000, 3, 3, 9, 10, 0), start);
        start = 0;
        // Code 4 rounds to 10:00:00 and goes back eleven hours, across midnight to 23:00 of March
        // 2.
        CalculateRealtimeReportRange(4, &start, &end, true, now);
        EXPECT_EQ(Local(2000, 3, 2, 23, 0, 0), start);
    }
}

TEST_F(ZoneTest, BaseDatesComeFromTheUtcDateOfTheGivenEndOrStart) {
    SetZone("America/New_York");
    // now lies years after the given time, so a base date taken from the wrong argument would give
    // a range in 2005.
    uint32_t now = Local(2005, 6, 6, 12);
    // 1999-03-03 02:00 UTC is still March 2 in New York, but the base date is
    // the UTC date, taken as a local date.
    uint32_t given = 920426400;
    uint32_t start = given, end = given;
    // Code 25 takes its date from end; the local date would have given March 2.
    CalculateRealtimeReportRange(25, &start, &end, true, now);
    EXPECT_EQ(Local(1999, 3, 3), start);
    EXPECT_EQ(Local(1999, 3, 3, 23, 59, 59), end);

    // Code 45 takes its date from start, so end holds now to show that it is not used.
    start = given, end = now;
    CalculateRealtimeReportRange(45, &start, &end, true, now);
    EXPECT_EQ(Local(1999, 3, 1), start);
    EXPECT_EQ(Local(1999, 3, 31, 23, 59, 59), end);

    // Code 37 reads end again. March is in the quarter starting with month 1, and 1 - 3 = -2
    // becomes October of the year before.
    start = now, end = given;
    CalculateRealtimeReportRange(37, &start, &end, true, now);  // the quarter before
    EXPECT_EQ(Local(1998, 10, 1), start);
    EXPECT_EQ(Local(1998, 12, 31, 23, 59, 59), end);
}

TEST_F(ZoneTest, NoRealtimeFlagOrCodeZeroOrOneKeepsTheTimesAndClearsTheMonthMode) {
    SetZone("UTC");
    uint32_t now = Local(2000, 3, 3, 10);
    uint32_t start = 0, end = 0;
    // Sets the twelve-month mode first, so that the loop below has something to clear.
    CalculateRealtimeReportRange(21, &start, &end, true, now);
    ASSERT_EQ(MonthMode::kTwelve, RealtimeMonthMode());
    for (auto [code, realtime] : {std::pair{uint16_t{9}, false}, std::pair{uint16_t{0}, true},
                                  std::pair{uint16_t{1}, true}}) {
        SCOPED_TRACE(code);
        start = 111, end = 222;
        CalculateRealtimeReportRange(code, &start, &end, realtime, now);
        // 111 and 222 must come back unchanged, although the month mode is reset by the same call.
        EXPECT_EQ(111u, start);
        EXPECT_EQ(222u, end);
        EXPECT_EQ(MonthMode::kNone, RealtimeMonthMode());
        // With the table cleared April has no slot of its own and answers 0; in the twelve-month
        // mode it would be 3.
        EXPECT_EQ(0u, MonthSlotOfTime(Local(2000, 4, 10)));
    }
    // A code beyond the table: both times become now.
    CalculateRealtimeReportRange(49, &start, &end, true, now);
    // 49 is the first code past the calendar ones, and the 111 and 222 left by the loop are
    // replaced.
    EXPECT_EQ(now, start);
    EXPECT_EQ(now, end);
}

TEST_F(ZoneTest, MonthSlotsOfTheTwelveAndTwentyFourMonthModes) {
    for (const char* zone : kZones) {
        SetZone(zone);
        SCOPED_TRACE(zone);
        uint32_t now = Local(2000, 3, 3, 10, 7, 30);
        uint32_t start = 0, end = 0;
        CalculateRealtimeReportRange(21, &start, &end, true, now);
        EXPECT_EQ(MonthMode::kTwelve, RealtimeMonthMode());
        // Slots count from 0 at the start of the range, January 2000, so April is 3.
        EXPECT_EQ(3u, MonthSlotOfTime(Local(2000, 4, 15, 12)));
        EXPECT_EQ(3u, MonthSlotOfTime(Local(2000, 4, 1)));  // the first second of April
        EXPECT_EQ(2u, MonthSlotOfTime(Local(2000, 4, 1) - 1));
        // Times outside the table go to the nearest end: slot 0 before the first month, slot 11
        // after the last.
        EXPECT_EQ(0u, MonthSlotOfTime(Local(1999, 12, 31, 23, 59, 59)));
        EXPECT_EQ(11u, MonthSlotOfTime(Local(2001, 1, 1)));
        EXPECT_EQ(11u, MonthSlotOfTime(Local(2001, 7, 1)));
        EXPECT_EQ(0u, MonthSlotOfTime24(Local(2000, 4, 15)));  // no 24-month table

        CalculateRealtimeReportRange(24, &start, &end, true, now);
        EXPECT_EQ(MonthMode::kTwentyFour, RealtimeMonthMode());
        // The 24-month table starts in January 1999, so February 2000 is 12 + 1 = 13.
        EXPECT_EQ(13u, MonthSlotOfTime24(Local(2000, 2, 10)));
        EXPECT_EQ(0u, MonthSlotOfTime24(Local(1998, 12, 31)));
        EXPECT_EQ(23u, MonthSlotOfTime24(Local(2000, 12, 1)));
        EXPECT_EQ(23u, MonthSlotOfTime24(Local(2001, 3, 1)));
        // 24 months need 25 entries: the start of each month and, last, the moment the final month
        // ends.
        uint32_t table[25] = {};
        ASSERT_EQ(25, MonthTableEntries(table, 25));
        EXPECT_EQ(Local(1999, 1, 1), table[0]);
        EXPECT_EQ(Local(1999, 7, 1), table[6]);  // summer time: its own offset
        EXPECT_EQ(Local(2001, 1, 1), table[24]);

        // Code 48 reads start, which the 24-month call left at January 1, 1999; without this line
        // the year would be 1999.
        start = now;
        CalculateRealtimeReportRange(48, &start, &end, true, now);  // the year of the given start
        EXPECT_EQ(MonthMode::kTwelve, RealtimeMonthMode());
        EXPECT_EQ(Local(2000, 1, 1), start);
    }
}

// Slots repeat after twelve, so 13 is February again and 23 is December; 24 lies past the last
// slot and gives an empty name.
TEST(MonthSlotNames, SlotsNameTheirMonthJanuaryFirst) {
    std::string text;
    GetMonthSlotName(0, nullptr, &text);
    EXPECT_EQ("January", text);
    GetMonthSlotName(13, nullptr, &text);
    EXPECT_EQ("February", text);
    GetMonthSlotName(23, nullptr, &text);
    EXPECT_EQ("December", text);
    GetMonthSlotName(24, nullptr, &text);
    EXPECT_EQ("", text);
}

}  // namespace realtime_range_test
}  // namespace
}  // namespace zan
