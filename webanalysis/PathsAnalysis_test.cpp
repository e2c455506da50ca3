/*
 * Drives page and form views through the accumulators into a visitor's step lists, closes the
 * visit, and compares the counted paths as readable text such as "2:p5 p6", two times p5 then p6.
 * The tests for stored paths skip the visits and fill the path tables directly. The fixture's
 * tests share a context per test and the table descriptors, whose enabled flags decide what is
 * recorded and counted. Profiles must be attached before the first page view, because a page's row
 * is marked as a root when it is new, and a visit must be closed before its paths can be read.
 */
#include "webanalysis/PathsAnalysis.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "webanalysis/AccumulatorTestSupport.h"
#include "webanalysis/TableAccumulators.h"
#include "webanalysis/VisitClosing.h"
#include "zanthor/PathsAnalysis.h"

ZAN_NAMESPACE_BEGIN
namespace {

// The constructor takes the forward depth only, so the reverse depth is set afterwards; a depth of
// 0 turns that direction off.
qvPathsAnalysisProfile Profile(const char* name, const char* root, int32_t depth, int32_t reverse) {
    qvPathsAnalysisProfile p(root, depth, 10000, qvPathsAnalysisProfile::kForward);
    p.ReverseDepth = reverse;
    p.Header().SetName(name);
    return p;
}

// The page names of a path's report text, separated by blanks.
std::string NamesOf(AnalysisContext* context, const char* pathText) {
    char text[4096];
    // Without a fetcher the titles are empty, but their step separators remain: for two steps the
    // text begins with character 30, then character 29, and only then the names.
    PathText_Build(context, pathText, text, sizeof text, nullptr, nullptr);
    const char* first = std::strchr(text, kPathTextPartSeparator);
    // A text without any part separator is the empty one of a failed build; "?" makes that visible
    // in a comparison.
    if (!first) return "?";
    std::string names;
    for (const char* c = first + 1; *c && *c != kPathTextPartSeparator; ++c)
        names += *c == kPathTextStepSeparator ? ' ' : *c;
    return names;
}

// Works on the context of the base fixture. Visit and Close are separate steps so that a test can
// look at the recorded steps before the paths are counted.
class PathsAnalysisTest : public AccumulatorTest {
protected:
    void SetUp() override {
        AccumulatorTest::SetUp();
        // Both path tables must be enabled before any page view, since steps are recorded only
        // while one of them is.
        Enable({TopDocuments, TopForms, TopPaths, TopReversePaths});
    }
    // The page views of one visit; a name starting with "form:" is a form.
    void Visit(NameTableItem* visitor, const std::vector<std::string>& pages) {
        // Each call starts again at the same time and moves on by 10 per view, so the first hit is
        // at 1010 and the views are in rising order.
        uint32_t time = 1000;
        for (const std::string& page : pages) {
            TestHit hit;
            // Searching backwards from position 0 can find the text only at the start, so this is
            // a prefix test; the 5 characters of the prefix are then skipped.
            bool form = page.rfind("form:", 0) == 0;
            hit.URL("", form ? page.c_str() + 5 : page.c_str()).At(time += 10);
            if (form) {
                hit.Class(REC_FORM);
                // A failed assertion leaves this helper only, not the test that called it, so the
                // test goes on with the views counted so far.
                ASSERT_EQ(1, Forms_CountHit(context.get(), &hit.record, 0, visitor, 0, false));
            } else {
                hit.Class(REC_PAGE);
                ASSERT_EQ(1, Documents_CountHit(context.get(), &hit.record, 0, visitor));
            }
        }
    }
    // Calls both countings directly, whatever the enabled flags say; the tests of those flags use
    // CloseVisitPaths or CloseVisit instead.
    void Close(NameTableItem* visitor) {
        ClosePathsForward(context.get(), Table(TopPaths), visitor);
        ClosePathsReverse(context.get(), Table(TopReversePaths), visitor);
    }
    // "users:names|users:names" of a path row's paths, in name order.
    std::string Paths(uint16_t table, const char* row) {
        NameTableItem* item = Find(table, row);
        // Keeps a missing row apart from a row without paths, which gives an empty text.
        if (!item) return "(no row)";
        std::string out;
        SubEntry** paths = SubEntries(item);
        for (uint32_t i = 0; paths && i < item->subCount; ++i)
            out += (out.empty() ? "" : "|") + std::to_string(paths[i]->users) + ":" + NamesOf(context.get(), paths[i]->name);
        return out;
    }
    // The names of a visit's step list (key list 11 or 15), header left out.
    std::string Steps(NameTableItem* visitor, uint32_t list) {
        const SubKeyList& keys = visitor->keyLists()[list];
        std::string out;
        // Starts at 1 because entry 0 is the header word, which would otherwise be read as a step.
        for (uint32_t i = 1; i < keys.count; ++i) {
            const NameTableItem* row = PathStepRow(context.get(), static_cast<uint32_t>(keys.keys[i]));
            out += (out.empty() ? "" : " ") + std::string(row && row->name ? row->name : "?");
        }
        return out;
    }
};

TEST_F(PathsAnalysisTest, WithoutProfilesEveryVisitFollowsAllEntryPages) {
    // The pages take rows 0, 1, 2 and so on as they are first seen. p1 comes back as the third
    // step: only a page equal to the step just before it is dropped, and a later p1 does not start
    // the path anew.
    NameTableItem* visitor = NewVisitor();
    Visit(visitor, {"p1", "p2", "p1", "p3", "p4", "p5", "p6", "p7"});
    Close(visitor);
    EXPECT_EQ("1:p1 p2 p1 p3 p4", Paths(TopPaths, kAllEntryPagesName)) << "the first five steps";
    EXPECT_EQ(1u, Visits(TopPaths, kAllEntryPagesName));

    // The pages have their rows already, so p1 p2 is codes 0 and 1. It is a leading part of the
    // first path and therefore sorts before it.
    NameTableItem* again = NewVisitor("second");
    Visit(again, {"p1", "p1", "p2"});
    Close(again);
    EXPECT_EQ("1:p1 p2|1:p1 p2 p1 p3 p4", Paths(TopPaths, kAllEntryPagesName)) << "a page viewed twice in a row is one step";
    EXPECT_EQ(2u, Visits(TopPaths, kAllEntryPagesName));
    EXPECT_TRUE(Names(TopReversePaths).empty()) << "the built-in profile has no reverse paths";
}

TEST_F(PathsAnalysisTest, APathFollowedAgainCountsInItsOwnEntryAfterOthersMovedIt) {
    // Every visit gets its own visitor, so no steps are carried over from one to the next.
    auto visit = [&](const char* name, const std::vector<std::string>& pages) {
        NameTableItem* visitor = NewVisitor(name);
        Visit(visitor, pages);
        Close(visitor);
    };
    // p5 takes row 0 and p6 row 1, so the order of the entries follows the codes: p5 is 0, p5 p6
    // is 0 1, and p6 p5 is 1 0.
    visit("a", {"p5", "p6"});
    visit("b", {"p5", "p6"});
    EXPECT_EQ("2:p5 p6", Paths(TopPaths, kAllEntryPagesName));
    // A shorter path sorts first: the one counted before moves one place on.
    visit("c", {"p5"});
    // The path was last counted at place 0, which p5 holds by now. A remembered place used without
    // comparing the name would add this visit to p5.
    visit("d", {"p5", "p6"});
    EXPECT_EQ("1:p5|3:p5 p6", Paths(TopPaths, kAllEntryPagesName));
    // The entry at the old place now holds another path.
    visit("e", {"p5"});
    visit("f", {"p6", "p5"});
    visit("g", {"p5", "p6"});
    // Visits a, b, d and g make the 4, c and e the 2, and f the 1.
    EXPECT_EQ("2:p5|4:p5 p6|1:p6 p5", Paths(TopPaths, kAllEntryPagesName));
}

// A path's text is each step's code as eight lower-case hex digits, the
// most significant first, whatever digits the code holds.
TEST_F(PathsAnalysisTest, APathsTextHoldsEachStepAsEightHexDigits) {
    // Together the codes use all sixteen digits, zero, all bits set and the form bit. No list is
    // longer than five steps, the most the built-in profile counts, so no text is cut.
    const std::vector<std::vector<uint32_t>> visits{{0x01234567u, 0x89abcdefu, 0xfedcba98u, 0x76543210u, 0x0u},
                                                    {kFormStepBit | 0xa0f09u, 0xffffffffu, 0x10000000u},
                                                    {0x0000000au}};
    std::vector<std::string> expected;
    for (size_t v = 0; v < visits.size(); ++v) {
        NameTableItem* visitor = NewVisitor(("v" + std::to_string(v)).c_str());
        // The visitor's key lists must exist before they are indexed; normally a page view sees to
        // that, but here the steps are written by hand.
        ASSERT_EQ(1, NameTableItem_EnsureSubKeyLists(visitor));
        SubKeyList& keys = visitor->keyLists()[kKeysPathSteps];
        // One entry more than the steps, for the header word.
        ASSERT_TRUE(SubKeyList_Reserve(keys, visits[v].size() + 1));
        // A forward header of 0 means no further step may be appended; the steps already in the
        // list are counted all the same.
        keys.keys[keys.count++] = 0;
        std::string text;
        for (uint32_t code : visits[v]) {
            // Codes from 0x80000000 up become negative numbers in the list: 0xffffffff is stored
            // as -1 and must come out as "ffffffff" again.
            keys.keys[keys.count++] = static_cast<int32_t>(code);
            char digits[9];
            std::snprintf(digits, sizeof digits, "%08x", code);
            text += digits;
        }
        expected.push_back(text);
        ClosePathsForward(context.get(), Table(TopPaths), visitor);
    }
    NameTableItem* row = Find(TopPaths, kAllEntryPagesName);
    ASSERT_TRUE(row);
    // All three visits fall into the one row of the built-in profile, and no two texts are equal,
    // so there is one entry per visit.
    ASSERT_EQ(expected.size(), row->subCount);
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < row->subCount; ++i) texts.push_back(SubEntries(row)[i]->name);
    // Both sides are sorted because this test is about the texts, not about their order in the
    // row.
    std::sort(texts.begin(), texts.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, texts);
}

