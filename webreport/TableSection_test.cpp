// Table-section cells, row counts, graphs and the style words, asked the way
// the report script asks them: through the token dispatcher.
#include "webreport/TableSection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "webanalysis/AnalysisContext.h"
#include "analysis/CompanyDatabase.h"
#include "analysis/ReportTableDescriptors.h"
#include "foundation/EngineTestFixture.h"
#include "foundation/Engine.h"
#include "foundation/UtilityHooks.h"
#include "logsource/SummaryError.h"
#include "platform/chart/Chart.h"
#include "report/TokenRenderers.h"
#include "tests/support/CompanyFile.h"
#include "webreport/GraphDrawing.h"
#include "webreport/TokenDispatch.h"
#include "webreport/TokenRunFixture.h"
#include "zanthor/AnalysisProfile.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace table_section_test {

// A global, because the displayError hook is a plain function pointer and can carry no fixture
// with it. CompanyTitleTest sets it back to 0 before its test runs.
int gErrorsShown = 0;
void CountError(const char*, const char*) { ++gErrorsShown; }

// One question and its expected answer. The answer is a bare pointer, so the text behind it must
// live until Expect returns.
struct Case {
    const char* token;
    int32_t index;
    const char* answer;
};

// Adds to the token fixture a table of questions, direct row counts and a profile with servers.
// Tests that call Servers leave the profile in run.profile, and TearDown releases it.
class TableSectionTest : public TokenRunFixture {
protected:
    // The base goes first, since the context whose flag is set here comes from it.
    void SetUp() override {
        TokenRunFixture::SetUp();
        context->stopFetchingTitles = 0;  // a page's title is asked for (and found missing)
    }
    // run.profile is null unless the test called Servers, hence the test before the free.
    void TearDown() override {
        TokenRunFixture::TearDown();
        if (run.profile) AnalysisProfile_Free(run.profile);
    }

    // Asks each token at its index with the parameter text.
    void Expect(std::initializer_list<Case> cases, const char* parameters = "") {
        // Every case fails on the same EXPECT line, so the trace adds the token and index that
        // tell which one it was.
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.token) + " " + std::to_string(c.index));
            EXPECT_EQ(Ask(c.token, c.index, 0, parameters), c.answer);
        }
    }
    // Calls the row counter directly instead of through the dispatcher, so a refusal can be
    // compared as the number -1. The count argument is fixed at 0.
    int32_t RowCount(const char* token, int32_t index = 0) {
        return TableSection_RowCount(&run, context.get(), token, index, 0);
    }
    // Puts a new profile into run.profile without freeing an earlier one. A test that calls this
    // twice must free the first profile in between, as RowCounts does. Servers are numbered from 0
    // in the order given.
    void Servers(std::initializer_list<const char*> names) {
        run.profile = AnalysisProfile_New();
        for (const char* name : names) ServerList_AddServer(&run.profile->Servers, name, "/logs/x.log", "", "");
    }
};

