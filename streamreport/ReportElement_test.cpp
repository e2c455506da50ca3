// The cells of the stream report's table sections.
#include "streamreport/ReportElement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/CompanyDatabase.h"
#include "analysis/RunSettings.h"
#include "foundation/Engine.h"
#include "foundation/UtilityHooks.h"
#include "pagetitles/PageTitle.h"
#include "pagetitles/RunTitles.h"
#include "streamreport/StreamTokenTestFixture.h"
#include "tests/support/CompanyFile.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TempDir.h"

// Checks the text and the marker flag that ExpandReportElement answers for section cells, over
// small tables built row by row. A test fills tables through the fixture's Row and Hour, then
// gives Expect a list of cells; Expect sends them one at a time through Expand, which makes the
// call on a fresh buffer, and compares both results. Row indexes follow the order in which rows
// are added, so inserting a row in a test shifts the cells after it. The recorded status calls and
// the error counter are process-wide and are reset by the tests that read them, while replaced
// engine hooks have to be put back.
ZAN_NAMESPACE_BEGIN
namespace {
namespace report_element_test {

using T = StreamTable;

// One expected answer. The pointers are borrowed, so a text built at run time, such as link in
// DescriptionsOfRowNames, has to outlive the Expect call.
struct Cell {
    const char* token;
    // Has to be the beginning of token, as the token families guarantee in a real report: with
    // section TopDocuments, the cell in "TopDocumentsHits[0]" is "Hits[0]".
    const char* section;
    // Chosen apart from the section name, because several sections read the same table: 56 serves
    // TopPlayRewindForward, TopViewPercent, TopCPUUsage, TopStreamQuality and TopPacketStream
    // here.
    uint32_t table;
    const char* value;
    // Tells two empty answers apart: "" with 0 is a blank cell on a line that stays, "" with 1
    // drops the line.
    int flag;
};

// Analysed is called by the tests that want its rows instead of running for all of them, since
// tests with their own rows in the same tables count indexes from 0.
class ReportElementTest : public StreamTokenFixture {
protected:
    // Makes one call the way a token family would. A table number at or past T::kCount becomes a
    // null table, which is how a section without a table is passed.
    TokenAnswer Expand(const char* token, const char* section, uint32_t tableNo, uint32_t firstRow = 0,
                       void* status = nullptr) {
        // The buffer starts full of 'x' with no zero in it, so a cell that writes nothing cannot
        // pass as an empty value. Reading value.data() back as text relies on ExpandReportElement
        // ending its output with a zero, even when that output is empty.
        std::vector<char> value(kTokenValueSize, 'x');
        int flag = 0;
        SummaryTable* t = tableNo < T::kCount ? table(tableNo) : nullptr;
        ExpandReportElement(&run, context, value.data(), kTokenValueSize, token, section, t, tableNo, firstRow, &flag,
                            status);
        // ExpandReportElement returns void, so the leading 1 is a constant and says nothing about
        // the cell; the value and the flag carry the answer.
        return {1, value.data(), flag};
    }
    // Uses EXPECT, not ASSERT, so one wrong cell does not hide the ones after it. The trace names
    // the token, as failures from all cells would otherwise point at the same two lines.
    void Expect(const std::vector<Cell>& cells) {
        for (const Cell& c : cells) {
            SCOPED_TRACE(c.token);
            TokenAnswer a = Expand(c.token, c.section, c.table);
            EXPECT_EQ(c.value, a.value);
            EXPECT_EQ(c.flag, a.flag);
        }
    }

