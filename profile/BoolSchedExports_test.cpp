/*
 * Drives the week schedule through its C exports alone, as an outside caller would. The tests
 * cover the limits of day and hour, null arguments, and a schedule taken through conversion, copy,
 * file and buffer. Within a test the steps build on each other: an hour disabled early is the one
 * queried later by other routes.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

#include "common/WeekSchedule.h"
#include "tests/support/TempDir.h"
#include "zanthor/WeekSchedule.h"

namespace {

// Returns each schedule through the export that matches its creation, also when an ASSERT leaves
// the test early.
struct ScheduleDeleter {
    void operator()(WEEK_BOOL_SCHED_T* s) const { BoolSched_DestroyWeekSchedule(s); }
};
using Schedule = std::unique_ptr<WEEK_BOOL_SCHED_T, ScheduleDeleter>;

TEST(BoolSchedExports, DayAndHourAreCheckedAtTheBoundary) {
    Schedule s(BoolSched_CreateWeekSchedule());
    ASSERT_TRUE(s);
    // A new schedule already contains this hour, so disabling it is a visible change.
    EXPECT_EQ(1, BoolSched_ContainsDayTime(s.get(), 0, 0));
    BoolSched_DisableDayTime(s.get(), 0, 0);
    EXPECT_EQ(0, BoolSched_ContainsDayTime(s.get(), 0, 0));
    EXPECT_EQ(0, BoolSched_ContainsDayTime(s.get(), 7, 1));
    EXPECT_EQ(0, BoolSched_ContainsDayTime(s.get(), 1, 24));
    BoolSched_DisableDayTime(s.get(), 7, 0);  // ignored
    BoolSched_EnableDayTime(s.get(), 0, 0);
    EXPECT_EQ(1, BoolSched_ContainsDayTime(s.get(), 0, 0));

    struct tm t {};
    t.tm_wday = 3;
    t.tm_hour = 12;
    BoolSched_DisableDayTime(s.get(), 3, 12);
    EXPECT_EQ(0, BoolSched_ContainsTmStruct(s.get(), &t));
    t.tm_hour = 13;
    EXPECT_EQ(1, BoolSched_ContainsTmStruct(s.get(), &t));
    EXPECT_EQ(0, BoolSched_ContainsTmStruct(s.get(), nullptr));
    // 2024-01-10 12:30 UTC, a Wednesday (tests run with TZ=UTC).
    setenv("TZ", "UTC", 1);
    // The C library takes up the changed TZ only here; the local-time conversion below depends on
    // it.
    tzset();
    // The time falls on day 3, hour 12, which was disabled above.
    EXPECT_EQ(0, BoolSched_ContainsTimeStruct(s.get(), 1704889800L));
}

TEST(BoolSchedExports, NullSchedulesAreIgnored) {
    BoolSched_DestroyWeekSchedule(nullptr);
    BoolSched_EnableDayTime(nullptr, 0, 0);
    BoolSched_CopyWeekSchedule(nullptr, nullptr);
    BoolSched_LoadWeekSchedule(nullptr, "x", "a", "b");
    BoolSched_SaveWeekSchedule(nullptr, "x", "a", "b");
    BoolSched_ConvertHourDayToDayTimeControl(nullptr, 9, 17, 0, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(0, BoolSched_ContainsDayTime(nullptr, 0, 0));
    EXPECT_EQ(0, BoolSched_ContainsTimeStruct(nullptr, 0));
    // The earlier text shows whether the rejected call wrote anything.
    char buffer[8] = "old";
    BoolSched_SaveWeekToBuffer(nullptr, "f", "a", "b", buffer, sizeof buffer);
    EXPECT_STREQ("old", buffer);
}

TEST(BoolSchedExports, CopySaveLoadAndConvert) {
    Schedule a(BoolSched_CreateWeekSchedule());
    Schedule b(BoolSched_CreateWeekSchedule());
    // Hours 9 to 17, Monday to Friday; the Sunday and Saturday flags are 0.
    BoolSched_ConvertHourDayToDayTimeControl(a.get(), 9, 17, 0, 1, 1, 1, 1, 1, 0);
    EXPECT_EQ(1, BoolSched_ContainsDayTime(a.get(), 1, 9));
    EXPECT_EQ(0, BoolSched_ContainsDayTime(a.get(), 1, 18));
    EXPECT_EQ(0, BoolSched_ContainsDayTime(a.get(), 0, 12));
    BoolSched_CopyWeekSchedule(a.get(), b.get());
    EXPECT_EQ(*a, *b);

    qvtest::TempDir dir;
    std::string ini = dir / "s.ini";
    BoolSched_SaveWeekSchedule(a.get(), ini.c_str(), "Profile", "Schedule");
    Schedule c(BoolSched_CreateWeekSchedule());
    BoolSched_LoadWeekSchedule(c.get(), ini.c_str(), "Profile", "Schedule");
    // c began as a new schedule, so equality has to come from the file.
    EXPECT_EQ(*a, *c);

    char buffer[8092];
    BoolSched_SaveWeekToBuffer(a.get(), "f", "Include All", "Filter1", buffer, sizeof buffer);
    // find gives 0 only when the text stands at the very start. Sunday is off, so day0 begins with
    // zeros.
    EXPECT_EQ(0, std::string(buffer).find("[Include All_Filter1_WEEK_BOOL_SCHED_T]\r\nday0=BOOL_SCHED_T:0000"));
}

}  // namespace
