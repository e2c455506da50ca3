/*
 * Checks a week schedule of seven days with 24 on/off hours each, and the day-mask and hour-mask
 * range that converts into one. The tests set flags, pass them through an INI file, a parsed
 * document or a text buffer, and compare the result with the flags or the exact text expected. Day
 * 0 is Sunday and a point in time is judged by local weekday and hour. The time zone is state of
 * the whole process, so the fixture sets it before and after each of its tests.
 */
#include "common/WeekSchedule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/ini/IniDocument.h"
#include "tests/support/TempDir.h"

namespace qv {
namespace {

// 2024-01-07 was a Sunday.
long UtcTime(int day, int hour, int minute) {
    // The base is midnight UTC on day 0 and the offsets are plain seconds: UtcTime(0, 3, 10) adds
    // 3 * 3600 + 10 * 60 = 11400 and gives Sunday 03:10.
    return 1704585600L + day * 86400L + hour * 3600L + minute * 60L;
}

class UtcZone : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument makes setenv replace a TZ that is already set. The C library takes up
        // the new value at tzset, so the two calls belong together.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // A test may switch TZ itself; setting UTC again here keeps that zone from leaking into tests
    // that run later in the same process.
    void TearDown() override { SetUp(); }
};

using WeekScheduleTest = UtcZone;

TEST_F(WeekScheduleTest, NewScheduleHasEveryHourOnUntilDisabled) {
    WEEK_BOOL_SCHED_T schedule;
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h) EXPECT_TRUE(schedule.contains(d, h));
    // Half past midnight belongs to hour 0, so disabling hour 0 turns it off, while 01:00 is
    // already hour 1 and stays on.
    EXPECT_TRUE(schedule.contains(UtcTime(0, 0, 30)));
    schedule.disable(0, 0);
    EXPECT_FALSE(schedule.contains(UtcTime(0, 0, 30)));
    EXPECT_TRUE(schedule.contains(UtcTime(0, 1, 0)));
    schedule.enable(0, 0);
    EXPECT_TRUE(schedule.contains(0, 0));
}

TEST_F(WeekScheduleTest, OutOfRangeDayOrHourIsNeverContainedAndNeverChanged) {
    WEEK_BOOL_SCHED_T schedule;
    // The copy is taken while all hours are on, so a disable that strays onto a real hour shows up
    // as a difference. Day 0 hour 24 is the telling case: counted as day * 24 + hour it would land
    // on Monday hour 0.
    WEEK_BOOL_SCHED_T before = schedule;
    schedule.disable(7, 0);
    schedule.disable(0, 24);
    schedule.disable(-1, -1);
    EXPECT_EQ(before, schedule);
    EXPECT_FALSE(schedule.contains(7, 0));
    EXPECT_FALSE(schedule.contains(0, 24));
    EXPECT_FALSE(schedule.contains(static_cast<const struct tm*>(nullptr)));
}

TEST_F(WeekScheduleTest, ContainsUsesLocalTime) {
    setenv("TZ", "EST5", 1);  // five hours behind UTC, no summer time
    tzset();
    WEEK_BOOL_SCHED_T schedule;
    schedule.disable(6, 22);  // Saturday 22:00 local is Sunday 03:00 UTC
    // 03:10 UTC less five hours is Saturday 22:10, inside the disabled hour; 04:10 UTC is Saturday
    // 23:10, one hour past it.
    EXPECT_FALSE(schedule.contains(UtcTime(0, 3, 10)));
    EXPECT_TRUE(schedule.contains(UtcTime(0, 4, 10)));
    time_range range;
    // Only Saturday is selected and Hours keeps its default. Sunday 03:10 UTC is still Saturday
    // locally, but 06:00 UTC is Sunday 01:00 local and falls outside.
    range.Days = 1u << 6;
    EXPECT_TRUE(range.contains(UtcTime(0, 3, 10)));
    EXPECT_FALSE(range.contains(UtcTime(0, 6, 0)));
}