// The value columns of a row; a row with 0 answers the zero of its format,
// a row that does not exist (past the end, far past it, before the start)
// answers nothing and is never read.
TEST_F(TableSectionTest, RowValuesZerosAndRowsThatDoNotExist) {
    // The three rows have 3,000, 1,000 and 0 hits, 4,000 together, so this row is 3,000 / 4,000 =
    // 75% of the table.
    NameTableItem* first = AddRow(TopBrowsers, "Mozilla", 3000, 7);
    // One byte more than two kilobytes: 2049 / 1024 rounded up gives 3, where rounding down or to
    // the nearest would give 2.
    first->bytes = 2049;
    // The non-cached share is taken of the row's own hits: 750 of 3,000 is 25%. Taken of the
    // table's 4,000 it would be 18.75%.
    first->transfers = 750;
    // The time column is an average, 600 seconds over the 4 views below: 150 seconds, shown as
    // 00:02:30.
    first->viewSeconds = 600;
    first->viewCount = 4;
    AddRow(TopBrowsers, "Lynx", 1000, 1);
    // A row that exists but counted nothing. It keeps the answer "0" apart from the empty answer
    // of row 3, the first row past the end.
    AddRow(TopBrowsers, "Idle", 0, 0);
    Expect({
                      {"TopBrowsersHits", 0, "3,000"},
                      {"TopBrowsersAsPercent", 0, "75%"},
                      {"TopBrowsersUsers", 0, "7"},
                      {"TopBrowsersBytes", 0, "3"},  // a started kilobyte counts whole
                      {"TopBrowsersNonCachedBytes", 0, "3"},
                      {"TopBrowsersNonCachedAsPercent", 0, "25%"},
                      {"TopBrowsersTime", 0, "00:02:30"},
                      {"TopBrowsersDesc", 1, "Lynx"},
                      {"TopBrowsersXlateDesc", 1, "Lynx"},
                      {"topbrowsershits", 1, "1,000"},
                      // A row with nothing: zeros, but no time.
                      {"TopBrowsersHits", 2, "0"},
                      {"TopBrowsersAsPercent", 2, "0%"},
                      {"TopBrowsersUsers", 2, "0"},
                      {"TopBrowsersBytes", 2, "0"},
                      {"TopBrowsersNonCachedAsPercent", 2, "0%"},
                      {"TopBrowsersTime", 2, ""},
                      // Rows that do not exist.
                      {"TopBrowsersHits", 3, ""},
                      {"TopBrowsersAsPercent", 3, ""},
                      {"TopBrowsersUsers", 10, ""},
                      {"TopBrowsersBytes", 10, ""},
                      {"TopBrowsersDesc", 10, ""},
                      {"TopBrowsersDescURL", 10, ""},
                      {"TopBrowsersTitle", 10, ""},
                      {"TopBrowsersTime", 10, ""},
                      {"TopBrowsersHits", -1, ""},
                      {"TopBrowsersHits", 2147483647, ""},
                      {"TopBrowsersNoSuchColumn", 0, ""},
                      {"TopBrowsersTitle", 0, "Mozilla"},
                  });
    // A table that was never made: every row column empty, totals 0.
    TemplateTables_FreeTables(&context->templateTables, nullptr, false);
    // Comes last because the tables are gone from here on. A cell of a missing table is empty, yet
    // its total is a sum over no rows and answers "0".
    Expect({{"TopBrowsersHits", 0, ""}, {"TopBrowsersTotalHits", 0, "0"}});
}

// TopBottom counts the rows of TopDocuments from the end.
TEST_F(TableSectionTest, TopBottomReadsTheDocumentsFromTheEnd) {
    // Three rows with falling hits. TopBottom index 0 must reach row 2 with 10 hits, index 2 must
    // reach row 0 with 3 users, and index 3 lies before the first row and is empty.
    AddRow(TopDocuments, "/a.html", 30, 3);
    AddRow(TopDocuments, "/b.html", 20, 2);
    AddRow(TopDocuments, "/c.html", 10, 1);
    Expect({
                      {"TopDocumentsHits", 0, "30"},
                      {"TopBottomHits", 0, "10"},
                      {"TopBottomDesc", 0, "/c.html"},
                      {"TopBottomUsers", 2, "3"},
                      {"TopBottomHits", 3, ""},
                      // A page's title is fetched, never its name; none here.
                      {"TopDocumentsTitle", 0, ""},
                  });
    // With fetching switched off the title stays empty too; the page's name does not take its
    // place.
    context->stopFetchingTitles = 1;
    EXPECT_EQ("", Ask("TopBottomTitle", 0));
}

// The texts of a row by the section: file links, companies, countries,
// states, the parts of a referrer row.
TEST_F(TableSectionTest, DescriptionsBySection) {
    AddRow(TopDocuments, "file:///..\\logs\\x.log", 1);
    AddRow(TopDocuments, "FILE:C:\\site\\a.htm", 1);
    AddRow(TopDocuments, "file:///C:\\x.htm", 1);
    // The domain ends in character 30 (\x1e) as stored; the description is expected without it.
    AddRow(TopCompanies, "example.com\x1e", 1);
    AddRow(TopCountries, "fr", 1);
    // A code that the country list set below does not hold, so the description falls back to the
    // code itself.
    AddRow(TopCountries, "zz", 1);
    AddRow(TopStates, "CA", 1);
    // A tab parts the page from its referrer within one row name. The next row has no tab: its
    // whole name is the page and its referrer is empty.
    AddRow(TopReferers, "http://a.example/page\thttp://b.example/", 1);
    AddRow(TopReferers, "http://c.example/", 1);
    // The pairs are name first, code second; the rows hold the code and the answers show the name.
    context->reportStrings->countries = {{"France", "fr"}};
    context->reportStrings->states = {{"California", "CA"}};
    std::string folder = engine.DatfilesFolder();
    ASSERT_EQ('/', folder.front());
    // The first answer points into a temporary string. It lives until the end of this whole
    // statement, and so through the call to Expect.
    Expect({
                      {"TopDocumentsDesc", 0, ("file:///" + folder.substr(1) + "../logs/x.log").c_str()},
                      {"TopDocumentsDesc", 1, "FILE:C|/site/a.htm"},
                      {"TopDocumentsDesc", 2, "file:///C|/x.htm"},
                      {"TopCompaniesDesc", 0, "example.com"},
                      {"TopCountriesDesc", 0, "France"},
                      {"TopCountriesDesc", 1, "zz"},
                      {"TopStatesDesc", 0, "California"},
                      {"TopReferersDescURL", 0, "http://a.example/page"},
                      {"TopReferersDescReferrer", 0, "http://b.example/"},
                      {"TopReferersDescURL", 1, "http://c.example/"},
                      {"TopReferersDescReferrer", 1, ""},
                  });
}

