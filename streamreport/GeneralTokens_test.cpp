// The general family of the stream report's tokens, through the dispatcher
// the report writer calls.
#include "streamreport/GeneralTokens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportStrings.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "streamreport/TemplateTokens.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace general_tokens_test {

using T = StreamTable;

// What one token lookup gave: the return code, the text up to its terminator, and the marker flag.
// The three are kept apart because a known token may answer 1 with an empty value, and an empty
// value means something else when the flag is raised.
struct Answer {
    int answered;
    std::string value;
    int flag;
};

// Gives each test a new context with its own summary tables and two slots of figures. The run
// points at the profile member, so a test can change the server count after SetUp and the next
// lookup sees it.
class GeneralTokens : public ::testing::Test {
protected:
    void SetUp() override {
        context = AnalysisContext_New();
        ASSERT_TRUE(context);
        ASSERT_EQ(1, TemplateTables_AllocTables(&context->templateTables));
        context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
        // Hour 23, which Analysed fills, is in neither list, so work hours and after hours
        // together come to less than the day's total: 30 and 30 of 90 hits.
        context->reportStrings->workHours = {9, 10};
        context->reportStrings->afterHours = {20};
        context->reportStrings->countries = {{"Germany", "DE"}, {"United States", "US"}};
        context->reportKind = kReportKindDefault;
        context->slotCount = 2;
        run.analysis = context;
        run.profile = &profile;
        // The clearing must come before the server count is set, or it would wipe it.
        std::memset(&profile, 0, sizeof profile);
        profile.Servers.Count = 1;
    }
    void TearDown() override {
        // The run is a member and lives on after TearDown, so its pointer is cleared before the
        // context it refers to is freed.
        run.analysis = nullptr;
        AnalysisContext_Free(context);
    }

    Answer Ask(const std::string& token, uint32_t size = kTokenValueSize) {
        // The buffer starts full of 'x', so a value written without its terminator shows up as
        // trailing letters. strnlen keeps the read inside the buffer in that case.
        std::vector<char> value(size, 'x');
        int flag = 0;
        int answered = GetReportTokenValue(&run, context, token.c_str(), value.data(), size, &flag, nullptr);
        return {answered, std::string(value.data(), strnlen(value.data(), size)), flag};
    }
    SummaryTable* table(uint32_t n) { return &context->templateTables.tables[n]; }
    TemplateTables& totals() { return context->templateTables; }
    // Finds the row of this name or adds it, so asking again for the same name gives the same row.
    // SummaryTable_FindOrAddName counts places from one, hence the step back by one for
    // SummaryTable_Row.
    NameTableItem* Row(uint32_t tableNo, const char* name) {
        SummaryTable* t = table(tableNo);
        return SummaryTable_Row(t, SummaryTable_FindOrAddName(t, name) - 1);
    }
    // The seven day rows of TopWeekdays, Sunday first, as the analysis names
    // them.
    NameTableItem* Day(uint32_t day) { return Row(T::TopWeekdays, context->reportStrings->shortWeekdays[day].c_str()); }
    // The name has to be spelled as the lookups build it, since hour rows are found by name: hour
    // 9 is "09:00-09:59".
    NameTableItem* Hour(uint32_t hour) {
        char name[16];
        std::snprintf(name, sizeof name, "%02u:00-%02u:59", hour, hour);
        return Row(T::TopHours, name);
    }

