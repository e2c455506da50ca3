#include "webanalysis/VisitClosing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "webanalysis/AnalysisContext.h"
#include "analysis/MonthSlots.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportStrings.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/SummaryTable.h"
#include "analysis/TemplateTables.h"
#include "analysis/TimeSlots.h"
#include "webanalysis/AccumulatorSupport.h"
#include "foundation/Engine.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace visit_closing_test {

constexpr uint32_t kSaturday = 1796428800;  // 2026-12-05 00:00 UTC
constexpr uint32_t kMonday = 1796601600;    // 2026-12-07 00:00 UTC
constexpr uint32_t kHour = 3600;

// A context with its tables, 24 hourly slots from Monday 00:00 UTC and every
// table enabled and empty.
class VisitClosingTest : public ::testing::Test {
protected:
    VisitClosingTest() : scope(engine) {}
    Engine engine;
    ScopedEngine scope;

    void SetUp() override {
        context = AnalysisContext_New();
        ASSERT_TRUE(context);
        ASSERT_EQ(TemplateTables_AllocTables(&context->templateTables), 1);
        ASSERT_EQ(SummaryTable_Init(context.get(), context->templateTables.visitorTable, true), 1);
        context->slotCount = 24;
        context->slotLength = kHour;
        context->firstSlotStart = kMonday;
        for (ReportTableDescriptor& d : TheReportTableDescriptors()) {
            d.enabled = 1;
            d.empty = 1;
        }
    }
    void TearDown() override {
        if (context) TemplateTables_FreeTables(&context->templateTables, nullptr, false);
    }

    TemplateTables& day() { return context->templateTables; }
    SummaryTable& table(uint32_t number) { return context->templateTables.tables[number]; }

    // A named row of a table (created when new).
    NameTableItem* Row(uint32_t number, const char* name) {
        uint32_t found = SummaryTable_FindOrAddName(&table(number), name);
        return found ? table(number).items[found - 1] : nullptr;
    }
    // The row of a name, or null when the table has none.
    const NameTableItem* Find(uint32_t number, const char* name) {
        uint32_t flags = 0;
        uint32_t found = SummaryTable_Find(&table(number), name, nullptr, &flags);
        return found ? table(number).items[found - 1] : nullptr;
    }
    std::vector<std::string> Names(uint32_t number) {
        std::vector<std::string> names;
        for (const NameTableItem* row : table(number).items)
            if (row->name) names.push_back(row->name);
        return names;
    }

    // One hit of the current day, as the per-hit analysis counts it.
    void Hit(uint32_t time, bool newVisit = false) {
        AdvanceDayRecord(context.get(), time);
        ++day().dayHits;
        if (newVisit) ++day().dayVisits;
    }

    // A visitor row whose visit ended at lastUse after viewSeconds of page
    // views, having seen the given TopDocuments and TopForms pages.
    NameTableItem* Visitor(const char* name, uint32_t lastUse, uint32_t viewSeconds, uint32_t viewCount,
                           std::initializer_list<const char*> documents = {},
                           std::initializer_list<const char*> forms = {}, uint32_t flags = 0) {
        uint32_t rowFlags = 0;
        uint32_t found = SummaryTable_Insert(context->templateTables.visitorTable, name, nullptr, lastUse, true,
                                             &rowFlags);
        EXPECT_NE(found, 0u);
        NameTableItem* visitor = context->templateTables.visitorTable->items[found - 1];
        visitor->flags = flags;
        visitor->viewSeconds = viewSeconds;
        visitor->viewCount = viewCount;
        Row(VisitorTracking, name);
        for (const char* page : documents) AddPage(visitor, TopDocuments, kKeysDocuments, page, lastUse);
        for (const char* page : forms) AddPage(visitor, TopForms, kKeysForms, page, lastUse);
        return visitor;
    }
    void AddPage(NameTableItem* visitor, uint32_t number, uint32_t list, const char* page, uint32_t time) {
        uint32_t found = SummaryTable_FindOrAddName(&table(number), page);
        ASSERT_NE(found, 0u);
        NameTableItem_AddUniqueKey(visitor, list, static_cast<int32_t>(found - 1));
        visitor->lastPageIsForm = number == TopForms;
        visitor->lastPageRow = static_cast<int32_t>(found - 1);
        visitor->lastPageTime = time;
    }

    std::unique_ptr<AnalysisContext> context;
};

TEST_F(VisitClosingTest, ARunOfOneDayHasOneDayThatIsBothTheBusiestAndTheQuietest) {
    Hit(kMonday + 10 * kHour, true);
    Hit(kMonday + 11 * kHour);
    Hit(kMonday + 12 * kHour, true);
    EXPECT_STREQ(day().dayText, "December 07, 2026");
    EXPECT_EQ(day().dayCount, 0u);

    AdvanceDayRecord(context.get(), 0);
    EXPECT_EQ(day().dayCount, 1u);
    EXPECT_STREQ(day().label1, "December 07, 2026");
    EXPECT_STREQ(day().label2, "December 07, 2026");
    EXPECT_EQ(day().maxValue1, 3u);
    EXPECT_EQ(day().minValue1, 3u);
    EXPECT_EQ(day().maxValue2, 2u);
    EXPECT_EQ(day().minValue2, 2u);
    EXPECT_EQ(day().weekdayCount, 1u);
    EXPECT_EQ(day().weekdayHits, 3u);
    EXPECT_EQ(day().weekdayVisits, 2u);
    EXPECT_EQ(day().weekendCount, 0u);
    EXPECT_EQ(day().dayHits, 0u);
    EXPECT_EQ(day().dayStart, 0u);

    // Closing again changes nothing: the day is gone.
    AdvanceDayRecord(context.get(), 0);
    EXPECT_EQ(day().dayCount, 1u);
}

