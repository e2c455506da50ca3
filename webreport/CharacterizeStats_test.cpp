// The characterization statistics fed call by call, and the page and
// parameter file made of them.
#include "webreport/CharacterizeStats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "foundation/EngineTestFixture.h"
#include "logsource/QueryParamMap.h"
#include "logsource/zanrec.h"
#include "webreport/CharacterizePage.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace characterize_stats_test {

// Every helper uses this path by default, so a test enters it with Characterize_AddLogFile before
// it counts lines or reads file().
constexpr const char* kLog = "/logs/access.log";
constexpr uint32_t kTen = 1709287200;  // 2024-03-01 10:00:00 UTC

// Feeds the one set of statistics that all tests reach through TheCharacterizeState(). The static
// helpers count lines of a log, and Record() builds the records that Characterize_Record measures.
// The fixture owns those records and their agent texts until TearDown.
class CharacterizeStatsTest : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        // Characterize_Begin empties what was measured before, so each test starts from zero in
        // kOnly. A test that needs another mode calls it again and loses its counts so far.
        Characterize_Begin(CharacterizeMode::kOnly);
    }
    void TearDown() override {
        Characterize_Begin(CharacterizeMode::kOff);
        // Records are freed only here, after the test body, so a test can pass Record(...)
        // straight into a call without keeping the pointer.
        for (ZanRecord* record : records_) ZanRecord_Free(record);
    }
    static CharacterizeState& state() { return TheCharacterizeState(); }
    // Uses at() and not the index operator: a log that was never entered throws and fails the
    // test, where the operator would add an empty entry and spoil the files.size() check.
    static const CharacterizeFile& file(const char* path = kLog) { return state().files.at(path); }

    // A usable line of the log with its URL, as the reader reports it.
    static void Usable(const std::string& line, const char* url, uint32_t time = kTen, const char* path = kLog) {
        // The length counts the line end too. The 2 is the format number that the per-file test
        // reads back as f.format.
        Characterize_CountUsable(path, static_cast<uint32_t>(line.size()), 2, time, url, line.data());
    }

    // A record as the run hands it to the analysis: URL normalised into
    // site, path and query, the query parsed.
    const ZanRecord* Record(const std::string& path, const char* agent = "Mozilla/4.0", uint32_t status = 200) {
        // A record from the pool keeps what its last user left in it until
        // a line is attached; the URL is then normalised as the classifier
        // does (no extension or query until one is found).
        ZanRecord* record = ZanRecord_Alloc();
        // Listed before any expectation or further filling, so TearDown frees the record even when
        // Attach fails.
        records_.push_back(record);
        EXPECT_EQ(1, ZanRecord_Attach(record, "", 0));
        record->lpszURLExt = nullptr;
        record->lpszURLQuery = nullptr;
        std::string url = "http://www.shop.example" + path;
        std::snprintf(record->szURL, sizeof record->szURL, "%s", url.c_str());
        // The path points into szURL just behind the host, so this literal must stay the same as
        // the prefix the URL is built from above.
        record->lpszURLPath = record->szURL + std::strlen("http://www.shop.example");
        if (char* mark = std::strchr(record->szURL, '?')) {
            // The query starts behind the mark, which this code leaves in place: the path text
            // therefore runs on through the query. Without a mark the query stays null and nothing
            // is parsed.
            record->lpszURLQuery = mark + 1;
            QueryParamMap_Parse(mark + 1, &record->lpQueryParams);
        }
        record->dwStatus = status;
        texts_.push_back(agent);
        // The record only borrows the agent text. texts_ is a deque because push_back leaves its
        // existing elements where they are; a vector would move the strings when it grows and
        // leave earlier records with dangling pointers.
        record->lpszAgent = texts_.back().data();
        // One host for all records, which goes with the single entry expected in kCategoryUsers
        // below.
        std::snprintf(record->szHost, sizeof record->szHost, "10.0.0.1");
        return record;
    }

    std::vector<ZanRecord*> records_;
    std::deque<std::string> texts_;
};

