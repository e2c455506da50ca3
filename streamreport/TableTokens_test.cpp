// The table family of the stream report's tokens, through the dispatcher
// the report writer calls.
#include "streamreport/TableTokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/MonthSlots.h"
#include "report/Joinwell.h"
#include "report/JoinwellTestFixture.h"
#include "streamreport/StreamTokenTestFixture.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace table_tokens_test {

using T = StreamTable;

// Each test fills the tables of the fixture's context and then asks tokens. An expectation names
// the token, its value and the marker flag, which is 1 for a control marker or for a row or slot
// that does not exist.
class TableTokensTest : public StreamTokenFixture {};

// The hour figures come from two sources: the bytes of an hour from its row in TopHours, the base
// of the percentages from bytesBySlot.
TEST_F(TableTokensTest, HourBytesAndWaits) {
    NameTableItem_MakeFigures(Hour(T::TopHours, 9))->bytes64 = 2048;
    // A single byte shows the rounding up to whole KB: hour 10 alone reads 1KB, and the work
    // hours, 2048 + 1 bytes, read 3KB.
    NameTableItem_MakeFigures(Hour(T::TopHours, 10))->bytes64 = 1;
    NameTableItem_MakeFigures(Hour(T::TopHours, 23))->bytes64 = 1024;
    // This is the base of the percentages. Hour 9 has 2048 of 4096 bytes, so 50.00%; the three
    // hours together have 3073 of 4096, so 75.02%.
    context->templateTables.bytesBySlot[0] = 4096;
    // The average wait is the buffer time divided by the hits. Hours 9 and 10 give (30 + 15) / 20
    // = 2.25.
    NameTableItem* nine = Hour(T::TopWaitHours, 9);
    NameTableItem_MakeFigures(nine)->bufferTime = 30;
    nine->hits = 10;
    NameTableItem* ten = Hour(T::TopWaitHours, 10);
    NameTableItem_MakeFigures(ten)->bufferTime = 15;
    ten->hits = 10;
    // Hits without any buffer time: they are counted as 4 after-hours hits, and their average is
    // 0.00.
    Hour(T::TopWaitHours, 20)->hits = 4;
    // The index means different things here. Sent[9] addresses the hour itself, while Count[1] of
    // the wait section is answered by hour 10, the second row that was filled.
    Expect({
        {"TopBytesHoursSent[9]", "2KB", 0},
        {"TopBytesHoursSent[10]", "1KB", 0},
        {"TopBytesHoursSent[11]", "0KB", 0},
        {"TopBytesHoursPercent[9]", "50.00%", 0},
        {"TopBytesHoursTotalSent", "4KB", 0},
        {"TopBytesHoursTotalPercent", "75.02%", 0},
        {"TopBytesHoursWorkHoursSent", "3KB", 0},
        {"TopBytesHoursAfterHoursSent", "0KB", 0},
        {"TopBytesHoursAfterHoursPercent", "0.00%", 0},
        {"TopBytesHoursHits[0]", "0", 0},
        {"TopWaitHoursWorkHoursAverage", "2.25", 0},
        {"TopWaitHoursWorkHoursHits", "20", 0},
        {"TopWaitHoursAfterHoursAverage", "0.00", 0},
        {"TopWaitHoursAfterHoursHits", "4", 0},
        {"TopWaitHoursHits[0]", "10", 0},
        {"TopWaitHoursCount[1]", "15", 0},
    });
}

// The labels are computed from the start time, slot length and slot count, and the bytes come from
// bytesBySlot; only the Hits token reads the row of the TopBandwidth table.
TEST_F(TableTokensTest, BandwidthTimelineLabelsAndBytes) {
    context->startTime = 1700006400;  // 00:00 UTC
    context->slotLength = 3600;
    // The slots run from 0 to 3, so Interval[4] is past the end and answers the empty value with
    // the flag raised.
    context->slotCount = 4;
    // The bandwidth is shown in KB with a thousands separator, so this slot reads 1,500. The
    // single byte in the next slot is rounded up to 1, and a slot without bytes reads 0.
    context->templateTables.bytesBySlot[1] = 1024.0 * 1500;
    context->templateTables.bytesBySlot[2] = 1;
    Row(T::TopBandwidth, "media1", 3);
    Expect({
        {"TopBandwidthInterval[2]", "02:00:00 - 02:59:59", 0},
        {"TopBandwidthInterval[4]", "", 1},
        {"TopBandwidthBandwidth[1]", "1,500", 0},
        {"TopBandwidthBandwidth[2]", "1", 0},
        {"TopBandwidthBandwidth[3]", "0", 0},
        {"TopBandwidthHits[0]", "3", 0},
    });
    // With slots of a day the label is a date: the start time falls on 11/15, so slot 1 is 11/16.
    context->slotLength = 86400;
    EXPECT_EQ("11/16", Ask("TopBandwidthInterval[1]").value) << "a day's slot is one date";
    // The month labels take precedence over slotLength, which still holds a day. Index 2 is March
    // because the slots count from January as 0.
    context->calendarSlots = 2;
    context->slotCount = 12;
    EXPECT_EQ("March", Ask("TopBandwidthInterval[2]").value) << "month slots are named";
    EXPECT_EQ(1, Ask("TopBandwidthInterval[12]").flag);
}

