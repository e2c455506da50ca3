// The report script's page builder on small templates: the token syntax, the
// markers with their stack of marks, the lines left out, the progress that
// stops a page, and the escaping of text answers.
#include "host/ReportPage.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// Checks the parser alone, on the text between the "%%" pairs, without a page or an engine.
TEST(ReportPageToken, SyntaxOfTheTokenCall) {
    struct Case {
        const char* text;
        bool token;
        ReportTokenKind kind;
        const char* word;
        int32_t index, count;
        const char* parameters;
    };
    // The comma in "{TopQueries:1,024}" is no count, because index and count are read from the
    // bracket alone. "X{A:1;B:{2}}" ends at its last brace. "BarGraph[1]" has 8 characters, too
    // few for a graph, and so is a value with index 1, while "EndSection" has exactly the 10
    // needed.
    const Case cases[] = {
        {"HeaderTotalHits", true, ReportTokenKind::Value, "HeaderTotalHits", 0, 0, ""},
        {"TopBrowsersHits[3]", true, ReportTokenKind::Value, "TopBrowsersHits", 3, 0, ""},
        {"TopPathsSubEntry[2,1]", true, ReportTokenKind::Value, "TopPathsSubEntry", 2, 1, ""},
        {"TopQueriesParameterValueName2[0,1]{TopQueries:1,024}", true, ReportTokenKind::Value,
         "TopQueriesParameterValueName2", 0, 1, "TopQueries:1,024"},
        {"X{A:1;B:{2}}", true, ReportTokenKind::Value, "X", 0, 0, "A:1;B:{2}"},
        {"TopBrowsersGraph[PIE, {Browsers}, 2D, Items {}, Percent {}, 0-9:Total]", true, ReportTokenKind::Graph,
         "TopBrowsersGraph", 0, 0, "[PIE, {Browsers}, 2D, Items {}, Percent {}, 0-9:Total]"},
        {"TopBrowsersBeginSection[TABLE,{Browsers}]", true, ReportTokenKind::BeginSection, "TopBrowsersBeginSection",
         0, 0, ""},
        {"TopBrowsersEndSection", true, ReportTokenKind::EndSection, "TopBrowsersEndSection", 0, 0, ""},
        {"PagesBeginChapter", true, ReportTokenKind::BeginChapter, "PagesBeginChapter", 0, 0, ""},
        {"PagesEndChapter", true, ReportTokenKind::EndChapter, "PagesEndChapter", 0, 0, ""},
        // A short head is never structural.
        {"BarGraph[1]", true, ReportTokenKind::Value, "BarGraph", 1, 0, ""},
        {"EndSection", true, ReportTokenKind::EndSection, "EndSection", 0, 0, ""},
        // Rows a template names with words are asked as row 0.
        {"TopBrowsersHits[first]", true, ReportTokenKind::Value, "TopBrowsersHits", 0, 0, ""},
        // Not tokens: written as they stand.
        {"", false, ReportTokenKind::Value, "", 0, 0, ""},
        {" width: 50", false, ReportTokenKind::Value, "", 0, 0, ""},
        {"Hits; color", false, ReportTokenKind::Value, "", 0, 0, ""},
        {"Hits[3", false, ReportTokenKind::Value, "", 0, 0, ""},
        {"Hits[3]x", false, ReportTokenKind::Value, "", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ReportTokenCall call;
        // Given a value here because the parser can return false before it sets the kind, as it
        // does for the empty text.
        ReportTokenKind kind = ReportTokenKind::Value;
        ASSERT_EQ(c.token, ParseReportToken(c.text, &call, &kind));
        // The other columns of a refused case are not compared: "Hits[3" is refused after its word
        // was already stored in the call.
        if (!c.token) continue;
        EXPECT_EQ(c.kind, kind);
        EXPECT_EQ(c.word, call.word);
        EXPECT_EQ(c.index, call.index);
        EXPECT_EQ(c.count, call.count);
        EXPECT_EQ(c.parameters, call.parameters);
    }
}

// Answers from a table "word[index,count]" -> text ("word" alone for index
// and count 0); everything else answers the empty text. Records the calls.
struct FakeEngine {
    // The keys leave out the parameters, so a graph is answered under its bare word, whatever its
    // bracket holds.
    std::map<std::string, std::string> answers;
    // Grows over the engine's whole life. Two renders with one engine leave the calls of both
    // here.
    std::vector<std::string> asked;
    std::string operator()(const ReportTokenCall& call) {
        std::string key = call.word;
        // The bracket is added when either number is not 0: a template's "[1]" becomes "[1,0]",
        // while "[0]" is looked up as the bare word.
        if (call.index || call.count) key += "[" + std::to_string(call.index) + "," + std::to_string(call.count) + "]";
        // The parameters are added to the record though not to the key, so a test can see that
        // structural tokens were asked without them.
        asked.push_back(key + (call.parameters.empty() ? "" : "{" + call.parameters + "}"));
        auto found = answers.find(key);
        // An unknown token answers the empty text, which the page builder takes for missing data.
        // A row is thus made absent simply by not listing it.
        return found == answers.end() ? std::string() : found->second;
    }
};

std::string Render(FakeEngine& engine, const std::string& text, bool hideBlankChapters = true) {
    ReportPageOptions options;
    options.hideBlankChapters = hideBlankChapters;
    // Captures the engine by reference. Stored in the std::function directly it would be copied,
    // and the calls would be recorded in the copy.
    options.answer = [&engine](const ReportTokenCall& call) { return engine(call); };
    return RenderReportPage(text, options).text;
}

// One chapter with two sections, the first with two table rows. The structural tokens stand alone
// on their lines, so those lines vanish from the page even where the section is kept.
constexpr const char* kTwoSections =
    "<h1>Head</h1>\r\n"
    "%%PagesBeginChapter%%\r\n"
    "<h2>Pages</h2>\r\n"
    "%%TopDocumentsBeginSection[TABLE,{Pages}]%%\r\n"
    "<table>\r\n"
    "<tr><td>%%TopDocumentsDesc[0]%%</td><td>%%TopDocumentsHits[0]%%</td></tr>\r\n"
    "<tr><td>%%TopDocumentsDesc[1]%%</td><td>%%TopDocumentsHits[1]%%</td></tr>\r\n"
    "</table>\r\n"
    "%%TopDocumentsEndSection%%\r\n"
    "%%TopExitBeginSection[TABLE,{Exits}]%%\r\n"
    "<p>exits</p>\r\n"
    "%%TopExitEndSection%%\r\n"
    "%%PagesEndChapter%%\r\n"
    "<p>end</p>\r\n";

TEST(ReportPageMarkers, SectionsAreKeptOrCutBackToTheirMark) {
    // The chapter tokens have no answers: their words alone open and close the chapter. It ends
    // with 2 sections met and 1 removed, so it stays although blank chapters are hidden.
    FakeEngine engine;
    engine.answers = {{"TopDocumentsBeginSection", "%%BookMark%%"}, {"TopDocumentsEndSection", "%%Keep%%"},
                      {"TopExitBeginSection", "%%BookMark%%"},      {"TopExitEndSection", "%%Remove%%"},
                      {"TopDocumentsDesc", "/index.html"},          {"TopDocumentsHits", "12"}};
    // The cut for the second section goes back to the start of its begin line, which takes
    // "<p>exits</p>" along and leaves the first table as it was.
    EXPECT_EQ(Render(engine, kTwoSections),
              "<h1>Head</h1>\r\n"
              "<h2>Pages</h2>\r\n"
              "<table>\r\n"
              "<tr><td>/index.html</td><td>12</td></tr>\r\n"  // row 1 answered nothing: left out
              "</table>\r\n"
              "<p>end</p>\r\n");
    // Every token was asked, in order, the structural ones with empty
    // parameters.
    EXPECT_EQ((std::vector<std::string>{"PagesBeginChapter", "TopDocumentsBeginSection", "TopDocumentsDesc",
                                        "TopDocumentsHits", "TopDocumentsDesc[1,0]", "TopDocumentsHits[1,0]",
                                        "TopDocumentsEndSection", "TopExitBeginSection", "TopExitEndSection",
                                        "PagesEndChapter"}),
              engine.asked);
}

// A graph is drawn when its token is answered, before its section may be
// removed: the page tells which images it no longer names.
TEST(ReportPageMarkers, ImagesOfRemovedSectionsAreUnreferenced) {
    FakeEngine engine;
    engine.answers = {{"TopDocumentsBeginSection", "%%BookMark%%"}, {"TopDocumentsEndSection", "%%Keep%%"},
                      {"TopExitBeginSection", "%%BookMark%%"},      {"TopExitEndSection", "%%Remove%%"},
                      {"TopDocumentsGraph", "rep00.gif"},           {"TopExitGraph", "rep01.gif"}};
    // Set up by hand because Render hands back the text alone, and this test needs the images of
    // the page.
    ReportPageOptions options;
    options.answer = [&engine](const ReportTokenCall& call) { return engine(call); };
    ReportPage page = RenderReportPage("%%PagesBeginChapter%%\r\n"
                                       "%%TopDocumentsBeginSection[GRAPH,{Pages}]%%\r\n"
                                       "<img src=\"%%TopDocumentsGraph[BAR, {P}, 2D, Items {}, Hits {}, 0-9]%%\">\r\n"
                                       "%%TopDocumentsEndSection%%\r\n"
                                       "%%TopExitBeginSection[GRAPH,{Exits}]%%\r\n"
                                       "<img src=\"%%TopExitGraph[PIE, {E}, 2D, Items {}, Hits {}, 0-9]%%\">\r\n"
                                       "%%TopExitEndSection%%\r\n"
                                       "%%PagesEndChapter%%\r\n",
                                       options);
    // Both names are listed, in the order they were answered, though the second section was cut
    // after its graph had been asked.
    EXPECT_EQ((std::vector<std::string>{"rep00.gif", "rep01.gif"}), page.images);
    // The text still holds "rep00.gif" from the kept section, so just the other name is left over.
    EXPECT_EQ(std::vector<std::string>{"rep01.gif"}, UnreferencedImages(page));
}

TEST(ReportPageMarkers, AChapterWhoseSectionsAllWentGoesWithHideBlankChapters) {
    FakeEngine engine;
    // The begin tokens answer nothing here, yet each still sets a mark through its kind, so the
    // removals have a place to cut back to.
    engine.answers = {{"TopDocumentsEndSection", "%%Remove%%"}, {"TopExitEndSection", "%%Remove%%"}};
    // Both sections are removed, 2 of 2, so the cut reaches back to the chapter's begin line and
    // takes the "Pages" heading with it.
    EXPECT_EQ(Render(engine, kTwoSections), "<h1>Head</h1>\r\n<p>end</p>\r\n");
    // With the option off the sections still go, but the heading between the chapter's begin and
    // its first section stays.
    EXPECT_EQ(Render(engine, kTwoSections, false), "<h1>Head</h1>\r\n<h2>Pages</h2>\r\n<p>end</p>\r\n");
    // The engine can remove a chapter itself.
    FakeEngine chapter;
    // No section is removed here, and row 0 has a value. The chapter goes on its end token's
    // answer alone, which shows that data inside does not hold it.
    chapter.answers = {{"PagesEndChapter", "%%RemoveChapter%%"}, {"TopDocumentsHits", "1"}};
    EXPECT_EQ(Render(chapter, kTwoSections), "<h1>Head</h1>\r\n<p>end</p>\r\n");
}

TEST(ReportPageMarkers, RemoveFromAValueTokenDropsItsLine) {
    FakeEngine engine;
    // In the second row the removal comes before the hits token, which would have answered, and
    // the line goes all the same. The third row has words of its own, but its one value is empty,
    // so it is left out. "100%%" finds no closing pair on its line and is written unchanged.
    engine.answers = {{"HeaderTotalUsers", "%%Remove%%"}, {"HeaderTotalHits", "1,234"}};
    EXPECT_EQ(Render(engine,
                     "<tr><td>Hits</td><td>%%HeaderTotalHits%%</td></tr>\r\n"
                     "<tr><td>Visits</td><td>%%HeaderTotalUsers%%</td><td>%%HeaderTotalHits%%</td></tr>\r\n"
                     "<tr><td>Home</td><td>%%HeaderHomePagePath%%</td></tr>\r\n"
                     "<p>100%% of it</p>\r\n"),
              "<tr><td>Hits</td><td>1,234</td></tr>\r\n<p>100%% of it</p>\r\n");
}

// A row whose name is the empty text still shows a name; a row that is not
// there leaves its line out.
TEST(ReportPageMarkers, ARowWithAnEmptyNameShowsNone) {
    FakeEngine engine;
    // The first row has 1 empty value of 2, so it stays and its name is filled in. The second has
    // 2 of 2 and goes. In the last line the empty word ends in "URL", not "Desc", so nothing is
    // put in its place and the space after it remains.
    engine.answers = {{"TopExtensionsDesc", ""}, {"TopExtensionsHits", "2,802"}, {"TopSearchKeyPhrasesDesc", ""},
                      {"TopSearchKeyPhrasesHits", ""}};
    EXPECT_EQ(Render(engine,
                     "<tr><td>%%TopExtensionsDesc%%</td><td>%%TopExtensionsHits%%</td></tr>\r\n"
                     "<tr><td>%%TopSearchKeyPhrasesDesc%%</td><td>%%TopSearchKeyPhrasesHits%%</td></tr>\r\n"
                     "<p>%%TopExtensionsDescURL%% %%TopExtensionsHits%%</p>\r\n"),
              "<tr><td>(none)</td><td>2,802</td></tr>\r\n<p> 2,802</p>\r\n");
}

TEST(ReportPageMarkers, ColumnsAreCutBackToTheirMark) {
    FakeEngine engine;
    // "EndColumn_Hits" is missing from the table on purpose: its empty answer, met while a column
    // mark is innermost, closes the column and keeps it. "EndColumn_UserSessions" cuts its column
    // instead.
    engine.answers = {{"BeginColumn_Hits", "%%BookMarkColumn%%"},
                      {"BeginColumn_UserSessions", "%%BookMarkColumn%%"},
                      {"EndColumn_UserSessions", "%%RemoveColumn%%"},
                      {"TopBrowsersDesc", "Firefox"},
                      {"TopBrowsersHits", "7"},
                      {"TopBrowsersUsers", "3"}};
    // The columns are opened and closed again on each row, as a mark holds one place in the
    // output. The visits cell of the second row is asked and written, then cut.
    const char* text =
        "<tr><th>Browser</th>%%BeginColumn_Hits%%<th>Hits</th>%%EndColumn_Hits%%"
        "%%BeginColumn_UserSessions%%<th>Visits</th>%%EndColumn_UserSessions%%</tr>\r\n"
        "<tr><td>%%TopBrowsersDesc%%</td>%%BeginColumn_Hits%%<td>%%TopBrowsersHits%%</td>%%EndColumn_Hits%%"
        "%%BeginColumn_UserSessions%%<td>%%TopBrowsersUsers%%</td>%%EndColumn_UserSessions%%</tr>\r\n";
    EXPECT_EQ(Render(engine, text),
              "<tr><th>Browser</th><th>Hits</th></tr>\r\n"
              "<tr><td>Firefox</td><td>7</td></tr>\r\n");
}

TEST(ReportPageMarkers, AStoppedPageEndsAtTheSectionThatStoppedIt) {
    FakeEngine engine;
    engine.answers = {{"TopDocumentsHits", "1"}};
    std::vector<std::string> told;
    ReportPageOptions options;
    options.answer = [&engine](const ReportTokenCall& call) { return engine(call); };
    // Returns false at the first call, so the page must end at the first section end.
    options.progress = [&told](int done, int total, const std::string& section) {
        told.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + section);
        return false;
    };
    ReportPage page = RenderReportPage(kTwoSections, options);
    EXPECT_TRUE(page.stopped);
    // The total is 2 although one end was met, because the ends are counted in the template before
    // the first line is read.
    EXPECT_EQ((std::vector<std::string>{"1/2 TopDocuments"}), told);
    // The last token asked belongs to the first section, so nothing of the second one reached the
    // engine.
    EXPECT_EQ(std::string::npos, engine.asked.back().find("TopExit"));

    // The same options with a callback that lets the page go on: both section ends are met. The
    // engine is shared with the first run, so its record is not looked at again.
    options.progress = [](int, int, const std::string&) { return true; };
    page = RenderReportPage(kTwoSections, options);
    EXPECT_FALSE(page.stopped);
    EXPECT_EQ(2, page.sections);
}