    // A small analysis: two slots of hits and visits, a week of packets,
    // four hours, two servers.
    void Analysed() {
        TemplateTables& t = totals();
        // The two slots give 100 hits. Less the 10 failed ones below, 90 are left, which is the
        // figure HeaderTotalHits shows and the per-day average divides.
        t.hitsBySlot[0] = 60;
        t.hitsBySlot[1] = 40;
        t.hitsBySlot[2] = 1000;  // past the slot count: never read
        t.failedHitsBySlot[1] = 10;
        t.visitsBySlot[0] = 20;
        // The three origins make 5 + 10 + 5 = 20, which gives the shares 25%, 50% and 25%.
        t.domesticHitsBySlot[0] = 5;
        t.foreignHitsBySlot[0] = 10;
        t.unknownCountryHitsBySlot[1] = 5;
        t.homePageHitsBySlot[1] = 1234;
        // 2048 and 1 make 2049 bytes, one more than two whole kilobytes, so the expected "3KB"
        // shows that a started kilobyte counts.
        t.bytesBySlot[0] = 2048;
        t.bytesBySlot[1] = 1;
        t.pageViews = 12;
        t.packetsSent = 4000;
        t.packetsResent = 1000;
        t.hitsWithoutClientOs = 9;
        t.maxTotalClients = 17;
        // The average is the sum over the number of samples: 150 / 2 gives "75.00%".
        t.qualitySum = 150;
        t.qualityCount = 2;
        // The failed share is taken of the first counter and not of both together: 2 of 8 is 25%,
        // where 2 of 10 would be 20%.
        t.keptCounter1 = 8;
        t.keptCounter2 = 2;
        // The error arrays are indexed by the code's distance from 500 or 400, so index 3 answers
        // for 503. The count 404 below just happens to equal its own code.
        t.serverErrors[3] = 3;
        t.clientErrors[4] = 404;
        // Hits run from 10 to 16, Sunday first. Monday to Friday add up to 65 and the weekend to
        // 10 + 16 = 26, so the weekend's share is 26 of 91, or 28.57%. Packets sent are 20,000 on
        // weekdays and 8,000 at the weekend; with 70 received and 21 resent the grand total is
        // 28,091.
        for (uint32_t day = 0; day < 7; ++day) {
            NameTableItem* row = Day(day);
            row->hits = 10 + day;
            row->visits = day;
            NameTableItem_MakeFigures(row)->packetsSent = 1000 * (day + 1);
            NameTableItem_MakeFigures(row)->packetsReceived = 10;
            NameTableItem_MakeFigures(row)->packetsResent = day;
        }
        // Uneven sample counts tell a weighted average from an average of averages: the week is
        // (90 + 40) / (1 + 2) = 43.33%, while the mean of 90% and 20% would be 55%.
        NameTableItem_MakeFigures(Day(3))->qualitySum = 90;
        NameTableItem_MakeFigures(Day(3))->qualityCount = 1;
        NameTableItem_MakeFigures(Day(0))->qualitySum = 40;
        NameTableItem_MakeFigures(Day(0))->qualityCount = 2;
        // Hours 20 and 23 tie at 30 hits, to show that the earlier one is named the most active.
        const uint32_t hours[] = {9, 10, 20, 23};
        for (uint32_t i = 0; i < 4; ++i) {
            NameTableItem* row = Hour(hours[i]);
            row->hits = i == 3 ? 30 : 10 * (i + 1);  // 09 10, 10 20, 20 30, 23 30
            row->visits = i + 1;
            NameTableItem_MakeFigures(row)->packetsSent = 100;
            NameTableItem_MakeFigures(row)->qualitySum = 50;
            NameTableItem_MakeFigures(row)->qualityCount = 1;
        }
        // Each server's 1,048,575 bytes are one short of 1,024 kilobytes and round up to
        // "1,024KB". The packet total is twice 500 + 20 + 5, or 1,050, and the resent share is 10
        // of 1,000.
        for (const char* name : {"media1", "media2"}) {
            NameTableItem* row = Row(T::TopServerPackets, name);
            NameTableItem_MakeFigures(row)->packetsSent = 500;
            NameTableItem_MakeFigures(row)->packetsReceived = 20;
            NameTableItem_MakeFigures(row)->packetsResent = 5;
            NameTableItem_MakeFigures(row)->bytes64 = 1048575;
        }
        context->description = "Media site";
        context->homePageURL = "http://media.example.test:8080/start";
        context->rangeText = "01/03/2024 - 07/03/2024";
        context->creationTimeText = "07/03/2024 12:00";
        // QuorvanePath answers with the folder of this path, without the file name.
        context->tempPaths[0] = "/opt/qv/Base/Images/TEMP0.HTM";
    }

