/*
 * Exercises the functions that cut a report template down to its chosen sections, repeat its row
 * blocks and fill in its language strings, partly through files on disk and partly through strings
 * in memory. The fixture swaps the global error display for a function that collects what is shown
 * in gBoxes, so a test can tell which failure was reported, and puts the old display back
 * afterwards. TrimFixtureList writes the template and builds its content list, and Trim passes
 * that list to TrimSections inside a ReportRun. The language tests derive from the same fixture
 * and add two string files. The build flavor chooses between the debug style test and the one that
 * reads analysis tables.
 */
#include "report/TemplateTools.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/LanguageVariables.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/SummaryTable.h"
#include "analysis/TemplateTables.h"
#include "foundation/EngineTestFixture.h"
#include "report/TemplateLists.h"
#include "tests/support/TempDir.h"
#include "zanthor/ReportTemplates.h"
#if !ZAN_FLAVOR_STREAM
#include "webanalysis/AnalysisContext.h"
#endif

ZAN_NAMESPACE_BEGIN
namespace {
namespace template_tools_test {

// SetUp empties it, so a test of the fixture finds only the errors shown since its own start.
std::vector<std::string> gBoxes;  // "title|message" of every error shown

int CaptureBox(void*, const char* title, const char* message, uint16_t, uint16_t, uint32_t) {
    // A null title or message becomes an empty part, because a std::string cannot be built from a
    // null pointer. Joining the two with '|' lets a test check both in one comparison.
    gBoxes.push_back(std::string(title ? title : "") + "|" + (message ? message : ""));
    return 0;
}

ContentListEntry Entry(const char* element, uint16_t kind, uint16_t firstRow, uint16_t rows, uint16_t columns) {
    // Value-initialised, so the fields not set below are zero.
    ContentListEntry entry{};
    entry.Include = 1;
    // Copies one byte less than the array holds. strncpy adds no terminator when the name fills
    // the space, so the last byte must stay the zero it was given above.
    std::strncpy(entry.ElementName, element, sizeof entry.ElementName - 1);
    entry.SectionKind = kind;
    entry.FirstRow = firstRow;
    entry.RowLimit = rows;
    entry.ColumnCount = columns;
    return entry;
}

// Gives a test a template folder, captured error boxes and an empty set of language variables. The
// display pointer and the language variables are shared beyond the test object, which is why both
// are reset around each test.
class TemplateTools : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        // The base SetUp comes first because engine is used here. A folder that exists already is
        // no error for create_directories.
        std::filesystem::create_directories(engine.TemplateFolder());
        gBoxes.clear();
        // Saved before the pointer is overwritten; the other way round TearDown would put
        // CaptureBox back and later tests would go on writing into gBoxes.
        previousDisplay_ = glpfnDisplayReportError;
        glpfnDisplayReportError = &CaptureBox;
        TheLanguageVariables().Clear();
    }
    void TearDown() override {
        glpfnDisplayReportError = previousDisplay_;
        TheLanguageVariables().Clear();
    }

    // trim.rpl in the template folder and its content list as the host
    // would hand it over: every section included but the client errors, the
    // daily graph listed as a table, two rows of referrers, the paths with
    // their marker's numbers (first row 4, 3 rows, 2 columns).
    std::vector<SectionEntry> TrimFixtureList() {
        // The copy goes into the template folder because TrimSections is given a bare name such as
        // "trim.rpl" and looks for it there.
        std::string path = engine.TemplateFolder() + "trim.rpl";
        qvtest::WriteFile(path, qvtest::ReadFile(qvtest::FixturePath("templates/trim.rpl")));
        std::vector<SectionEntry> entries;
        std::optional<std::string> header;
        // EXPECT rather than ASSERT: a fatal gtest assertion returns without a value, which does
        // not compile in a function that returns a vector.
        EXPECT_TRUE(ReadTemplateSections(path.c_str(), &entries, &header));
        for (SectionEntry& entry : entries) {
            // The include flag is set before the names are looked at, so that the one exclusion
            // below is not overwritten.
            entry.Include = 1;
            std::string name = entry.ElementName;
            if (name == "TopClientErrorsBeginSection") entry.Include = 0;
            if (name == "HitsByDayBeginSection") entry.SectionKind = SECTION_KIND_TABLE;
            if (name == "TopReferrersBeginSection") entry.RowLimit = 2;
            if (name == "TopPathsBeginSection") {
                entry.FirstRow = 4;
                entry.RowLimit = 3;
                entry.ColumnCount = 2;
            }
        }
        return entries;
    }
    // Runs TrimSections over the given list and returns its answer, 1 for a written output and 0
    // for a failure. The run holds only a pointer into the vector, so entries has to outlive the
    // call and must not grow during it.
    int Trim(const std::vector<SectionEntry>& entries, const std::string& output, const char* name) {
        ReportRun run;
#if ZAN_FLAVOR_STREAM
        run.streamContentList = entries.data();
#else
        run.contentList = entries.data();
#endif
        // The count field has 16 bits, so a list of more than 65535 entries would be cut short
        // here.
        run.contentCount = static_cast<uint16_t>(entries.size());
        return TrimSections(output.c_str(), reinterpret_cast<ZanReportRun*>(&run), name);
    }