TEST_F(VisitClosingTest, DaysCloseIntoTheExtremesAndTheWeekdayAndWeekendSums) {
    // Saturday: 2 hits, no visits; Sunday: 5 hits, 1 visit; Monday: 2 hits, 3 visits.
    Hit(kSaturday + 100);
    Hit(kSaturday + 200);
    EXPECT_EQ(day().minValue2, 0xFFFFFFFFu);
    Hit(kSaturday + 86400 + 50, true);
    for (int i = 0; i < 4; ++i) Hit(kSaturday + 86400 + 60 + i);
    // A hit of an earlier day does not reopen Saturday.
    Hit(kSaturday + 300);
    EXPECT_STREQ(day().dayText, "December 06, 2026");
    EXPECT_EQ(day().dayStart, kSaturday + 86400 + 50);
    EXPECT_EQ(day().dayCount, 1u);
    Hit(kMonday + 5, true);
    Hit(kMonday + 6, true);
    ++day().dayVisits;
    AdvanceDayRecord(context.get(), 0);

    EXPECT_EQ(day().dayCount, 3u);
    EXPECT_STREQ(day().label1, "December 06, 2026");  // 6 hits, the earlier hit of Saturday included
    EXPECT_EQ(day().maxValue1, 6u);
    EXPECT_STREQ(day().label2, "December 05, 2026");  // 2 hits; Monday's 2 is a tie and keeps Saturday
    EXPECT_EQ(day().minValue1, 2u);
    EXPECT_STREQ(day().label3, "December 07, 2026");
    EXPECT_EQ(day().maxValue2, 3u);
    EXPECT_STREQ(day().label4, "December 06, 2026");  // Saturday had no visits: never the quietest
    EXPECT_EQ(day().minValue2, 1u);
    EXPECT_EQ(day().weekendCount, 2u);
    EXPECT_EQ(day().weekendHits, 8u);
    EXPECT_EQ(day().weekendVisits, 1u);
    EXPECT_EQ(day().weekdayCount, 1u);
    EXPECT_EQ(day().weekdayHits, 2u);
    EXPECT_EQ(day().weekdayVisits, 3u);
}

TEST_F(VisitClosingTest, ADayWithHitsAndNoVisitsLeavesTheFewestVisitsUnset) {
    Hit(kMonday + 100);
    AdvanceDayRecord(context.get(), 0);
    EXPECT_EQ(day().maxValue1, 1u);
    EXPECT_EQ(day().minValue1, 1u);
    EXPECT_EQ(day().maxValue2, 0u);
    EXPECT_EQ(day().minValue2, 0xFFFFFFFFu);
    EXPECT_STREQ(day().label4, "");
}

TEST_F(VisitClosingTest, TheDayTextFollowsTheVocabularysFormat) {
    context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
    context->reportStrings->intl[kIntlReportActivityTimeFmt] = "%Y-%m-%d";
    Hit(kMonday + 23 * kHour + 3599);
    EXPECT_STREQ(day().dayText, "2026-12-07");
}

// The day text of a day is kept between hits; a format finer than a day
// (hours here) still ends a "day" whenever its text changes, and a change
// of format is seen at once.
TEST_F(VisitClosingTest, TheDayTextFollowsAFormatFinerThanADayAndAChangeOfFormat) {
    context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
    context->reportStrings->intl[kIntlReportActivityTimeFmt] = "%d %H";
    Hit(kMonday + 10 * kHour);
    Hit(kMonday + 10 * kHour + 60);
    EXPECT_STREQ(day().dayText, "07 10");
    Hit(kMonday + 11 * kHour);
    EXPECT_STREQ(day().dayText, "07 11");
    EXPECT_EQ(day().dayCount, 1u);
    EXPECT_EQ(day().maxValue1, 2u);

    context->reportStrings->intl[kIntlReportActivityTimeFmt] = "%Y/%m/%d";
    Hit(kMonday + 11 * kHour + 60);
    EXPECT_STREQ(day().dayText, "2026/12/07");
    context->reportStrings->intl[kIntlReportActivityTimeFmt] = "%Ey %OH:%M";
    Hit(kMonday + 11 * kHour + 120);
    EXPECT_STREQ(day().dayText, "26 11:02");
}