// Totals sum the rows the report shows; the companies' Others row 0 is
// never one of them; the bottom totals run from the call's count to the end.
TEST_F(TableSectionTest, TotalsOfTheShownRows) {
    // The hits of this table add up to 100 + 10 + 5 + 1 = 116. Others counts in that whole but not
    // in the shown total, so the share is 15 / 116 = 12.93%.
    AddRow(TopCompanies, "Others", 100, 50)->bytes = 1024;
    AddRow(TopCompanies, "a.example\x1e", 10, 5)->bytes = 1024;
    AddRow(TopCompanies, "b.example\x1e", 5, 2)->bytes = 1;
    AddRow(TopCompanies, "c.example\x1e", 1, 1);
    // Two shown rows after Others: a.example and b.example. Their hits give 10 + 5 = 15, their
    // users 5 + 2 = 7, and their 1,025 bytes 2 kilobytes; c.example falls outside the limit.
    TheReportTableDescriptors()[TopCompanies].rowLimit = 2;
    // Ten hits in three rows. With a limit of 1 the top total is 6, or 60%. The bottom total from
    // row 1 has 3 + 1 = 4 users, and from row 2 it has 1 of 10 hits, or 10%.
    AddRow(TopEntryPage, "/a", 6, 6);
    AddRow(TopEntryPage, "/b", 3, 3);
    AddRow(TopEntryPage, "/c", 1, 1);
    TheReportTableDescriptors()[TopEntryPage].rowLimit = 1;
    // This flag is what the Threshold word reports: "yes" here, and "no" for the companies, where
    // the test leaves it alone.
    TheReportTableDescriptors()[TopEntryPage].full = 1;
    // Like Case, but with the call's count, which gives the bottom totals their first row; the
    // index is 0 throughout.
    struct TotalCase {
        const char* token;
        int32_t count;
        const char* answer;
    } cases[] = {
        {"TopCompaniesTotalHits", 0, "15"},
        {"TopCompaniesTotalUsers", 0, "7"},
        {"TopCompaniesTotalAsPercent", 0, "12.93%"},
        {"TopCompaniesTotalBytes", 0, "2"},
        {"TopEntryPageTotalHits", 0, "6"},
        {"TopEntryPageTotalAsPercent", 0, "60%"},
        {"TopBottomEntryPageTotalUsers", 1, "4"},
        {"TopBottomEntryPageTotalAsPercent", 2, "10%"},
        {"TopEntryPageThreshold", 0, "yes"},
        {"TopCompaniesThreshold", 0, "no"},
    };
    for (const TotalCase& c : cases) {
        SCOPED_TRACE(c.token);
        // Parameter text goes along only with a nonzero count, so the top totals are asked without
        // any.
        EXPECT_EQ(Ask(c.token, 0, c.count, c.count ? "Section:1" : ""), c.answer);
    }
}