TEST_F(PathsAnalysisTest, AForwardRootRecordsItselfAndDepthPagesAndCountsDepthSteps) {
    PathsAnalysis_Attach(context.get(), {Profile("From r", "r", 2, 0)});
    NameTableItem* visitor = NewVisitor();
    Visit(visitor, {"p1", "r", "p2", "p3", "p4"});
    // p1 comes before the root and is not recorded. The root and Depth = 2 further pages fill the
    // list, so p4 is left out.
    EXPECT_EQ("r p2 p3", Steps(visitor, kKeysPathSteps));
    Close(visitor);
    // Of the three recorded steps only Depth = 2, the root included, go into the counted path.
    EXPECT_EQ("1:r p2", Paths(TopPaths, "From r"));
    EXPECT_EQ(1u, Visits(TopPaths, "From r"));
}

TEST_F(PathsAnalysisTest, FormsAreStepsWithTheFormBit) {
    PathsAnalysis_Attach(context.get(), {Profile("From r", "r", 3, 0)});
    NameTableItem* visitor = NewVisitor();
    Visit(visitor, {"r", "form:/order.cgi", "p2"});
    Close(visitor);
    EXPECT_EQ("1:r /order.cgi p2", Paths(TopPaths, "From r"));
    const SubKeyList& keys = visitor->keyLists()[kKeysPathSteps];
    // The header and three steps. Entry 2 is the form: it is row 0 of TopForms just as r is row 0
    // of TopDocuments, and the bit alone keeps their codes apart.
    ASSERT_EQ(4u, keys.count);
    EXPECT_EQ(kFormStepBit, static_cast<uint32_t>(keys.keys[2]) & kFormStepBit);
}