TEST_F(WeekScheduleTest, LoadReadsDigitsAndTreatsMissingOrMalformedDaysAsAllOn) {
    qvtest::TempDir dir;
    std::string ini = dir / "s.ini";
    qvtest::WriteFile(ini,
                      "[Pager_TimeRange_WEEK_BOOL_SCHED_T]\r\n"
                      "day0=BOOL_SCHED_T:000000000000000000000000\r\n"
                      "day1=BOOL_SCHED_T:0101\r\n"
                      "day2=000000000000000000000000\r\n"
                      "day3=BOOL_SCHED_T:000000001111111111000000\r\n"
                      "day4=BOOL_SCHED_T:x00000000000000000000000\r\n"
                      "day6=\r\n");
    WEEK_BOOL_SCHED_T schedule;
    // A new schedule is all on, which is also what load gives for bad days. Clearing it first
    // proves that those hours were set by load and not left over.
    schedule.SetAll(false);
    schedule.load(ini.c_str(), "Pager", "TimeRange");
    for (int h = 0; h < 24; ++h) {
        EXPECT_FALSE(schedule.contains(0, h));
        // The value 0101 turns off hours 0 and 2 and leaves 1 and 3 on; hours 4 to 23 have no
        // digit and count as on.
        EXPECT_EQ(h != 0 && h != 2, schedule.contains(1, h)) << h;  // cut short: missing hours on
        EXPECT_TRUE(schedule.contains(2, h));                          // no prefix: all on
        EXPECT_EQ(h >= 8 && h <= 17, schedule.contains(3, h)) << h;   // Wednesday 8 to 17
        EXPECT_EQ(h == 0, schedule.contains(4, h)) << h;              // only "0" turns an hour off
        EXPECT_TRUE(schedule.contains(5, h));                          // missing key
        EXPECT_TRUE(schedule.contains(6, h));                          // empty value
    }
}

TEST_F(WeekScheduleTest, SaveThenLoadGivesEveryFlagBack) {
    qvtest::TempDir dir;
    std::string ini = dir / "s.ini";
    WEEK_BOOL_SCHED_T schedule;
    // Since 24 is a multiple of 3, the condition picks hours 0, 3, 6 and so on in every day, which
    // is why the saved row begins 011011.
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h)
            if ((d * 24 + h) % 3 == 0) schedule.disable(d, h);
    ASSERT_TRUE(schedule.save(ini.c_str(), "Profile", "Schedule"));
    WEEK_BOOL_SCHED_T loaded;
    loaded.load(ini.c_str(), "profile", "SCHEDULE");  // section names compare without case
    EXPECT_EQ(schedule, loaded);
    EXPECT_NE(std::string::npos,
              qvtest::ReadFile(ini).find("[Profile_Schedule_WEEK_BOOL_SCHED_T]\r\nday0=BOOL_SCHED_T:011011"));
}

// A name holding what a header line cannot (a ']', a line break, blanks at
// its start) still names a section that reads back.
TEST_F(WeekScheduleTest, NamesAHeaderCannotHoldAsTheyAreReadBack) {
    struct Case {
        const char* name;
        const char* header;
    };
    // The expected headers show which characters are written as % and two hex digits: the closing
    // bracket, the line break characters and blanks at the start. An opening bracket, inner blanks
    // and a percent sign followed by a blank stay as they are.
    const Case cases[] = {
        {"Hours [weekdays]", "[Hours [weekdays%5D_Filter1_WEEK_BOOL_SCHED_T]"},
        {"two\r\nlines", "[two%0D%0Alines_Filter1_WEEK_BOOL_SCHED_T]"},
        {" \tblank", "[%20%09blank_Filter1_WEEK_BOOL_SCHED_T]"},
        {"100% [a] b ", "[100% [a%5D b _Filter1_WEEK_BOOL_SCHED_T]"},
    };
    for (const Case& c : cases) {
        // A new directory for each case means a new file, so the header just written must stand at
        // offset 0.
        qvtest::TempDir dir;
        std::string ini = dir / "s.ini";
        WEEK_BOOL_SCHED_T schedule;
        schedule.disable(0, 3);
        schedule.disable(6, 23);
        ASSERT_TRUE(schedule.save(ini.c_str(), c.name, "Filter1"));
        EXPECT_EQ(0u, qvtest::ReadFile(ini).find(std::string(c.header) + "\r\n")) << c.name;
        WEEK_BOOL_SCHED_T loaded;
        loaded.load(ini.c_str(), c.name, "Filter1");
        EXPECT_EQ(schedule, loaded) << c.name;

        time_range range;
        // Days 5 differs from the default 127, so a section that could not be found again would
        // show. It shares the file with the schedule, under a section name of its own.
        range.Days = 5;
        ASSERT_TRUE(range.save(ini.c_str(), c.name));
        time_range back;
        back.load(ini.c_str(), c.name);
        EXPECT_EQ(5u, back.Days) << c.name;
    }
}