// The word may stand anywhere in the name but must match in case. When both words are present the
// answer is kOnly, although CharacterizeAndAnalyze stands first in that name. An empty or null
// style means kOff.
TEST_F(CharacterizeStatsTest, TheModeComesFromTheWordsOfTheStyleName) {
    struct Case {
        const char* style;
        CharacterizeMode mode;
    } cases[] = {
        {"CharacterizeAnalysis", CharacterizeMode::kOnly},
        {"CharacterizeAndAnalyze", CharacterizeMode::kAndAnalyze},
        {"Corporate CharacterizeAnalysis style", CharacterizeMode::kOnly},
        {"CharacterizeAndAnalyze CharacterizeAnalysis", CharacterizeMode::kOnly},  // the first word wins
        {"characterizeanalysis", CharacterizeMode::kOff},
        {"Corporate", CharacterizeMode::kOff},
        {"", CharacterizeMode::kOff},
        {nullptr, CharacterizeMode::kOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style ? c.style : "(null)");
        EXPECT_EQ(c.mode, CharacterizeModeOfStyle(c.style));
    }
}

TEST_F(CharacterizeStatsTest, PerFileCountsAndTheCallsForUnknownFiles) {
    Characterize_AddLogFile(kLog, 1, 4096, kTen, kTen + 60);
    Usable("10.0.0.1 - - [...] \"GET /a.html HTTP/1.0\" 200 10\r\n", "/a.html", kTen + 5);
    Usable("10.0.0.1 - - [...] \"GET /b.html HTTP/1.0\" 200 10\n", "/b.html", kTen + 1);
    Characterize_CountUnparsable(kLog, 120);
    // Answers the file's count so far, and 0 for a log that was not entered. An out-of-order line
    // is not added to the total, which stays 3 below: two usable and one unparsable.
    EXPECT_EQ(1u, Characterize_CountOutOfOrder(kLog));
    EXPECT_EQ(1, Characterize_PrematureEnd(kLog, 4000));
    // Calls for a log that was not entered change nothing.
    Usable("x\n", "/x", kTen, "/logs/other.log");
    Characterize_CountUnparsable("/logs/other.log", 0);
    EXPECT_EQ(0u, Characterize_CountOutOfOrder("/logs/other.log"));
    EXPECT_EQ(0, Characterize_PrematureEnd("/logs/other.log", 0));

    const CharacterizeFile& f = file();
    EXPECT_EQ(1u, f.serverIndex);
    EXPECT_EQ(2u, f.good);
    EXPECT_EQ(1u, f.unparsable);
    EXPECT_EQ(3u, f.total);
    EXPECT_EQ(1u, f.outOfOrder);
    EXPECT_TRUE(f.premature);
    EXPECT_EQ(4000u, f.prematurePosition);
    // The span comes from the usable lines (kTen + 5, then kTen + 1), in whatever order they
    // arrive, and not from the times kTen and kTen + 60 given when the file was entered.
    EXPECT_EQ(kTen + 1, f.earliest);
    EXPECT_EQ(kTen + 5, f.latest);
    EXPECT_EQ(std::vector<uint64_t>{120}, f.unparsablePositions);
    EXPECT_EQ(2u, f.format);
    EXPECT_EQ(3u, state().total);
    EXPECT_EQ(2u, state().usable);
    EXPECT_EQ(1u, state().unparsable);
    // The four calls for the other log must not have created an entry for it.
    EXPECT_EQ(1u, state().files.size());
}

TEST_F(CharacterizeStatsTest, AFileOpenedTwiceHasOpenCountTwo) {
    Characterize_AddLogFile(kLog, 0, 100, kTen, kTen);
    Characterize_AddLogFile(kLog, 3, 999, 0, 0);  // the values of the first opening stay
    EXPECT_EQ(2u, file().openCount);
    EXPECT_EQ(100u, file().size);
    // The second opening still raises the highest server index, from 0 to 3, although the file
    // keeps its own first values.
    EXPECT_EQ(3u, state().highestServer);
}