TEST_F(PathsAnalysisTest, AReverseRootCountsTheStepsThatLeadUpToIt) {
    PathsAnalysis_Attach(context.get(), {Profile("To t", "t", 0, 3)});
    NameTableItem* visitor = NewVisitor();
    Visit(visitor, {"p1", "p2", "p3", "p4", "t"});
    // p1 is dropped from the front when p4 arrives, because at most three steps may wait for a
    // root.
    EXPECT_EQ("p2 p3 p4 t", Steps(visitor, kKeysReversePathSteps)) << "at most ReverseDepth steps before a root";
    Close(visitor);
    // The counted path is the last three steps with the root among them, so p2 is recorded but not
    // counted.
    EXPECT_EQ("1:p3 p4 t", Paths(TopReversePaths, "To t"));
    EXPECT_EQ(1u, Visits(TopReversePaths, "To t"));
    EXPECT_TRUE(Names(TopPaths).empty()) << "a profile without depth has no forward paths";
}

// A closing visit counts its forward and its reverse paths together, each
// while its table is enabled; a visit without steps, or no context, counts
// nothing.
TEST_F(PathsAnalysisTest, AClosingVisitCountsItsPathsInEachEnabledTable) {
    PathsAnalysis_Attach(context.get(), {Profile("Via r", "r", 2, 2)});
    // The root lies in the middle: the forward path runs from r to p3, the reverse path ends at r.
    // p1 falls outside the two steps counted, and p3 comes after the root.
    NameTableItem* both = NewVisitor("both");
    Visit(both, {"p1", "p2", "r", "p3"});
    CloseVisitPaths(context.get(), both);
    EXPECT_EQ("1:r p3", Paths(TopPaths, "Via r"));
    EXPECT_EQ("1:p2 r", Paths(TopReversePaths, "Via r"));

    NameTableItem* forwardOnly = NewVisitor("forward only");
    Visit(forwardOnly, {"p1", "p2", "r", "p3"});
    // Switched off only after the views, so the reverse steps are already recorded; it is the
    // closing that has to look at the flag.
    TheReportTableDescriptors()[TopReversePaths].enabled = 0;
    CloseVisitPaths(context.get(), forwardOnly);
    EXPECT_EQ("2:r p3", Paths(TopPaths, "Via r"));
    EXPECT_EQ("1:p2 r", Paths(TopReversePaths, "Via r")) << "a disabled table counts nothing";

    CloseVisitPaths(context.get(), NewVisitor("no pages"));
    CloseVisitPaths(nullptr, both);
    // The counts are still those of the two visits with pages, so neither of the last two calls
    // added anything.
    EXPECT_EQ(2u, Visits(TopPaths, "Via r"));
    EXPECT_EQ(1u, Visits(TopReversePaths, "Via r"));
}