// A later hit of the day the record was left at is passed over only while
// nothing else changed: a date-only format changed in place to another of
// the same length, or a day field put there from elsewhere (a stored day
// read back), still ends the day at that very hit.
TEST_F(VisitClosingTest, ALaterHitOfTheSameDaySeesAChangedFormatOrDayField) {
    context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
    context->reportStrings->intl[kIntlReportActivityTimeFmt] = "%Y-%m-%d";
    Hit(kMonday + 10 * kHour);
    Hit(kMonday + 10 * kHour + 60);
    EXPECT_STREQ(day().dayText, "2026-12-07");
    EXPECT_EQ(day().dayCount, 0u);

    context->reportStrings->intl[kIntlReportActivityTimeFmt] = "%d.%m.%Y";
    Hit(kMonday + 10 * kHour + 120);
    EXPECT_STREQ(day().dayText, "07.12.2026");
    EXPECT_EQ(day().dayCount, 1u);
    EXPECT_EQ(day().maxValue1, 2u);

    std::snprintf(day().dayText, sizeof day().dayText, "Sunday");
    Hit(kMonday + 10 * kHour + 180);
    EXPECT_STREQ(day().dayText, "07.12.2026");
    EXPECT_EQ(day().dayCount, 2u);
}

// A date-only format changed in place to another of the same length ends
// the day at the next hit whatever that length: under a word, one to two
// words (compared at once), and longer.
TEST_F(VisitClosingTest, AFormatChangedToAnotherOfItsLengthEndsTheDayAtAnyLength) {
    context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
    const struct {
        const char* before;
        const char* after;
        const char* text;  // the day's text under the format after
    } cases[] = {{"%d", "%m", "12"},
                 {"%Y-%m-%d", "%d.%m.%Y", "07.12.2026"},
                 {"%Y-%m-%d (%j)", "%Y-%m-%d (%a)", "2026-12-07 (Mon)"},
                 {"%A, %d %B %Y (%j)", "%A, %d %B %Y (%U)", "Monday, 07 December 2026 (49)"}};
    uint32_t minute = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        ASSERT_EQ(std::strlen(c.before), std::strlen(c.after));
        context->reportStrings->intl[kIntlReportActivityTimeFmt] = c.before;
        Hit(kMonday + 60 * minute++);
        Hit(kMonday + 60 * minute++);
        const uint32_t days = day().dayCount;
        context->reportStrings->intl[kIntlReportActivityTimeFmt] = c.after;
        Hit(kMonday + 60 * minute++);
        EXPECT_STREQ(day().dayText, c.text);
        EXPECT_EQ(day().dayCount, days + 1);
        // Under the same format the next hit of the day is passed over.
        Hit(kMonday + 60 * minute++);
        EXPECT_EQ(day().dayCount, days + 1);
    }
}

// A day field put there from elsewhere that differs from the day's text
// only in its last byte ends the day at the next hit, whatever the text's
// length: under one word, ending a word, within the second or the third,
// ending the second, and longer.
TEST_F(VisitClosingTest, ADayFieldChangedInTheLastByteOfItsTextEndsTheDay) {
    context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
    const struct {
        const char* format;
        size_t length;
    } cases[] = {{"%d", 2},           {"%Y%m%d", 8},        {"%Y-%m-%d %Y", 15},
                 {"%Y-%m-%d %Y-", 16}, {"%B %d, %Y %Y", 22}, {"%A %d %B %Y (%Y)", 30}};
    uint32_t minute = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        context->reportStrings->intl[kIntlReportActivityTimeFmt] = c.format;
        Hit(kMonday + 60 * minute++);
        Hit(kMonday + 60 * minute++);
        const std::string text = day().dayText;
        ASSERT_EQ(text.size(), c.length);
        std::string changed = text;
        changed.back() = changed.back() == '#' ? '%' : '#';
        std::snprintf(day().dayText, sizeof day().dayText, "%s", changed.c_str());
        const uint32_t days = day().dayCount;
        Hit(kMonday + 60 * minute++);
        EXPECT_EQ(day().dayText, text);
        EXPECT_EQ(day().dayCount, days + 1);
    }
}

TEST_F(VisitClosingTest, VisitLengthsCountInTheirMinuteRows) {
    struct Case {
        uint32_t seconds;
        uint32_t views;
        const char* row;
    };
    for (const Case& c : {Case{59 * 60 + 59, 4, "59-60"}, Case{61 * 60, 7, "> 60"}, Case{0, 0, "0-1"},
                          Case{60 * 60, 2, "60-61"}}) {
        SCOPED_TRACE(c.row);
        const NameTableItem* before = Find(TopVisitsByDuration, c.row);
        uint32_t visits = before ? before->visits : 0;
        uint32_t hits = before ? before->hits : 0;
        CloseVisit(context.get(), Visitor(c.row, kMonday + 5 * kHour, c.seconds, c.views));
        const NameTableItem* row = Find(TopVisitsByDuration, c.row);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->visits, visits + 1);
        EXPECT_EQ(row->hits, hits + c.views);
    }
    std::vector<std::string> names = Names(TopVisitsByDuration);
    ASSERT_EQ(names.size(), 62u);  // the 61 fixed rows, then "60-61" when first needed
    EXPECT_EQ(names[0], "0-1");
    EXPECT_EQ(names[59], "59-60");
    EXPECT_EQ(names[60], "> 60");
    EXPECT_EQ(names[61], "60-61");
    EXPECT_EQ(TheReportTableDescriptors()[TopVisitsByDuration].empty, 0);
}

