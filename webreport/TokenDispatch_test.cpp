// Token answers from a run's totals and tables, and the routing of the
// section families to their renderers.
#include "webreport/TokenDispatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "webanalysis/AnalysisContext.h"
#include "foundation/EngineTestFixture.h"
#include "report/TokenRenderers.h"
#include "webreport/AdTokens.h"
#include "webreport/PathCells.h"
#include "webreport/TableSection.h"
#include "webreport/TokenRunFixture.h"

ZAN_NAMESPACE_BEGIN
namespace {

// The renderers installed for the commerce and two-parameter families: they
// say what they were handed.
void ProbeRoi(ReportTokenList& list, char* buffer, size_t size, ReportRun*) {
    // The text holds the list size and the first element, so the hooked cases can check both: the
    // single record Roi:spring comes back as roi|2|spring, a list one longer than the count asked
    // for.
    std::snprintf(buffer, size, "roi|%zu|%s", list.Size(), list.At(0).text);
}
void ProbeQuery2D(ReportTokenList& list, char* buffer, size_t size, ReportRun*) {
    // Here the size alone tells enough: two records come back as query2d|3.
    std::snprintf(buffer, size, "query2d|%zu", list.Size());
}
// A renderer that fills the room it is given and leaves no terminator.
void UnterminatedRoi(ReportTokenList&, char* buffer, size_t size, ReportRun*) { std::memset(buffer, 'x', size); }

// The helpers write straight into the context and tables of the fixture's run; a test fills in
// what its tokens read, then asks for them through Ask and compares the text. Expected answers are
// either worked out by hand from the numbers filled in or taken from the renderer itself, called
// through Direct or Section.
class TokenDispatchTest : public TokenRunFixture {
protected:
    // Hour slots from 13:00 UTC.
    void HourSlots(uint16_t count) {
        // The range and slot 0 start at the same moment. The base 1709251200 is a whole number of
        // days, thus midnight UTC, so slot 0 begins at 13:00:00 and slot 1 runs from 14:00:00 to
        // 14:59:59.
        context->slotCount = count;
        context->slotLength = 3600;
        context->rangeStart = context->firstSlotStart = 1709251200 + 13 * 3600;
    }
    void InstallProbes() {
        // A test that expects the plain columns of a table, or text for the Roi and Query2D words,
        // calls this before it asks. The words answered from the totals do without it.
        TokenRendererHooks probes;
        probes.tableSection = &TableSection_Render;  // the user tables' plain columns
        probes.roi = &ProbeRoi;
        probes.query2D = &ProbeQuery2D;
        engine.SetWiring(probes);
    }
    // Rows every renderer can tell apart: row i of table n is "tN-rI" with
    // n * 100 + i hits; the path tables' rows have four steps each.
    void DistinctRows() {
        // The tables the words below read, by number, and the campaigns.
        for (uint16_t table : {0, 1, 7, 9, 11, 12, 23, 25, 36, 37, 38, 40, 43, 45, 46, 47, int(TopAds)}) {
            // Row 3 of table 12 becomes t12-r3 with 1203 hits and 4 users, so an answer taken from
            // a wrong table or row shows in its value.
            for (uint32_t i = 0; i < 8; ++i) {
                std::string name = "t" + std::to_string(table) + "-r" + std::to_string(i);
                AddRow(table, name.c_str(), table * 100 + i, i + 1);
            }
            // The descriptor has to say that the table is not empty, in step with the rows just
            // added.
            TheReportTableDescriptors()[table].empty = 0;
        }
        for (uint16_t table : {TopPaths, TopReversePaths}) {
            for (uint32_t i = 0; i < 8; ++i) {
                // The rows of TopPaths must be there already from the loop above, so they are
                // looked up by number; those of TopReversePaths are made here as p0 to p7.
                NameTableItem* row = table == TopPaths ? SummaryTable_Row(Table(table), i)
                                                       : AddRow(table, ("p" + std::to_string(i)).c_str(), 0, 9);
                for (uint32_t step = 0; step < 4; ++step) {
                    char text[16];
                    std::snprintf(text, sizeof text, "%08x", step + 1);
                    // The answer is a position counted from 1, with 0 for failure, hence the check
                    // and the at - 1 below.
                    uint32_t at = SubEntry_FindOrAdd(row, text);
                    ASSERT_NE(0u, at);
                    // Step 2 of row 4 gets 42 users, and its hits are the same 42 on top of table
                    // * 100, so table, row and step can all be read back from the value.
                    SubEntries(row)[at - 1]->hits = table * 100 + i * 10 + step;
                    SubEntries(row)[at - 1]->users = i * 10 + step;
                }
            }
            TheReportTableDescriptors()[table].empty = 0;
        }
        // The views row bears the same name as row 2 of TopAds, the row that the TopAds_Views_Hits
        // case asks for.
        AddRow(TopAdViews, ("t" + std::to_string(TopAds) + "-r2").c_str(), 1500, 600);
    }
    // What a renderer answers, called directly.
    template <class Render>
    static std::string Direct(Render render) {
        // The buffer starts out empty, so a renderer that writes nothing gives an empty string.
        // The result is read up to the first zero byte, so the renderer has to terminate what it
        // writes.
        char answer[4096] = "";
        render(answer, sizeof answer);
        return answer;
    }
    std::string Section(const char* token, const char* word, uint16_t table, uint16_t extra, int32_t index,
                        const char* parameters = "") {
        // The table goes in twice, as the object and as its number. Both come from the one
        // argument here, so they cannot disagree.
        return Direct([&](char* buffer, size_t size) {
            TableSection_Render(&run, buffer, size, token, word, Table(table), table, extra, index, parameters);
        });
    }

