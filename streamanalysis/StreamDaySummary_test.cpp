// The streaming-media engine's summary by day, its "SummaryByDay" tokens and
// the wait averages of the work and after hours.
#include "streamanalysis/StreamDaySummary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace stream_day_summary_test {

// 2024-03-04 00:00:00 GMT, a Monday.
constexpr uint32_t kMonday = 1709510400;
constexpr uint32_t kDay = 86400;

class DaySummary : public ::testing::Test {
protected:
    void SetUp() override {
        context = AnalysisContext_New();
        ASSERT_TRUE(context);
        ASSERT_EQ(1, TemplateTables_AllocTables(&context->templateTables));
        context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
    }
    void TearDown() override { AnalysisContext_Free(context); }

    // A day of records: the first opens the day, the others count in it.
    void Day(uint32_t start, uint32_t hits, uint32_t users) {
        CloseDaySummary(context, start + 3600);
        day().dayHits += hits;
        day().dayVisits += users;
    }
    std::string Token(const char* name, int kind = 0) {
        char value[128] = "untouched";
        marker = 0;
        SummaryByDayToken(context, kind, name, value, sizeof value, &marker);
        return value;
    }
    TemplateTables& day() { return context->templateTables; }

    AnalysisContext* context = nullptr;
    int marker = 0;
};

TEST_F(DaySummary, OneDayIsTheMostAndTheLeastActive) {
    Day(kMonday, 40, 7);
    CloseDaySummary(context, 0);
    EXPECT_EQ(1u, day().dayCount);
    EXPECT_EQ(1u, day().weekdayCount);
    EXPECT_EQ(40u, day().maxValue1);
    EXPECT_EQ(40u, day().minValue1);
    EXPECT_STREQ("March 04, 2024", day().label1);
    EXPECT_STREQ("March 04, 2024", day().label2);
    EXPECT_EQ("March 04, 2024", Token("SummaryByDayMostActiveDayEver"));
    EXPECT_EQ("40", Token("summarybydayleastactivedayeverstreams")) << "names in any case";
    EXPECT_EQ("7", Token("SummaryByDayAvgUsersOnWeekdays"));
    EXPECT_EQ("40", Token("SummaryByDayAvgStreamsOnWeekdays"));
    EXPECT_EQ("0", Token("SummaryByDayAvgUsersOnWeekends"));
    CloseDaySummary(context, 0);
    EXPECT_EQ(1u, day().dayCount) << "a second close changes nothing";
}

TEST_F(DaySummary, ADayWithoutHitsIsNeverTheLeastActive) {
    Day(kMonday, 0, 0);
    Day(kMonday + kDay, 0, 0);
    CloseDaySummary(context, 0);
    EXPECT_EQ(2u, day().dayCount);
    EXPECT_EQ("n/a", Token("SummaryByDayLeastActiveDayEverStreams"));
    EXPECT_EQ("", Token("SummaryByDayLeastActiveDayEver"));

    Day(kMonday + 2 * kDay, 12, 1);
    Day(kMonday + 3 * kDay, 0, 0);
    Day(kMonday + 4 * kDay, 12, 1);  // a tie keeps the earlier day
    CloseDaySummary(context, 0);
    EXPECT_EQ("12", Token("SummaryByDayLeastActiveDayEverStreams"));
    EXPECT_EQ("March 06, 2024", Token("SummaryByDayLeastActiveDayEver"));
    EXPECT_EQ("March 06, 2024", Token("SummaryByDayMostActiveDayEver"));
}