    ReportRun run;
    AnalysisProfile profile;
    // Made in SetUp and freed in TearDown; null until then.
    AnalysisContext* context = nullptr;
};

// Checks return code, value and flag of each token against one shared set of figures. The return
// code must be 1 for the empty answers too, since that is what tells a known token with nothing to
// say from an unknown one.
TEST_F(GeneralTokens, HeaderStatisticsAndSummaryValues) {
    Analysed();
    struct Case {
        const char* token;
        const char* value;
        int flag;
    };
    const Case cases[] = {
        {"TitleLogDescription", "Media site", 0},
        {"headerwebdomain", "http://media.example.test", 0},
        {"HeaderReportRange", "01/03/2024 - 07/03/2024", 0},
        {"HeaderHomePagePath", "http://media.example.test:8080/start", 0},
        {"HeaderCountry", "United States", 0},
        {"HeaderHomePageHits", "1234", 0},  // a count, no thousands mark
        {"HeaderPageTotalPageImpressions", "12", 0},
        {"HeaderTotalHits", "90", 0},
        {"HeaderTotalBytes", "3KB", 0},
        {"HeaderTotalPackets", "4,000", 0},
        {"HeaderTotalPacketsResent", "1,000", 0},
        {"HeaderTotalPacketsResentPct", "25%", 0},
        {"HeaderTotalUsers", "20", 0},
        {"HeaderUSAUsersPercent", "25%", 0},
        {"HeaderInternationalUsersPercent", "50%", 0},
        {"HeaderOriginUnknownUsersPercent", "25%", 0},
        {"HeaderTotalHitsNoStats", "9", 0},
        {"HeaderTotalHitsNoStatsPct", "10%", 0},
        {"HeaderTotalConcurrentStreams", "17", 0},
        {"HeaderAverageStreamQuality", "75.00%", 0},
        {"HeaderAverageUsersTime", "n/a", 0},
        {"QuorvanePath", "/opt/qv/Base/Images", 0},
        {"MSWordAutoExitOrNot", "", 0},
        {"MSWordAutoPrintOrNot", "", 1},
        {"GeneralStatsEndChapter", "%%Keep%%", 1},
        {"GeneralStatsSomethingElse", "", 0},
        {"ActivityStatsEndSection", "%%Keep%%", 1},
        {"TechnicalStatsTotalHits", "100", 0},
        {"TechnicalStatsSuccessfulHits", "90", 0},
        {"TechnicalStatsFailedHits", "10", 0},
        {"TechnicalStatsFailedHitsAsPercent", "10%", 0},
        {"FormsSubmittedSuccess", "8", 0},
        {"FormsSubmittedFailed", "2", 0},
        {"FormsSubmittedFailedAsPercent", "25%", 0},
        {"WebServerError_503", "3", 0},
        {"WebClientError_404", "404", 0},
        {"WebClientError_400", "0", 0},
        {"SummaryByHourMostActiveHour", "20:00-20:59", 0},  // the earlier of two equal hours
        {"SummaryByHourLeastActiveHour", "09:00-09:59", 0},
        {"TopWeekdaysWeekdayStreams", "65", 0},
        {"TopWeekdaysWeekendStreams", "26", 0},
        {"TopWeekdaysWeekendAsPercent", "28.57%", 0},
        {"TopWeekdaysWeekdayUsers", "15", 0},
        {"TopQualityWeekdaysWeekdayQuality", "90%", 0},
        {"TopQualityWeekdaysWeekendQuality", "20%", 0},
        {"TopQualityWeekdaysTotalQuality", "43.33%", 0},
        {"TopQualityWeekdaysEndChapter", "%%Keep%%", 1},
        {"TopQualityWeekdaysWeekdaySent", "", 0},  // a cell the quality section does not have
        {"TopPacketsWeekdaysWeekdaySent", "20,000", 0},
        {"TopPacketsWeekdaysWeekendReceived", "20", 0},
        {"TopPacketsWeekdaysWeekendResentPercent", "0.07%", 0},
        {"TopPacketsWeekdaysTotalTotal", "28,091", 0},
        {"TopServerPacketsTotalSent", "1,000", 0},
        {"TopServerPacketsTotalResentPercent", "1%", 0},
        {"TopServerPacketsTotalTotal", "1,050", 0},
        {"TopServerHitsSent[1]", "1,024KB", 0},
        {"TopServerHitsTotalSent", "2,048KB", 0},
        {"TopHoursWorkHoursStreams", "30", 0},
        {"TopHoursWorkHoursAsPercent", "33.33%", 0},
        {"TopHoursAfterHoursUsers", "3", 0},
        {"TopQualityHoursAfterHoursQuality", "50%", 0},
        {"TopQualityHoursTotalQuality", "50%", 0},
        {"TopConnectionHoursEndChapter", "%%Keep%%", 1},
        {"TopPacketHoursWorkHoursSent", "200", 0},
        {"TopPacketHoursTotalTotal", "400", 0},
    };
    for (const Case& c : cases) {
        // Names the token in a failure message, which the loop would otherwise hide.
        SCOPED_TRACE(c.token);
        Answer a = Ask(c.token);
        EXPECT_EQ(1, a.answered);
        EXPECT_EQ(c.value, a.value);
        EXPECT_EQ(c.flag, a.flag);
    }
}

