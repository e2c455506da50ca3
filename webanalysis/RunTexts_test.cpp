/*
 * Checks the day values, renamed row names, hour sums, table statistics and region lookup that
 * reports take from a run's context. Each test starts from a new context with its own vocabulary
 * and freshly allocated tables, and sets just the counters, rows or texts it needs. AddRow builds
 * table rows by name, and Token asks for one SummaryByDay value while also checking that the token
 * was recognised. Row order matters in these tests, because ties go to the row added first.
 */
#include "webanalysis/RunTexts.h"

#include <gtest/gtest.h>

#include <string>

#include "webanalysis/GeoRegions.h"
#include "foundation/EngineTestFixture.h"

ZAN_NAMESPACE_BEGIN
namespace {

// A context with the English vocabulary and the 54 tables, as a run has.
class RunTextsTest : public ::testing::Test {
protected:
    // The vocabulary is a copy owned by the context, so a test can change its texts without
    // altering the defaults it compares with. The tables have to be allocated before Table or
    // AddRow is used.
    void SetUp() override {
        context = AnalysisContext_New();
        context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
        ASSERT_EQ(1, TemplateTables_AllocTables(&context->templateTables));
    }
    // The tables are released while the context still exists; the context itself goes with the
    // fixture object, after TearDown.
    void TearDown() override {
        TemplateTables_FreeTables(&context->templateTables, nullptr, false);
    }

    SummaryTable* Table(uint16_t n) { return &context->templateTables.tables[n]; }
    // SummaryTable_FindOrAddName answers the row's index plus one, with 0 for failure, hence the
    // row - 1. Adding a name again raises the hits of its existing row.
    void AddRow(uint16_t table, const char* name, uint32_t hits) {
        uint32_t row = SummaryTable_FindOrAddName(Table(table), name);
        ASSERT_NE(0u, row);
        SummaryTable_Row(Table(table), row - 1)->hits += hits;
    }
    std::string Token(const char* token, int* remove = nullptr) {
        // The "?" shows up in the comparison if a token is accepted but writes nothing.
        char out[100] = "?";
        int removeFlag = 0;
        EXPECT_EQ(1, SummaryByDayToken(context.get(), token, out, sizeof out, remove ? remove : &removeFlag));
        return out;
    }