    // Three documents, two streams (one without samples or length), an hour,
    // two servers with per-server counters.
    void Analysed() {
        // The one document row given visits, so TopDocumentsTotalUsers is 3. Hits add up to 30 + 0
        // + 7 = 37, the base of the percentages.
        Row(T::TopDocuments, "/index.html", 30)->visits = 3;
        // A row that exists with 0 hits: its cells show "0" or "0%", while row 3, which does not
        // exist, answers nothing.
        Row(T::TopDocuments, "/news.html", 0);
        // 1025 bytes shows as "2", so a unit that has been started counts in full. As the last row
        // it is also TopBottom's row 0.
        Row(T::TopDocuments, "/last.html", 7)->bytes = 1025;
        AskedRows(T::TopDocuments, 9);

        NameTableItem* clip = Row(T::TopPlayRewindForward, "/clips/intro.rm", 4);
        // Each call has to give back the same figures for the same row, because the expected
        // values combine fields set by separate calls.
        NameTableItem_MakeFigures(clip)->clipLength = 120;
        NameTableItem_MakeFigures(clip)->views = 2;
        // 180 seconds over 2 views gives an average of 90, and 90 of the clip's 120 seconds is
        // 75.00%.
        NameTableItem_MakeFigures(clip)->viewedSeconds = 180;
        NameTableItem_MakeFigures(clip)->cpuCount = 4;
        // A sum of 10 over 4 samples gives the average "2.50%"; the maximum of 7 is shown on its
        // own as "7.00%".
        NameTableItem_MakeFigures(clip)->cpuSum = 10;
        NameTableItem_MakeFigures(clip)->cpuMax = 7;
        // A sum of 150 over 2 samples gives "75.00%".
        NameTableItem_MakeFigures(clip)->qualitySum = 150;
        NameTableItem_MakeFigures(clip)->qualityCount = 2;
        // Sent, received and resent add up to the packet total: 12345 + 12000 + 345 = 24690, shown
        // with separators as "24,690".
        NameTableItem_MakeFigures(clip)->packetsSent = 12345;
        NameTableItem_MakeFigures(clip)->packetsReceived = 12000;
        NameTableItem_MakeFigures(clip)->packetsResent = 345;
        // Shown as it is by the Count cell; the Average cell gives 9 / 4 = 2.25.
        NameTableItem_MakeFigures(clip)->stat3Count = 9;
        // Gets no figures at all. Its length shows as "0 *", its view percentage and maximum CPU
        // usage as zero, and its CPU and quality averages as "%%Remove%%" with the flag raised, as
        // there are no samples to divide by.
        Row(T::TopPlayRewindForward, "/clips/live.rm", 1);

        // The only hour filled in. TopPacketHours cells look up the hour itself, so index 9 finds
        // this row though it is the first one added, and index 3 shows "0" without raising the
        // flag.
        NameTableItem* nine = Hour(T::TopHours, 9);
        NameTableItem_MakeFigures(nine)->packetsSent = 2000;
        // 500 resent of 2000 sent is the expected "25%".
        NameTableItem_MakeFigures(nine)->packetsResent = 500;

        NameTableItem* server = Row(T::TopServerPackets, "media1", 10);
        NameTableItem_MakeFigures(server)->packetsSent = 100;
        NameTableItem_MakeFigures(server)->cpuCount = 0;

        // The order of adding sets the server index used below: alpha is 0, beta is 1.
        ServerList_AddServer(&profile->Servers, "alpha", "/logs/a.log", "", "");
        ServerList_AddServer(&profile->Servers, "beta", "/logs/b.log", "", "");
        // One hit here and seven from the loop make 8 on server 1, equal to the row's own hits.
        // With the 2 hits of "us" on server 0 the column holds 10, so de's share on beta is 80%.
        NameTableItem* de = Row(T::TopCountries, "de", 8);
        ASSERT_EQ(1, NameTableItem_CountServerHit(de, 1, &profile->Servers));
        for (int i = 0; i < 7; ++i) ASSERT_EQ(1, NameTableItem_CountServerHit(de, 1, &profile->Servers));
        NameTableItem* us = Row(T::TopCountries, "us", 2);
        ASSERT_EQ(1, NameTableItem_CountServerHit(us, 0, &profile->Servers));
        ASSERT_EQ(1, NameTableItem_CountServerHit(us, 0, &profile->Servers));
    }
};

// Covers the plain cells in one pass. Percentages of hits are cut, not rounded: 7 of 37 is
// 18.918..., shown as "18.91%".
TEST_F(ReportElementTest, CellsOfRowsCountersAndMediaFigures) {
    Analysed();
    // A section's end marker depends on its table: TopDocuments has rows and answers "%%Keep%%",
    // the empty TopSuffixes answers "%%Remove%%". An unknown cell name gives an empty value but
    // leaves the flag down, so a mistyped token does not drop its line. The same lack of samples
    // is treated by section: "%%Remove%%" in TopCPUUsage, "0.00%" in TopHours and "n/a" in
    // TopQualityHours.
    Expect({
        {"TopDocumentsBeginSection", "TopDocuments", 7, "%%BookMark%%", 1},
        {"TopDocumentsEndSection", "TopDocuments", 7, "%%Keep%%", 1},
        {"TopSuffixesEndSection", "TopSuffixes", 3, "%%Remove%%", 1},
        {"TopSuffixesEndChapter", "TopSuffixes", 3, "%%RemoveChapter%%", 1},
        {"TopDocumentsBeginChapter", "TopDocuments", 7, "%%BookMarkChapter%%", 1},
        // Rows from the start, and from the end for TopBottom.
        {"TopDocumentsHits[0]", "TopDocuments", 7, "30", 0},
        {"TopBottomHits[0]", "TopBottom", 7, "7", 0},
        {"TopDocumentsHits[1]", "TopDocuments", 7, "0", 0},
        {"TopDocumentsHits[3]", "TopDocuments", 7, "", 1},
        {"TopDocumentsStreams[2]", "TopDocuments", 7, "7", 0},
        {"TopDocumentsTotalHits", "TopDocuments", 7, "37", 0},
        {"TopDocumentsTotalUsers", "TopDocuments", 7, "3", 0},
        {"TopDocumentsAsPercent[2]", "TopDocuments", 7, "18.91%", 0},
        {"TopDocumentsAsPercent[1]", "TopDocuments", 7, "0%", 0},
        {"TopDocumentsAsPercent[5]", "TopDocuments", 7, "", 1},
        {"TopDocumentsUsers[5]", "TopDocuments", 7, "", 1},
        {"TopDocumentsBytes[2]", "TopDocuments", 7, "2", 0},
        {"TopDocumentsBytes[1]", "TopDocuments", 7, "0", 0},
        {"TopDocumentsTotalBytes", "TopDocuments", 7, "2", 0},
        {"TopDocumentsNoSuchCell[0]", "TopDocuments", 7, "", 0},
        // The stream table's figures.
        {"TopPlayRewindForwardLength[0]", "TopPlayRewindForward", 56, "120", 0},
        {"TopPlayRewindForwardLength[1]", "TopPlayRewindForward", 56, "0 *", 0},
        {"TopDocumentsLength[0]", "TopDocuments", 7, "0 *", 0},
        {"TopViewPercentViewAverage[0]", "TopViewPercent", 56, "90", 0},
        {"TopViewPercentViewPercent[0]", "TopViewPercent", 56, "75.00%", 0},
        {"TopViewPercentViewPercent[1]", "TopViewPercent", 56, "0.00%", 0},
        {"TopPlayRewindForwardCount[0]", "TopPlayRewindForward", 56, "9", 0},
        {"TopPlayRewindForwardAverage[0]", "TopPlayRewindForward", 56, "2.25", 0},
        {"TopCPUUsageCPUUsage[0]", "TopCPUUsage", 56, "2.50%", 0},
        {"TopCPUUsageCPUUsage[1]", "TopCPUUsage", 56, "%%Remove%%", 1},
        {"TopCPUUsageMaxUsage[1]", "TopCPUUsage", 56, "0.00%", 0},
        {"TopCPUUsageMaxUsage[0]", "TopCPUUsage", 56, "7.00%", 0},
        {"TopHoursCPUUsage[0]", "TopHours", 1, "0.00%", 0},
        {"TopStreamQualityQuality[0]", "TopStreamQuality", 56, "75.00%", 0},
        {"TopStreamQualityQuality[1]", "TopStreamQuality", 56, "%%Remove%%", 1},
        {"TopQualityHoursQuality[0]", "TopQualityHours", 1, "n/a", 0},
        // Packets: by hour for table 1, by place for the stream table.
        {"TopPacketHoursSent[9]", "TopPacketHours", 1, "2,000", 0},
        {"TopPacketHoursResentPercent[9]", "TopPacketHours", 1, "25%", 0},
        {"TopPacketHoursResent[9]", "TopPacketHours", 1, "500", 0},
        {"TopPacketHoursSent[3]", "TopPacketHours", 1, "0", 0},
        {"TopPacketStreamSent[0]", "TopPacketStream", 56, "12,345", 0},
        {"TopPacketStreamReceived[0]", "TopPacketStream", 56, "12,000", 0},
        {"TopPacketStreamPacketTotal[0]", "TopPacketStream", 56, "24,690", 0},
        {"TopServerPacketsSent[0]", "TopServerPackets", 62, "100", 0},
        {"TopDocumentsSent[0]", "TopDocuments", 7, "0", 0},
    });
}

// The packet cells of the stream and server tables take their row by place:
// a row index past the table has no row to read.
TEST_F(ReportElementTest, PacketCellsPastTheTableAnswerNothing) {
    Analysed();
    // The table has two rows, so 2 is the first index past its end; 40000 lies far beyond it.
    for (const char* token : {"TopPacketStreamSent[2]", "TopPacketStreamReceived[40000]",
                              "TopPacketStreamResentPercent[2]", "TopPacketStreamResent[2]",
                              "TopPacketStreamPacketTotal[2]"}) {
        SCOPED_TRACE(token);
        TokenAnswer a = Expand(token, "TopPacketStream", T::TopPlayRewindForward);
        EXPECT_EQ("", a.value);
        EXPECT_EQ(1, a.flag);
    }
    // The server table has the single row "media1", so index 1 is already past the end.
    TokenAnswer a = Expand("TopServerPacketsPacketTotal[1]", "TopServerPackets", T::TopServerPackets);
    EXPECT_EQ("", a.value);
    EXPECT_EQ(1, a.flag);
}

// The meaning of the two indexes changes with the cell. ServerHits[n,m] is row n on server m,
// while ServerHits2[n,m] is server n and row m: [1,0] is beta's 8 hits for "de".
TEST_F(ReportElementTest, PerServerCountersAndServerNames) {
    Analysed();
    // The Sorted cells rank servers by their hits, so for row 0 beta (8) comes before alpha (0)
    // although alpha was added first. Whether a zero is shown depends on the section name, not the
    // table: the same table 4 gives "0" for TopCountries and nothing for Top404Errors in
    // ServerHits, and for ServerHitsSorted nothing for TopCountries and "0" for TopBrowsers.
    Expect({
        {"TopCountriesServerHits[0,1]", "TopCountries", 4, "8", 0},
        {"TopCountriesServerHits[0,0]", "TopCountries", 4, "0", 0},
        {"TopCountriesServerHits[3,0]", "TopCountries", 4, "", 1},
        {"Top404ErrorsServerHits[0,0]", "Top404Errors", 4, "", 1},
        {"TopCountriesServerHits2[1,0]", "TopCountries", 4, "8", 0},
        {"TopCountriesServerHits2[0,1]", "TopCountries", 4, "2", 0},
        {"TopCountriesServerHits2[1,1]", "TopCountries", 4, "0", 0},
        {"TopCountriesServerHits2[0,3]", "TopCountries", 4, "", 1},
        {"TopCountriesServerHitsSorted[0,0]", "TopCountries", 4, "8", 0},
        {"TopCountriesServerHitsSorted[0,1]", "TopCountries", 4, "", 1},
        {"TopBrowsersServerHitsSorted[0,1]", "TopBrowsers", 4, "0", 0},
        {"TopCountriesServerName2Sorted[0,0]", "TopCountries", 4, "beta", 0},
        {"TopCountriesServerName2Sorted[1,0]", "TopCountries", 4, "alpha", 0},
        {"TopCountriesServerName2Sorted[0,2]", "TopCountries", 4, "", 1},
        {"TopCountriesServerName2[0,1]", "TopCountries", 4, "beta", 0},
        {"TopCountriesServerName2[0,2]", "TopCountries", 4, "", 1},
        {"TopCountriesServerAsPercent[0,1]", "TopCountries", 4, "80%", 0},
        {"TopCountriesServerAsPercent[0,0]", "TopCountries", 4, "0%", 0},
        {"TopCountriesServerAsPercent[2,0]", "TopCountries", 4, "", 1},
    });
}

TEST_F(ReportElementTest, DescriptionsOfRowNames) {
    // A relative file link: the engine's data folder is put in front of the "..", backslashes
    // become slashes and the colon in the name becomes "|".
    Row(T::TopDocuments, "file:///..\\clips\\a:b.rm", 1);
    // The scheme is recognised in capitals too and keeps its own colon; the drive's colon turns
    // into "|". With an absolute path no folder is added.
    Row(T::TopDocuments, "FILE://C:\\media\\b.rm", 1);
    // Without a file scheme the backslash and the colon stay untouched.
    Row(T::TopDocuments, "/plain\\name:x", 1);
    Row(T::TopExtensions, "rm", 1);
    // A tab splits this row name: DescURL gives the part before it, DescReferrer the part after.
    // The next row has no tab, so its DescReferrer is blank with the flag down, because the row
    // itself exists.
    Row(T::TopReferers, "http://a.test/\thttp://from.test/", 1);
    Row(T::TopReferers, "http://b.test/", 1);
    std::string folder = TheEngine().DataFolder();
    ASSERT_FALSE(folder.empty());
    // A colon or backslash in the folder could be rewritten in the link like those of the row
    // name, and the expected text built below would then not match.
    ASSERT_EQ(std::string::npos, folder.find_first_of(":\\")) << folder;
    // Adds the slash only when the folder does not end in one, so that the expected link has
    // exactly one at the join.
    std::string link = "file:///" + folder + (folder.back() == '/' ? "" : "/") + "../clips/a|b.rm";
    Expect({
        {"TopDocumentsDesc[0]", "TopDocuments", 7, link.c_str(), 0},
        {"TopDocumentsDesc[1]", "TopDocuments", 7, "FILE://C|/media/b.rm", 0},
        {"TopDocumentsDesc[2]", "TopDocuments", 7, "/plain\\name:x", 0},
        {"TopDocumentsDesc[3]", "TopDocuments", 7, "", 1},
        {"TopExtensionsDesc[0]", "TopExtensions", 2, "RM (Real Media)", 0},
        {"TopReferersDescURL[0]", "TopReferers", 11, "http://a.test/", 0},
        {"TopReferersDescReferrer[0]", "TopReferers", 11, "http://from.test/", 0},
        {"TopReferersDescURL[1]", "TopReferers", 11, "http://b.test/", 0},
        {"TopReferersDescReferrer[1]", "TopReferers", 11, "", 0},
        {"TopReferersDescURL[2]", "TopReferers", 11, "", 1},
        {"TopReferersDesc2[0,1]", "TopReferers", 11, "http://b.test/", 0},
        {"TopReferersTitle[1]", "TopReferers", 11, "http://b.test/", 0},
        {"TopReferersTitle[2]", "TopReferers", 11, "", 1},
    });
}

// Texts from log lines are escaped in an HTML report: a hostile URL or
// agent shows as text; the path cell's own markup stays.
TEST_F(ReportElementTest, LogTextsAreEscapedInHtmlReports) {
    NameTableItem* page = Row(T::TopDocuments, "/<script>alert(1)</script>", 1);
    // Lets the path row "00000005" find this page, so the hostile name also reaches the path cell.
    page->rowNumber = 5;
    Row(T::TopBrowsers, "Agent\"<script>x</script>", 1);
    Row(T::TopPaths, "00000005", 1);
    struct Case {
        const char* token;
        const char* section;
        uint32_t table;
        const char* html;
        const char* text;
    };
    const Case cases[] = {
        {"TopDocumentsDesc[0]", "TopDocuments", 7, "/&lt;script&gt;alert(1)&lt;/script&gt;",
         "/<script>alert(1)</script>"},
        {"TopBrowsersTitle[0]", "TopBrowsers", 12, "Agent&quot;&lt;script&gt;x&lt;/script&gt;",
         "Agent\"<script>x</script>"},
        {"TopBrowsersDesc[0]", "TopBrowsers", 12, "Agent&quot;&lt;script&gt;x&lt;/script&gt;",
         "Agent\"<script>x</script>"},
        {"TopPathsPath[0]", "TopPaths", 38, "<B>1. /&lt;script&gt;alert(1)&lt;/script&gt;</B><BR>",
         "<B>1. /<script>alert(1)</script></B><BR>"},
        {"TopDocumentsHits[0]", "TopDocuments", 7, "1", "1"},
    };
    // The same rows are expanded for both kinds, which shows that escaping happens when a cell is
    // written and leaves the stored names alone.
    for (uint16_t kind : {kOutputHtml, kOutputText}) {
        context->outputKind = kind;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.token) + " kind " + std::to_string(kind));
            EXPECT_EQ(kind == kOutputHtml ? c.html : c.text, Expand(c.token, c.section, c.table).value);
        }
    }
}