// Each table gets its own hit count, so a value read from the wrong table shows up as a wrong
// number.
TEST_F(TableTokensTest, SectionsReadTheirTables) {
    Row(39, "keyword", 3);
    Row(40, "engine", 4);
    // The total of the companies leaves out the "Others" row: it is 5 + 6 = 11, not 111.
    Row(T::TopCompanies, "Others", 100);
    Row(T::TopCompanies, "example.com", 5);
    Row(T::TopCompanies, "example.org", 6);
    AskedRows(T::TopCompanies, 9);
    Row(T::TopWaitStream, "/a.rm", 1);
    // A TopBottom token counts from the end of the table, so its index 0 is this last row with 2
    // hits, where the plain token's index 0 is the first row with 1.
    Row(T::TopWaitStream, "/b.rm", 2);
    Row(T::TopDocuments, "/first.html", 11);
    Row(T::TopDocuments, "/last.html", 12);
    Row(T::TopAuthUsers, "ann", 13);
    SummaryTable* visitors = context->templateTables.visitorTable;
    ASSERT_TRUE(visitors);
    // The look-up's result is one more than the row index, hence the - 1. The row belongs to the
    // visitor table, which is what the TopUserSessions tokens read.
    SummaryTable_Row(visitors, SummaryTable_FindOrAddName(visitors, "10.0.0.9") - 1)->hits = 14;
    Expect({
        {"TopSearchKeywordsHits[0]", "3", 0},
        {"TopSearchEnginesHits[0]", "4", 0},
        {"TopCompaniesTotalHits", "11", 0},
        {"TopWaitStreamHits[0]", "1", 0},
        {"TopBottomWaitStreamHits[0]", "2", 0},
        {"TopDocumentsHits[0]", "11", 0},
        {"TopBottomHits[0]", "12", 0},
        {"TopAuthUsersHits[0]", "13", 0},
        {"TopAuthUsersDesc[0]", "ann", 0},
        {"TopUserSessionsHits[0]", "14", 0},
        {"TopDocumentsEndSection", "%%Keep%%", 1},
        {"TopExitEndSection", "%%Remove%%", 1},
    });
    // A name that no section begins with is answered with 0 and the empty value, which lets the
    // dispatcher go on to the next family.
    TokenAnswer unknown = Ask("NoSuchSectionAtAll");
    EXPECT_EQ(0, unknown.answered);
    EXPECT_EQ("", unknown.value);
}

// The end-of-chapter tokens are asked twice, first with empty tables, when all four remove their
// chapter, and then with figures, when all four keep it.
TEST_F(TableTokensTest, StreamChaptersAndSortTokens) {
    Expect({
        {"TopStreamQualityEndChapter", "%%RemoveChapter%%", 1},
        {"TopPlayRewindForwardEndChapter", "%%RemoveChapter%%", 1},
        {"TopCPUUsageEndChapter", "%%RemoveChapter%%", 1},
        {"TopServerCPUUsageEndChapter", "%%RemoveChapter%%", 1},
    });
    // The view percentage is the viewed seconds over clip length times views: 10 / (100 * 1) = 10%
    // for this row and 90% for the next. The lower one is added first so that the sort has
    // something to change.
    NameTableItem* a = Row(T::TopPlayRewindForward, "/a.rm", 1);
    NameTableItem_MakeFigures(a)->clipLength = 100;
    NameTableItem_MakeFigures(a)->views = 1;
    NameTableItem_MakeFigures(a)->viewedSeconds = 10;
    NameTableItem* b = Row(T::TopPlayRewindForward, "/b.rm", 1);
    NameTableItem_MakeFigures(b)->clipLength = 100;
    NameTableItem_MakeFigures(b)->views = 1;
    NameTableItem_MakeFigures(b)->viewedSeconds = 90;
    NameTableItem_MakeFigures(b)->qualityCount = 1;
    NameTableItem_MakeFigures(b)->qualitySum = 50;
    NameTableItem_MakeFigures(b)->stat3Count = 4;
    NameTableItem_MakeFigures(b)->cpuCount = 2;
    NameTableItem_MakeFigures(Row(T::TopServerPackets, "media1", 1))->cpuCount = 1;
    // The order of this list matters, because the sort token changes the table that later tokens
    // read. Before it /a.rm with 10.00% is first; after it /b.rm with 90.00% is, and the TopBottom
    // token sees 10.00% at the other end.
    Expect({
        {"TopStreamQualityEndChapter", "%%Keep%%", 1},
        {"TopPlayRewindForwardEndChapter", "%%Keep%%", 1},
        {"TopCPUUsageEndChapter", "%%Keep%%", 1},
        {"TopServerCPUUsageEndChapter", "%%Keep%%", 1},
        {"TopViewPercentDesc[0]", "/a.rm", 0},
        {"TopBottomViewPercentViewPercent[0]", "90.00%", 0},
        {"TopViewPercentViewPercent[0]", "10.00%", 0},
        // The sort answers nothing and orders the table for what follows.
        {"TopViewPercentSort", "", 0},
        {"TopViewPercentDesc[0]", "/b.rm", 0},
        {"TopViewPercentViewPercent[0]", "90.00%", 0},
        {"TopBottomViewPercentViewPercent[0]", "10.00%", 0},
    });
}