    // The totals of two slots (and a third slot the run does not have).
    void FillTotals() {
        TemplateTables& t = context->templateTables;
        context->slotCount = 2;
        // The parameter is a reference to an array of exactly 32 slots, so a shorter array does
        // not compile and slot 2 is within bounds.
        auto two = [](uint32_t (&slots)[32], uint32_t a, uint32_t b) {
            slots[0] = a;
            slots[1] = b;
            // Slot 2 is outside the run: a sum that went one slot too far would be off by 1000.
            slots[2] = 1000;
        };
        two(t.hitsBySlot, 100, 50);
        two(t.failedHitsBySlot, 10, 5);
        two(t.cachedHitsBySlot, 20, 0);
        two(t.visitsBySlot, 7, 3);
        two(t.domesticHitsBySlot, 5, 1);
        two(t.foreignHitsBySlot, 1, 1);
        two(t.numericHitsBySlot, 1, 1);
        // These home page hits also lie outside the two slots, so HeaderHomePageHits finds nothing
        // to count and answers N/A.
        t.homePageHitsBySlot[2] = 9;
        // The form impressions are 8 - 2 = 6, which with the 40 page views make 46. The 900
        // seconds over 4 timed visits make 225 seconds, shown as 00:03:45.
        t.pageViews = 40;
        t.formSubmissions = 8;
        t.failedFormSubmissions = 2;
        t.status404Count = 3;
        t.status503Count = 1234567;
        t.visitSeconds = 900;
        t.timedVisits = 4;
    }
};

// Worked from FillTotals: 100 + 50 hits less 10 + 5 failed ones give 135, 20 cached of 150 hits
// are 13.33%, and slot 1 alone has 50 - 5 = 45. The 10 visits are set against 6 domestic, 2
// foreign and 2 numeric hits, hence 60%, 20% and 20%. The last word is written in small letters
// and still answers 0, not the blank of an unknown word, so case does not matter.
TEST_F(TokenDispatchTest, TotalsOfTheRunsSlots) {
    FillTotals();
    struct Case {
        const char* token;
        int32_t index;
        const char* answer;
    } cases[] = {
        {"HeaderTotalHits", 0, "135"},
        {"TechnicalStatsTotalHits", 0, "150"},
        {"TechnicalStatsSuccessfulHits", 0, "135"},
        {"TechnicalStatsFailedHits", 0, "15"},
        {"TechnicalStatsFailedHitsAsPercent", 0, "10%"},
        {"TechnicalStatsCachedHits", 0, "20"},
        {"TechnicalStatsCachedHitsAsPercent", 0, "13.33%"},
        {"HeaderIntervalHits", 1, "45"},
        {"HeaderIntervalHits", 2, ""},  // past the slot count
        {"HeaderIntervalUsers", 0, "7"},
        {"HeaderTotalUsers", 0, "10"},
        {"HeaderUSAUsersPercent", 0, "60%"},
        {"HeaderInternationalUsersPercent", 0, "20%"},
        {"HeaderOriginUnknownUsersPercent", 0, "20%"},
        {"HeaderHomePageHits", 0, "N/A"},
        {"HeaderTotalDocumentImpressions", 0, "40"},
        {"HeaderPageTotalFormImpressions", 0, "6"},
        {"HeaderTotalPageImpressions", 0, "46"},
        {"FormsSubmittedSuccess", 0, "8"},
        {"FormsSubmittedFailed", 0, "2"},
        {"FormsSubmittedFailedAsPercent", 0, "25%"},
        {"HeaderAverageUsersTime", 0, "00:03:45"},
        {"WebClientError_404", 0, "3"},
        {"WebServerError_503", 0, "1,234,567"},
        {"webclienterror_400", 0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(Ask(c.token, c.index), c.answer);
    }
}

TEST_F(TokenDispatchTest, AReferrerLogRemovesWhatMakesNoSenseForIt) {
    FillTotals();
    // Both texts are filled in so that their words would have something to show; a %%Remove%% then
    // comes from the log format and not from a missing text.
    context->rangeText = "03/01/2024 - 03/02/2024";
    context->homePagePath = "http://www.shop.example";
    for (uint16_t format : {uint16_t{7}, uint16_t{8}}) {
        SCOPED_TRACE(format);
        context->runLogFormat = format;
        EXPECT_EQ(Ask("HeaderTotalUsers"), "%%Remove%%");
        EXPECT_EQ(Ask("HeaderAverageUsersPerDay"), "%%Remove%%");
        EXPECT_EQ(Ask("TechnicalStatsTotalHits"), "%%Remove%%");
        EXPECT_EQ(Ask("HeaderReportRange"), "%%Remove%%");
        EXPECT_EQ(Ask("HeaderHomePagePath"), "%%Remove%%");
        // Not every total goes: HeaderTotalHits still answers, while TechnicalStatsTotalHits is
        // removed.
        EXPECT_EQ(Ask("HeaderTotalHits"), "135");
    }
    // The same run answers again under another format, so the removal depends on runLogFormat at
    // the time of the call and leaves nothing behind.
    context->runLogFormat = 1;
    EXPECT_EQ(Ask("HeaderTotalUsers"), "10");
    EXPECT_EQ(Ask("HeaderReportRange"), "03/01/2024 - 03/02/2024");
}

TEST_F(TokenDispatchTest, PerDayAveragesCountTheDaysOfTheRangeUpToNow) {
    FillTotals();
    // The average is measured against the present moment, so the ranges are built around the clock
    // and not from fixed dates.
    uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    // Less than a day: divided by 1.
    context->rangeStart = now - 3600;
    context->rangeEnd = now - 60;
    // A range of 59 minutes counts as one day, so the average is the whole total of 135.
    EXPECT_EQ(Ask("HeaderAverageHitsPerDay"), "135");
    // The call leaves the number of days it used in dayCount, so this is read after Ask.
    EXPECT_EQ(context->templateTables.dayCount, 1u);
    // An end in the future: the days up to now, a part of a day counting
    // whole.
    context->rangeStart = now - 2 * 86400 - 100;
    // An end ten days ahead is cut to now, which leaves 2 days and 100 seconds. That counts as 3
    // days, and 135 / 3 = 45. The odd 100 seconds also keep the count at 3 when the clock moves on
    // between here and the calls.
    context->rangeEnd = now + 10 * 86400;
    EXPECT_EQ(Ask("HeaderAverageHitsPerDay"), "45");
    EXPECT_EQ(context->templateTables.dayCount, 3u);
    EXPECT_EQ(Ask("HeaderAveragePageImprPerDay"), "16");
    EXPECT_EQ(Ask("HeaderAverageUsersPerDay"), "3");
    // No days at all.
    context->rangeEnd = context->rangeStart;
    // With start and end alike there are 0 days to divide by, and the average is answered as 0.
    EXPECT_EQ(Ask("HeaderAverageHitsPerDay"), "0");
    EXPECT_EQ(context->templateTables.dayCount, 0u);
}

TEST_F(TokenDispatchTest, VisitDurationsAndViewsPerVisitFromARowOrToTheLastRow) {
    InstallProbes();
    // Row i has 10 * (i + 1) hits and i + 1 users; the eight rows add up to 360 hits and 36 users.
    for (uint32_t i = 0; i < 8; ++i) AddRow(TopVisitsByDuration, ("d" + std::to_string(i)).c_str(), 10 * (i + 1), i + 1);
    // The row number in the name keeps the two rows with one visit apart, as v1-3 and v1-4. The
    // visits of the five rows add up to 20.
    for (uint32_t visits : {10u, 5u, 3u, 1u, 1u})
        AddRow(TopViewsPerVisit, ("v" + std::to_string(visits) + "-" + std::to_string(Table(TopViewsPerVisit)->count)).c_str(), 0,
               visits);
    // A count of 1 asks for the row and those after it, a count of 0 for the row alone. From row 5
    // on the users are 6 + 7 + 8 = 21, and 21 of 36 are 58.33%; row 7 alone has 80 of 360 hits,
    // 22.22%. Rows 3 and 4 of the views hold 1 + 1 of 20 visits, 10%. Past the last row a number
    // is blank, but the percentage summed to the last row is 0.
    struct Case {
        const char* token;
        int32_t index, count;
        const char* answer;
    } cases[] = {
        {"TopVisitsByDurationUsers", 5, 1, "21"},   // rows 5 to 7
        {"TopVisitsByDurationUsers", 5, 0, "6"},
        {"TopVisitsByDurationHits", 5, 0, "60"},
        {"TopVisitsByDurationHits", 5, 1, "210"},
        {"TopVisitsByDurationUsersAsPercent", 5, 1, "58.33%"},
        {"TopVisitsByDurationHitsAsPercent", 7, 0, "22.22%"},
        {"TopVisitsByDurationUsers", 20, 0, ""},
        {"TopVisitsByDurationUsersAsPercent", 20, 1, "0"},
        {"TopVisitsByDurationX", 5, 1, "> 5"},
        {"TopVisitsByDurationDesc", 5, 0, "d5"},  // the table section, row 5
        {"TopViewsPerVisitVisitsAsPercent", 3, 1, "10%"},  // rows 3 to the last of 20 visits
        {"TopViewsPerVisitVisitsAsPercent", 4, 0, "5%"},
        {"TopViewsPerVisitVisits", 1, 1, "10"},
        {"TopViewsPerVisitVisits", 9, 0, ""},
        {"TopViewsPerVisitDesc", 1, 0, "v5-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.token) + " " + std::to_string(c.index) + "/" + std::to_string(c.count));
        EXPECT_EQ(Ask(c.token, c.index, c.count), c.answer);
    }
}

// The visitor sessions show the visitor table: its section goes while no
// row of it names a visitor (a finished run's visits are closed), whatever
// the weekdays' descriptor (table number 0) says.
TEST_F(TokenDispatchTest, VisitorSessionsGoWithoutANamedVisitor) {
    // With the weekdays marked as filled, the first answer below would be %%Keep%% if the section
    // were judged by table 0.
    TheReportTableDescriptors()[TopWeekdays].empty = 0;
    SummaryTable* visitors = context->templateTables.visitorTable;
    ASSERT_NE(nullptr, visitors);
    EXPECT_EQ("%%Remove%%", Ask("TopUserSessionsEndSection"));
    uint32_t row = SummaryTable_FindOrAddName(visitors, "10.0.0.1");
    // Row number 0 would mean that the name was not added, and the answer after it would prove
    // nothing.
    ASSERT_NE(0u, row);
    EXPECT_EQ("%%Keep%%", Ask("TopUserSessionsEndSection"));
}

TEST_F(TokenDispatchTest, BandwidthWordsNeedTheBandwidthTable) {
    InstallProbes();
    HourSlots(2);
    // Bytes are shown in units of 1024, and a started unit counts whole: 2048 bytes give 2 and a
    // single byte gives 1.
    context->templateTables.bytesBySlot[0] = 2048;
    context->templateTables.bytesBySlot[1] = 1;
    // Slot 5 lies past the two slots of the run. The word for one slot stops at the slot count, as
    // slot 2 shows below, but the total takes slot 5 in: 2 + 1 + 1000 make 1,003.
    context->templateTables.bytesBySlot[5] = 1024 * 1000;
    EXPECT_EQ(Ask("TopBandwidthBandwidth", 0), "2");
    EXPECT_EQ(Ask("TopBandwidthBandwidth", 1), "1");
    EXPECT_EQ(Ask("TopBandwidthBandwidth", 2), "");
    EXPECT_EQ(Ask("TopBandwidthTotalNonCachedBytes"), "1,003");
    EXPECT_EQ(Ask("TopBandwidthInterval", 1), "14:00:00 - 14:59:59");
    EXPECT_EQ(Ask("TopBandwidthInterval", 2), "");
    AddRow(37, "b0", 1);  // the bandwidth table
    AddRow(37, "b1", 1);
    EXPECT_EQ(Ask("TopBandwidthDesc", 1), "b1");  // the table section, row 1
    // Stored results of 37 tables or fewer have no bandwidth table.
    context->templateTables.tableCount = 37;
    // Tables are numbered from 0, so a count of 37 ends at number 36 and leaves number 37 out. The
    // rows and bytes are still in place, yet the words answer blanks.
    for (const char* token : {"TopBandwidthBandwidth", "TopBandwidthTotalNonCachedBytes", "TopBandwidthInterval",
                              "TopBandwidthDesc"}) {
        SCOPED_TRACE(token);
        EXPECT_EQ(Ask(token), "");
    }
}

TEST_F(TokenDispatchTest, SessionStatisticsPerSlotAndTheirTotals) {
    InstallProbes();
    NameTableItem* rows[4];
    // Four rows are needed because the words read rows 0 and 3 by position: row 0 holds the visits
    // of each slot and row 3 their seconds.
    for (int i = 0; i < 4; ++i) rows[i] = AddRow(UserSessionStats, ("s" + std::to_string(i)).c_str(), 0);
    SlotCounter_Set(&rows[0]->hitSlots, 0, 2);
    SlotCounter_Set(&rows[0]->hitSlots, 1, 4);
    SlotCounter_Set(&rows[3]->hitSlots, 0, 600);
    SlotCounter_Set(&rows[3]->hitSlots, 1, 1200);

    // With no slots there is nothing to add or to divide by: the total is blank, the average 0.
    context->slotCount = 0;
    EXPECT_EQ(Ask("UserSessionStatsAvgTotals"), "");
    EXPECT_EQ(Ask("UserSessionStatsAvgAverages"), "0");

    HourSlots(2);
    // The two numbers change roles: Visits and VisitMinutes take the row from count and the slot
    // from index, while Totals and Averages take the row from index. Slot 0 has 600 seconds for 2
    // visits and slot 1 has 1200 for 4, so both average 00:05:00; AvgTotals adds them up to
    // 00:10:00 and AvgAverages divides that by the 2 slots. Row 3 sums to 1800 seconds, shown as
    // 30 minutes, or 15 a slot. Slot 5 has no visits and answers 0.
    struct Case {
        const char* token;
        int32_t index, count;
        const char* answer;
    } cases[] = {
        {"UserSessionStatsVisits", 1, 0, "4"},       // row count, slot index
        {"UserSessionStatsVisitMinutes", 1, 3, "20"},
        {"UserSessionStatsTotals", 0, 0, "6"},
        {"UserSessionStatsTotals", 3, 0, "30"},      // seconds shown as minutes
        {"UserSessionStatsAverages", 0, 0, "3"},
        {"UserSessionStatsAverages", 3, 0, "15"},
        {"UserSessionStatsAvgVisit", 0, 0, "00:05:00"},
        {"UserSessionStatsAvgVisit", 5, 0, "0"},
        {"UserSessionStatsAvgTotals", 0, 0, "00:10:00"},
        {"UserSessionStatsAvgAverages", 0, 0, "00:05:00"},
        {"UserSessionStatsInterval", 1, 0, "14:00:00 - 14:59:59"},
        {"UserSessionStatsDesc", 2, 0, "s2"},  // the table section, row 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.token) + " " + std::to_string(c.index));
        EXPECT_EQ(Ask(c.token, c.index, c.count), c.answer);
    }
}

TEST_F(TokenDispatchTest, HoursWeekdaysAndVisitorCounts) {
    AddRow(TopHours, "09:00-09:59", 10, 2);
    AddRow(TopHours, "22:00-22:59", 5, 1);
    // This row ties with 09:00-09:59 at 10 hits and has more users. The most active hour is still
    // 09:00-09:59, so hits decide, and the row that was there first keeps its place.
    AddRow(TopHours, "10:00-10:59", 10, 4);
    AddRow(TopWeekdays, "Mon", 30, 3);
    AddRow(TopWeekdays, "Sat", 10, 1);
    // Each name ends in the current row count, so the four visitors stay separate rows. Two of
    // them have one visit and two have more, which gives the unique, one-time and multi-time
    // counts of 4, 2 and 2.
    for (uint32_t visits : {1u, 1u, 2u, 12u})
        AddRow(VisitorTracking, ("10.0.0." + std::to_string(Table(VisitorTracking)->count)).c_str(), 1, visits);
    // Work hours take 10 + 10 of the 25 hits, 80%, and 2 + 4 users; the 22:00 row is left for the
    // after hours with 5 hits, 20%. Mon has 30 of the 40 hits by weekday, 75%, which leaves 25%
    // for Sat.
    struct Case {
        const char* token;
        const char* answer;
    } cases[] = {
        {"TopHoursWorkHoursHits", "20"},
        {"TopHoursWorkHoursUsers", "6"},
        {"TopHoursWorkHoursAsPercent", "80%"},
        {"TopHoursAfterHoursHits", "5"},
        {"TopHoursAfterHoursUsers", "1"},
        {"TopHoursAfterHoursAsPercent", "20%"},
        {"SummaryByHourMostActiveHour", "09:00-09:59"},
        {"SummaryByHourLeastActiveHour", "22:00-22:59"},
        {"TopWeekdaysWeekdayHits", "30"},
        {"TopWeekdaysWeekendUsers", "1"},
        {"TopWeekdaysWeekdayAsPercent", "75%"},
        {"TopWeekdaysWeekendAsPercent", "25%"},
        {"HeaderUniqueUserCount", "4"},
        {"HeaderOneTimeUserCount", "2"},
        {"HeaderMultiTimeUserCount", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(Ask(c.token), c.answer);
    }
}

// Each word reaches its section and renderer with the section word, the
// table, the first row of the bottom totals and the row the renderer is
// meant to get: its answer is that renderer's answer for them.
TEST_F(TokenDispatchTest, WordsGoToTheirSectionAndRenderer) {
    // Probes and rows must be in place before the cases are built, because the expected answers
    // are rendered while the array is filled.
    InstallProbes();
    DistinctRows();
    // Row and step are given outright here, which states how a call has to be read: TopPaths:4
    // with index 2 means row 4, step 2, while without parameters the index is the row and the step
    // is 0.
    auto paths = [&](const char* token, int32_t row, int32_t step) {
        return Direct([&](char* buffer, size_t size) {
            PathsTokenRenderer(&run, buffer, size, token, 0, row, step);
        });
    };
    auto reversePaths = [&](const char* token, int32_t row, int32_t step) {
        return Direct([&](char* buffer, size_t size) {
            ReversePathsTokenRenderer(&run, buffer, size, token, 0, row, step);
        });
    };
    // The arguments of Section state the expected routing. TopBottomEntryPage also begins with the
    // main word TopBottom but must reach table 25 and not 7, so the longer word has to win. For
    // its total word the count of 2 arrives as extra, the first row of the bottom totals. Several
    // words share a table, such as TopBrowsers and AgentLogTopBrowsers with table 12, but each
    // passes its own section word on.
    struct Case {
        const char* token;
        int32_t index, count;
        const char* parameters;
        std::string answer;
    } cases[] = {
        // A word that only begins with a main word reaches that section.
        {"TopBrowsersHits", 3, 0, "", Section("TopBrowsersHits", "TopBrowsers", 12, 0, 3)},
        // A word that is itself a main word takes its own entry.
        {"TopBottomEntryPageTotalUsers", 0, 2, "TopEntryPage:0;X:1",
         Section("TopBottomEntryPageTotalUsers", "TopBottomEntryPage", 25, 2, 0, "TopEntryPage:0;X:1")},
        {"TopBottomEntryPageHits", 1, 0, "", Section("TopBottomEntryPageHits", "TopBottomEntryPage", 25, 0, 1)},
        {"TopBottomEntryRequestTotalAsPercent", 0, 1, "A:1",
         Section("TopBottomEntryRequestTotalAsPercent", "TopBottomEntryRequest", 47, 1, 0, "A:1")},
        {"TopBottomHits", 0, 0, "", Section("TopBottomHits", "TopBottom", 7, 0, 0)},
        {"AgentLogTopBrowsersHits", 1, 0, "", Section("AgentLogTopBrowsersHits", "AgentLogTopBrowsers", 12, 0, 1)},
        {"RefererLogTopReferingSitesDesc", 0, 0, "",
         Section("RefererLogTopReferingSitesDesc", "RefererLogTopReferingSites", 23, 0, 0)},
        {"RefererLogTopReferersDesc", 0, 0, "", Section("RefererLogTopReferersDesc", "RefererLogTopReferers", 11, 0, 0)},
        {"TopReferingSitesHits", 0, 0, "", Section("TopReferingSitesHits", "TopReferingSites", 23, 0, 0)},
        {"ServerStatsHits", 0, 0, "", Section("ServerStatsHits", "ServerStats", 37, 0, 0)},
        {"TopCompaniesDesc", 2, 0, "", Section("TopCompaniesDesc", "TopCompanies", 9, 0, 2)},
        {"TopSearchEnginesKeywordDetailDesc", 0, 0, "",
         Section("TopSearchEnginesKeywordDetailDesc", "TopSearchEnginesKeywordDetail", 40, 0, 0)},
        {"TopSearchEnginesKeyPhraseDetailDesc", 0, 0, "",
         Section("TopSearchEnginesKeyPhraseDetailDesc", "TopSearchEnginesKeyPhraseDetail", 43, 0, 0)},
        {"TopHoursDesc", 4, 0, "", Section("TopHoursDesc", "TopHours", 1, 0, 4)},
        {"TopWeekdaysHits", 4, 0, "", Section("TopWeekdaysHits", "TopWeekdays", 0, 0, 4)},
        {"TopPathsDebugTableName", 0, 0, "", Section("TopPathsDebugTableName", "TopPaths", 38, 0, 0)},
        {"NewVsReturningUsersHits", 0, 0, "", Section("NewVsReturningUsersHits", "NewVsReturningUsers", 46, 0, 0)},
        {"TopUsersDesc", 5, 0, "", Section("TopUsersDesc", "TopUsers", 45, 0, 5)},
        {"TopAuthUsersDesc", 5, 0, "", Section("TopAuthUsersDesc", "TopAuthUsers", 36, 0, 5)},
        {"VisitorTrackingDesc", 6, 0, "", Section("VisitorTrackingDesc", "VisitorTracking", 45, 0, 6)},
        {"TopAds_Views_Hits", 2, 0, "", Direct([&](char* buffer, size_t size) {
             // This renderer takes the token ahead of the buffer and the row last; row 2 is the
             // one DistinctRows gave a views row.
             AdsTokenRenderer(&run, "TopAds_Views_Hits", buffer, size, 2);
         })},
        // Paths: the row from the parameters, the index as the step.
        {"TopPathsHits", 2, 1, "TopPaths:4", paths("TopPathsHits", 4, 2)},
        {"TopPathsMainEntry", 1, 0, "", paths("TopPathsMainEntry", 1, 0)},
        {"TopReversePathsUsers", 3, 1, "TopReversePaths:7", reversePaths("TopReversePathsUsers", 7, 3)},
        {"NumTopBrowsers", 3, 0, "", std::to_string(TableSection_RowCount(&run, context.get(), "NumTopBrowsers", 3, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        // A blank would also match a word that reaches no renderer, so a case with a blank
        // expected answer would prove nothing.
        EXPECT_NE(c.answer, "");
        EXPECT_EQ(Ask(c.token, c.index, c.count, c.parameters), c.answer);
    }
    // Words that differ in the section, table or row answer differently.
    EXPECT_NE(Ask("TopBrowsersHits", 3), Ask("TopBrowsersHits", 2));
    EXPECT_NE(Ask("TopUsersDesc", 5), Ask("TopAuthUsersDesc", 5));
    EXPECT_NE(Ask("TopPathsHits", 2, 1, "TopPaths:4"), Ask("TopReversePathsHits", 2, 1, "TopReversePaths:4"));
    // Only the row in the parameters differs here, 4 against 3, while the step stays 2.
    EXPECT_NE(Ask("TopPathsHits", 2, 1, "TopPaths:4"), Ask("TopPathsHits", 2, 1, "TopPaths:3"));
    // The visitor sessions read the visitor table.
    SummaryTable* visitors = context->templateTables.visitorTable;
    ASSERT_NE(0u, SummaryTable_FindOrAddName(visitors, "10.0.0.1"));
    ASSERT_NE(0u, SummaryTable_FindOrAddName(visitors, "10.0.0.2"));
    // Rows count from 0, so index 1 is the second visitor added.
    EXPECT_EQ(Ask("TopUserSessionsDesc", 1), "10.0.0.2");
    // The style and column words of the page style.
    EXPECT_EQ(Ask("Style_TitleFontName", 2), StyleToken_Render(&run, "Style_TitleFontName", 2));
    EXPECT_EQ(Ask("ColumnCount_HP", 3), std::to_string(ColumnCountToken_Render(&run, "ColumnCount_HP", 3)));
    EXPECT_EQ(Ask("EndColumn_Hits"), EndColumnToken_Render(&run, "EndColumn_Hits"));
    // The hook's list is one longer than the count: 2 for one record, 3 for two. Where the record
    // is missing, or count asks for more records than were given, the answer is blank; a probe
    // that had been called would have left its name.
    struct Hooked {
        const char* token;
        int32_t index, count;
        const char* parameters;
        const char* answer;
    } hooked[] = {
        // The commerce and two-parameter families take the whole call.
        {"Roi_Name", 0, 1, "Roi:spring", "roi|2|spring"},
        {"Query2D_Anything", 0, 2, "Row:1;Query2D:3", "query2d|3"},
        {"Roi_Name", 0, 0, "", ""},  // record 0 is not Roi
        {"Roi_Name", 0, 2, "", ""},  // fewer elements than count
        {"Label", 0, 0, "", ""},
        {"NoSuchWord", 0, 0, "", ""},
    };
    for (const Hooked& c : hooked) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(Ask(c.token, c.index, c.count, c.parameters), c.answer);
    }
}

TEST_F(TokenDispatchTest, WithoutRenderersTheirWordsAnswerBlanks) {
    // No renderer of the commerce family is installed; the run's tables
    // are empty.
    for (const char* token : {"TopBrowsersHits", "TopPathsSubEntry", "TopAds_Views_Hits", "Roi_Name",
                              "TopBandwidthInterval"}) {
        SCOPED_TRACE(token);
        EXPECT_EQ(Ask(token, 0, 0, ""), "");
    }
    EXPECT_EQ(Ask("SummaryByHourMostActiveHour"), "");
    // Without hits the share is 0, where the most active hour above is blank.
    EXPECT_EQ(Ask("TopHoursWorkHoursAsPercent"), "0");
    // An answer that fills the whole buffer is terminated inside it.
    TokenRendererHooks unterminated;
    unterminated.roi = &UnterminatedRoi;
    engine.SetWiring(unterminated);
    // UnterminatedRoi writes over all the room it is given, so the text can end only because the
    // dispatcher puts a zero in the last of the 8 bytes, which leaves 7 letters. The dispatcher is
    // called directly to have a buffer this small.
    char answer[8];
    DispatchReportToken(&run, "Roi_Name", answer, sizeof answer, 0, 1, "Roi:x");
    EXPECT_STREQ(answer, "xxxxxxx");
}

TEST_F(TokenDispatchTest, MarkersTextsAndQueries) {
    context->description = "Shop site";
    context->title = "March report";
    context->creationTimeText = "Friday, March 01, 2024";
    context->homeCountry = "US";
    context->creationTime = static_cast<uint32_t>(std::time(nullptr));
    // The only query row has number 0. Its name carries the parameter after the question mark,
    // which is what TopQueriesParameterName answers.
    AddRow(TopQueries, "/search.asp?q", 4);
    struct Case {
        const char* token;
        int32_t index, count;
        const char* parameters;
        const char* answer;
    } cases[] = {
        {"BeginColumn_Hits", 0, 0, "", "%%BookMarkColumn%%"},
        {"BeginLongDescription", 0, 0, "", "%%BookMarkColumn%%"},
        {"EndLongDescription", 0, 0, "", ""},  // the default style shows long descriptions
        {"EndShortDescription", 0, 0, "", "%%RemoveColumn%%"},
        {"TitleLogDescription", 0, 0, "", "Shop site"},
        {"ReportHeader", 0, 0, "", "March report"},
        {"HeaderGeneratedOn", 0, 0, "", "Friday, March 01, 2024"},
        {"HeaderCountry", 0, 0, "", "US"},
        {"TopQueriesDesc", 0, 1, "TopQueries:0", "/search.asp?q"},
        {"TopQueriesDesc", 1, 1, "TopQueries:0", "&nbsp"},
        {"TopQueriesDesc", 0, 1, "TopQueries:5", ""},
        {"TopQueriesParameterName", 0, 1, "TopQueries:0", "q"},
        {"TopQueriesParameterValueHits2", 0, 1, "TopQueries:0", ""},
        {"TopSearchEnginesKeywordDetailHits", 0, 1, "TopSearchEngines:0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.token) + " " + c.parameters);
        EXPECT_EQ(Ask(c.token, c.index, c.count, c.parameters), c.answer);
    }
    EXPECT_NE(Ask("QuorvaneINIFile").find("qvm_log.ini"), std::string::npos);
    // Only the length is compared, 8 characters as in 00:00:00, since the time itself depends on
    // the moment of the test.
    EXPECT_EQ(Ask("ReportProcessTime").size(), 8u);
    // A run without its analysis answers nothing but the markers.
    run.analysis = nullptr;
    EXPECT_EQ(Ask("TitleLogDescription"), "");
    EXPECT_EQ(Ask("BeginColumn_Hits"), "%%BookMarkColumn%%");
    run.analysis = context.get();
}

}  // namespace
ZAN_NAMESPACE_END