    std::unique_ptr<AnalysisContext> context;
};

TEST_F(RunTextsTest, SummaryByDayValues) {
    TemplateTables& t = context->templateTables;
    t.weekdayHits = 10000;
    t.weekdayVisits = 900;
    t.weekdayCount = 4;
    t.weekendHits = 3000;
    t.weekendVisits = 100;
    t.weekendCount = 3;  // three weekend days make two weekends
    AddRow(TopWeekdays, "Mon", 40);
    AddRow(TopWeekdays, "Sat", 10);
    AddRow(TopWeekdays, "Tue", 40);
    AddRow(TopWeekdays, "Sun", 10);
    // 10000 hits over 4 weekdays give 2,500, and 900 visits give 225. The second token is in lower
    // case to show that case is ignored.
    EXPECT_EQ("2,500", Token("SummaryByDayAvgHitsOnWeekdays"));
    EXPECT_EQ("225", Token("summarybydayavgusersonweekdays"));
    // The 3 weekend days count as 2 weekends: 3000 / 2 = 1,500 hits and 100 / 2 = 50 visits.
    EXPECT_EQ("1,500", Token("SummaryByDayAvgHitsOnWeekends"));
    EXPECT_EQ("50", Token("SummaryByDayAvgUsersOnWeekends"));
    // Mon and Tue tie at 40, Sat and Sun at 10; the row that was added first must win both times.
    EXPECT_EQ("Mon", Token("SummaryByDayMostActiveDayOfWeek"));
    EXPECT_EQ("Sat", Token("SummaryByDayLeastActiveDayOfWeek"));
    // No day was closed yet.
    EXPECT_EQ("N/A", Token("SummaryByDayLeastActiveDayEverHits"));
    EXPECT_EQ("0", Token("SummaryByDayMostActiveDayEverHits"));
    t.minValue1 = 1234;
    std::snprintf(t.label2, sizeof t.label2, "%s", "Sunday, March 03, 2024");
    EXPECT_EQ("1,234", Token("SummaryByDayLeastActiveDayEverHits"));
    EXPECT_EQ("Sunday, March 03, 2024", Token("SummaryByDayLeastActiveDayEver"));

    // A single weekend day counts as one weekend, so the full 3000 is shown; with no weekend day
    // the answer is 0 rather than a division by zero.
    t.weekendCount = 1;
    EXPECT_EQ("3,000", Token("SummaryByDayAvgHitsOnWeekends"));
    t.weekendCount = 0;
    EXPECT_EQ("0", Token("SummaryByDayAvgHitsOnWeekends"));

    // An unknown token must leave the buffer as it was, which the preset text makes visible.
    char out[10] = "kept";
    int remove = 0;
    EXPECT_EQ(0, SummaryByDayToken(context.get(), "SummaryByDayNothing", out, sizeof out, &remove));
    EXPECT_STREQ("kept", out);
    // Set last, because from here on each known token answers the marker instead of its value.
    context->runLogFormat = 7;
    EXPECT_EQ("%%Remove%%", Token("SummaryByDayAvgHitsOnWeekdays", &remove));
    EXPECT_EQ(1, remove);
}

// The previous vocabulary keeps the default texts while three places of the current one are
// changed, so only rows and labels that use those places may change.
TEST_F(RunTextsTest, StoredNamesTakeTheCurrentLanguage) {
    ReportStrings previous = DefaultReportStrings();
    ReportStrings& current = *context->reportStrings;
    current.shortWeekdays[1] = "Lun";
    current.longMonths[2] = "Mars";
    current.returnCodes[15] = "404 Introuvable";
    AddRow(TopWeekdays, "Mon", 3);
    AddRow(TopWeekdays, "Funday", 1);
    AddRow(TopClientErrors, "404 page or file not found", 2);
    std::snprintf(context->templateTables.label1, sizeof context->templateTables.label1, "%s",
                  "Friday, March 01, 2024");
    std::snprintf(context->templateTables.label2, sizeof context->templateTables.label2, "%s", "March");

    ASSERT_EQ(1, TranslateStoredNames(context.get(), previous));
    uint32_t flags = 0;
    // Looking a row up by its new name, and failing with the old one, shows that the table's
    // lookup follows the rename and not just the text stored in the row.
    EXPECT_NE(0u, SummaryTable_Find(Table(TopWeekdays), "Lun", nullptr, &flags)) << "found under its new name";
    EXPECT_EQ(0u, SummaryTable_Find(Table(TopWeekdays), "Mon", nullptr, &flags));
    EXPECT_NE(0u, SummaryTable_Find(Table(TopWeekdays), "Funday", nullptr, &flags)) << "no previous text: kept";
    EXPECT_NE(0u, SummaryTable_Find(Table(TopClientErrors), "404 Introuvable", nullptr, &flags));
    EXPECT_STREQ("Friday, Mars 01, 2024", context->templateTables.label1);
    EXPECT_STREQ("March", context->templateTables.label2) << "no blank after the name: the text stays";
    EXPECT_FALSE(context->creationTimeText.empty());
}

// The rows for 9 and 10 o'clock fall into the work hours, 5 + 7 = 12, and the row for 20 o'clock
// falls outside them, leaving 11. A table without rows sums to 0.
TEST_F(RunTextsTest, WorkHoursAndAfterHoursSumTheirRows) {
    AddRow(TopHours, "09:00-09:59", 5);
    AddRow(TopHours, "10:00-10:59", 7);
    AddRow(TopHours, "20:00-20:59", 11);
    EXPECT_EQ(12u, SumWorkHoursHits(context.get(), Table(TopHours)));
    EXPECT_EQ(11u, SumAfterHoursHits(context.get(), Table(TopHours)));
    EXPECT_EQ(0u, SumWorkHoursHits(context.get(), Table(TopDocuments)));
}

TEST_F(RunTextsTest, TableStatistics) {
    AddRow(TopDocuments, "/a.html", 1);
    AddRow(TopDocuments, "/bb.html", 1);
    const SummaryTable* t = Table(TopDocuments);
    // Seven and eight characters, each with one more byte for the terminating NUL.
    EXPECT_EQ(8u + 9u, Table_NameBytes(t));
    EXPECT_EQ(0u, Table_SubEntryCount(t));
    EXPECT_EQ(0u, Table_SubEntryBytes(t, TopDocuments));
    // The same rows are measured under another table number, which shows that the number passed
    // in, not the table, selects the rule.
    EXPECT_EQ(2u * 256, Table_SubEntryBytes(t, TopBandwidth));
    // Only a lower bound is checked, since the size of the slot counters comes on top of the 96
    // bytes per row.
    EXPECT_GE(Table_RowBytes(t), 2u * 96);
    EXPECT_NE(nullptr, SummaryTable_CheckedItems(t, 1));
    // With two rows, 1 is the last valid index and 2 is the first one outside; a table without
    // rows refuses index 0 too.
    EXPECT_EQ(nullptr, SummaryTable_CheckedItems(t, 2));
    EXPECT_EQ(nullptr, SummaryTable_CheckedItems(Table(TopUsers), 0));
    EXPECT_EQ(0u, Table_NameBytes(Table(TopUsers)));
}

// The places filled in regionTexts decide the expected names: 1 is Asia, 5 EasternEurope, 7
// NorthAfrica and 12 SubSaharanAfrica. Turkey stands in places 1 and 6, so the lower place must
// win.
TEST_F(RunTextsTest, RegionsGiveTheFirstRegionThatNamesTheWholeCountry) {
    context->regionTexts[1] = "China, Japan, Turkey";
    context->regionTexts[5] = "Russia, Ukraine";
    context->regionTexts[6] = "Israel, Turkey";
    context->regionTexts[7] = "Nigeria, Niger";
    // No blank follows the comma here, so Kenya checks that a name is found directly after the
    // separator, and Bissau that a hyphen does not start a new name.
    context->regionTexts[12] = "Guinea-Bissau,Kenya";
    struct RegionCase {
        const char* country;
        const char* region;
    };
    const RegionCase cases[] = {
        {"Turkey", "Asia"},          // in two regions: the first
        {"Ukraine", "EasternEurope"},
        {"Niger", "NorthAfrica"},    // part of "Nigeria" first, then whole
        {"Nigeria", "NorthAfrica"},
        {"Kenya", "SubSaharanAfrica"},
        {"Bissau", "GeoRegionOther"},  // part of a longer name only
        {"Japa", "GeoRegionOther"},
        {"", "GeoRegionOther"},
    };
    for (const RegionCase& c : cases) {
        // Adds the country to a failure message, as all cases share one assertion.
        SCOPED_TRACE(c.country);
        EXPECT_EQ(c.region, FindGeoRegion(context.get(), c.country));
    }
}

}  // namespace
ZAN_NAMESPACE_END