TEST_F(VisitClosingTest, PageViewsPerVisitCountInTheirRows) {
    CloseVisit(context.get(), Visitor("a", kMonday + 100, 30, 101));
    CloseVisit(context.get(), Visitor("b", kMonday + 100, 0, 0));
    CloseVisit(context.get(), Visitor("c", kMonday + 100, 30, 100));
    std::vector<std::string> names = Names(TopViewsPerVisit);
    ASSERT_EQ(names.size(), 101u);
    EXPECT_EQ(names.front(), "1");
    EXPECT_EQ(names.back(), "> 100");
    EXPECT_EQ(Find(TopViewsPerVisit, "> 100")->visits, 1u);
    EXPECT_EQ(Find(TopViewsPerVisit, "100")->visits, 1u);
    uint32_t total = 0;
    for (const NameTableItem* row : table(TopViewsPerVisit).items) total += row->visits;
    EXPECT_EQ(total, 2u);  // the visit without page views is not counted
}

TEST_F(VisitClosingTest, AVisitOverTwoAndAHalfSlotsAddsItsSecondsToEachSlot) {
    // Begins exactly at the start of slot 1 and lasts 2.5 slots; a new cookie.
    uint32_t begin = kMonday + kHour;
    CloseVisit(context.get(), Visitor("v", begin + 5 * kHour / 2, 5 * kHour / 2, 3, {}, {}, kRowSentCookie));
    // A visit inside slot 5, from a returning visitor.
    CloseVisit(context.get(), Visitor("w", kMonday + 5 * kHour + 700, 600, 2, {}, {},
                                      kRowSentCookie | kRowFirstHitCookie));

    std::vector<std::string> names = Names(UserSessionStats);
    EXPECT_EQ(names, (std::vector<std::string>{"Visitors", "Unique Visitors", "First-Time Visitors",
                                               "Visitor Minutes"}));
    const NameTableItem* minutes = Find(UserSessionStats, "Visitor Minutes");
    const NameTableItem* visitors = Find(UserSessionStats, "Visitors");
    const NameTableItem* firstTime = Find(UserSessionStats, "First-Time Visitors");
    EXPECT_EQ(minutes->hitSlots.Get(0), 0u);
    EXPECT_EQ(minutes->hitSlots.Get(1), kHour);
    EXPECT_EQ(minutes->hitSlots.Get(2), kHour);
    EXPECT_EQ(minutes->hitSlots.Get(3), kHour / 2);
    EXPECT_EQ(minutes->hitSlots.Get(4), 0u);
    EXPECT_EQ(minutes->hitSlots.Get(5), 600u);
    for (uint32_t slot : {1u, 2u, 3u, 5u}) EXPECT_EQ(visitors->hitSlots.Get(slot), 1u) << slot;
    EXPECT_EQ(visitors->hitSlots.Get(4), 0u);
    for (uint32_t slot : {1u, 2u, 3u}) EXPECT_EQ(firstTime->hitSlots.Get(slot), 1u) << slot;
    EXPECT_EQ(firstTime->hitSlots.Get(5), 0u);
}

TEST_F(VisitClosingTest, AVisitOfOneMomentCountsInTheSlotThatHoldsIt) {
    // One page at the first second of slot 3, one in the middle of slot 6:
    // each visit counts once, in its own slot, with no seconds.
    CloseVisit(context.get(), Visitor("v", kMonday + 3 * kHour, 0, 1, {}, {}, 0));
    CloseVisit(context.get(), Visitor("w", kMonday + 6 * kHour + 900, 0, 1, {}, {}, 0));
    const NameTableItem* visitors = Find(UserSessionStats, "Visitors");
    ASSERT_NE(visitors, nullptr);
    EXPECT_EQ(visitors->hits, 2u);
    EXPECT_EQ(visitors->hitSlots.Get(2), 0u);
    EXPECT_EQ(visitors->hitSlots.Get(3), 1u);
    EXPECT_EQ(visitors->hitSlots.Get(6), 1u);
    EXPECT_EQ(Find(UserSessionStats, "Visitor Minutes")->hitSlots.Get(3), 0u);
}