// A row in TopUsers is not enough to keep the users chapter; it stays only once TopServerPackets
// has a row too.
TEST_F(TableTokensTest, UsersChapterFollowsTheServerTable) {
    Row(T::TopUsers, "10.0.0.1", 5);
    Expect({{"TopUsersEndChapter", "%%RemoveChapter%%", 1}});
    Row(T::TopServerPackets, "media1", 1);
    Expect({{"TopUsersEndChapter", "%%Keep%%", 1}});
}

// Without a join the user tables show their rows' names.
TEST_F(TableTokensTest, WithoutAJoinUsersShowTheirNames) {
    for (const char* name : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) Row(T::TopUsers, name, 2);
    Expect({
        {"TopUserJoinwellTitle", "", 0},
        {"TopUserJoinwellData", "", 0},
        {"TopUsersDesc[2]", "10.0.0.3", 0},
        {"TopUsersHits[2]", "2", 0},
        {"TopAuthUsersJoinwellTitle", "", 0},
        {"Close_JoinwellDomain", "", 0},
    });
}

// Views, clicks and names live in three tables that are joined by the advertisement's name.
// Click-through is clicks over views: 3 / 200 = 1.5% for ad1 and 1 / 300 = 0.33% for ad2, with
// visits in place of hits for the Users column.
TEST_F(TableTokensTest, AdvertisementViewsClicksAndClickThrough) {
    Row(T::TopAds, "ad1", 1);
    Row(T::TopAds, "ad2", 1);
    Row(T::TopAds, "ad3", 1);
    AskedRows(T::TopAds, 1);
    Row(T::TopAdViews, "ad1", 200)->visits = 100;
    Row(T::TopAdViews, "ad2", 300)->visits = 50;
    Row(T::TopAdClicks, "ad1", 3)->visits = 2;
    Row(T::TopAdClicks, "ad2", 1)->visits = 1;
    // ad3 has no row of views, so its click-through is 0% instead of a division by zero. Its share
    // of the clicks, 7 / 11, reads 63.63%: the digits are cut off, not rounded.
    Row(T::TopAdClicks, "ad3", 7);
    // The clicks total of 4 is ad1 and ad2 only, while its percentage is taken of all 11 clicks,
    // giving 36.36%. Total click-through is 4 / 500 = 0.8% by hits and 3 / 150 = 2% by visits.
    Expect({
        {"TopAds_ClickThru_Hits[0]", "1.5%", 0},
        {"TopAds_ClickThru_Hits[1]", "0.33%", 0},
        {"TopAds_ClickThru_Hits[2]", "0%", 0},
        {"TopAds_ClickThru_Hits[3]", "", 1},
        {"TopAds_ClickThru_Users[0]", "2%", 0},
        {"TopAds_ClickThru_Other[0]", "0%", 0},
        {"TopAds_Views_Hits[1]", "300", 0},
        {"TopAds_Views_AsPercent[1]", "60%", 0},
        {"TopAds_Clicks_Users[0]", "2", 0},
        {"TopAds_Clicks_AsPercent[2]", "63.63%", 0},
        {"TopAds_Name[2]", "ad3", 0},
        {"TopAdsDesc[1]", "ad2", 0},
        {"TopAds_Views_TotalHits", "500", 0},
        {"TopAds_Clicks_TotalHits", "4", 0},
        {"TopAds_Clicks_TotalAsPercent", "36.36%", 0},
        {"TopAds_ClickThru_TotalHits", "0.8%", 0},
        {"TopAds_ClickThru_TotalUsers", "2%", 0},
    });
}