// A sample is the line without its line end. Images and films give none, whatever the case of the
// extension or the options behind it, and neither does a line that lacks its line feed.
TEST_F(CharacterizeStatsTest, SampleLines) {
    struct Case {
        const char* name;
        std::string line;
        const char* url;
        const char* sample;  // null: none
    } cases[] = {
        {"a page", "GET /index.html\r\n", "/index.html", "GET /index.html"},
        {"an image with options", "GET /cart/x.gif?id=1\n", "/cart/x.gif?id=1", nullptr},
        {"an image in capitals", "GET /LOGO.PNG\n", "/LOGO.PNG", nullptr},
        {"a line without a line feed", "GET /last.html", "/last.html", nullptr},
        {"a film", "GET /a.mpg\n", "/a.mpg", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting again drops the file entry and samples of the case before, so the file has to
        // be entered anew each time.
        Characterize_Begin(CharacterizeMode::kOnly);
        Characterize_AddLogFile(kLog, 0, 100, kTen, kTen);
        Usable(c.line, c.url);
        if (c.sample) {
            EXPECT_EQ(std::vector<std::string>{c.sample}, file().samples);
        } else {
            EXPECT_TRUE(file().samples.empty());
        }
    }
    // At most three samples.
    for (int i = 0; i < 5; ++i) Usable("GET /p" + std::to_string(i) + ".html\n", "/p.html");
    // The film case left the file with no samples, so all three come from these five lines and the
    // last two are dropped.
    EXPECT_EQ(3u, file().samples.size());
}

// Counts the longest run of neighbouring lines with the same second. The runs here are 3, 2, 1 and
// 1, so the answer is 3, although kTen occurs four times in all: the late one starts a new run.
TEST_F(CharacterizeStatsTest, RecordsPerSecond) {
    Characterize_AddLogFile(kLog, 0, 100, kTen, kTen);
    for (uint32_t time : {kTen, kTen, kTen, kTen + 1, kTen + 1, kTen, kTen + 2}) Usable("x\n", "/", time);
    EXPECT_EQ(3u, file().maxPerSecond);
}

TEST_F(CharacterizeStatsTest, ValueVarietyOfRecords) {
    // In kOnly the answer is 1; the two other modes tried at the end of this test answer 0.
    EXPECT_EQ(1, Characterize_Record(Record("/shop/item.asp?id=7&color=red")));
    Characterize_Record(Record("/shop/item.asp?id=8", "Spider/1.0"));
    Characterize_Record(Record("/shop/"));
    Characterize_Record(Record("/missing.html", "Mozilla/4.0", 404));

    // URLs are told apart with their query, so the two calls of item.asp count as two. The page
    // entry below is keyed by the path alone and collects both as 2 hits.
    EXPECT_EQ(4u, state().urls.size());
    EXPECT_EQ(2u, state().dynamicUrls.size());
    EXPECT_EQ(2u, state().fileNames.size());  // item.asp, missing.html
    EXPECT_EQ(2u, state().categories[kCategoryAgents].size());
    EXPECT_EQ(3u, state().categories[kCategoryAgents].at("Mozilla/4.0").hits);
    // The directory is the path up to its last slash: three records fall under "/shop/" and the
    // missing page under "/".
    EXPECT_EQ(2u, state().categories[kCategoryDirectories].size());  // "/shop/", "/"
    EXPECT_EQ(1u, state().categories[kCategory404Errors].size());
    EXPECT_EQ(1u, state().categories[kCategoryUsers].size());
    // An assertion that ends the test here, since the at() on the next line would throw if the
    // page were absent.
    ASSERT_EQ(1u, state().pages.size());
    const CharacterizePage& page = state().pages.at("/shop/item.asp");
    EXPECT_EQ(2u, page.hits);
    EXPECT_EQ(2u, page.params.at("id").values.size());
    EXPECT_EQ(1u, page.params.at("color").values.at("red"));

    // Characterize and analyse: measured, and the record goes on.
    Characterize_Begin(CharacterizeMode::kAndAnalyze);
    EXPECT_EQ(0, Characterize_Record(Record("/a.html")));
    // One and not five: changing the mode through Characterize_Begin has emptied the earlier URLs.
    EXPECT_EQ(1u, state().urls.size());
    // Off: nothing measured.
    Characterize_Begin(CharacterizeMode::kOff);
    EXPECT_EQ(0, Characterize_Record(Record("/a.html")));
    EXPECT_TRUE(state().urls.empty());
}

// Both maps end one entry above their limit, hence the plus one. The loops offer 20 parameters and
// 150 values; if a limit is raised to these numbers or beyond, its loop must grow too, or the
// expected size cannot be reached.
TEST_F(CharacterizeStatsTest, ParametersAndValuesStopAtTheirCeilings) {
    std::string query;
    for (int i = 0; i < 20; ++i) query += (i ? "&p" : "p") + std::to_string(i) + "=v";
    Characterize_Record(Record("/many.asp?" + query));
    EXPECT_EQ(kCharacterizeParamLimit + 1, state().pages.at("/many.asp").params.size());
    for (int i = 0; i < 150; ++i) Characterize_Record(Record("/values.asp?id=" + std::to_string(i)));
    EXPECT_EQ(kCharacterizeValueLimit + 1, state().pages.at("/values.asp").params.at("id").values.size());
}

TEST_F(CharacterizeStatsTest, ParameterColours) {
    // Builds the parameter straight from value and hit pairs, so the classification is tested
    // without records. A value named twice would keep only its last count.
    auto param = [](const std::vector<std::pair<std::string, uint32_t>>& values) {
        CharacterizeParam p;
        for (const auto& [value, count] : values) p.values[value] = count;
        return p;
    };
    std::vector<std::pair<std::string, uint32_t>> hundredOnce, hundredThrice, twelve;
    // Many distinct values are judged by their hits: 101 values seen once each are kAllUnique,
    // while 100 values seen three times each are kManyValues.
    for (int i = 0; i < 101; ++i) hundredOnce.emplace_back("v" + std::to_string(i), 1);
    for (int i = 0; i < 100; ++i) hundredThrice.emplace_back("v" + std::to_string(i), 3);
    for (int i = 0; i < 12; ++i) twelve.emplace_back("v" + std::to_string(i), i < 3 ? 3 : 1);  // k = 3
    struct Case {
        const char* name;
        CharacterizeParam param;
        CharacterizeParamKind kind;
    } cases[] = {
        {"a, a, a, b: the second value has 1 hit", param({{"a", 3}, {"b", 1}}), CharacterizeParamKind::kPlain},
        {"three values of 5 hits", param({{"a", 5}, {"b", 5}, {"c", 5}}), CharacterizeParamKind::kCandidate},
        {"one value", param({{"a", 50}}), CharacterizeParamKind::kPlain},
        {"twelve values, the third has 3 hits", param(twelve), CharacterizeParamKind::kCandidate},
        {"101 values of 1 hit", param(hundredOnce), CharacterizeParamKind::kAllUnique},
        {"100 values of 3 hits", param(hundredThrice), CharacterizeParamKind::kManyValues},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.kind, ClassifyCharacterizeParam(c.param));
    }
}