TEST_F(DaySummary, WeekendAveragesCountWeekendsNotDays) {
    struct Case {
        uint32_t days;
        uint32_t usersPerDay;
        const char* average;
    };
    // Four weekend days are two weekends; one weekend day is one.
    const Case cases[] = {{4, 25, "50"}, {1, 30, "30"}, {2, 10, "20"}, {3, 10, "15"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        TemplateTables_FreeTables(&day());
        TemplateTables_Reset(&day());
        ASSERT_EQ(1, TemplateTables_AllocTables(&day()));
        // Saturdays and Sundays from 2024-03-09.
        const uint32_t weekend[] = {kMonday + 5 * kDay, kMonday + 6 * kDay, kMonday + 12 * kDay, kMonday + 13 * kDay};
        for (uint32_t i = 0; i < c.days; ++i) Day(weekend[i], 3, c.usersPerDay);
        CloseDaySummary(context, 0);
        EXPECT_EQ(c.days, day().weekendCount);
        EXPECT_EQ(0u, day().weekdayCount);
        EXPECT_EQ(c.average, Token("SummaryByDayAvgUsersOnWeekends"));
    }
}

TEST_F(DaySummary, ALateRecordCountsInTheCurrentDay) {
    Day(kMonday + kDay, 5, 1);
    CloseDaySummary(context, kMonday + 7200);  // the day before: nothing closes
    EXPECT_EQ(kMonday + kDay + 3600, day().dayStart);
    EXPECT_EQ(0u, day().dayCount);
    EXPECT_EQ(5u, day().dayHits);
    EXPECT_STREQ("March 05, 2024", day().dayText);
}

// Records of the day the record stands at leave it as it is; what changes
// the text (an hourly format, another format, a day text put back from a
// store) moves the record again.
TEST_F(DaySummary, RecordsOfTheCurrentDayMoveTheRecordOnlyWhenTheTextChanges) {
    Day(kMonday, 10, 2);
    for (uint32_t hour = 2; hour < 24; ++hour) CloseDaySummary(context, kMonday + hour * 3600);
    EXPECT_EQ(0u, day().dayCount);
    EXPECT_EQ(10u, day().dayHits);
    EXPECT_EQ(kMonday + 3600, day().dayStart);

    // A format naming the hour gives each hour a text of its own.
    context->reportStrings->intl[kIntlReportActivityTimeFmt] = "%d %H";
    CloseDaySummary(context, kMonday + 5 * 3600);
    EXPECT_STREQ("04 05", day().dayText);
    EXPECT_EQ(1u, day().dayCount);
    CloseDaySummary(context, kMonday + 5 * 3600 + 60);
    EXPECT_EQ(1u, day().dayCount);
    CloseDaySummary(context, kMonday + 6 * 3600);
    EXPECT_STREQ("04 06", day().dayText);
    EXPECT_EQ(2u, day().dayCount);

    // Back to a date-only format, then a stored day text put in its place:
    // the next record of the day brings the day's text back.
    context->reportStrings->intl[kIntlReportActivityTimeFmt] = "%B %d, %Y";
    CloseDaySummary(context, kMonday + 7 * 3600);
    EXPECT_STREQ("March 04, 2024", day().dayText);
    EXPECT_EQ(3u, day().dayCount);
    std::snprintf(day().dayText, sizeof day().dayText, "%s", "March 01, 2024");
    CloseDaySummary(context, kMonday + 8 * 3600);
    EXPECT_STREQ("March 04, 2024", day().dayText);
    EXPECT_EQ(4u, day().dayCount);
    EXPECT_EQ(kMonday + 8 * 3600, day().dayStart);

    // The end of the run closes the day; a new run starts afresh.
    CloseDaySummary(context, 0);
    EXPECT_EQ(5u, day().dayCount);
    EXPECT_STREQ("", day().dayText);
    CloseDaySummary(context, kMonday + 9 * 3600);
    EXPECT_STREQ("March 04, 2024", day().dayText);
}

TEST_F(DaySummary, TokensOfReferrerAndAgentLogsAreRemovedAndOthersUntouched) {
    EXPECT_EQ("%%Remove%%", Token("SummaryByDayMostActiveDayEver", kReferrerLogReport));
    EXPECT_EQ(1, marker);
    EXPECT_EQ("%%Remove%%", Token("SummaryByDayAvgUsersOnWeekdays", kAgentLogReport));
    EXPECT_EQ("untouched", Token("SummaryByDayNoSuchToken"));
    EXPECT_EQ(0, marker);
}

TEST_F(DaySummary, MostAndLeastActiveDayOfWeek) {
    SummaryTable* weekdays = &day().tables[StreamTable::TopWeekdays];
    EXPECT_EQ("", Token("SummaryByDayMostActiveDayOfWeek")) << "a table without rows";
    const char* names[] = {"Sunday", "Monday", "Tuesday"};
    const uint32_t hits[] = {3, 9, 3};
    for (int i = 0; i < 3; ++i)
        SummaryTable_Row(weekdays, SummaryTable_FindOrAddName(weekdays, names[i]) - 1)->hits = hits[i];
    EXPECT_EQ("Monday", Token("SummaryByDayMostActiveDayOfWeek"));
    EXPECT_EQ("Sunday", Token("SummaryByDayLeastActiveDayOfWeek")) << "the first of equal ones";
}

TEST_F(DaySummary, WaitAveragesOverTheWorkAndAfterHours) {
    SummaryTable* waits = &day().tables[StreamTable::TopWaitHours];
    EXPECT_EQ(0.0, AverageWorkHoursWait(context, waits)) << "no hits";
    auto hour = [&](int h, uint32_t hits, uint32_t wait) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d:00-%02d:59", h, h);
        NameTableItem* row = SummaryTable_Row(waits, SummaryTable_FindOrAddName(waits, name) - 1);
        row->hits = hits;
        NameTableItem_MakeFigures(row)->bufferTime = wait;
    };
    hour(9, 2, 10);
    hour(16, 2, 30);
    hour(17, 1, 7);
    hour(0, 3, 2);
    EXPECT_DOUBLE_EQ(10.0, AverageWorkHoursWait(context, waits));
    EXPECT_DOUBLE_EQ(9.0 / 4, AverageAfterHoursWait(context, waits));
}

}  // namespace stream_day_summary_test
}  // namespace
ZAN_NAMESPACE_END