TEST_F(WeekScheduleTest, DocumentFormsReadAndWriteAsTheFileFormsDo) {
    qvtest::TempDir dir;
    std::string ini = dir / "s.ini";
    qvtest::WriteFile(ini,
                      "[Pager_TimeRange_WEEK_BOOL_SCHED_T]\r\nday1=BOOL_SCHED_T:0101\r\nday3=junk\r\n"
                      "[Pager_TimeRange]\r\nDays=2\r\nHours=1\r\n");
    ini::Document doc;
    ASSERT_TRUE(ini::LoadFile(ini, &doc));
    WEEK_BOOL_SCHED_T fromFile, fromDoc;
    fromFile.load(ini.c_str(), "Pager", "TimeRange");
    fromDoc.SetAll(false);
    fromDoc.load(doc, "pager", "timerange");
    EXPECT_EQ(fromFile, fromDoc);
    time_range range;
    range.load(doc, "Pager");
    EXPECT_EQ(2u, range.Days);
    EXPECT_EQ(1u, range.Hours);
    // An empty document has no such section: load puts the default back over the 2 read just
    // before, rather than keeping the old value.
    range.load(ini::Document(), "Pager");
    EXPECT_EQ(127u, range.Days);

    fromDoc.disable(0, 5);
    ini::Document out;
    fromDoc.save(out, "Profile", "Schedule");
    ASSERT_TRUE(fromDoc.save(ini.c_str(), "Profile", "Schedule"));
    ini::Document written;
    ASSERT_TRUE(ini::LoadFile(ini, &written));
    // The file still holds the Pager sections from above, so only the lines of the new section are
    // compared.
    EXPECT_EQ(out.SectionLines("Profile_Schedule_WEEK_BOOL_SCHED_T"),
              written.SectionLines("Profile_Schedule_WEEK_BOOL_SCHED_T"));
}

TEST_F(WeekScheduleTest, SaveToBufferWritesTheSectionAsAnIniFileHoldsIt) {
    WEEK_BOOL_SCHED_T schedule;
    schedule.disable(6, 23);
    char buffer[8092];
    ASSERT_TRUE(schedule.SaveToBuffer("x.wlp", "Include All", "Filter1", buffer, sizeof buffer));
    std::string expected = "[Include All_Filter1_WEEK_BOOL_SCHED_T]\r\n";
    for (int d = 0; d < 6; ++d) expected += "day" + std::to_string(d) + "=BOOL_SCHED_T:" + std::string(24, '1') + "\r\n";
    expected += "day6=BOOL_SCHED_T:" + std::string(23, '1') + "0\r\n";
    EXPECT_EQ(expected, buffer);
    // kBufferTextSize is the text without the two names: 23 characters of header, line break
    // included, and seven day lines of 44, together 331.
    EXPECT_EQ(std::strlen("Include All") + std::strlen("Filter1") + WEEK_BOOL_SCHED_T::kBufferTextSize,
              expected.size());

    // With a null first argument the header is written alone, without day lines.
    ASSERT_TRUE(schedule.SaveToBuffer(nullptr, "A", "B", buffer, sizeof buffer));
    EXPECT_STREQ("[A_B_WEEK_BOOL_SCHED_T]\r\n", buffer);

    // One byte short of the text and its NUL: nothing half-written.
    std::strcpy(buffer, "old");
    // Names A and B make 2 + 331 = 333 characters, and the NUL needs one more. A size of 333
    // therefore fails and empties the buffer, while 334 is just enough.
    EXPECT_FALSE(schedule.SaveToBuffer("x", "A", "B", buffer, 2 + WEEK_BOOL_SCHED_T::kBufferTextSize));
    EXPECT_STREQ("", buffer);
    EXPECT_TRUE(schedule.SaveToBuffer("x", "A", "B", buffer, 3 + WEEK_BOOL_SCHED_T::kBufferTextSize));
}