// A visit closed by its table (CloseVisit, which holds the visitor's lists,
// the tables and their descriptors) counts the paths CloseVisitPaths
// counts, each while its table is enabled.
TEST_F(PathsAnalysisTest, AVisitClosedByItsTableCountsItsPathsInEachEnabledTable) {
    // The same profile and pages as in the test before, so that the two ways of closing can be
    // compared number by number.
    PathsAnalysis_Attach(context.get(), {Profile("Via r", "r", 2, 2)});
    NameTableItem* both = NewVisitor("both");
    Visit(both, {"p1", "p2", "r", "p3"});
    ASSERT_NE(0u, both->lastPageTime);
    CloseVisit(context.get(), both);
    EXPECT_EQ("1:r p3", Paths(TopPaths, "Via r"));
    EXPECT_EQ("1:p2 r", Paths(TopReversePaths, "Via r"));

    NameTableItem* reverseOnly = NewVisitor("reverse only");
    Visit(reverseOnly, {"p1", "p2", "r", "p3"});
    // This time the forward table is the one switched off, so that each flag is tried alone.
    TheReportTableDescriptors()[TopPaths].enabled = 0;
    CloseVisit(context.get(), reverseOnly);
    EXPECT_EQ("1:r p3", Paths(TopPaths, "Via r")) << "a disabled table counts nothing";
    EXPECT_EQ("2:p2 r", Paths(TopReversePaths, "Via r"));
    EXPECT_EQ(1u, Visits(TopPaths, "Via r"));
    EXPECT_EQ(2u, Visits(TopReversePaths, "Via r"));
}