// The per-server columns of row p (the number after the parameters' last
// ':'), server index + extra; the server names of the profile.
TEST_F(TableSectionTest, ServerColumns) {
    // The names get the server numbers 0, 1 and 2, which the columns below use as their index.
    Servers({"alpha", "beta", "gamma"});
    NameTableItem* france = AddRow(TopCountries, "fr", 5);
    // Server 2 is counted three times, server 0 once and server 1 not at all. Sorted by hits the
    // order is gamma, alpha, and then nothing for beta.
    for (uint32_t server : {2u, 2u, 2u, 0u}) ASSERT_EQ(1, NameTableItem_CountPerServer(france, server, &run.profile->Servers));
    // A second row without server counters. It also brings the table to 10 hits, so that server 2
    // with its 3 hits has 30%.
    AddRow(TopCountries, "de", 5);
    // The number after the colon picks the row, which leaves the index free to pick the server.
    const char* rowZero = "TopCountries:0";
    Expect({
                      {"TopCountriesServerHits2", 0, "1"},
                      {"TopCountriesServerHits2", 1, "0"},
                      {"TopCountriesServerHits2", 2, "3"},
                      {"TopCountriesServerHits2", 3, "0"},  // no such server: the row decides
                      {"TopCountriesServerAsPercent", 2, "30%"},
                      {"TopCountriesServerHitsSorted", 0, "3"},
                      {"TopCountriesServerHitsSorted", 1, "1"},
                      {"TopCountriesServerHitsSorted", 2, ""},  // 0 in the countries
                      {"TopCountriesServerName2", 1, "beta"},
                      {"TopCountriesServerName2", 3, ""},
                      {"TopCountriesServerName2Sorted", 0, "gamma"},
                      {"TopCountriesServerName2Sorted", 1, "alpha"},
                      {"TopCountriesServerName2Sorted", 5, ""},
                  }, rowZero);
    // A row without counters, a row past the end, no row at all.
    Expect({{"TopCountriesServerHits2", 0, "0"}, {"TopCountriesServerHitsSorted", 0, ""}}, "TopCountries:1");
    // Row 9 does not exist, so even the hits are empty, unlike the "0" of row 1, which exists.
    Expect({{"TopCountriesServerHits2", 0, ""}, {"TopCountriesServerName2Sorted", 0, ""}}, "TopCountries:9");
    // Without a colon in the parameters there is no row to ask about, and the server's name is
    // left out as well.
    Expect({{"TopCountriesServerHits2", 0, ""}, {"TopCountriesServerName2", 0, ""}}, "");
}

TEST_F(TableSectionTest, RowCounts) {
    AddRow(TopDocuments, "/a", 1);
    AddRow(TopDocuments, "/b", 1);
    // The Others row is not counted as a company, so these two rows give NumMostActiveCompanies 1.
    AddRow(TopCompanies, "Others", 1);
    AddRow(TopCompanies, "a.example\x1e", 1);
    // One path with two sub-entries: the roots count 1 and the details of row 0 count 2.
    NameTableItem* path = AddRow(TopPaths, "/a", 1);
    ASSERT_NE(0u, SubEntry_FindOrAdd(path, "1"));
    ASSERT_NE(0u, SubEntry_FindOrAdd(path, "2"));
    // Six time slots: the answer expected for NumUserSessionStats, and the bound for the bandwidth
    // rows below.
    context->slotCount = 6;
    ASSERT_EQ(1u, SummaryTable_FindOrAddName(Table(TopBandwidth), "x"));
    // Slot 3 is the last one with bytes inside the run's six slots, so the bandwidth rows are
    // slots 0 to 3, four in number.
    NameTableItem_SlotBytes(SummaryTable_Row(Table(TopBandwidth), 0))[3] = 10;
    NameTableItem_SlotBytes(SummaryTable_Row(Table(TopBandwidth), 0))[7] = 10;  // past the run's slots
    struct CountCase {
        const char* token;
        int32_t index;
        int32_t rows;
    } cases[] = {
        {"NumTopDocuments", 0, 2},
        {"NumTopBottom", 0, 2},
        {"numtopdocumentssection", 0, 2},
        {"NumMostActiveCompanies", 0, 1},
        {"NumTopBrowsers", 0, 0},
        {"NumTopPathRoots", 0, 1},
        {"NumTopPathDetails", 0, 2},
        {"NumTopPathDetails", 1, -1},  // a row that does not exist
        {"NumTopPathDetails", -1, -1},
        {"NumTopQueryParameters", 0, -1},
        {"NumTopBandWidth", 0, 4},
        {"NumUserSessionStats", 0, 6},
        {"NumServerStats", 0, 0},
        {"NumNoSuchWord", 0, -1},
    };
    for (const CountCase& c : cases) {
        // Names the word in the failure message, as the cases share one EXPECT line.
        SCOPED_TRACE(c.token);
        EXPECT_EQ(c.rows, RowCount(c.token, c.index));
    }
    // The same count asked through the dispatcher comes back as text.
    EXPECT_EQ("2", Ask("NumTopDocuments"));

    // A single server gives no server rows: the answer is 0, the same as without a profile, while
    // three servers below give 3.
    Servers({"one"});
    EXPECT_EQ(0, RowCount("NumServerStats"));
    // Needed before the next Servers call, which overwrites the pointer.
    AnalysisProfile_Free(run.profile);
    Servers({"one", "two", "three"});
    EXPECT_EQ(3, RowCount("NumServerStats"));
}