    ZAN_DisplayReportErrorFn previousDisplay_ = nullptr;
};

TEST_F(TemplateTools, TrimmedTemplateMatchesItsGolden) {
    std::vector<SectionEntry> entries = TrimFixtureList();
    // Checked first and fatally: the golden file belongs to a template of seven sections, and a
    // changed fixture should show up here rather than as a long text difference.
    ASSERT_EQ(7u, entries.size());
    // A full copy taken before the call, to compare byte by byte with the list afterwards.
    std::vector<SectionEntry> before = entries;
    std::string output = dir / "trimmed.rpl";
    ASSERT_EQ(1, Trim(entries, output, "trim.rpl"));
    EXPECT_EQ(qvtest::ReadFile(qvtest::FixturePath("templates/trim-golden.rpl")), qvtest::ReadFile(output));
    EXPECT_EQ(0, std::memcmp(before.data(), entries.data(), entries.size() * sizeof(SectionEntry)))
        << "the content list is left as it was";
    EXPECT_TRUE(gBoxes.empty());
}

TEST_F(TemplateTools, NotEditableSectionIsKeptWhenIncluded) {
    // The kind keyword runs up to the ',': "NOEDITTABLE,{...}" is the
    // not-editable table of the content list.
    std::vector<SectionEntry> entries = TrimFixtureList();
    std::string output = dir / "trimmed.rpl";
    ASSERT_EQ(1, Trim(entries, output, "trim.rpl"));
    EXPECT_NE(std::string::npos, qvtest::ReadFile(output).find("%%SummaryBeginSection[NOEDITTABLE,{Summary}]%%"));
    // With the summary excluded, the marker of the Totals chapter has to go as well, not just the
    // section inside it.
    for (SectionEntry& entry : entries)
        if (std::string(entry.ElementName) == "SummaryBeginSection") entry.Include = 0;
    ASSERT_EQ(1, Trim(entries, output, "trim.rpl"));
    EXPECT_EQ(std::string::npos, qvtest::ReadFile(output).find("TotalsBeginChapter"));
}

TEST_F(TemplateTools, NamesOutsideTheTemplateFolderAreRefused) {
    std::vector<SectionEntry> entries = TrimFixtureList();
    // Holds the same text as the valid template, so a refusal below can only come from where the
    // file lies and not from what is in it.
    qvtest::WriteFile(dir / "secret.rpl", qvtest::ReadFile(engine.TemplateFolder() + "trim.rpl"));
    std::filesystem::create_directories(engine.TemplateFolder() + "mine");
    qvtest::WriteFile(engine.TemplateFolder() + "mine/trim.rpl", qvtest::ReadFile(engine.TemplateFolder() + "trim.rpl"));
    // The answer is both the expected return value and whether an output file may exist.
    // Backslashes count as folder separators like '/': "mine\\trim.rpl" is accepted, while "..\\"
    // climbs out and is refused just as "../" is.
    struct Case {
        std::string name;
        int answer;
    } cases[] = {
        {"../../../secret.rpl", 0},         {(dir / "secret.rpl"), 0}, {"mine/../../../../secret.rpl", 0},
        {"..\\..\\..\\secret.rpl", 0},      {"mine/trim.rpl", 1},      {"mine\\trim.rpl", 1},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output = dir / "out.rpl";
        // An output left by the previous case would make the existence check below pass or fail
        // for the wrong reason. Removing a file that is not there is no error.
        std::filesystem::remove(output);
        EXPECT_EQ(c.answer, Trim(entries, output, c.name.c_str()));
        EXPECT_EQ(c.answer == 1, std::filesystem::exists(output));
    }
    // The box of the first case, "../../../secret.rpl". Error 13 is EACCES, so a refused name is
    // reported as access denied and not as a file that was not found. at() throws if no box was
    // shown at all.
    EXPECT_EQ("Load|Can't load template file (err = 13)", gBoxes.at(0));
}