// The places where paths were found are kept with each run's profiles: two
// runs counting the same paths in turn each count into their own rows.
TEST_F(PathsAnalysisTest, RunsWithTheirOwnProfilesCountTheSamePathsInTheirOwnRows) {
    // The second run is built by hand with its own strings and tables, because the fixture
    // prepares only its own context.
    std::unique_ptr<AnalysisContext> other = AnalysisContext_New();
    ASSERT_TRUE(other);
    other->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
    other->stringMap.reset(StrMap_New());
    ASSERT_EQ(1, TemplateTables_AllocTables(&other->templateTables));
    for (AnalysisContext* run : {context.get(), other.get()})
        PathsAnalysis_Attach(run, {Profile("From r", "r", 2, 0)});
    for (const char* name : {"a", "b", "c"}) {
        // The runs take turns for each visitor. A place remembered for one run and used for the
        // other would show at once as a wrong count in one of them.
        for (AnalysisContext* run : {context.get(), other.get()}) {
            NameTableItem* visitor = NewVisitor(name);
            for (const char* page : {"r", "p2"}) {
                TestHit hit;
                hit.URL("", page).At(1000).Class(REC_PAGE);
                ASSERT_EQ(1, Documents_CountHit(run, &hit.record, 0, visitor));
            }
            CloseVisitPaths(run, visitor);
        }
    }
    EXPECT_EQ("3:r p2", Paths(TopPaths, "From r"));
    uint32_t flags = 0;
    SummaryTable* otherPaths = &other->templateTables.tables[TopPaths];
    // The answer is the row's position plus one, 0 meaning not found, hence the found - 1 below.
    // The fixture's helpers look only into the fixture's context and cannot be used here.
    uint32_t found = SummaryTable_Find(otherPaths, "From r", nullptr, &flags);
    ASSERT_NE(0u, found);
    NameTableItem* row = SummaryTable_Row(otherPaths, found - 1);
    ASSERT_EQ(1u, row->subCount);
    EXPECT_EQ(3u, SubEntries(row)[0]->users);
    EXPECT_EQ(3u, row->visits);
    // The tables were allocated by this test, so it also frees them, while their context still
    // exists.
    TemplateTables_FreeTables(&other->templateTables, nullptr, false);
}

TEST_F(PathsAnalysisTest, RootsMatchWithSeparatorsCaseHomePageAndHostIgnored) {
    context->homePageURL = "http://www.shop.com";
    // The list must not start with the root "*", or every page would match. The profile's own root
    // plays no part, since each case passes the root to compare.
    PathsProfileList list{Profile("x", "/unused", 5, 0)};
    struct Case {
        const char* root;
        const char* page;
        int result;  // 0 match
    };
    // A part in front of the page is ignored only when it is the home page, a protocol or a host.
    // "/docs" before "/a.html" is none of these, and a root that is just the beginning of the page
    // does not match either.
    const Case cases[] = {
        {"\\docs\\a.html", "/docs/a.html", 0},
        {"/DOCS/A.HTML", "/docs/a.html", 0},
        {"/docs/a.html", "http://www.shop.com/docs/a.html", 0},  // the home page in front
        {"/docs/a.html", "HTTP://WWW.SHOP.COM/docs/a.html", 0},
        {"/docs/a.html", "www.other.com/docs/a.html", 0},        // a host in front
        {"docs/a.html", "www.other.com/docs/a.html", 0},
        {"/docs/a.html", "/docs/b.html", 1},
        {"/a.html", "/docs/a.html", 1},                           // no suffix match
        {"/docs/a.html/", "/docs/a.html", 1},
        {"/docs", "/docs/a.html", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.root) + " ~ " + c.page);
        EXPECT_EQ(c.result, PathRootMatches(&list, c.root, c.page, context.get()));
    }
    EXPECT_EQ(1, PathRootMatches(&list, nullptr, "/a.html", context.get()));
    // With an all-pages list the given root is not looked at, so even "/x" matches.
    PathsProfileList all{AllEntryPagesProfile()};
    EXPECT_EQ(0, PathRootMatches(&all, "/x", "/anything", context.get()));
}