// The row of the records table of file 1 on a page.
std::string RecordsRow(const std::string& page) {
    // Takes the first white row after the table's heading, up to but without its closing tag. If
    // the heading or the row is missing, the start is npos and substr throws, which fails the
    // test.
    size_t table = page.find("Log File Records</B>");
    size_t row = page.find("<TR BGCOLOR=\"FFFFFF\">", table);
    return page.substr(row, page.find("</TR>", row) - row);
}

// With no usable line there is nothing to divide the length by, and the page must show 0. Both
// positions are listed, and 0 is a position like any other.
TEST_F(CharacterizeStatsTest, AFileWithRecordsButNoneUsableHasAverageLengthZero) {
    Characterize_AddLogFile(kLog, 0, 100, kTen, kTen);
    Characterize_CountUnparsable(kLog, 0);
    Characterize_CountUnparsable(kLog, 40);
    std::string page = CharacterizationPageText(state(), CharacterizePageInfo{});
    EXPECT_EQ("<TR BGCOLOR=\"FFFFFF\"><TD><B>1</B></TD><TD ALIGN=RIGHT>0</TD><TD ALIGN=RIGHT>2</TD>"
              "<TD ALIGN=RIGHT>0, 40</TD><TD ALIGN=RIGHT>2</TD><TD ALIGN=RIGHT>0</TD><TD ALIGN=RIGHT>0</TD>"
              "<TD ALIGN=RIGHT>0</TD><TD ALIGN=RIGHT>0</TD>",
              RecordsRow(page));
    EXPECT_NE(std::string::npos, page.find("(no records)"));
}

TEST_F(CharacterizeStatsTest, ThePageBeginsAndEndsAsTheSystemWritesIt) {
    std::string page = CharacterizationPageText(state(), CharacterizePageInfo{});
    // Position 0 means that the page starts with exactly this text, not merely that it contains
    // it.
    EXPECT_EQ(0u, page.find("<HTML>\n<HEAD>\n<TITLE>Quorvane Traffic Analysis Characterization</TITLE>\n</HEAD>\n"
                            "<BODY BGCOLOR=\"FFFFFF\" BACKGROUND=\"\">\n<FONT FACE=\"Arial\" COLOR=\"000000\">\n"
                            "<H1><CENTER><EM>Quorvane Traffic Analysis Characterization</EM></CENTER></H1>\n"
                            "<BR><BR>"));
    EXPECT_TRUE(page.ends_with("<BR><BR></BODY></HTML>"));
    // No file was entered in this test, so the page carries this sentence.
    EXPECT_NE(std::string::npos, page.find("No log file info to report"));
    EXPECT_EQ(std::string::npos, page.find("Dynamic Page and Parameter Info"));  // no dynamic pages
}