// A path row's name is a run of eight-digit hexadecimal step codes, each matched against the
// rowNumber of a documents row.
TEST_F(ReportElementTest, PathsShowTheirStepsNumberedFirstInBold) {
    Row(T::TopDocuments, "/a.html", 1)->rowNumber = 1;
    Row(T::TopDocuments, "/b.html", 1)->rowNumber = 0x1A;
    // Splits into 00000001, 0000001a and 00000001, so the path is /a.html, /b.html (0x1A) and
    // /a.html again; a page may occur more than once.
    Row(T::TopPaths, "000000010000001a00000001", 3);
    // No documents row has number 0x99, so the path has no step to show and answers nothing, just
    // like the absent row 2.
    Row(T::TopPaths, "00000099", 1);  // a step without a page
    Expect({
        {"TopPathsPath[0]", "TopPaths", 38, "<B>1. /a.html</B><BR><I>2. /b.html</I><BR><I>3. /a.html</I><BR>", 0},
        {"TopPathsDesc[0]", "TopPaths", 38, "/a.html\r\n/b.html\r\n/a.html", 0},
        {"TopPathsPath[1]", "TopPaths", 38, "", 1},
        {"TopPathsPath[2]", "TopPaths", 38, "", 1},
    });
}

TEST_F(ReportElementTest, SearchDetailsOfEnginesAndKeywords) {
    // The tables as the template numbers them: keywords by engine in 40,
    // engines by keyword in 39.
    NameTableItem* engine = Row(40, "Searcher", 5);
    // Added before "clips" but with fewer hits: details are shown by falling hits, so "clips" (4)
    // is detail 0 and "media" (1) detail 1. "media" has no visits, and its Users cell answers
    // nothing instead of "0".
    SearchDetail_FindOrAdd(engine, "media")->hits = 1;
    SearchDetail_FindOrAdd(engine, "clips")->hits = 4;
    SearchDetail_FindOrAdd(engine, "clips")->visits = 2;
    // Raises the column total to 5 + 5 = 10. The 40% of "clips" is 4 of those 10, not 4 of
    // Searcher's own 5.
    Row(40, "Other engine", 5);
    NameTableItem* keyword = Row(39, "<b>clips", 4);
    SearchDetail_FindOrAdd(keyword, "Searcher")->hits = 4;
    const char* s = "TopSearchEnginesKeywordDetail";
    const char* k = "TopSearchKeywordsEngineDetail";
    // The engine name appears on its first detail only; for detail 1 it is blank with the flag
    // down, so the line with the second keyword is kept. In the keyword table the roles swap:
    // KeywordName is the row and EngineName the detail.
    Expect({
        {"TopSearchEnginesKeywordDetailEngineName[0,0]", s, 40, "Searcher", 0},
        {"TopSearchEnginesKeywordDetailEngineName[0,1]", s, 40, "", 0},
        {"TopSearchEnginesKeywordDetailEngineName[5,0]", s, 40, "", 1},
        {"TopSearchEnginesKeywordDetailKeywordName[0,0]", s, 40, "clips", 0},
        {"TopSearchEnginesKeywordDetailKeywordName[0,1]", s, 40, "media", 0},
        {"TopSearchEnginesKeywordDetailKeywordName[0,2]", s, 40, "", 1},
        {"TopSearchEnginesKeywordDetailHits[0,0]", s, 40, "4", 0},
        {"TopSearchEnginesKeywordDetailUsers[0,0]", s, 40, "2", 0},
        {"TopSearchEnginesKeywordDetailUsers[0,1]", s, 40, "", 1},
        {"TopSearchEnginesKeywordDetailAsPercent[0,0]", s, 40, "40%", 0},
        {"TopSearchKeywordsEngineDetailKeywordName[0,0]", k, 39, "&lt;b&gt;clips", 0},
        {"TopSearchKeywordsEngineDetailEngineName[0,0]", k, 39, "Searcher", 0},
        {"TopSearchKeywordsEngineDetailHits[0,0]", k, 39, "4", 0},
        {"TopSearchKeywordsEngineDetailAsPercent[0,0]", k, 39, "100%", 0},
    });
}