// Log lines reach the answers: text answers are escaped; the markup the
// answers are defined to hold is not.
TEST(ReportPageEscaping, TextAnswersAreEscapedButNotTheirDefinedMarkup) {
    struct Case {
        const char* word;
        ReportTokenKind kind;
        const char* answer;
        const char* page;
    };
    // "&nbsp" passes as it stands when it is the whole answer; inside "/a?b=1&nbsp=2" its '&' is
    // escaped like others. In the path, the second title is empty and "/a" is shown for it, while
    // the title "<b>" is escaped. A hex escape in a literal takes in the hex digits that follow,
    // so "\x1e/a" works because '/' ends it, and "\x1ea" would not.
    const Case cases[] = {
        {"TopDocumentsDesc", ReportTokenKind::Value, "/q?x=<script>alert('1')</script>&y=\"2\"",
         "/q?x=&lt;script&gt;alert(&#39;1&#39;)&lt;/script&gt;&amp;y=&quot;2&quot;"},
        {"TopBrowsersDesc", ReportTokenKind::Value, "<script>evil</script> 1.0", "&lt;script&gt;evil&lt;/script&gt; 1.0"},
        // The engine escapes each joined value itself.
        {"TopUsersJoinwellData", ReportTokenKind::Value, "Ann &lt;ann@x&gt;, Sales<BR>Bob &amp; Co",
         "Ann &lt;ann@x&gt;, Sales<BR>Bob &amp; Co"},
        {"TopUsersJoinwellTitle", ReportTokenKind::Value, "Staff <b>", "Staff &lt;b&gt;"},
        {"TopUsersDesc", ReportTokenKind::Value, "a<BR>b", "a&lt;BR&gt;b"},
        {"TopQueriesDesc", ReportTokenKind::Value, "&nbsp", "&nbsp"},
        {"TopQueriesDesc", ReportTokenKind::Value, "/a?b=1&nbsp=2", "/a?b=1&amp;nbsp=2"},
        {"TopAuthUsersJoinwellData", ReportTokenKind::Value, "<BR>x<BR>", "<BR>x<BR>"},
        {"Style_BackgroundColor", ReportTokenKind::Value, "#FFFFFF", "#FFFFFF"},
        {"Style_LogoFile", ReportTokenKind::Value, "logo<1>.gif", "logo<1>.gif"},
        {"TopBrowsersGraph", ReportTokenKind::Graph, "report01.gif", "report01.gif"},
        {"TopDocumentsEndSection", ReportTokenKind::Value, "%%Remove%%", "%%Remove%%"},
        // A path: titles, then page names; a step without a title shows its name.
        {"TopPathsSubEntry", ReportTokenKind::Value, "Home\x1e\x1e<b>\x1d/\x1e/a\x1e/b\x1d/\x1e/a\x1e/b",
         "Home &rarr; /a &rarr; &lt;b&gt;"},
        {"TopPathsSubEntry", ReportTokenKind::Value, "\x1d\x1d", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // The word is the one part of the call that the conversion reads, so index, count and
        // parameters are left at their defaults.
        ReportTokenCall call;
        call.word = c.word;
        EXPECT_EQ(c.page, PageTextOfAnswer(call, c.kind, c.answer));
    }
    // Through a page.
    FakeEngine engine;
    // The cases above call the conversion directly; this render shows that the page builder passes
    // its answers through it.
    engine.answers = {{"TopBrowsersDesc", "<script>alert(1)</script>"}};
    EXPECT_EQ(Render(engine, "<td>%%TopBrowsersDesc%%</td>\r\n"), "<td>&lt;script&gt;alert(1)&lt;/script&gt;</td>\r\n");
}

TEST(ReportPageText, APageMadeText) {
    // The title and the style rule go with the head in one jump. The '<b>' inside the script must
    // not be read as a tag, or part of the script would show up as text. The end of one table row,
    // the line break and the start of the next give three line ends in a row, folded to one blank
    // line.
    EXPECT_EQ(HtmlToText("<html><head><title>T</title><style>td { x: 1 }</style></head><body>\r\n"
                         "<h1>Report</h1>\r\n<table><tr><th>Hits</th><td>1,234</td></tr>\r\n"
                         "<tr><th>Page</th><td>/a?b=1&amp;c=&lt;2&gt;</td></tr></table>\r\n\r\n\r\n<p>end</p>"
                         "<script>var x = '<b>';</script></body></html>"),
              "Report\n\nHits\t1,234\n\nPage\t/a?b=1&c=<2>\n\nend\n");
}

}  // namespace
}  // namespace quorvane