TEST_F(CharacterizeStatsTest, NumbersAndTimesOfThePage) {
    struct Case {
        uint64_t value;
        const char* text;
    } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {4294967295u, "4,294,967,295"}};
    for (const Case& c : cases) EXPECT_EQ(c.text, WithThousands(c.value));
    // Month first, a two-digit year and two hard spaces before the time.
    EXPECT_EQ("03/01/24&nbsp;&nbsp;10:00:00", CharacterizeTimeText(kTen));  // ctest runs with TZ=UTC
}

TEST_F(CharacterizeStatsTest, TheParameterFileText) {
    Characterize_Record(Record("/shop/item.asp?id=7&color=red"));
    Characterize_Record(Record("/shop/item.asp?id=8"));
    Characterize_Record(Record("/search.cgi?q=x"));
    Characterize_Record(Record("/empty.asp?=nameless"));  // a parameter without a name gets no section
    // A counting source of IDs makes the text predictable. ID0 to ID2 in the expected text show
    // that the IDs are taken in the order the sections are written.
    int id = 0;
    std::string text = CharacterizationParametersText(state(), [&] { return "ID" + std::to_string(id++); });
    // The page /shop/item.asp stands before /search.cgi, as the records came and not by name.
    // Within a page color stands before id, the reverse of the query. The section numbers run on
    // across pages.
    EXPECT_EQ("[QueryProfile0]\nProfileName = /shop/item.asp?color\nPage = /shop/item.asp\nParameter = color\n"
              "ProfileID = ID0\nProfileVersion = 1\nMapFile = \n\n"
              "[QueryProfile1]\nProfileName = /shop/item.asp?id\nPage = /shop/item.asp\nParameter = id\n"
              "ProfileID = ID1\nProfileVersion = 1\nMapFile = \n\n"
              "[QueryProfile2]\nProfileName = /search.cgi?q\nPage = /search.cgi\nParameter = q\n"
              "ProfileID = ID2\nProfileVersion = 1\nMapFile = \n\n",
              text);
}

TEST_F(CharacterizeStatsTest, TheDynamicPageTable) {
    // With the two lines below this makes 4 + 15 + 1 = 20 records of one page, the hits expected
    // in its row. The remainder by 3 gives "pick" the values 0, 1 and 2 with 5 hits each.
    for (const char* value : {"a", "a", "a", "b"}) Characterize_Record(Record(std::string("/p.asp?plain=") + value));
    for (int i = 0; i < 15; ++i) Characterize_Record(Record("/p.asp?pick=" + std::to_string(i % 3)));
    Characterize_Record(Record("/p.asp?long=" + std::string(30, 'x')));
    std::string page = CharacterizationPageText(state(), CharacterizePageInfo{});
    // The page row: its name breakable after separators, its hits.
    EXPECT_NE(std::string::npos, page.find("<TD><B><NOBR>/p.<WBR>asp</NOBR></B></TD><TD>&nbsp;</TD><TD>&nbsp;</TD>"
                                           "<TD ALIGN=RIGHT><B>20</B></TD>"));
    // "pick": three values of 5 hits, green and bold.
    EXPECT_NE(std::string::npos, page.find("<TD><FONT COLOR=\"green\"><B>pick</B></FONT></TD>"));
    // "plain": a, a, a, b is black.
    EXPECT_NE(std::string::npos, page.find("<TD><FONT COLOR=\"black\">plain</FONT></TD>"
                                           "<TD><FONT COLOR=\"black\">a</FONT></TD>"));
    // Long values are cut to 20 characters.
    EXPECT_NE(std::string::npos, page.find(std::string(20, 'x') + "...</FONT>"));
    // Proves that the cut holds for the whole page: no place may show the value at more than 20
    // characters.
    EXPECT_EQ(std::string::npos, page.find(std::string(21, 'x')));
}

}  // namespace characterize_stats_test
}  // namespace
ZAN_NAMESPACE_END