// The name size counts the ending zeros: "abc" takes 4 and "de" 3, which makes 7. The DebugTable
// prefix of a section is not part of the table name shown.
TEST_F(ReportElementTest, DebugFiguresOfTheTable) {
    Row(T::TopBrowsers, "abc", 1);
    Row(T::TopBrowsers, "de", 1);
    Expect({
        {"DebugTableTopBrowsersDebugTableName", "DebugTableTopBrowsers", 12, "TopBrowsers", 0},
        {"TopBrowsersDebugTableName", "TopBrowsers", 12, "TopBrowsers", 0},
        {"TopBrowsersDebugElemCount", "TopBrowsers", 12, "2", 0},
        {"TopBrowsersDebugElemDelCount", "TopBrowsers", 12, "0", 0},
        {"TopBrowsersDebugElemNameSize", "TopBrowsers", 12, "7", 0},
        {"TopBrowsersDebugElemSize", "TopBrowsers", 12, "1160", 0},
        {"TopBrowsersNoeditGraph[BARS,{x},3D,Items{x},Hits{y},0-9]", "TopBrowsers", 12, "", 1},
    });
}

struct StatusCall {
    int kind;
    std::string text;
};
// Outlives a test, so a test has to clear it before the calls it wants to count.
std::vector<StatusCall> gStatus;
// Passed on as a void pointer, so the compiler cannot check its signature against the one used for
// the call; the two must be kept the same. A null text is recorded as an empty one.
int32_t RecordStatus(int32_t kind, const char* text, int32_t) {
    gStatus.push_back({kind, text ? text : ""});
    return 0;
}