// The joined user tables read an SQLite table through the profile's join.
class JoinedUsersTest : public JoinwellFixture, public StreamTokenRun {
protected:
    // A skip in the base SetUp returns only from that function, so it has to be checked here
    // before the run is opened.
    void SetUp() override {
        JoinwellFixture::SetUp();
        if (IsSkipped()) return;
        Open(profile.get());
        ASSERT_TRUE(Sql(ConnectionText(), {
                                              "INSERT INTO people VALUES ('10.0.0.2','Ann','R1','T1',1,1.0,'')",
                                              "INSERT INTO people VALUES ('10.0.0.4','<b>Bo</b>','R2','T2',1,1.0,'')",
                                              "INSERT INTO people VALUES ('10.0.0.5','Cy','R3','T3',1,1.0,'')",
                                          }));
        const char* names[] = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6"};
        // The hits of 10 to 15 identify the row a token was answered from. Only the addresses
        // ending in 2, 4 and 5 have a row in people.
        for (uint32_t i = 0; i < 6; ++i) Row(T::TopUsers, names[i], 10 + i);
        join = UseJoin(ConnectionText());
        // The angle brackets show that the title is escaped on its way into the report.
        std::snprintf(join->ReportTitle, sizeof join->ReportTitle, "Who <them>");
    }
    // After a skipped SetUp no run was opened, so there is nothing to close. The run is closed
    // before the base fixture, whose profile it was opened with, is torn down.
    void TearDown() override {
        if (context) Close();
        JoinwellFixture::TearDown();
    }
    JoinwellTable* join = nullptr;
};

TEST_F(JoinedUsersTest, ShowOnlyJoinedRowsWalksTheRowsThatHaveJoinedData) {
    join->ShowOnlyJoinwell = 1;
    struct Step {
        const char* desc;
        const char* hits;
        const char* data;
    };
    const Step steps[] = {
        {"10.0.0.2", "11", "Ann<BR>R1<BR>T1"},
        {"10.0.0.4", "13", "&lt;b&gt;Bo&lt;/b&gt;<BR>R2<BR>T2"},
        {"10.0.0.5", "14", "Cy<BR>R3<BR>T3"},
    };
    // The same index 0 is asked each time, since the join's own row counter moves on with each
    // Desc token. Desc must come first: Hits and Data show the row it stopped at.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.desc);
        EXPECT_EQ(step.desc, Ask("TopUsersDesc[0]").value);
        EXPECT_EQ(step.hits, Ask("TopUsersHits[0]").value);
        EXPECT_EQ(step.data, Ask("TopUserJoinwellData").value);
    }
    TokenAnswer end = Ask("TopUsersDesc[0]");
    EXPECT_EQ("", end.value) << "no more joined rows";
    EXPECT_EQ(1, end.flag);
    EXPECT_EQ("Who &lt;them&gt;", Ask("TopUserJoinwellTitle").value);
    EXPECT_TRUE(Messages().empty());
}

// Without the show-only setting the index in the token picks the row, here in falling order, and a
// row without joined data still shows its name.
TEST_F(JoinedUsersTest, EachRowIsLookedUpWhenNotShowingOnlyJoinedRows) {
    EXPECT_EQ("10.0.0.4", Ask("TopUsersDesc[3]").value);
    EXPECT_EQ("&lt;b&gt;Bo&lt;/b&gt;<BR>R2<BR>T2", Ask("TopUserJoinwellData").value);
    EXPECT_EQ("13", Ask("TopUsersHits[3]").value);
    EXPECT_EQ("10.0.0.3", Ask("TopUsersDesc[2]").value);
    EXPECT_EQ("", Ask("TopUserJoinwellData").value) << "no joined data for this row";
    // Both look-ups went through one connection, which stays open until the Close_ token.
    EXPECT_EQ(1u, Joinwell_OpenConnections());
    EXPECT_EQ("", Ask("Close_JoinwellDomain").value);
    EXPECT_EQ(0u, Joinwell_OpenConnections());
    EXPECT_EQ("10.0.0.2", Ask("TopUsersDesc[1]").value) << "the next description connects again";
    EXPECT_EQ("Ann<BR>R1<BR>T1", Ask("TopUserJoinwellData").value);

    // Switching the join off empties its title, and the descriptions go back to plain names.
    join->Enabled = 0;
    EXPECT_EQ("", Ask("TopUserJoinwellTitle").value);
    EXPECT_EQ("10.0.0.3", Ask("TopUsersDesc[2]").value);
}

}  // namespace table_tokens_test
}  // namespace
ZAN_NAMESPACE_END
