// The slot arithmetic of the merge of stored periods, the day record, rows
// with their sub-entries, the referrer map and the paths switches.
#include "webanalysis/PeriodMerge.h"

#include <gtest/gtest.h>

#include <string>

#include "webanalysis/AnalysisContext.h"
#include "analysis/MonthSlots.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/SearchEngines.h"
#include "analysis/SummaryTable.h"
#include "analysis/TemplateTables.h"
#include "analysis/TimeSlots.h"
#include "foundation/EngineTestFixture.h"

// Builds small run and period contexts in memory and calls the single steps of the merge directly,
// without going through MergeIncrementContext. The slot tests need only a context's slot count,
// length and start, while the table tests share a fixture that also allocates both table sets. In
// those tests rows are first counted in the period's hours, then merged, and the run's rows are
// read back in the run's slots. The month mode and the table descriptors are shared state, so the
// tests that depend on them set them first.
ZAN_NAMESPACE_BEGIN
namespace {

// The weekday matters to the day record test: this day counts as a weekday and the one 86400
// seconds later as weekend. As a UTC midnight it also makes every whole hour added to it a slot
// boundary of the period.
constexpr uint32_t kDay1 = 1709856000;  // 2024-03-08 00:00:00 UTC, a Friday

// Sets only the slot geometry, with the range starting exactly at the first slot. The tables are
// not allocated here; a test that merges rows must do that itself.
std::unique_ptr<AnalysisContext> Context(uint16_t slots, uint32_t length, uint32_t firstSlotStart) {
    auto context = AnalysisContext_New();
    context->slotCount = slots;
    context->slotLength = length;
    context->firstSlotStart = firstSlotStart;
    context->rangeStart = firstSlotStart;
    return context;
}

TEST(PeriodSlots, ARangeStartingAtTenThirtySkipsTheFirstTenHours) {
    // The run starts inside the period's hour 10. The slot from 9:00 ends at 10:00 and is skipped,
    // while the one from 10:00 ends at 11:00, after the start, and is kept, hence an offset of 10.
    auto main = Context(24, 3600, kDay1 + 10 * 3600 + 1800);
    auto period = Context(24, 3600, kDay1);
    uint32_t offset = 99;
    Merge_SlotOffset(main.get(), period.get(), &offset);
    EXPECT_EQ(10u, offset);
    // Hour 10 of the first period (counted from startHour 10) is slot 0; the
    // second period's hour h goes to h - 10 + 24 until the slots end.
    EXPECT_EQ(0u, MapPeriodSlot(main.get(), 1, 0, 10 - 10, offset, kDay1));
    EXPECT_EQ(13u, MapPeriodSlot(main.get(), 1, 0, 23 - 10, offset, kDay1));
    // One full period lies before this hour, so 1 x 24 + 0 - 10 gives 14, directly after slot 13,
    // which took the first period's last hour.
    EXPECT_EQ(14u, MapPeriodSlot(main.get(), 1, 1, 0, offset, kDay1 + 86400));
    EXPECT_EQ(23u, MapPeriodSlot(main.get(), 1, 1, 9, offset, kDay1 + 86400));
    // 24 + 10 - 10 is 24, one past the last slot. The mapping does not clamp, so the result has to
    // be checked against the slot count before it is used as an index.
    EXPECT_EQ(24u, MapPeriodSlot(main.get(), 1, 1, 10, offset, kDay1 + 86400));  // beyond the 24 slots

    // The run starts 72 hours after the period does, yet the offset stops at 24, the number of
    // hour slots a period has.
    auto late = Context(24, 3600, kDay1 + 86400 * 3);  // after the whole period
    Merge_SlotOffset(late.get(), period.get(), &offset);
    EXPECT_EQ(24u, offset);
    auto onTime = Context(24, 3600, kDay1);
    Merge_SlotOffset(onTime.get(), period.get(), &offset);
    EXPECT_EQ(0u, offset);
}

// The period index alone decides here. A week is 168 hours or 7 periods, so index 6 gives 6 / 7 =
// 0, index 7 gives 1 and index 20 gives 2; a day slot divides by 1.
TEST(PeriodSlots, DayAndWeekSlotsTakeWholePeriods) {
    struct Case {
        uint32_t slotLength;
        uint32_t index;
        uint32_t expected;
    };
    for (const Case& c : {Case{86400, 0, 0}, Case{86400, 5, 5}, Case{604800, 6, 0}, Case{604800, 7, 1},
                          Case{604800, 20, 2}}) {
        SCOPED_TRACE(std::to_string(c.slotLength) + " " + std::to_string(c.index));
        auto main = Context(32, c.slotLength, kDay1);
        uint32_t hours = HoursPerSlot(main.get());
        // Three hours spread over the day must all give the same slot, because a period is never
        // split between slots of a day or longer.
        for (uint32_t hour : {0u, 13u, 23u}) EXPECT_EQ(c.expected, MapPeriodSlot(main.get(), hours, c.index, hour, 0, kDay1));
    }
}

// HoursPerSlot also writes the rounded length back into the context: 5400 seconds are 1.5 hours,
// which become 2 hours and 7200 seconds. Code that reads slotLength afterwards sees the new value.
TEST(PeriodSlots, ASlotLengthOfWholeHoursIsKeptAndAnyOtherRoundedUp) {
    auto odd = Context(12, 5400, kDay1);
    EXPECT_EQ(2u, HoursPerSlot(odd.get()));
    EXPECT_EQ(7200u, odd->slotLength);
    auto even = Context(12, 7200, kDay1);
    EXPECT_EQ(2u, HoursPerSlot(even.get()));
    EXPECT_EQ(7200u, even->slotLength);
}

TEST(PeriodSlots, MonthModesPutAWholePeriodIntoItsMonth) {
    Engine engine;
    ScopedEngine scope(engine);
    const char* saved = std::getenv("TZ");
    // The zone is copied because the pointer from getenv may no longer be valid once setenv has
    // run. The pointer itself is later tested only for null, which tells an unset TZ from an empty
    // one.
    std::string savedZone = saved ? saved : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    SetMonthTable(1704067200, 12);  // 2024-01-01
    SetRealtimeMonthMode(MonthMode::kTwelve);
    auto main = Context(12, 2629800, 1704067200);
    // The slot comes from the period's start date: March is two months after January, the table's
    // first month. The slot length of 730.5 hours is rounded up to 731.
    EXPECT_EQ(2u, MapPeriodSlot(main.get(), HoursPerSlot(main.get()), 66, 5, 0, kDay1));  // March
    SetMonthTable(1672531200, 24);  // 2023-01-01
    SetRealtimeMonthMode(MonthMode::kTwentyFour);
    // Index 0 would give slot 0 if days were counted. The date gives 12 months of 2023 plus 2,
    // which is 14.
    EXPECT_EQ(14u, MapPeriodSlot(main.get(), 731, 0, 5, 0, kDay1));
    if (saved)
        ::setenv("TZ", savedZone.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// Friday has more hits and Saturday more visits, so the two pairs of labels must come out in
// opposite order: labels 1 and 2 name Friday then Saturday, labels 3 and 4 Saturday then Friday.
TEST(PeriodDayRecord, APeriodsDayClosesIntoTheRunsRecord) {
    TemplateTables main;
    TemplateTables friday;
    std::snprintf(friday.dayText, sizeof friday.dayText, "March 08, 2024");
    friday.dayStart = kDay1 + 3600;
    friday.dayHits = 9;
    friday.dayVisits = 2;
    TemplateTables saturday;
    std::snprintf(saturday.dayText, sizeof saturday.dayText, "March 09, 2024");
    saturday.dayStart = kDay1 + 86400 + 60;
    saturday.dayHits = 4;
    saturday.dayVisits = 3;
    TemplateTables empty;  // a period without hits changes nothing
    MergeDayRecord(&main, &friday);
    // Merged between the two real days on purpose: if it were counted, dayCount would be 3 and the
    // smallest hit count 0 instead of 4.
    MergeDayRecord(&main, &empty);
    MergeDayRecord(&main, &saturday);
    EXPECT_EQ(2u, main.dayCount);
    EXPECT_EQ(1u, main.weekdayCount);
    EXPECT_EQ(9u, main.weekdayHits);
    EXPECT_EQ(1u, main.weekendCount);
    EXPECT_EQ(3u, main.weekendVisits);
    EXPECT_STREQ("March 08, 2024", main.label1);
    EXPECT_EQ(9u, main.maxValue1);
    EXPECT_STREQ("March 09, 2024", main.label2);
    EXPECT_EQ(4u, main.minValue1);
    EXPECT_STREQ("March 09, 2024", main.label3);
    EXPECT_STREQ("March 08, 2024", main.label4);
}

// The run has two day slots and the period is its second day, so each hour of the period maps to
// slot 1 (index 1 / (24 / 24)). Slot 0 stays free to show that earlier counts are left alone.
class PeriodTables : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        main_ = Context(2, 86400, kDay1);
        period_ = Context(24, 3600, kDay1 + 86400);
        ASSERT_EQ(1, TemplateTables_AllocTables(&main_->templateTables));
        ASSERT_EQ(1, TemplateTables_AllocTables(&period_->templateTables));
        slots_.hoursPerSlot = 24;
        slots_.periodIndex = 1;
        slots_.periodStart = kDay1 + 86400;
    }
    void TearDown() override {
        TemplateTables_FreeTables(&main_->templateTables, nullptr, false);
        TemplateTables_FreeTables(&period_->templateTables, nullptr, false);
    }
    SummaryTable& Main(uint16_t t) { return main_->templateTables.tables[t]; }
    SummaryTable& Period(uint16_t t) { return period_->templateTables.tables[t]; }
    // The lookup answers a position counted from 1, with 0 for failure, hence the subtraction. The
    // table holds pointers to its rows, so a row fetched before a merge can still be read after
    // the merge has added others.
    NameTableItem* Row(SummaryTable& table, const char* name) {
        uint32_t found = SummaryTable_FindOrAddName(&table, name);
        return found ? table.items[found - 1] : nullptr;
    }
    std::unique_ptr<AnalysisContext> main_, period_;
    PeriodSlots slots_;
};

TEST_F(PeriodTables, RowsAddTheirCountsHourByHourIntoTheRunsSlots) {
    NameTableItem* old = Row(Main(TopDocuments), "/a.html");
    NameTableItem_CountHitAndVisit(old, 0, true);
    NameTableItem* a = Row(Period(TopDocuments), "/a.html");
    NameTableItem* b = Row(Period(TopDocuments), "/b.html");
    for (uint32_t hour : {0u, 5u, 23u}) NameTableItem_CountHitAndVisit(a, hour, hour == 0);
    NameTableItem_CountHit(b, 7);
    a->viewSeconds = 40;
    a->bytes = 1000;
    ASSERT_EQ(1, MergeTable(main_.get(), &Main(TopDocuments), &Period(TopDocuments), slots_, TopDocuments));
    ASSERT_EQ(2u, Main(TopDocuments).items.size());
    // One hit was already in the run and three come from the period's hours 0, 5 and 23, which
    // together fill slot 1. Visits are 1 + 1, as only hour 0 counted one.
    EXPECT_EQ(4u, old->hits);
    EXPECT_EQ(2u, old->visits);
    EXPECT_EQ(1u, old->hitSlots.Get(0));
    EXPECT_EQ(3u, old->hitSlots.Get(1));
    EXPECT_EQ(1u, old->visitSlots.Get(1));
    EXPECT_EQ(40u, old->viewSeconds);
    EXPECT_EQ(1000.0, old->bytes);
    EXPECT_STREQ("/b.html", Main(TopDocuments).items[1]->name);
    EXPECT_EQ(1u, Main(TopDocuments).items[1]->hitSlots.Get(1));
}

TEST_F(PeriodTables, SubEntriesMergeByKindOfTable) {
    // Per-log-source counters.
    NameTableItem* country = Row(Period(TopCountries), "France");
    auto* counts = static_cast<uint32_t*>(std::calloc(2, sizeof(uint32_t)));
    counts[1] = 3;
    country->subEntries = counts;
    country->subCount = 2;
    country->subKind = SubEntryKind::ServerCounts;
    // Bytes per hour of TopBandwidth.
    NameTableItem* server = Row(Period(TopBandwidth), "shop");
    // The bytes of hour 6 must arrive in the run's slot 1. The row's total is set by hand below
    // because it is merged separately from the hourly values.
    NameTableItem_SlotBytes(server)[6] = 250;
    server->bytes = 250;
    // Search details: a keyword's engines and an engine's keywords.
    NameTableItem* word = Row(Period(TopSearchKeywords), "widgets");
    NameTableItem* engine = Row(Period(TopSearchEngines), "Google");
    ASSERT_EQ(1, SearchDetail_Count(word, engine, true));
    // The run already knows this pair, so the merge has to find the existing detail and add to it;
    // a second detail would make subCount 2.
    NameTableItem* mainWord = Row(Main(TopSearchKeywords), "widgets");
    NameTableItem* mainEngine = Row(Main(TopSearchEngines), "Google");
    ASSERT_EQ(1, SearchDetail_Count(mainWord, mainEngine, false));
    // Path steps.
    NameTableItem* path = Row(Period(TopPaths), "/index.html");
    uint32_t step = SubEntry_FindOrAdd(path, "/products.html");
    ASSERT_NE(0u, step);
    SubEntries(path)[step - 1]->hits = 2;
    SubEntries(path)[step - 1]->users = 1;

    for (uint16_t t : {TopCountries, TopBandwidth, TopSearchKeywords, TopSearchEngines, TopPaths})
        ASSERT_EQ(1, MergeTable(main_.get(), &Main(t), &Period(t), slots_, t)) << t;

    const auto* merged = static_cast<const uint32_t*>(Main(TopCountries).items[0]->subEntries);
    ASSERT_EQ(2u, Main(TopCountries).items[0]->subCount);
    EXPECT_EQ(3u, merged[1]);
    const double* bytes = static_cast<const double*>(Main(TopBandwidth).items[0]->subEntries);
    EXPECT_EQ(250.0, bytes[1]);
    EXPECT_EQ(250.0, Main(TopBandwidth).items[0]->bytes);
    auto* const* engines = static_cast<SearchDetail* const*>(mainWord->subEntries);
    ASSERT_EQ(1u, mainWord->subCount);
    // One hit from each side, even though the keyword and the engine tables were both merged. The
    // single visit is the period's, since the run's own count was made with false.
    EXPECT_EQ(2u, engines[0]->hits);
    EXPECT_EQ(1u, engines[0]->visits);
    SubEntry** steps = SubEntries(Main(TopPaths).items[0]);
    ASSERT_NE(nullptr, steps);
    EXPECT_EQ(2u, steps[0]->hits);
}

TEST_F(PeriodTables, CompaniesMergeTheirDuplicatesAndKeepTheOthersRow) {
    // Initialising with true puts the Others row at position 0. The run's table is not
    // initialised, so its Others row has to come from the merge.
    ASSERT_EQ(1, SummaryTable_Init(period_.get(), &Period(TopCompanies), true));
    NameTableItem_CountHit(Period(TopCompanies).items[0], 3);
    NameTableItem* acme = Row(Period(TopCompanies), "acme.example");
    NameTableItem_CountHit(acme, 3);
    ASSERT_EQ(1, MergeCompaniesTable(main_.get(), &Main(TopCompanies), &Period(TopCompanies), slots_));
    ASSERT_EQ(2u, Main(TopCompanies).items.size());
    EXPECT_TRUE(Main(TopCompanies).items[0]->isOther);
    EXPECT_EQ(1u, Main(TopCompanies).items[0]->hits);
    EXPECT_STREQ("acme.example", Main(TopCompanies).items[1]->name);
}

// The map is indexed by the period's rows and holds positions in the run counted from 0. The two
// tables list the shared sites in different order, so a.example at 0 maps to 1 and b.example at 2
// maps to 0.
TEST_F(PeriodTables, AReferringSiteTheRunLacksMapsToMinusOne) {
    Row(Main(TopReferingSites), "http://b.example");
    Row(Main(TopReferingSites), "http://a.example");
    Row(Period(TopReferingSites), "http://a.example");
    Row(Period(TopReferingSites), "http://c.example");
    Row(Period(TopReferingSites), "http://b.example");
    int32_t* map = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(1, BuildReferrerMap(&Main(TopReferingSites), &Period(TopReferingSites), &map, &count));
    ASSERT_EQ(3u, count);
    EXPECT_EQ(1, map[0]);
    EXPECT_EQ(-1, map[1]);
    EXPECT_EQ(0, map[2]);
    // The map is allocated by BuildReferrerMap and belongs to the caller, who releases it with
    // free.
    std::free(map);
}

TEST_F(PeriodTables, DisabledPathsThroughTheSiteStaySwitchedOff) {
    WriteModuleIni("[Defaults]\r\nDisableTopPathsThroughSite=1\r\n");
    ReportTableDescriptors& d = TheReportTableDescriptors();
    d[TopPaths].enabled = 1;
    d[TopReversePaths].enabled = 1;
    Row(Period(TopPaths), "/index.html");
    Row(Period(TopReversePaths), "/index.html");
    // A switched-off table still answers 1, so it does not count as a failed merge. The INI names
    // only the forward paths; the reverse table, with one row against a cut-off of 10000, is
    // merged normally.
    ASSERT_EQ(1, MergePathTable(TopPaths, main_.get(), period_.get(), 10000, slots_));
    ASSERT_EQ(1, MergePathTable(TopReversePaths, main_.get(), period_.get(), 10000, slots_));
    EXPECT_EQ(0, d[TopPaths].enabled);
    EXPECT_EQ(1, d[TopPaths].empty);
    EXPECT_TRUE(Main(TopPaths).items.empty());
    EXPECT_EQ(1, d[TopReversePaths].enabled);
    EXPECT_EQ(1u, Main(TopReversePaths).items.size());
    // A table above the cut-off is switched off too.
    d[TopReversePaths].enabled = 1;
    // With a cut-off of 0 the period's single row is already too many.
    ASSERT_EQ(1, MergePathTable(TopReversePaths, main_.get(), period_.get(), 0, slots_));
    EXPECT_EQ(0, d[TopReversePaths].enabled);
}

}  // namespace
ZAN_NAMESPACE_END