TEST_F(PathsAnalysisTest, NewPageRowsAreMarkedByTheFirstProfileWithADepth) {
    // "Off" and "Back" share a root on purpose. PathRootKind passes over "Off", which has no
    // depth, and answers 2 from "Back", while FindProfileForPage stops at "Off" because it looks
    // at the root only.
    PathsAnalysis_Attach(context.get(), {Profile("Off", "/a", 0, 0), Profile("Back", "/a", 0, 2),
                                         Profile("Both", "/b", 3, 1)});
    const PathsProfileList* list = PathsProfilesOf(context.get());
    EXPECT_EQ(2, PathRootKind(list, "/a", context.get()));
    EXPECT_EQ(3, PathRootKind(list, "/b", context.get()));
    EXPECT_EQ(0, PathRootKind(list, "/c", context.get()));
    EXPECT_STREQ("Off", FindProfileForPage(list, "/A", context.get())->Name());
    EXPECT_STREQ("Both", FindProfileByName(list, "BOTH")->Name());
    EXPECT_EQ(nullptr, FindProfileByName(list, "gone"));
}

// A stored path table: rows named by profile, paths given as step lists.
void AddPaths(SummaryTable* table, const char* row, const std::vector<std::vector<uint32_t>>& paths, uint32_t users = 1) {
    // FindOrAdd answers count from 1 with 0 for failure, so 1 is taken off before indexing.
    uint32_t found = SummaryTable_FindOrAddName(table, row);
    ASSERT_NE(0u, found);
    NameTableItem* item = table->items[found - 1];
    // One visit per call, however many paths are given.
    ++item->visits;
    for (const auto& steps : paths) {
        std::string text;
        for (uint32_t s : steps) {
            char step[9];
            std::snprintf(step, sizeof step, "%08x", s);
            text += step;
        }
        // A text given twice finds its entry again and adds to its users instead of making a
        // second one.
        uint32_t at = SubEntry_FindOrAdd(item, text.c_str());
        ASSERT_NE(0u, at);
        SubEntries(item)[at - 1]->users += users;
    }
}

// Writes each row as its name and then steps x users for each path: "Deep: 2x1 4x2" is a path of
// two steps followed once and one of four steps followed twice.
std::string StepTexts(const SummaryTable& table) {
    std::string out;
    for (const NameTableItem* row : table.items) {
        out += std::string(out.empty() ? "" : " / ") + row->name + ":";
        SubEntry** paths = SubEntries(row);
        for (uint32_t i = 0; paths && i < row->subCount; ++i)
            out += " " + std::to_string(PathText_StepCount(paths[i]->name)) + "x" + std::to_string(paths[i]->users);
    }
    return out;
}

TEST_F(PathsAnalysisTest, StoredPathsAreFittedToTheCurrentProfiles) {
    PathsProfileList list{Profile("Deep", "/d", 3, 2), Profile("Kept", "/k", 5, 0)};
    SummaryTable* table = Table(TopPaths);
    AddPaths(table, "Deleted", {{1, 2, 3}});
    // Cut to four steps, the first two paths both become 1 2 3 4 and add up to two users. The path
    // 1 2 is short enough to stay, and as their leading part it sorts first.
    AddPaths(table, "Deep", {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {1, 2, 3, 4, 9}, {1, 2}});
    AddPaths(table, "Kept", {{5, 6}});
    ASSERT_EQ(1, PathsAnalysis_AttachTopPaths(&list, table, context.get()));
    EXPECT_EQ("Deep: 2x1 4x2 / Kept: 2x1", StepTexts(*table))
        << "the deleted profile's row is gone; Depth 3 keeps 4 steps, and paths that became one add up";
    // The removed row stood first, so the rows behind it moved up; the search by name must still
    // lead to them.
    EXPECT_NE(0u, SummaryTable_Find(table, "Kept", nullptr, nullptr)) << "the rows are found by name";

    SummaryTable* reverse = Table(TopReversePaths);
    // Here the front is cut: 1 2 3 4 and 7 2 3 4 both become 2 3 4, with two users. The path 9 4
    // has fewer than three steps and stays whole.
    AddPaths(reverse, "Deep", {{1, 2, 3, 4}, {7, 2, 3, 4}, {9, 4}});
    AddPaths(reverse, "Kept", {{1, 2}});
    ASSERT_EQ(1, PathsAnalysis_AttachReversePaths(&list, reverse, context.get()));
    EXPECT_EQ("Deep: 3x2 2x1", StepTexts(*reverse)) << "the last ReverseDepth + 1 steps; no reverse depth: removed";
    SubEntry** paths = SubEntries(reverse->items[0]);
    EXPECT_STREQ("000000020000000300000004", paths[0]->name);
}