// The host is told which section is being written, once per section.
TEST_F(ReportElementTest, EachNewSectionIsAnnounced) {
    Row(T::TopBrowsers, "abc", 1);
    gStatus.clear();
    void* status = reinterpret_cast<void*>(&RecordStatus);
    Expand("TopBrowsersHits[0]", "TopBrowsers", 12, 0, status);
    // Row 1 does not exist, yet the call counts as the same section and adds no announcement.
    Expand("TopBrowsersHits[1]", "TopBrowsers", 12, 0, status);
    Expand("TopPlatformsHits[0]", "TopPlatforms", 13, 0, status);
    // ASSERT, because the lines below index gStatus and must not run on a shorter list.
    ASSERT_EQ(2u, gStatus.size());
    EXPECT_EQ(0, gStatus[0].kind);
    EXPECT_EQ("Writing section TopBrowsers...", gStatus[0].text);
    EXPECT_EQ("Writing section TopPlatforms...", gStatus[1].text);
}

int gErrorsShown = 0;
void CountError(const char*, const char*) { ++gErrorsShown; }

// A company title is the organisation of the row's domain, else of its last
// two labels; the company file is checked once before the first title.
TEST_F(ReportElementTest, CompanyTitlesLookTheDomainUpThenItsLastTwoLabels) {
    // The file has to be written before CompanyFile_Open is called on its folder.
    qvtest::WriteFile(dir / "COMPANY.SML", qvtest::ScrambledCompanyText(qvtest::CompanyFileText({
                                               "example.com,example widgets,springfield,IL,US",
                                               "other.org,other people,salem,OR,US",
                                           })));
    ASSERT_EQ(1, CompanyFile_Open(dir.path(), context));
    // Kept for the restore at the end. An ASSERT added between the two would leave the test early
    // on failure, with CountError still installed for later tests.
    UtilityHooks saved = TheEngine().Utilities();
    TheEngine().Utilities().displayError = &CountError;
    gErrorsShown = 0;
    Row(T::TopCompanies, "Others", 9);
    // Not in the company file under its full name, so its last two labels, example.com, are looked
    // up and give "Example Widgets". The row other.org matches directly.
    Row(T::TopCompanies, "w3.research.example.com", 3);
    Row(T::TopCompanies, "other.org", 2);
    // Neither the full name nor example.net is in the file. The title is then blank with the flag
    // down, as it is for the single label "example"; just the absent row 9 raises it.
    Row(T::TopCompanies, "nowhere.example.net", 1);
    Row(T::TopCompanies, "example", 1);
    Expect({
        {"TopCompaniesTitle[1]", "TopCompanies", 9, "Example Widgets", 0},
        {"TopCompaniesTitle[2]", "TopCompanies", 9, "Other People", 0},
        {"TopCompaniesTitle[3]", "TopCompanies", 9, "", 0},
        {"TopCompaniesTitle[4]", "TopCompanies", 9, "", 0},
        {"TopCompaniesTitle[9]", "TopCompanies", 9, "", 1},
    });
    EXPECT_EQ(0, gErrorsShown) << "the self-check finds every domain of the file: nothing to report";
    TheEngine().Utilities() = saved;
}