TEST_F(TemplateTools, MissingTemplateOrRunIsAFailure) {
    std::vector<SectionEntry> entries = TrimFixtureList();
    std::string output = dir / "out.rpl";
    EXPECT_EQ(0, Trim(entries, output, "absent.rpl"));
    ASSERT_EQ(1u, gBoxes.size());
    // Error 2 is ENOENT: the name is acceptable but there is no such file, unlike the 13 given for
    // a name outside the folder.
    EXPECT_EQ("Load|Can't load template file (err = 2)", gBoxes[0]);
    EXPECT_EQ(0, TrimSections(output.c_str(), nullptr, "trim.rpl"));
    // A run whose content list was not set is refused like a null run.
    ReportRun noList;
    EXPECT_EQ(0, TrimSections(output.c_str(), reinterpret_cast<ZanReportRun*>(&noList), "trim.rpl"));
    // None of the three failed calls above may leave an output file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(output));
    // An output folder that does not exist: the "Save" box.
    EXPECT_EQ(0, Trim(entries, dir / "no/such/folder/out.rpl", "trim.rpl"));
    EXPECT_EQ("Save|Can't Save template file (err = 2)", gBoxes.back());
}

#if ZAN_FLAVOR_STREAM
TEST(TrimTemplateText, StreamDebugSectionsAreKeptOnlyForADebugStyle) {
    const std::string text =
        "head\r\n"
        "%%MainBeginChapter%%\r\n"
        "%%TopHoursBeginSection[TABLE,{Hours}]%%\r\n"
        "%%%BeginRepeat%%%h~%%%EndRepeat[0,2]%%%\r\n"
        "%%TopHoursEndSection%%\r\n"
        "%%DebugStatsBeginSection[TABLE,{Debug}]%%\r\n"
        "debug line\r\n"
        "%%DebugStatsEndSection%%\r\n"
        "%%MainEndChapter%%\r\n"
        "%%OnlyDebugBeginChapter%%\r\n"
        "%%DebugStatsBeginSection[TABLE,{Debug}]%%\r\n"
        "%%%BeginRepeat%%%d~%%%EndRepeat[0,2]%%%\r\n"
        "%%DebugStatsEndSection%%\r\n"
        "%%OnlyDebugEndChapter%%\r\n";
    // Only the hours section is listed. The debug sections have no entry, so the last argument of
    // TrimTemplateText alone decides about them.
    StreamContentListEntry hours{};
    hours.Include = 1;
    std::strcpy(hours.ElementName, "TopHoursBeginSection");
    hours.SectionKind = SECTION_KIND_TABLE;
    hours.RowLimit = 2;

    // Not a debug style: the debug section goes from the mixed chapter, and the chapter made of
    // debug sections alone goes completely. The hours run from row 0 for 2 rows, giving h0 and h1.
    std::string plain = TrimTemplateText(text, &hours, 1, false);
    EXPECT_NE(std::string::npos, plain.find("h0\r\nh1\r\n"));
    EXPECT_EQ(std::string::npos, plain.find("debug line"));
    EXPECT_EQ(std::string::npos, plain.find("OnlyDebugBeginChapter"));

    std::string debug = TrimTemplateText(text, &hours, 1, true);
    EXPECT_NE(std::string::npos, debug.find("h0\r\nh1\r\n"));
    EXPECT_NE(std::string::npos, debug.find("debug line"));
    // A chapter of debug sections alone is kept, its repeat block with the
    // marker's defaults.
    EXPECT_NE(std::string::npos, debug.find("OnlyDebugBeginChapter"));
    // Row 9 is there and row 10 is not, so the unlisted block counts from 0 through 9, ten rows,
    // although its marker reads [0,2].
    EXPECT_NE(std::string::npos, debug.find("d9\r\n"));
    EXPECT_EQ(std::string::npos, debug.find("d10"));
}
#endif