// In these two report kinds tokens that speak of users answer the remove marker, while plain hit
// counts still answer. The range lies long in the past, so the current time does not shorten it
// and the day count is the full 2.
TEST_F(GeneralTokens, UsersOnlyTokensAreRemovedFromReferrerAndAgentLogReports) {
    Analysed();
    context->rangeStart = 1000;
    context->rangeEnd = 1000 + 2 * 86400;
    for (uint16_t kind : {kReportKindReferrerLog, kReportKindAgentLog}) {
        context->reportKind = kind;
        for (const char* token : {"HeaderTotalUsers", "HeaderReportRange", "HeaderAverageUsersPerDay",
                                  "TechnicalStatsFailedHits", "SummaryByDayMostActiveDayEver"}) {
            SCOPED_TRACE(testing::Message() << kind << " " << token);
            Answer a = Ask(token);
            EXPECT_EQ("%%Remove%%", a.value);
            EXPECT_EQ(1, a.flag);
        }
        EXPECT_EQ("90", Ask("HeaderTotalHits").value) << "not a users-only token";
        EXPECT_EQ(2u, totals().dayCount) << "the day count is written all the same";
    }
}

// Only the sample counts are set to zero and the quality sums stay as they were, so the answers
// must be decided by the count. A chapter goes when there are no samples, while its cells show
// "n/a".
TEST_F(GeneralTokens, WithoutQualitySamplesTheQualityChaptersGo) {
    Analysed();
    totals().qualityCount = 0;
    totals().maxTotalClients = 0;
    for (uint32_t day = 0; day < 7; ++day) NameTableItem_MakeFigures(Day(day))->qualityCount = 0;
    for (uint32_t hour : {9u, 10u, 20u, 23u}) NameTableItem_MakeFigures(Hour(hour))->qualityCount = 0;
    struct Case {
        const char* token;
        const char* value;
        int flag;
    };
    const Case cases[] = {
        {"HeaderAverageStreamQuality", "%%Remove%%", 1},
        {"HeaderTotalConcurrentStreams", "%%Remove%%", 1},
        {"TopQualityWeekdaysTotalQuality", "n/a", 0},
        {"TopQualityWeekdaysEndChapter", "%%RemoveChapter%%", 1},
        {"TopQualityHoursWorkHoursQuality", "n/a", 0},
        {"TopConnectionHoursEndChapter", "%%RemoveChapter%%", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        Answer a = Ask(c.token);
        EXPECT_EQ(c.value, a.value);
        EXPECT_EQ(c.flag, a.flag);
    }
}

// The days run from the start of the range to the present or to its end, whichever comes first,
// and a started day counts. Ten days and 100 seconds make 11 days, so 90 hits give 8, 12 page
// views give 1 and 20 visits give 1.
TEST_F(GeneralTokens, PerDayAveragesCountTheDaysUpToNow) {
    Analysed();
    uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    // Ten days and a bit have passed of a period that ends in the future.
    context->rangeStart = now - 10 * 86400 - 100;
    context->rangeEnd = now + 100 * 86400;
    EXPECT_EQ("8", Ask("HeaderAverageHitsPerDay").value);  // 90 hits over 11 days
    EXPECT_EQ(11u, totals().dayCount) << "the day count is written into the totals";
    EXPECT_EQ("1", Ask("HeaderAveragePageImprPerDay").value);
    EXPECT_EQ("1", Ask("HeaderAverageUsersPerDay").value);
    // An empty range gives no days, and the average must come out as 0 instead of dividing by
    // zero.
    context->rangeStart = context->rangeEnd = now - 50;
    EXPECT_EQ("0", Ask("HeaderAverageHitsPerDay").value) << "no days";
}

// With one server the chapter is removed whatever the table holds. With two, the table's untouched
// mark decides, so both of its states are tried.
TEST_F(GeneralTokens, TheServerChapterNeedsTwoServers) {
    Analysed();
    Answer one = Ask("ServerStatsEndChapter");
    EXPECT_EQ("%%RemoveChapter%%", one.value);
    EXPECT_EQ(1, one.flag);
    profile.Servers.Count = 2;
    // With two servers the chapter ends as the server statistics table's:
    // it stays when the table has data.
    StreamTableState& bandwidth = TheStreamTables()[T::TopBandwidth];
    // The stream tables' state lies outside the fixture and would carry over into other tests, so
    // it is saved here and put back before the last checks.
    const StreamTableState saved = bandwidth;
    bandwidth.untouched = 1;
    EXPECT_EQ("%%RemoveChapter%%", Ask("ServerStatsEndChapter").value);
    bandwidth.untouched = 0;
    Answer two = Ask("ServerStatsEndChapter");
    bandwidth = saved;
    EXPECT_EQ(1, two.answered);
    EXPECT_EQ("%%Keep%%", two.value);
    EXPECT_EQ(1, two.flag);
}

// Probes the first index past each table, a negative one and very large ones. They still answer 1,
// with the empty value, whereas an index inside the table without bytes gives "0KB". Days 3 and 4
// together hold exactly 1,048,576 bytes, hence "1,024KB" for the weekdays.
TEST_F(GeneralTokens, DayAndServerIndexesOutsideTheirTablesAnswerNothing) {
    Analysed();
    NameTableItem_MakeFigures(Day(3))->bytes64 = 1048575;
    NameTableItem_MakeFigures(Day(4))->bytes64 = 1;
    struct Case {
        const char* token;
        const char* value;
    };
    const Case cases[] = {
        {"TopBytesWeekdaysSent[3]", "1,024KB"}, {"TopBytesWeekdaysSent[4]", "1KB"},
        {"TopBytesWeekdaysSent[5]", "0KB"},     {"TopBytesWeekdaysSent[7]", ""},
        {"TopBytesWeekdaysSent[-1]", ""},       {"TopBytesWeekdaysSent[99999]", ""},
        {"TopBytesWeekdaysPercent[3]", "51174.96%"},  // of the 2,049 bytes the totals hold
        {"TopBytesWeekdaysPercent[9]", ""},     {"TopBytesWeekdaysWeekdaySent", "1,024KB"},
        {"TopServerHitsSent[0]", "1,024KB"},    {"TopServerHitsSent[2]", ""},
        {"TopServerHitsSent[70000]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        Answer a = Ask(c.token);
        EXPECT_EQ(1, a.answered);
        EXPECT_EQ(c.value, a.value);
    }
}

TEST_F(GeneralTokens, SortTokensOrderTheRowsTheCellsRead) {
    Analysed();
    NameTableItem* media1 = Row(T::TopServerPackets, "media1");
    // Added after the two servers of Analysed, this row is not in first place until a sort moves
    // it there. The table holds pointers to its rows, so the pointers kept here stay good while
    // the order changes.
    NameTableItem* busy = Row(T::TopServerPackets, "media3");
    NameTableItem_MakeFigures(busy)->packetsSent = 9000;
    busy->hits = 1;
    media1->hits = 50;
    // The busier stream is added second, so finding it first below proves that the hits sort
    // orders the streams inside a row as well.
    NameTableItem_AddTextCount(media1, "a.rm", 1);
    NameTableItem_AddTextCount(media1, "b.rm", 5);
    Answer sorted = Ask("TopServerPacketsSort");
    EXPECT_EQ(1, sorted.answered);
    EXPECT_EQ("", sorted.value);
    EXPECT_EQ(busy, table(T::TopServerPackets)->items[0]) << "the most packets first";
    Ask("TopServerStreamHitsSort");
    EXPECT_EQ(media1, table(T::TopServerPackets)->items[0]) << "the most hits first";
    EXPECT_STREQ("b.rm", static_cast<TextCount*>(media1->subEntries)[0].text) << "the busiest stream first";
}

struct StatusCall {
    int32_t kind;
    std::string text;
    int32_t flag;
};
// The callback is a plain function without a user argument, so what it hears is kept in a global.
// It outlives a test and has to be cleared before use.
std::vector<StatusCall> gStatusCalls;
int32_t RecordStatus(int32_t kind, const char* text, int32_t flag) {
    // A null text is recorded as "(null)" so that it can be told from the empty text the test
    // expects.
    gStatusCalls.push_back({kind, text ? text : "(null)", flag});
    return 0;
}

TEST_F(GeneralTokens, TheProgressWindowTokenClearsTheHostsProgressText) {
    gStatusCalls.clear();
    // Starts with a letter, so the empty string found later must have been written by the lookup.
    char value[16] = "x";
    int flag = 0;
    EXPECT_EQ(1, GetReportTokenValue(&run, context, "MSWordProgressWindow", value, sizeof value, &flag,
                                     reinterpret_cast<void*>(&RecordStatus)));
    ASSERT_EQ(1u, gStatusCalls.size());
    EXPECT_EQ(0, gStatusCalls[0].kind);
    EXPECT_EQ("", gStatusCalls[0].text);
    EXPECT_EQ(1, gStatusCalls[0].flag);
    EXPECT_STREQ("", value);
    EXPECT_EQ(0, flag);
    EXPECT_EQ(1, GetReportTokenValue(&run, context, "MSWordProgressWindow", value, sizeof value, &flag, nullptr))
        << "without a callback";
}

// The two refusals differ: an unknown word empties the buffer, while a missing context leaves it
// as it was.
TEST_F(GeneralTokens, UnknownWordsAndMissingContextsAnswerNothing) {
    Analysed();
    Answer unknown = Ask("NoSuchToken");
    EXPECT_EQ(0, unknown.answered);
    EXPECT_EQ("", unknown.value);
    EXPECT_EQ(0, unknown.flag);
    char value[8] = "kept";
    int flag = 0;
    EXPECT_EQ(0, GetReportTokenValue(&run, nullptr, "HeaderTotalHits", value, sizeof value, &flag, nullptr));
    EXPECT_STREQ("kept", value);
}

TEST_F(GeneralTokens, EveryValueIsCutToTheBuffer) {
    Analysed();
    context->description = std::string(20000, 'd');
    context->homePageURL = std::string(20000, 'h');
    EXPECT_EQ(kTokenValueSize - 1, Ask("TitleLogDescription").value.size());
    EXPECT_EQ(kTokenValueSize - 1, Ask("HeaderHomePagePath").value.size());
    // Four bytes hold three characters and the terminator, so "4,000" becomes "4,0".
    EXPECT_EQ("4,0", Ask("HeaderTotalPackets", 4).value);
    std::vector<char> one(1, 'x');
    int flag = 0;
    // A buffer of one byte has room for the terminator alone.
    GetReportTokenValue(&run, context, "TitleLogDescription", one.data(), 1, &flag, nullptr);
    EXPECT_EQ('\0', one[0]);
}

}  // namespace general_tokens_test
}  // namespace
ZAN_NAMESPACE_END