TEST_F(PathsAnalysisTest, OlderStoredRowsBecomePathsOfTheFirstProfile) {
    // In this form the row's name is the path and its visits are the times it was followed; the
    // first name holds the steps 00000001 and 00010002.
    SummaryTable* table = Table(TopPaths);
    for (const auto& [name, visits] : std::vector<std::pair<const char*, uint32_t>>{
             {"0000000100010002", 3}, {"00000004", 2}}) {
        uint32_t found = SummaryTable_FindOrAddName(table, name);
        table->items[found - 1]->visits = visits;
    }
    // Without a list the row is that of the built-in profile.
    ASSERT_EQ(1, PathsAnalysis_LoadPathRows(nullptr, table));
    ASSERT_EQ(1u, table->items.size());
    NameTableItem* row = table->items[0];
    EXPECT_STREQ(kAllEntryPagesName, row->name);
    // One visit for each of the two old rows, not their sum of 5; the 3 and the 2 become the users
    // of the entries.
    EXPECT_EQ(2u, row->visits);
    ASSERT_EQ(2u, row->subCount);
    EXPECT_STREQ("0000000108000002", SubEntries(row)[0]->name) << "the older form bit becomes 0x8000000";
    EXPECT_EQ(3u, SubEntries(row)[0]->users);
    EXPECT_STREQ("00000004", SubEntries(row)[1]->name);
    EXPECT_EQ(2u, SubEntries(row)[1]->users);
}

TEST_F(PathsAnalysisTest, RebasedStepsTakeTheRunsRowNumbersAndAPageTheRunLacksEndsThePath) {
    // The run knows a.html (row 0) and b.html (row 1), and the form f.
    for (const char* page : {"/a.html", "/b.html"}) SummaryTable_FindOrAddName(Table(TopDocuments), page);
    SummaryTable_FindOrAddName(Table(TopForms), "/f.cgi");
    // The period's rows, sorted at its end: their numbers are in rowNumber.
    auto period = AnalysisContext_New();
    ASSERT_EQ(1, TemplateTables_AllocTables(&period->templateTables));
    SummaryTable* docs = &period->templateTables.tables[TopDocuments];
    const char* names[] = {"/x.html", "/b.html", "/a.html"};
    // The numbers differ from the positions: /b.html is at place 1 with number 2, /a.html at place
    // 2 with number 1. Reading a step as a position would swap the two pages.
    const uint32_t numbers[] = {0, 2, 1};
    for (int i = 0; i < 3; ++i) {
        uint32_t found = SummaryTable_FindOrAddName(docs, names[i]);
        docs->items[found - 1]->rowNumber = numbers[i];
    }
    uint32_t form = SummaryTable_FindOrAddName(&period->templateTables.tables[TopForms], "/f.cgi");
    period->templateTables.tables[TopForms].items[form - 1]->rowNumber = 0;
    SummaryTable* paths = &period->templateTables.tables[TopPaths];
    // In the period's numbers the first path is a, b, the form in row 0, x, a, and the second is
    // b, a. The bit alone is the code of form row 0.
    AddPaths(paths, kAllEntryPagesName, {{1, 2, kFormStepBit, 0, 1}, {2, 1}});

    ASSERT_EQ(1, PathsAnalysis_RebasePathSteps(context.get(), period.get(), paths));
    NameTableItem* row = paths->items[0];
    ASSERT_EQ(2u, row->subCount);
    // The run has a at 0 and b at 1. The a after the unknown page is dropped too, because a path
    // ends at its first gap.
    EXPECT_STREQ("000000000000000108000000", SubEntries(row)[0]->name) << "a b f, then /x.html is unknown";
    EXPECT_STREQ("0000000100000000", SubEntries(row)[1]->name) << "b a";
    TemplateTables_FreeTables(&period->templateTables, nullptr, false);
}