// Each case gives the entry and the text and compares the whole result. '^' counts rows from 1 and
// '~' from the entry's first row; with a column count '~' becomes "row,column". Text before the
// first block and after the last one ends in exactly one CR LF even when that text is empty, which
// is why several expected results start or end with a bare "\r\n".
TEST(ExpandRepeatBlocks, RowsAndColumns) {
    struct Case {
        const char* what;
        ContentListEntry entry;
        const char* text;
        const char* expected;
    } cases[] = {
        {"no block: one CR LF at the end", Entry("X", 2, 0, 3, 0), "a\r\nb\r\n\r\n", "a\r\nb\r\n"},
        {"'^' from 1, '~' from the first row", Entry("X", 2, 4, 3, 0), "<%%%BeginRepeat%%%^=~%%%EndRepeat[4,3]%%%>",
         "<\r\n1=4\r\n2=5\r\n3=6\r\n>\r\n"},
        {"c = 2 and b = 3: six lines", Entry("X", 2, 1, 3, 2), "%%%BeginRepeat%%%[~]%%%EndRepeat[1,3,2]%%%",
         "\r\n[1,0]\r\n[1,1]\r\n[2,0]\r\n[2,1]\r\n[3,0]\r\n[3,1]\r\n\r\n"},
        {"row count 0 removes the block", Entry("X", 2, 0, 0, 0), "a\r\n%%%BeginRepeat%%%row ^%%%EndRepeat[0]%%%\r\nb",
         "a\r\n\r\nb\r\n"},
        {"a multi-line body is one line per row", Entry("X", 2, 0, 2, 0),
         "%%%BeginRepeat%%%<tr>\r\n<td>~</td>\r\n</tr>%%%EndRepeat[2]%%%", "\r\n<tr><td>0</td></tr>\r\n<tr><td>1</td></tr>\r\n\r\n"},
        {"text between two blocks as it stands", Entry("X", 2, 0, 1, 0),
         "%%%BeginRepeat%%%A^%%%EndRepeat[1]%%%\r\nmid\r\n%%%BeginRepeat%%%B~%%%EndRepeat[1]%%%end\r\n",
         "\r\nA1\r\n\r\nmid\r\nB0\r\nend\r\n"},
        {"a block without its end stays", Entry("X", 2, 0, 2, 0), "a\r\n%%%BeginRepeat%%%^", "a\r\n%%%BeginRepeat%%%^\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new string for each case, so that no result of an earlier one is left in it.
        std::string out;
        ExpandRepeatBlocks(c.entry, &out, c.text);
        EXPECT_EQ(c.expected, out);
    }
}

// A block writes no row past those its section can fill, and however its
// numbers read, a bounded number of lines.
TEST(ExpandRepeatBlocks, RowsStayWithinWhatTheSectionHolds) {
    // Stands in for the analysis: the number of rows a section can fill, or -1 when nothing is
    // known of it.
    auto held = [](std::string_view element) -> long {
        if (element == "TopWeekdaysBeginSection") return 7;
        if (element == "TopPathsBeginSection") return 2;
        return -1;
    };
    auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    std::string text = "%%TopWeekdaysBeginSection[TABLE,{Days}]%%\r\n%%%BeginRepeat%%%~%%%EndRepeat[0,65535]%%%\r\n"
                       "%%TopWeekdaysEndSection%%\r\n";
    std::string out;
    // 65535 is the largest count the 16-bit field can carry. The result has the begin marker,
    // seven rows numbered 0 to 6, the line end after the block and the end marker: 10 lines.
    ExpandRepeatBlocks(Entry("TopWeekdaysBeginSection", 2, 0, 65535, 0), &out, text, held);
    EXPECT_EQ(2 + 7 + 1, lines(out)) << out;
    EXPECT_NE(std::string::npos, out.find("\r\n6\r\n"));
    // From row 5 on, two rows are left.
    out.clear();
    // The first row comes from the entry, 5, and not from the 0 in the marker. Of the rows 0 to 6
    // only 5 and 6 are left.
    ExpandRepeatBlocks(Entry("TopWeekdaysBeginSection", 2, 5, 65535, 0), &out, text, held);
    EXPECT_EQ(2 + 2 + 1, lines(out));

    // 65535 rows of 65535 columns: the rows of the paths, the columns bounded.
    std::string paths = "%%TopPathsBeginSection[TABLE,{Paths}]%%\r\n%%%BeginRepeat%%%[~]%%%EndRepeat[0,65535,65535]%%%"
                        "\r\n%%TopPathsEndSection%%\r\n";
    out.clear();
    ExpandRepeatBlocks(Entry("TopPathsBeginSection", 2, 0, 65535, 65535), &out, paths, held);
    EXPECT_EQ(2 + 2 * kMaxRepeatColumns + 1, lines(out));
    // A section nothing is known of: the lines of one block are bounded.
    out.clear();
    ExpandRepeatBlocks(Entry("ServerStatsBeginSection", 2, 0, 65535, 65535), &out,
                       "%%ServerStatsBeginSection[TABLE,{S}]%%\r\n%%%BeginRepeat%%%[~]%%%EndRepeat[0,65535,65535]%%%",
                       held);
    // The 2 covers the marker line and the closing line end. The lower bound lets the block stop
    // short of the limit by up to a row of columns, yet shows that it was cut and not dropped.
    EXPECT_LE(lines(out), kMaxRepeatLines + 2);
    EXPECT_GT(lines(out), kMaxRepeatLines - kMaxRepeatColumns);
}

#if !ZAN_FLAVOR_STREAM
// The rows a section can fill are those of the table it shows, or the run's
// slots when there are more.
TEST(RunRepeatRowsHeld, SectionsReadTheTablesTheyShow) {
    ReportRun run;
    // Without an analysis the returned function itself is empty, so a caller has to test it before
    // calling it.
    EXPECT_FALSE(RunRepeatRowsHeld(&run)) << "no analysis: nothing is known";
    std::unique_ptr<AnalysisContext> context = AnalysisContext_New();
    ASSERT_EQ(1, TemplateTables_AllocTables(&context->templateTables));
    context->slotCount = 2;
    run.analysis = context.get();
    auto add = [&](uint16_t table, int rows) {
        // The names differ, row0, row1 and so on, because a name that is already in the table
        // would be found again and add no row.
        for (int i = 0; i < rows; ++i)
            SummaryTable_FindOrAddName(&context->templateTables.tables[table], ("row" + std::to_string(i)).c_str());
    };
    add(TopDocuments, 5);
    add(VisitorTracking, 7);
    add(TopSearchEngines, 4);
    RepeatRowsHeld held = RunRepeatRowsHeld(&run);
    ASSERT_TRUE(held);
    // The lower-case name shows that case is ignored. TopBottom reads the documents, Joinwell the
    // visitor tracking and the keyword detail the search engines. Hours and server stats give the
    // slot count of 2. An answer of 0 means a known but empty table, while -1 means that nothing
    // is known.
    struct Case {
        const char* element;
        long rows;
    } cases[] = {
        {"TopDocumentsBeginSection", 5},      {"topdocumentsbeginsection", 5},
        {"TopBottomBeginSection", 5},         {"TopUsersJoinwellBeginSection", 7},
        {"TopSearchEnginesKeywordDetailBeginSection", 4},
        {"TopHoursBeginSection", 2},          {"ServerStatsBeginSection", 2},
        {"TopUserSessionsBeginSection", 0},   {"RoiBeginSection", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        EXPECT_EQ(c.rows, held(c.element));
    }
    // Detached first, so that the run does not point at tables already freed, or at the context,
    // which is declared later and so destroyed before it.
    run.analysis = nullptr;
    TemplateTables_FreeTables(&context->templateTables, nullptr, false);
}
#endif

TEST(ExpandRepeatBlocks, LongRowsAndBodiesComeThroughWhole) {
    // Longer than the old fixed buffers: a 70000-character body whose rows
    // are as long.
    std::string body(70000, 'x');
    std::string out;
    ExpandRepeatBlocks(Entry("X", 2, 0, 2, 0), &out, "%%%BeginRepeat%%%" + body + "^%%%EndRepeat[2]%%%");
    // The empty text on either side of the block gives the leading and the last CR LF; '^' gives 1
    // and 2.
    EXPECT_EQ("\r\n" + body + "1\r\n" + body + "2\r\n\r\n", out);
}

// The section has no repeat block, so the result equals the input. No CR LF is added after "tail",
// the text behind the last chapter.
TEST(TrimTemplateText, LongHeaderComesThroughWhole) {
    std::string header(50000, 'h');
    std::vector<ContentListEntry> entries = {Entry("ABeginSection", SECTION_KIND_TABLE, 0, 1, 0)};
    std::string text = header + "\r\n%%CBeginChapter%%\r\n%%ABeginSection[TABLE,{a}]%%\r\nrow\r\n%%AEndSection%%\r\n"
                                "%%CEndChapter%%\r\ntail";
    EXPECT_EQ(header + "\r\n%%CBeginChapter%%\r\n%%ABeginSection[TABLE,{a}]%%\r\nrow\r\n%%AEndSection%%\r\n"
                       "%%CEndChapter%%\r\ntail",
              TrimTemplateText(text, entries.data(), 1));
}

// Both files define the same two names with different texts, so a replaced string shows which
// language was used.
class LanguageStrings : public TemplateTools {
protected:
    void SetUp() override {
        // Has to run first, since it creates the template folder the two files are written into.
        TemplateTools::SetUp();
        qvtest::WriteFile(engine.TemplateFolder() + "english.rpl", "<Domain>{the shop}<Title>{Top pages}");
        qvtest::WriteFile(engine.TemplateFolder() + "deutsch.rpl", "<Domain>{der Laden}<Title>{Meistbesucht}");
        path_ = dir / "report.rpl";
    }
    std::string path_;
};

// A name mapper that copies the name, cut to the buffer size, and makes its first letter 'T', so
// "xitle" becomes "Title".
int UpperCaseName(ZanReportRun*, const char* name, char* out) {
    std::snprintf(out, LANGUAGE_VARIABLE_NAME_SIZE, "%s", name);
    out[0] = 'T';
    return 0;
}

TEST_F(LanguageStrings, StringsAreReplacedByTheRunsLanguage) {
    ReportRun run;
    run.language = "deutsch";
    qvtest::WriteFile(path_, "<h1>LANG_STR<Title></h1> for LANG_STR<Domain>; [LANG_STR<Undefined>] end");
    ASSERT_EQ(1, ReplaceLanguageVar(path_.c_str(), reinterpret_cast<ZanReportRun*>(&run), nullptr));
    // A name the language does not define is replaced by nothing, leaving "[]", and the call still
    // succeeds without an error box.
    EXPECT_EQ("<h1>Meistbesucht</h1> for der Laden; [] end", qvtest::ReadFile(path_));
    EXPECT_TRUE(gBoxes.empty());
}

TEST_F(LanguageStrings, MappedNamesAndUnclosedStrings) {
    ReportRun run;  // ENGLISH: english.rpl
    qvtest::WriteFile(path_, "a LANG_STR<xitle> b LANG_STR<Domain");
    ASSERT_EQ(1, ReplaceLanguageVar(path_.c_str(), reinterpret_cast<ZanReportRun*>(&run), &UpperCaseName));
    // "xitle" is found only through the mapper. The second string has no '>' and stays in the text
    // as it is.
    EXPECT_EQ("a Top pages b LANG_STR<Domain", qvtest::ReadFile(path_));
}

TEST_F(LanguageStrings, WithoutARunTheLoadedLanguageIsUsed) {
    std::string loaded;
    // German is loaded beforehand because a fallback to the default English would then show up in
    // the result.
    ASSERT_TRUE(TheLanguageVariables().LoadLanguage(engine.TemplateFolder(), "deutsch", &loaded));
    qvtest::WriteFile(path_, "LANG_STR<Domain>");
    ASSERT_EQ(1, ReplaceLanguageVar(path_.c_str(), nullptr, nullptr));
    EXPECT_EQ("der Laden", qvtest::ReadFile(path_));
}

TEST_F(LanguageStrings, TheTemplateIsReplacedWholeNotRewrittenInPlace) {
    // A second name of the old file keeps the old text: the new text went to
    // a new file renamed over the template, so an interrupted rewrite never
    // leaves a half-written template.
    ReportRun run;
    qvtest::WriteFile(path_, "LANG_STR<Domain>\r\n");
    std::string link = dir / "old-name.rpl";
    // A hard link, not a symbolic one: both names lead to the same file, so writing in place would
    // change the text seen through either of them.
    ASSERT_EQ(0, ::link(path_.c_str(), link.c_str()));
    ASSERT_EQ(1, ReplaceLanguageVar(path_.c_str(), reinterpret_cast<ZanReportRun*>(&run), nullptr));
    EXPECT_EQ("the shop\r\n", qvtest::ReadFile(path_));
    EXPECT_EQ("LANG_STR<Domain>\r\n", qvtest::ReadFile(link));
}

TEST_F(LanguageStrings, MissingFileIsShown) {
    ReportRun run;
    EXPECT_EQ(0, ReplaceLanguageVar((dir / "absent.rpl").c_str(), reinterpret_cast<ZanReportRun*>(&run), nullptr));
    ASSERT_EQ(1u, gBoxes.size());
    EXPECT_EQ("Load|Can't load template file (err = 2)", gBoxes[0]);
    // The failed call must not create the file it could not load.
    EXPECT_FALSE(std::filesystem::exists(dir / "absent.rpl"));
}

}  // namespace template_tools_test
}  // namespace
ZAN_NAMESPACE_END