// A visit of one moment on a slot's edges, past the last slot, before the
// first, and on a stored day (where nothing goes on from the slot before):
// the slot it counts in, or none.
TEST_F(VisitClosingTest, AVisitOfOneMomentAtTheEdgesOfTheSlots) {
    struct Case {
        const char* what;
        uint16_t kind;
        uint32_t time;
        int slot;  // -1: no slot
    };
    for (const Case& c : {Case{"first second of slot 0", 0, kMonday, 0},
                          Case{"last second of slot 0", 0, kMonday + kHour - 1, 0},
                          Case{"last second of the last slot", 0, kMonday + 24 * kHour - 1, 23},
                          Case{"first second after the last slot", 0, kMonday + 24 * kHour, -1},
                          Case{"a second before the first slot", 0, kMonday - 1, -1},
                          Case{"a stored day's slot 1", kStoredDaySlotKind, kMonday + kHour, 1}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        context->slotKind = c.kind;
        CloseVisit(context.get(), Visitor("v", c.time, 0, 1, {}, {}, kRowSentCookie));
        // The four rows are made all the same, and no row of visits going on.
        EXPECT_EQ(Names(UserSessionStats), (std::vector<std::string>{"Visitors", "Unique Visitors",
                                                                     "First-Time Visitors", "Visitor Minutes"}));
        const NameTableItem* visitors = Find(UserSessionStats, "Visitors");
        const NameTableItem* firstTime = Find(UserSessionStats, "First-Time Visitors");
        const NameTableItem* minutes = Find(UserSessionStats, "Visitor Minutes");
        ASSERT_TRUE(visitors && firstTime && minutes);
        EXPECT_EQ(visitors->hits, c.slot < 0 ? 0u : 1u);
        EXPECT_EQ(firstTime->hits, visitors->hits);
        for (uint32_t slot = 0; slot < SlotCounter::kSlots; ++slot) {
            uint32_t counted = static_cast<int>(slot) == c.slot ? 1u : 0u;
            EXPECT_EQ(visitors->hitSlots.Get(slot), counted) << slot;
            EXPECT_EQ(firstTime->hitSlots.Get(slot), counted) << slot;
            EXPECT_EQ(minutes->hitSlots.Get(slot), 0u) << slot;
        }
    }
}

// The rows a visit counts in are named in the run's vocabulary; a text the
// vocabulary leaves empty keeps its English name.
TEST_F(VisitClosingTest, RowsAreNamedInTheRunsVocabularyOrInEnglish) {
    context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
    context->reportStrings->generic[kGenericVisitors] = "Besucher";
    context->reportStrings->generic[kGenericVisitorMinutes] = "";
    context->reportStrings->generic[kGenericUnknownVisitors] = "Unbekannt";
    CloseVisit(context.get(), Visitor("v", kMonday + kHour + 30, 20, 2));
    CloseVisit(context.get(), Visitor("w", kMonday + 2 * kHour, 0, 1));
    EXPECT_EQ(Names(UserSessionStats), (std::vector<std::string>{"Besucher", "Unique Visitors",
                                                                 "First-Time Visitors", "Visitor Minutes"}));
    EXPECT_EQ(Find(UserSessionStats, "Besucher")->hits, 2u);
    EXPECT_EQ(Find(UserSessionStats, "Visitor Minutes")->hitSlots.Get(1), 20u);
    EXPECT_EQ(Names(NewVsReturningUsers), (std::vector<std::string>{"Unbekannt"}));
    EXPECT_EQ(Find(NewVsReturningUsers, "Unbekannt")->visits, 2u);
}

TEST_F(VisitClosingTest, UniqueVisitorsCountEachVisitorOncePerSlotWithHits) {
    NameTableItem_CountHit(Row(VisitorTracking, "a"), 0);
    NameTableItem_CountHit(Row(VisitorTracking, "a"), 0);
    NameTableItem_CountHit(Row(VisitorTracking, "a"), 2);
    NameTableItem_CountHit(Row(VisitorTracking, "b"), 2);
    // Hits without a counted visit make no rows: no section of zeros.
    FillUserSessionStats(context.get());
    EXPECT_TRUE(Names(UserSessionStats).empty());
    EXPECT_EQ(TheReportTableDescriptors()[UserSessionStats].empty, 1);

    CloseVisit(context.get(), Visitor("a", kMonday + 100, 0, 1));
    FillUserSessionStats(context.get());
    const NameTableItem* unique = Find(UserSessionStats, "Unique Visitors");
    ASSERT_TRUE(unique);
    EXPECT_EQ(unique->hitSlots.Get(0), 1u);
    EXPECT_EQ(unique->hitSlots.Get(1), 0u);
    EXPECT_EQ(unique->hitSlots.Get(2), 2u);
    EXPECT_EQ(Names(UserSessionStats).size(), 4u);
}

// Enough visitors in one slot to widen the row's counter past a byte, a
// few in another, and a row holding counts already: each slot adds its
// visitors to what the row held.
TEST_F(VisitClosingTest, UniqueVisitorsOfManyVisitorsAddUpPastAByte) {
    CloseVisit(context.get(), Visitor("first", kMonday + 100, 0, 1));
    NameTableItem_CountHit(Row(VisitorTracking, "first"), 0);
    for (int i = 0; i < 300; ++i) NameTableItem_CountHit(Row(VisitorTracking, ("a" + std::to_string(i)).c_str()), 1);
    for (int i = 0; i < 3; ++i) NameTableItem_CountHit(Row(VisitorTracking, ("b" + std::to_string(i)).c_str()), 31);
    NameTableItem* unique = Row(UserSessionStats, "Unique Visitors");
    ASSERT_TRUE(unique);
    NameTableItem_CountHit(unique, 31);
    NameTableItem_CountHit(unique, 2);
    FillUserSessionStats(context.get());
    EXPECT_EQ(unique->hitSlots.Get(0), 1u);
    EXPECT_EQ(unique->hitSlots.Get(1), 300u);
    EXPECT_EQ(unique->hitSlots.Get(2), 1u);
    EXPECT_EQ(unique->hitSlots.Get(31), 1u) << "the day's 24 slots end before slot 31: only what it held";
    EXPECT_EQ(unique->hits, 2u + 1u + 300u);
}

// Only a stored day (its 24 hours) keeps the rows of visits going on from
// the hour before; a direct run whose range picks a scale never does, the
// quarters of a run over years included.
TEST_F(VisitClosingTest, OnlyAStoredDayCountsVisitsGoingOnFromTheSlotBefore) {
    const std::vector<std::string> plain{"Visitors", "Unique Visitors", "First-Time Visitors", "Visitor Minutes"};
    struct Case {
        const char* what;
        uint16_t kind;
        uint16_t slots;
        uint32_t length;
        bool goingOn;
    };
    for (const Case& c : {Case{"quarters of years", 19, 32, 7889400, false},
                          Case{"hours of one day", 0, 24, kHour, false},
                          Case{"a stored day", kStoredDaySlotKind, 24, kHour, true}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        context->slotKind = c.kind;
        context->slotCount = c.slots;
        context->slotLength = c.length;
        // A visit over the end of slot 0 into slot 1.
        uint32_t end = kMonday + c.length + 60;
        CloseVisit(context.get(), Visitor("v", end, 120, 2, {}, {}, kRowSentCookie));
        std::vector<std::string> names = Names(UserSessionStats);
        if (!c.goingOn) {
            EXPECT_EQ(names, plain);
            continue;
        }
        ASSERT_EQ(names.size(), 6u);
        EXPECT_EQ(names[4], kVisitorsGoingOnRow);
        EXPECT_EQ(Find(UserSessionStats, kVisitorsGoingOnRow)->hitSlots.Get(1), 1u);
    }
    // The mark is no scale's position; its slots read as the hourly scale's.
    EXPECT_EQ(IntervalScaleAt(nullptr, kStoredDaySlotKind), IntervalScaleAt(nullptr, 0));
    EXPECT_GT(kStoredDaySlotKind, IntervalScaleCount(nullptr));
}

TEST_F(VisitClosingTest, AVisitorExcludedByTheVisitFilterAddsOnlyItsTrackingVisit) {
    NameTableItem* visitor = Visitor("10.0.0.1", kMonday + 3 * kHour, 120, 3, {"/a.html"}, {},
                                     kRowFailedVisitFilters | kRowSentCookie);
    CloseVisit(context.get(), visitor);
    const NameTableItem* tracked = Find(VisitorTracking, "10.0.0.1");
    EXPECT_EQ(tracked->visits, 1u);
    EXPECT_EQ(tracked->visitSlots.Get(3), 1u);
    for (uint32_t t : {NewVsReturningUsers, TopExit, TopSinglePage, TopVisitsByDuration, TopViewsPerVisit,
                       UserSessionStats}) {
        SCOPED_TRACE(ReportTableName(t));
        EXPECT_TRUE(Names(t).empty());
    }
    EXPECT_EQ(day().timedVisits, 0u);
}

// A close counts in the VisitorTracking row its hits were counted in only
// while that row bears the visitor's name: a row remembered for another
// visitor, a name of another length there, or a row number past the table
// send it to the row of its own name.
TEST_F(VisitClosingTest, AVisitCountsInTheTrackingRowOfItsOwnNameWhateverWasRemembered) {
    NameTableItem* a = Visitor("10.0.0.1", kMonday + 3 * kHour, 120, 3);
    NameTableItem* b = Visitor("10.0.0.2", kMonday + 4 * kHour, 120, 3);
    NameTableItem* c = Visitor("10.0.0.33", kMonday + 5 * kHour, 120, 3);
    auto rowNumber = [&](const char* name) {
        const RowArray& items = table(VisitorTracking).items;
        return static_cast<uint32_t>(std::find(items.begin(), items.end(), Find(VisitorTracking, name)) - items.begin());
    };
    accumulate::RememberVisitorTrackingRow(context.get(), a, rowNumber("10.0.0.1"));
    accumulate::RememberVisitorTrackingRow(context.get(), b, rowNumber("10.0.0.1"));
    accumulate::RememberVisitorTrackingRow(context.get(), c, rowNumber("10.0.0.2"));
    CloseVisit(context.get(), a);
    CloseVisit(context.get(), b);
    CloseVisit(context.get(), c);
    EXPECT_EQ(Find(VisitorTracking, "10.0.0.1")->visitSlots.Get(3), 1u);
    EXPECT_EQ(Find(VisitorTracking, "10.0.0.2")->visitSlots.Get(4), 1u);
    EXPECT_EQ(Find(VisitorTracking, "10.0.0.33")->visitSlots.Get(5), 1u);

    NameTableItem* d = Visitor("10.0.0.4", kMonday + 6 * kHour, 120, 3);
    accumulate::RememberVisitorTrackingRow(context.get(), d, 1000);
    CloseVisit(context.get(), d);
    for (const char* name : {"10.0.0.1", "10.0.0.2", "10.0.0.33", "10.0.0.4"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Find(VisitorTracking, name)->visits, 1u);
    }
}

// An exit row is named by its page cut to 1023 bytes: pages whose names
// differ only past that end in one row; a shorter name stands as it is.
TEST_F(VisitClosingTest, ExitRowsOfLongPageNamesAreCutTo1023Bytes) {
    const std::string base(1022, 'p');
    struct Case {
        const char* what;
        std::string page;
        std::string exitRow;
    };
    const Case cases[] = {{"1022 bytes", base, base},
                          {"1023 bytes", base + "a", base + "a"},
                          {"1024 bytes", base + "ab", base + "a"},
                          {"2000 bytes, another tail", base + "a" + std::string(977, 'c'), base + "a"},
                          {"short", "/index.html", "/index.html"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string visitor = "v" + std::to_string(n++);
        CloseVisit(context.get(), Visitor(visitor.c_str(), kMonday + kHour, 0, 1, {c.page.c_str()}));
    }
    std::vector<std::string> names = Names(TopExit);
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{"/index.html", base, base + "a"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Find(TopExit, (base + "a").c_str())->visits, 3u);
    EXPECT_EQ(Find(TopExit, base.c_str())->visits, 1u);
    // The single-page rows keep the whole names.
    EXPECT_EQ(Names(TopSinglePage).size(), 5u);
}

// A closed visit counts in the slot of its last use, its exit page in the
// slot of its last page view: times after the range wrap around into the
// slots, as do times before it (in unsigned arithmetic); in a month mode the
// slot is the time's month.
TEST_F(VisitClosingTest, AClosedVisitCountsInTheSlotOfItsLastUseAndItsExitInThatOfItsLastPage) {
    struct Case {
        const char* name;
        uint32_t lastUse;
        uint32_t lastPage;
        uint32_t slot;
        uint32_t pageSlot;
    };
    const Case cases[] = {
        {"same time", kMonday + 5 * kHour, kMonday + 5 * kHour, 5, 5},
        {"page before", kMonday + 7 * kHour, kMonday + 6 * kHour + 59, 7, 6},
        {"a day later", kMonday + 27 * kHour, kMonday + 26 * kHour, 3, 2},
        // (2^32 - 3600) mod 86400 = 19696: the sixth slot.
        {"before the range", kMonday - kHour, kMonday - kHour, 5, 5},
    };
    for (const Case& c : cases) {
        NameTableItem* visitor = Visitor(c.name, c.lastUse, 0, 1, {c.name});
        visitor->lastPageTime = c.lastPage;
        CloseVisit(context.get(), visitor);
        const NameTableItem* tracking = Find(VisitorTracking, c.name);
        ASSERT_TRUE(tracking) << c.name;
        EXPECT_EQ(tracking->visitSlots.Get(c.slot), 1u) << c.name;
        const NameTableItem* exit = Find(TopExit, c.name);
        ASSERT_TRUE(exit) << c.name;
        EXPECT_EQ(exit->hitSlots.Get(c.pageSlot), 1u) << c.name;
    }

    const char* saved = std::getenv("TZ");
    const std::string savedZone = saved ? saved : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    SetMonthTable(kSaturday - 334 * 86400, 12);  // from January 2026 (2026-01-05)
    SetRealtimeMonthMode(MonthMode::kTwelve);
    NameTableItem* march = Visitor("march", kSaturday - 270 * 86400, 0, 1, {"march"});  // 2026-03-10
    CloseVisit(context.get(), march);
    EXPECT_EQ(Find(VisitorTracking, "march")->visitSlots.Get(2), 1u);
    EXPECT_EQ(Find(TopExit, "march")->hitSlots.Get(2), 1u);
    SetRealtimeMonthMode(MonthMode::kNone);
    ClearMonthTable();
    if (saved)
        ::setenv("TZ", savedZone.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST_F(VisitClosingTest, ExitPagesSinglePagesAndNewOrReturningVisitors) {
    // One document: a single-page visit ending on it.
    CloseVisit(context.get(), Visitor("one", kMonday + 2 * kHour, 0, 1, {"/only.html"}));
    // One document and one form: not a single-page visit; it ends on the form.
    CloseVisit(context.get(), Visitor("two", kMonday + 2 * kHour, 40, 2, {"/a.html"}, {"/form.cgi"},
                                      kRowSentCookie));
    // One form alone: a single-page visit on the form.
    CloseVisit(context.get(), Visitor("form", kMonday + 4 * kHour, 0, 0, {}, {"/form.cgi"},
                                      kRowSentCookie | kRowFirstHitCookie));
    // Two documents, ending on the second.
    CloseVisit(context.get(), Visitor("many", kMonday + 4 * kHour, 300, 2, {"/a.html", "/only.html"}));
    // No pages: no exit page.
    CloseVisit(context.get(), Visitor("none", kMonday + 4 * kHour, 0, 0));

    EXPECT_EQ(Names(TopSinglePage), (std::vector<std::string>{"/only.html", "/form.cgi"}));
    EXPECT_EQ(Find(TopSinglePage, "/only.html")->visits, 1u);
    EXPECT_EQ(Find(TopSinglePage, "/only.html")->hitSlots.Get(2), 1u);
    EXPECT_EQ(Find(TopSinglePage, "/form.cgi")->hits, 1u);

    EXPECT_EQ(Names(TopExit), (std::vector<std::string>{"/only.html", "/form.cgi"}));
    EXPECT_EQ(Find(TopExit, "/only.html")->visits, 2u);
    EXPECT_EQ(Find(TopExit, "/form.cgi")->visits, 2u);
    EXPECT_EQ(Find(TopExit, "/form.cgi")->hitSlots.Get(2), 1u);
    EXPECT_EQ(Find(TopExit, "/form.cgi")->hitSlots.Get(4), 1u);

    EXPECT_EQ(Find(NewVsReturningUsers, "Unknown")->visits, 3u);
    EXPECT_EQ(Find(NewVsReturningUsers, "New Users")->visits, 1u);
    EXPECT_EQ(Find(NewVsReturningUsers, "Returning Users")->visits, 1u);
    EXPECT_EQ(TheReportTableDescriptors()[NewVsReturningUsers].empty, 0);

    EXPECT_EQ(day().timedVisits, 2u);  // "two" and "many": page views and a length
    EXPECT_EQ(day().visitSeconds, 340u);
}

TEST_F(VisitClosingTest, ASinglePageVisitEndingOnAnotherPageCountsEachPageInItsOwnTable) {
    // A visit of one document whose last page is another: another document,
    // or the form of the same row number. The exit is the last page, the
    // single page the one document.
    ASSERT_TRUE(Row(TopDocuments, "/one.html"));  // row 0 of both page tables
    ASSERT_TRUE(Row(TopForms, "/send.cgi"));
    ASSERT_TRUE(Row(TopDocuments, "/other.html"));
    struct Case {
        const char* visitor;
        bool lastIsForm;
        int32_t lastRow;
        const char* exit;
    };
    const Case cases[] = {{"other document", false, 1, "/other.html"}, {"form of the same row", true, 0, "/send.cgi"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visitor);
        NameTableItem* visitor = Visitor(c.visitor, kMonday + kHour, 0, 1, {"/one.html"});
        visitor->lastPageIsForm = c.lastIsForm;
        visitor->lastPageRow = c.lastRow;
        CloseVisit(context.get(), visitor);
        ASSERT_NE(Find(TopExit, c.exit), nullptr);
        EXPECT_EQ(Find(TopExit, c.exit)->visits, 1u);
    }
    EXPECT_EQ(Names(TopSinglePage), (std::vector<std::string>{"/one.html"}));
    EXPECT_EQ(Find(TopSinglePage, "/one.html")->visits, 2u);
    EXPECT_EQ(Find(TopExit, "/one.html"), nullptr);
}

TEST_F(VisitClosingTest, VisitsEndingOnPagesOfLikeRowNumbersCountInTheirOwnRows) {
    // Pages whose rows are 32 and 64 apart, and a form of the same row
    // number as a document: exit and single-page rows are often found
    // where the row of the page last counted stood.
    std::vector<std::string> pages;
    for (int i = 0; i < 70; ++i) pages.push_back("/page" + std::to_string(i) + ".html");
    for (const std::string& page : pages) ASSERT_TRUE(Row(TopDocuments, page.c_str()));
    ASSERT_TRUE(Row(TopForms, pages[1].c_str()));  // the same name, in the forms table
    struct End {
        const char* visitor;
        int page;
        bool form;
    };
    const End ends[] = {{"a", 1, false}, {"b", 33, false}, {"c", 65, false}, {"d", 1, true},  {"e", 1, false},
                        {"f", 33, false}, {"g", 33, false}, {"h", 1, true},   {"i", 65, false}};
    for (const End& end : ends) {
        SCOPED_TRACE(end.visitor);
        NameTableItem* visitor =
            end.form ? Visitor(end.visitor, kMonday + kHour, 0, 1, {}, {pages[end.page].c_str()})
                     : Visitor(end.visitor, kMonday + kHour, 0, 1, {pages[end.page].c_str()});
        CloseVisit(context.get(), visitor);
    }
    for (uint32_t number : {TopExit, TopSinglePage}) {
        SCOPED_TRACE(ReportTableName(number));
        EXPECT_EQ(Names(number), (std::vector<std::string>{pages[1], pages[33], pages[65]}));
        // A document and a form of one name share the row of the name.
        EXPECT_EQ(Find(number, pages[1].c_str())->visits, 4u);
        EXPECT_EQ(Find(number, pages[33].c_str())->visits, 3u);
        EXPECT_EQ(Find(number, pages[65].c_str())->visits, 2u);
    }
}

TEST_F(VisitClosingTest, CloseAllVisitsClosesEveryOpenVisitorOnce) {
    Visitor("a", kMonday + 100, 0, 1, {"/x.html"});
    Visitor("b", kMonday + 200, 0, 1, {"/x.html"});
    CloseAllVisits(context.get());
    EXPECT_EQ(Find(TopExit, "/x.html")->visits, 2u);
    EXPECT_EQ(Find(NewVsReturningUsers, "Unknown")->visits, 2u);  // the Others row counts nothing
}

TEST_F(VisitClosingTest, FinishingARunClosesTheDayAndTheVisitsAndSortsTheTables) {
    Hit(kMonday + 100, true);
    Visitor("a", kMonday + 100, 0, 1, {"/x.html"});
    Visitor("b", kMonday + 200, 0, 1, {"/y.html"});
    Visitor("c", kMonday + 300, 0, 1, {"/y.html"});
    TheReportTableDescriptors()[TopExit].keepRows = 10;
    ReportRun run;
    run.analysis = context.get();
    FinishAnalysisForSummary(&run);
    run.analysis = nullptr;

    EXPECT_EQ(day().dayCount, 1u);
    EXPECT_STREQ(table(TopExit).items[0]->name, "/y.html");  // sorted: two visits first
    EXPECT_EQ(Find(UserSessionStats, "Unique Visitors") != nullptr, true);

    ReportRun empty;
    FinishAnalysisForSummary(&empty);  // no context: nothing happens
    FinishAnalysisForSummary(nullptr);
}

}  // namespace visit_closing_test
}  // namespace
ZAN_NAMESPACE_END