TEST_F(PathsAnalysisTest, TheReportTextHoldsTitlesNamesAndNamesAndEndsAtAnUnknownPage) {
    NameTableItem* visitor = NewVisitor();
    Visit(visitor, {"/a.html", "/b.html"});
    char text[64];
    // Row 0 and 1 exist; step 7 does not.
    EXPECT_EQ(std::string("\x1e\x1d/a.html\x1e/b.html\x1d/a.html\x1e/b.html"),
              std::string(text, PathText_Build(context.get(), "000000000000000100000007", text, sizeof text, nullptr, nullptr)));
    // The text of these two steps needs 33 characters and a terminator, so 20 are too few; the
    // answer then is the two separators alone, without any part of the names.
    char small[20];
    EXPECT_EQ(2u, PathText_Build(context.get(), "0000000000000001", small, sizeof small, nullptr, nullptr));
    EXPECT_STREQ("\x1d\x1d", small) << "texts that do not fit";
    // The titles part holds what the given fetcher answers for each step's
    // page; a page it has no title for adds none.
    FetchRowTitleFn fetch = [](AnalysisContextBase*, uint16_t, const NameTableItem* row, void*, char* out,
                               size_t size) -> size_t {
        // A title length of 0 leaves the title out but not the separator before it, so the titles
        // stay in line with the names.
        if (std::strcmp(row->name, "/b.html") == 0) return 0;
        return static_cast<size_t>(std::snprintf(out, size, "Title of %s", row->name));
    };
    EXPECT_EQ(std::string("Title of /a.html\x1e\x1d/a.html\x1e/b.html\x1d/a.html\x1e/b.html"),
              std::string(text, PathText_Build(context.get(), "0000000000000001", text, sizeof text, fetch, nullptr)));
    uint32_t code = 0;
    EXPECT_TRUE(PathText_Step("0000000A0000zz01", 1, &code));
    EXPECT_EQ(1u, code) << "a character that is no digit counts as 0";
    EXPECT_TRUE(PathText_Step("0000000A", 0, &code));
    // Upper-case digits are read as well, although path texts are written in lower case.
    EXPECT_EQ(10u, code);
    EXPECT_FALSE(PathText_Step("0000000A", 1, &code));
}

TEST(PathsContentList, HackThenUnhackRestoresTheRowLimit) {
    ContentListEntry entries[3] = {};
    // The three entries are one to be moved, one whose name matches in another case but has no
    // limit to move, and one of another section that must stay as it is.
    std::snprintf(entries[0].ElementName, sizeof entries[0].ElementName, "TopPathsBeginSection");
    entries[0].RowLimit = 10;
    entries[0].ColumnCount = 3;
    std::snprintf(entries[1].ElementName, sizeof entries[1].ElementName, "toppathsbeginsection");
    std::snprintf(entries[2].ElementName, sizeof entries[2].ElementName, "TopDocumentsBeginSection");
    entries[2].RowLimit = 5;

    EXPECT_EQ(1, PathsAnalysis_HackContentList(entries, 3)) << "a zero row limit is left alone";
    EXPECT_EQ(0, entries[0].RowLimit);
    EXPECT_EQ(10, entries[0].ColumnCount);
    EXPECT_EQ(1, int{entries[0].RowLimitMoved});
    EXPECT_EQ(0, int{entries[1].RowLimitMoved});
    EXPECT_EQ(5, entries[2].RowLimit);

    EXPECT_EQ(1, PathsAnalysis_UnHackContentList(entries, 3, 7));
    EXPECT_EQ(10, entries[0].RowLimit);
    // ColumnCount gets the 7 passed in, not the 3 it had at first.
    EXPECT_EQ(7, entries[0].ColumnCount);
    EXPECT_EQ(0, int{entries[0].RowLimitMoved});
    EXPECT_EQ(0, PathsAnalysis_UnHackContentList(entries, 3, 9)) << "nothing is marked any more";
    EXPECT_EQ(0, PathsAnalysis_HackContentList(nullptr, 3));
}

}  // namespace
ZAN_NAMESPACE_END