// The company check before the first title tells the report's status
// callback what it looks for, as plain status texts.
TEST_F(ReportElementTest, TheCompanyCheckTellsTheReportsStatusCallback) {
    qvtest::WriteFile(dir / "COMPANY.SML", qvtest::ScrambledCompanyText(qvtest::CompanyFileText({
                                               "example.com,example widgets,springfield,IL,US",
                                               "other.org,other people,salem,OR,US",
                                           })));
    ASSERT_EQ(1, CompanyFile_Open(dir.path(), context));
    // One row is enough to start the check, which goes through both domains of the file and not
    // just those in the table.
    Row(T::TopCompanies, "other.org", 2);
    gStatus.clear();
    TokenAnswer a =
        Expand("TopCompaniesTitle[0]", "TopCompanies", T::TopCompanies, 0, reinterpret_cast<void*>(&RecordStatus));
    EXPECT_EQ("Other People", a.value);
    std::vector<std::string> lookingFor;
    for (const StatusCall& call : gStatus) {
        // The section announcement arrives through the same callback, so texts with another
        // beginning are skipped.
        if (call.text.rfind("Looking for: ", 0) != 0) continue;
        EXPECT_EQ(0, call.kind);
        lookingFor.push_back(call.text);
    }
    EXPECT_EQ(lookingFor, (std::vector<std::string>{"Looking for: example.com of 1", "Looking for: other.org of 2"}));
}