TEST_F(WeekScheduleTest, TimeRangeBecomesASchedule) {
    time_range range;
    // Bit 0 is Sunday, so 62 = 2 + 4 + 8 + 16 + 32 selects days 1 to 5. An hour is on only when
    // both its day bit and its hour bit are set.
    range.Days = 62;  // Monday to Friday
    range.Hours = 0;
    for (int h = 8; h <= 17; ++h) range.Hours |= 1u << h;
    WEEK_BOOL_SCHED_T schedule(range);
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h)
            EXPECT_EQ(d >= 1 && d <= 5 && h >= 8 && h <= 17, schedule.contains(d, h)) << d << " " << h;
    // This schedule starts all on, so the assignment must also turn hours off to equal the
    // constructed one.
    WEEK_BOOL_SCHED_T assigned;
    assigned = range;
    EXPECT_EQ(schedule, assigned);
}

TEST_F(WeekScheduleTest, TimeRangeSectionDefaultsAndRoundTrip) {
    qvtest::TempDir dir;
    std::string ini = dir / "p.ini";
    time_range range;
    // The file does not exist yet, so both masks come out full: 127 is seven day bits, 16777215 is
    // 24 hour bits.
    range.load(ini.c_str(), "Pager");
    EXPECT_EQ(127u, range.Days);
    EXPECT_EQ(16777215u, range.Hours);
    // 65 = 64 + 1 selects Saturday and Sunday, and 4095 is the twelve bits for hours 0 to 11.
    // Below, Saturday 11 is inside, Saturday 12 fails on the hour and Monday 0 fails on the day.
    range.Days = 65;
    range.Hours = 4095;
    ASSERT_TRUE(range.save(ini.c_str(), "Pager"));
    EXPECT_EQ("[Pager_TimeRange]\r\nDays=65\r\nHours=4095\r\n", qvtest::ReadFile(ini));
    time_range loaded;
    loaded.load(ini.c_str(), "Pager");
    EXPECT_EQ(65u, loaded.Days);
    EXPECT_EQ(4095u, loaded.Hours);

    struct tm t {};
    t.tm_wday = 6;
    t.tm_hour = 11;
    EXPECT_TRUE(loaded.contains(&t));
    t.tm_hour = 12;
    EXPECT_FALSE(loaded.contains(&t));
    t.tm_wday = 1;
    t.tm_hour = 0;
    EXPECT_FALSE(loaded.contains(&t));
}

// No fixture is needed, because these checks ask by day and hour and never convert a point in
// time.
TEST(WeekScheduleConversion, OlderHourDayForm) {
    const int none[7] = {0, 0, 0, 0, 0, 0, 0};
    const int mondayOnly[7] = {0, 1, 0, 0, 0, 0, 0};
    const int weekdays[7] = {0, 1, 1, 1, 1, 1, 0};
    struct Case {
        unsigned start, end;
        const int* days;
        bool changed;
        int firstHour, lastHour;  // on each selected day
        bool allDays;
    } cases[] = {
        {9, 17, none, true, 9, 17, true},         // no day flag: every day
        {0, 17, none, false, 0, 0, false},        // start 0 without days: unchanged
        {0, 0, mondayOnly, true, 0, 23, false},   // both 0: all hours
        {9, 24, weekdays, true, 0, 23, false},    // above 23: all hours
        {9, 17, weekdays, true, 9, 17, false},
        {18, 9, weekdays, true, 1, 0, false},     // start after end: nothing on
    };
    for (const Case& c : cases) {
        WEEK_BOOL_SCHED_T schedule;
        // In an unchanged schedule only this hour is off. The 9 to 24 row expects Wednesday hour 3
        // on, so there the conversion must overwrite the mark.
        schedule.disable(3, 3);  // a mark that shows whether anything changed
        ConvertHourDayToSchedule(schedule, c.start, c.end, c.days);
        if (!c.changed) {
            EXPECT_FALSE(schedule.contains(3, 3));
            EXPECT_TRUE(schedule.contains(3, 4));
            continue;
        }
        for (int d = 0; d < 7; ++d)
            for (int h = 0; h < 24; ++h) {
                bool day = c.allDays || c.days[d];
                // For the row with start 18 and end 9 the expected range is 1 to 0, which no hour
                // satisfies, so every hour must be off.
                EXPECT_EQ(day && h >= c.firstHour && h <= c.lastHour, schedule.contains(d, h))
                    << c.start << "-" << c.end << " day " << d << " hour " << h;
            }
    }
}

}  // namespace
}  // namespace qv