// Section markers from the table's descriptor.
TEST_F(TableSectionTest, SectionMarkers) {
    // Neither table gets a row in this test, so the descriptor's flag alone decides between the
    // remove and the keep markers.
    TheReportTableDescriptors()[TopBrowsers].empty = 1;
    TheReportTableDescriptors()[TopPlatforms].empty = 0;
    Expect({
                      {"TopBrowsersBeginChapter", 0, "%%BookMarkChapter%%"},
                      {"TopBrowsersBeginSection", 0, "%%BookMark%%"},
                      {"TopBrowsersEndChapter", 0, "%%RemoveChapter%%"},
                      {"TopBrowsersEndSection", 0, "%%Remove%%"},
                      {"TopBrowsersDebugTableName", 0, "TopBrowsers"},
                      {"TopPlatformsEndSection", 0, "%%Keep%%"},
                      {"TopPlatformsEndChapter", 0, "%%Keep%%"},
                  });
}

// The graph column draws the section's graph and answers its image name.
TEST_F(TableSectionTest, GraphColumnAnswersTheImageName) {
    ASSERT_NE(0xFFFF, Register());
    // The graph settings are shared by the whole process; defaults keep an earlier test from
    // changing this drawing.
    TheGraphSettings() = GraphSettings{};
    std::filesystem::create_directories(dir / "out");
    // The image goes beside this report file and takes its base name: rep.htm gives rep00, then
    // rep01.
    context->tempPaths[2] = dir / "out/rep.htm";
    context->slotCount = 2;
    context->slotLength = 3600;
    // The opening '[' is what marks the text as a graph description; the case further down drops
    // it and gets no answer.
    const char* spec = "[ZBAR, {Browsers}, 3D, Items {Browser}, Hits {Hits}, 0-9]";
    EXPECT_EQ("", Ask("TopBrowsersGraph", 0, 0, spec)) << "no rows, no graph";
    AddRow(TopBrowsers, "Mozilla", 30);
    AddRow(TopBrowsers, "Lynx", 10);
    // The file extension depends on what the chart library can write, so the expected names are
    // built from the same question.
    std::string gif = qv::chart::GifSupported() ? "gif" : "jpg";
    EXPECT_EQ("rep00." + gif, Ask("TopBrowsersGraph", 0, 0, spec));
    EXPECT_TRUE(std::filesystem::exists(dir / ("out/rep00." + gif)));
    EXPECT_EQ("rep01." + gif, Ask("TopBrowsersNoeditGraph", 0, 0, spec)) << "the counter goes on";
    EXPECT_EQ("", Ask("TopBrowsersGraph", 0, 0, "ZBAR, {B}, 3D, Items {x}, Hits {y}, 0-9]")) << "no '['";
    EXPECT_EQ("", Ask("TopBrowsersGraph", 0, 0, "[NOSUCHTYPE]"));
    // Five graphs were asked for and two drawn. The empty table and the two refused descriptions
    // used up no image number.
    EXPECT_EQ(2, context->graphCounter);
}

// Adds an open company file with two domains, and an error hook that counts messages instead of
// showing them.
class CompanyTitleTest : public TableSectionTest {
protected:
    void SetUp() override {
        TableSectionTest::SetUp();
        // The file holds scrambled text and must be on disk before CompanyFile_Open below looks
        // for it.
        qvtest::WriteFile(dir / "COMPANY.SML",
                          qvtest::ScrambledCompanyText(qvtest::CompanyFileText({
                              "example.com,example widgets,springfield,IL,US",
                              "other.org,other people,salem,OR,US",
                          })));
        ASSERT_EQ(1, CompanyFile_Open(dir.path(), context.get()));
        // A copy of the hooks, put back in TearDown, so that the counting hook does not stay in
        // the shared engine.
        savedHooks = TheEngine().Utilities();
        TheEngine().Utilities().displayError = &CountError;
        gErrorsShown = 0;
    }
    void TearDown() override {
        TheEngine().Utilities() = savedHooks;
        TableSectionTest::TearDown();
    }
    UtilityHooks savedHooks;
};