// The title of a URL row is the page's title on the profile's own site: a
// row without a scheme is asked of the home page's host and port.
TEST_F(ReportElementTest, URLRowsShowThePageTitleOfTheHomeSite) {
    qvtest::HttpServer server;
    ASSERT_TRUE(server.ok());
    int32_t net = 0;
    ASSERT_NE(Register(0, &net), kFailure16);
    SetPageTitleFetcher(&FetchReportTitle);
    server.SetText("/clips/index.html", "<html><head><title>Media Home</title></head><body></body></html>");
    server.SetText("/clips/news.html", "<title>News &amp; Clips &#60;script&#x3E;</title>");
    context->homePageURL = server.Url("");
    context->homePagePath = server.Url("/");
    // Both type lists name html, the extension of the rows whose titles are expected below.
    context->documentTypes = {FileType{"html", 0}};
    context->fetchTitleTypes = {"html"};
    context->stopFetchingTitles = 0;
    Row(T::TopDocuments, "/clips/index.html", 3);
    // The server has no such page; its title is blank but the line stays.
    Row(T::TopDocuments, "/clips/none.html", 1);
    // 306 characters in all. A name this long gets no title, and the flag is raised as if the row
    // did not exist.
    const std::string longName = "/" + std::string(300, 'x') + ".html";
    Row(T::TopDocuments, longName.c_str(), 1);
    Row(T::TopDocuments, "/clips/news.html", 1);
    // TopBottomTitle[3] counts from the end of four rows and so lands on row 0, "Media Home". In
    // the news title the references become "&", "<" and ">" before escaping; escaping the page's
    // raw text would double them, as in "&amp;amp;".
    Expect({
        // The title's references are read, then the text is escaped once.
        {"TopDocumentsTitle[3]", "TopDocuments", 7, "News &amp; Clips &lt;script&gt;", 0},
        {"TopDocumentsTitle[0]", "TopDocuments", 7, "Media Home", 0},
        {"TopBottomTitle[3]", "TopBottom", 7, "Media Home", 0},
        {"TopDocumentsTitle[1]", "TopDocuments", 7, "", 0},
        {"TopDocumentsTitle[2]", "TopDocuments", 7, "", 1},
        {"TopDocumentsTitle[4]", "TopDocuments", 7, "", 1},
    });
    EXPECT_FALSE(server.Requests().empty());
    // Once the run gives up on titles none is asked.
    server.ClearRequests();
    context->stopFetchingTitles = 1;
    // This row's title was blank before as well, so the empty request list checked next is what
    // proves that no page was asked for.
    EXPECT_EQ("", Expand("TopDocumentsTitle[1]", "TopDocuments", 7).value);
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace report_element_test
}  // namespace
ZAN_NAMESPACE_END