// A domain not in the company file is looked up again by its last two
// labels; the self-check of the file, before the first title, finds every
// domain and says nothing.
TEST_F(CompanyTitleTest, CompanyOfTheDomainOrOfItsLastTwoLabels) {
    // Takes row 0, so the companies asked for below start at index 1.
    AddRow(TopCompanies, "Others", 9);
    // The full domain is not in the file, but its last two labels, example.com, are. The title
    // comes back with capitals, though the file holds it in lower case.
    AddRow(TopCompanies, "w3.research.example.com\x1e", 3);
    AddRow(TopCompanies, "other.org\x1e", 2);
    // Neither this domain nor its last two labels, example.net, are in the file, so the title is
    // empty.
    AddRow(TopCompanies, "nowhere.example.net\x1e", 1);
    // A single label has no shorter form to try and must simply find nothing.
    AddRow(TopCompanies, "example\x1e", 1);
    // Adding rows runs no check and shows no message; the same question is put again after the
    // first titles.
    EXPECT_EQ(0, gErrorsShown);
    Expect({
                      {"TopCompaniesTitle", 1, "Example Widgets"},
                      {"TopCompaniesTitle", 2, "Other People"},
                      {"TopCompaniesTitle", 3, ""},
                      {"TopCompaniesTitle", 4, ""},
                      {"TopCompaniesTitle", 9, ""},
                      {"TopCompaniesDesc", 1, "w3.research.example.com"},
                  });
    EXPECT_EQ(0, gErrorsShown) << "the self-check finds every domain of the file: nothing to report";

    // Without a company file there is no company.
    ::close(context->companyFile);
    // Closing alone would leave the old descriptor number in the context; -1 marks that no file is
    // open.
    context->companyFile = -1;
    EXPECT_EQ("", Ask("TopCompaniesTitle", 1));
}

// The style words read the run's style from style.ini.
TEST_F(TableSectionTest, StyleAndColumnWords) {
    // "Table Columns=01" keeps the hits and percent columns and leaves the users out. So HPU turns
    // 3 into 2, PU turns 3 into 2, HP stays 3, and EndColumn_UserSessions asks for removal. The
    // logo is not set here and comes from the defaults.
    qvtest::WriteFile(dir / "style.ini",
                      "[Plain]\r\nOdd Row Background Color=111111\r\nEven Row Background Color=222222\r\n"
                      "Odd Row Text Color=333333\r\nEven Row Text Color=444444\r\nTable Columns=01\r\n"
                      "Frame Width=3\r\nTitle Font=Serif\r\n");
    // Picks the [Plain] section of the file just written.
    run.styleName = "Plain";
    Expect({
                      {"Style_RepeatRowBackgroundColor", 0, "#111111"},
                      {"Style_RepeatRowBackgroundColor", 1, "#222222"},
                      {"Style_RepeatRowBackgroundColor", 2, "#111111"},
                      {"Style_RepeatRowTextColor", 1, "#444444"},
                      {"Style_OddRowTextColor", 1, "#333333"},
                      {"Style_FrameWidth", 0, "3"},
                      {"Style_TitleFontName", 0, "Serif"},
                      {"Style_LogoPicture", 0, "qvlogoss.gif"},
                      {"Style_NoSuchWord", 0, ""},
                      {"ColumnCount_HPU", 3, "2"},
                      {"ColumnCount_HP", 3, "3"},
                      {"ColumnCount_PU", 3, "2"},
                      {"ColumnCount_Other", 3, "3"},
                      {"EndColumn_UserSessions", 0, "%%RemoveColumn%%"},
                      {"EndColumn_Hits", 0, ""},
                      {"EndColumn_PercentOfTotal", 0, ""},
                      {"EndColumn_Other", 0, ""},
                  });
}

}  // namespace table_section_test
}  // namespace
ZAN_NAMESPACE_END
