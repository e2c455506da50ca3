/*
 * Runs the report writer over small templates in a temporary folder and checks what comes out. The
 * fixture prepares the application folder, the output folder and a context whose paths point into
 * them; Write() then calls WriteReportWith with a fake token evaluator, so the copy, the markers
 * and the file switching are tested without real report data. Results are read in three places:
 * the files' bytes, the status callback's record in gFiles, and the list of tokens asked for.
 * gFiles and TheReportPage() live outside the fixture, so SetUp empties gFiles, and a test that
 * writes repeatedly clears the records it compares.
 */
#include "streamanalysis/StreamReportPage.h"
#include "streamreport/StreamReportWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/ReportRun.h"
#include "foundation/EngineTestFixture.h"
#include "logsource/SummaryError.h"
#include "streamreport/StreamReportWriterSteps.h"
#include "streamreport/TemplateTokens.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {

// Expected bytes of the page head, spelled out here rather than taken from the writer, so a change
// to the head shows up as failing comparisons of whole files.
constexpr const char* kHead =
    "<HTML>\r\n<!-- Quorvane Web Stream Analyzer Report -->\r\n"
    "<HEAD><TITLE>Quorvane Web Stream Analyzer Report</TITLE></HEAD>\r\n";
constexpr const char* kTail = "</HTML>\r\n";

// Global because the status callback is a plain function that gets no pointer to the test.
std::vector<std::pair<std::string, int>> gFiles;  // what the status callback was told

int32_t RecordFile(int32_t kind, const char* text, int32_t flag) {
    if (kind == 1) gFiles.emplace_back(text ? text : "", flag);
    return 1;
}

// Stands in for the token families: "V" and "Long..." write their names in
// brackets, the marker names raise their marker, "TopOfFile_NAME" asks for
// section NAME, "Fail" is a value that could not be written.
struct FakeTokens {
    // Grows over all Write() calls of one test; a loop that compares it has to clear it first.
    std::vector<std::string> asked;

    TokenEvaluator evaluator() {
        // The lambda keeps a pointer to this object, so the FakeTokens must outlive the evaluator
        // it hands out.
        return [this](ReportRun*, int fd, const char* token, AnalysisContext*, int* flag, int* code,
                      void*) -> uint32_t {
            std::string name = token;
            asked.push_back(name);
            if (name == "Fail") return kShortWrite;
            // The prefix is 10 characters long, so "TopOfFile_Hours" leaves "Hours" in
            // nextSection. The name goes into the shared page because the marker code alone cannot
            // say which section begins.
            if (name.rfind("TopOfFile_", 0) == 0) {
                TheReportPage().nextSection = name.substr(10);
                *flag = 1;
                *code = kMarkerTopOfFile;
                return 0;
            }
            // The writer passes the bare name, while TemplateMarkerCode looks up the whole token,
            // so the "%%" pairs are put back around it. A negative answer means an ordinary value.
            int marker = TemplateMarkerCode(("%%" + name + "%%").c_str());
            if (marker >= 0) {
                *flag = 1;
                *code = marker;
                return 0;
            }
            return WriteTextToFile(fd, ("[" + name + "]").c_str());
        };
    }
};

class StreamReportWriterTest : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        // The failure tests compare LastSummaryError() with these texts; the %s of 5591 is where
        // the path of the file appears.
        qvtest::WriteFile(stringFile(),
                          "5591=Cannot open the file %s.\n5594=Error writing the report.\n"
                          "5595=Error reading the report data.\n");
        ASSERT_NE(Register(), kFailure16);
        gFiles.clear();
        std::filesystem::create_directories(app() + "Base/Images");
        std::filesystem::create_directories(app() + "qvm_stream/images");
        std::filesystem::create_directories(out());
        context = AnalysisContext_New();
        ASSERT_TRUE(context);
        context->reportKind = kReportKindDefault;
        context->tempPaths[0] = app() + "Base/Images/TEMP0.HTM";
        // Entry 1 is the working template that Template() fills, entry 2 the output path that
        // Output() sets.
        context->tempPaths[1] = dir / "work.htm";
        run.analysis = context;
        run.styleName = "Test";
        run.mainFolder = app() + "qvm_stream/";
        Output("report.htm");
    }
    void TearDown() override {
        // The run is a member and is destroyed after TearDown, so it must let go of the context
        // before the context is freed.
        run.analysis = nullptr;
        AnalysisContext_Free(context);
    }

    std::string out() const { return dir / "out/"; }
    void Output(const std::string& name) { context->tempPaths[2] = out() + name; }
    // Replaces the whole style.ini, so lines from an earlier call are gone. The section is the one
    // named by run.styleName.
    void Style(const std::string& lines) { qvtest::WriteFile(app() + "style.ini", "[Test]\r\n" + lines); }
    void Template(const std::string& text) { qvtest::WriteFile(context->tempPaths[1], text); }
    std::string File(const std::string& name) { return qvtest::ReadFile(out() + name); }
    bool Exists(const std::string& name) { return qvtest::FileExists(out() + name); }
    int Write() { return WriteReportWith(&run, context, reinterpret_cast<void*>(&RecordFile), tokens.evaluator()); }
    // Flag 0 marks a finished report file and flag 1 a picture about to be copied, so pictures are
    // left out. The order is that in which the files were finished.
    std::vector<std::string> Finished() const {
        std::vector<std::string> names;
        for (const auto& [path, flag] : gFiles)
            if (flag == 0) names.push_back(path.substr(path.find_last_of('/') + 1));
        return names;
    }

    ReportRun run;
    AnalysisContext* context = nullptr;
    FakeTokens tokens;
};

// The single "%" in "100% text" must not be taken for the start of a token. The output kind is not
// set by the test; the .htm name is what leads to HTML.
TEST_F(StreamReportWriterTest, ATemplateWithoutTokensIsCopiedUnchangedBetweenHeadAndTail) {
    const std::string text = "<BODY>\r\nplain 100% text\r\n<P>no tokens</P>\r\n</BODY>\r\n";
    Template(text);
    ASSERT_EQ(1, Write()) << LastSummaryError();
    EXPECT_EQ(kHead + text + kTail, File("report.htm"));
    EXPECT_EQ(std::vector<std::string>{"report.htm"}, Finished());
    EXPECT_EQ(kOutputHtml, context->outputKind);
}

// Templates of every length around the block size, with the token, a "%%"
// pair or a "\n" across the boundary: the output is the same as for a
// short template.
TEST_F(StreamReportWriterTest, TokensAndLineEndsAcrossBlockBoundariesAreReadWhole) {
    // The tail after the filler is 11 bytes, so a lead of 10228 fits in the first block of 10240
    // with one byte to spare. At 10234 the block ends just after "b"; at 10237, 10238 and 10239 it
    // ends inside the token, after "%%V", "%%" and "%". The last two leads put the whole token
    // into the second block.
    for (size_t lead : {kTemplateBlockSize - 12, kTemplateBlockSize - 6, kTemplateBlockSize - 3, kTemplateBlockSize - 2,
                        kTemplateBlockSize - 1, kTemplateBlockSize, kTemplateBlockSize + 1}) {
        SCOPED_TRACE(lead);
        tokens.asked.clear();
        std::string filler(lead, 'a');
        Template(filler + "%%V%%b\\nc\r\n");
        ASSERT_EQ(1, Write()) << LastSummaryError();
        EXPECT_EQ(kHead + filler + "[V]b\r\nc\r\n" + kTail, File("report.htm"));
        // Asked exactly once: a token cut by the boundary must be neither evaluated twice nor
        // passed on in part.
        EXPECT_EQ(std::vector<std::string>{"V"}, tokens.asked);
    }
}

// Keep also drops the rest of its line, so " gone" disappears along with the "two [V] " already
// written.
TEST_F(StreamReportWriterTest, BackslashNBecomesCrLfAndEndsTheTemplateLine) {
    // The Keep on the second template line takes back only what that line
    // wrote since the "\n".
    Template("one\\ntwo %%V%% %%Keep%% gone\r\nthree\r\n");
    ASSERT_EQ(1, Write()) << LastSummaryError();
    EXPECT_EQ(kHead + std::string("one\r\nthree\r\n") + kTail, File("report.htm"));
}

TEST_F(StreamReportWriterTest, BookmarksRemoveOrKeepTheirLines) {
    struct Case {
        const char* text;
        const char* report;
    };
    // A marker alone on its line leaves nothing of that line, not even its CR LF. In the first
    // case the bookmark lies after "a", and Remove cuts the file back to there before "d" is
    // written. The Line and Column bookmarks work inside a row: "<TR>" stays and only the cell
    // after it goes. In the last case the first Remove takes just "b ", and the second one goes
    // back to the bookmark set in between.
    const Case cases[] = {
        {"a\r\n%%BookMark%%\r\nb %%V%%\r\nc\r\n%%Remove%%\r\nd\r\n", "a\r\nd\r\n"},
        {"a\r\n%%BookMark%%\r\nb %%V%%\r\nc\r\n%%Keep%%\r\nd\r\n", "a\r\nb [V]\r\nc\r\nd\r\n"},
        {"a\r\n%%BookMarkChapter%%\r\nb\r\n%%RemoveChapter%%\r\nd\r\n", "a\r\nd\r\n"},
        {"<TR>%%BookMarkLine%%<TD>%%V%%</TD>%%RemoveLine%%</TR>\r\n", "<TR></TR>\r\n"},
        {"<TR><TD>x</TD>%%BookMarkColumn%%<TD>y</TD>%%RemoveColumn%%<TD>z</TD></TR>\r\n",
         "<TR><TD>x</TD><TD>z</TD></TR>\r\n"},
        // A marker ending the line keeps nothing of it, also what a token
        // wrote before it.
        {"x %%V%% %%Keep%%\r\ny\r\n", "y\r\n"},
        // A removal before any bookmark of the file takes its own row only:
        // the title and the rows before it stay.
        {"<h1>t</h1>\r\n<tr>a</tr>\r\n<tr>b %%Remove%%</tr>\r\n<tr>c</tr>\r\n",
         "<h1>t</h1>\r\n<tr>a</tr>\r\n<tr>c</tr>\r\n"},
        {"a\r\nb %%Remove%%\r\n%%BookMark%%\r\nc\r\n%%Remove%%\r\nd\r\n", "a\r\nd\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Template(c.text);
        ASSERT_EQ(1, Write()) << LastSummaryError();
        EXPECT_EQ(kHead + std::string(c.report) + kTail, File("report.htm"));
    }
}

// A Keep after a block boundary takes back its own line only, never the
// lines written before the boundary.
TEST_F(StreamReportWriterTest, AMarkerAfterABlockBoundaryTakesBackOnlyItsOwnLine) {
    std::string lines;
    while (lines.size() < kTemplateBlockSize - 40) lines += "kept line of the template\r\n";
    // The loop stops at 378 lines of 27 bytes, 10206 in all, so this resize lengthens the text to
    // 10235 with zero bytes, which must be copied like any other. With the CR LF the marker's line
    // begins at 10237, and the block boundary falls after its "tai".
    lines.resize(kTemplateBlockSize - 5);
    lines += "\r\n";
    Template(lines + "tail %%V%% %%Keep%%\r\nend\r\n");
    ASSERT_EQ(1, Write()) << LastSummaryError();
    EXPECT_EQ(kHead + lines + "end\r\n" + kTail, File("report.htm"));
}

// A "%%" that never closes (the template ends inside it, or the token is
// longer than a block) is copied as text and the copy goes on.
TEST_F(StreamReportWriterTest, AnUnclosedPairIsCopiedAsTextAndTheCopyGoesOn) {
    const std::string huge(kTemplateBlockSize + 100, 'z');
    const std::string texts[] = {"a %%V%% b %%unclosed", "%%" + huge + "%% after %%V%%\r\n",
                                 "x %%" + huge + "%%V%%\r\n", "%"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 24));
        Template(text);
        ASSERT_EQ(1, Write()) << LastSummaryError();
        std::string report = File("report.htm");
        // Only the frame is checked for these texts: the head at the start and the tail at the
        // very end show that the copy ran through.
        EXPECT_EQ(0u, report.find(kHead));
        EXPECT_EQ(report.size() - std::string(kTail).size(), report.rfind(kTail));
    }
    Template("a %%V%% b %%unclosed");
    ASSERT_EQ(1, Write());
    EXPECT_EQ(kHead + std::string("a [V] b %%unclosed") + kTail, File("report.htm"));
}

// The text after the table of contents marker is not even evaluated: "V" is missing from the
// tokens asked.
TEST_F(StreamReportWriterTest, WithoutFramesTheTableOfContentsEndsTheReport) {
    Template("%%TopOfFile_Hours%%\r\nhours\r\n%%TopOfFile_TableOfContents%%\r\ntoc %%V%%\r\n");
    ASSERT_EQ(1, Write()) << LastSummaryError();
    EXPECT_EQ(kHead + std::string("hours\r\n") + kTail, File("report.htm"));
    EXPECT_EQ((std::vector<std::string>{"TopOfFile_Hours", "TopOfFile_TableOfContents"}), tokens.asked);
}

TEST_F(StreamReportWriterTest, SeparateFilesStartAtSectionsOrChapters) {
    const std::string text =
        "%%TopOfFile_A%%\r\na1\r\n%%TopOfFile_A%%\r\na2\r\n%%TopOfFile_B%%\r\nb\r\n%%TopOfFile_B%%\r\nb2\r\n";
    struct Case {
        const char* mode;
        std::vector<std::string> files;
        std::vector<std::string> bodies;
    };
    // The first marker opens no new file, since nothing has been written after the head yet.
    // PER_SECTION then switches when the section name changes, so the second A stays in
    // report.htm; PER_CHAPTER switches at each later marker. The counter starts with the second
    // file, at _00_b.
    const Case cases[] = {
        {"PER_SECTION", {"report.htm", "report_00_b.htm"}, {"a1\r\na2\r\n", "b\r\nb2\r\n"}},
        {"PER_CHAPTER",
         {"report.htm", "report_00_b.htm", "report_01_b.htm", "report_02_b.htm"},
         {"a1\r\n", "a2\r\n", "b\r\n", "b2\r\n"}},
        {"PER_REPORT", {"report.htm"}, {"a1\r\na2\r\nb\r\nb2\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Emptied for each mode, so that a file left by the one before cannot satisfy a
        // comparison.
        std::filesystem::remove_all(out());
        std::filesystem::create_directories(out());
        gFiles.clear();
        Style(std::string("Separate Files=") + c.mode + "\r\n");
        Template(text);
        ASSERT_EQ(1, Write()) << LastSummaryError();
        EXPECT_EQ(c.files, Finished());
        for (size_t i = 0; i < c.files.size() && i < c.bodies.size(); ++i)
            EXPECT_EQ(kHead + c.bodies[i] + kTail, File(c.files[i])) << c.files[i];
    }
}

TEST_F(StreamReportWriterTest, AChapterLeftBlankLeavesNoPageBehind) {
    // The chapter between a and b had all its sections removed: only blank
    // lines are left of it.
    Style("Separate Files=PER_CHAPTER\r\n");
    Template("%%TopOfFile_A%%\r\na\r\n%%TopOfFile_B%%\r\n\r\n \r\n%%TopOfFile_C%%\r\nc\r\n");
    ASSERT_EQ(1, Write()) << LastSummaryError();
    // The blank chapter had already taken number 00, and the number is not given out again: "c"
    // lands in _01_b.
    EXPECT_EQ((std::vector<std::string>{"report.htm", "report_01_b.htm"}), Finished());
    EXPECT_FALSE(Exists("report_00_b.htm"));
    EXPECT_EQ(kHead + std::string("c\r\n") + kTail, File("report_01_b.htm"));
}

TEST_F(StreamReportWriterTest, AFramesReportHasContentTableOfContentsAndFramesPage) {
    Style("Frame Page=1\r\n");
    // Write() reads the style into this same page record but leaves the title alone, so it reaches
    // the frames page.
    TheReportPage().title = "Media site";
    qvtest::WriteFile(app() + "Base/Images/qvlogoss.gif", "GIF89a logo");
    qvtest::WriteFile(app() + "qvm_stream/images/tocarw.gif", "GIF89a arrow");
    Template("%%TopOfFile_Hours%%\r\nbody %%V%%\r\n%%TopOfFile_TableOfContents%%\r\n<SCRIPT>toc</SCRIPT>\r\n");
    ASSERT_EQ(1, Write()) << LastSummaryError();
    EXPECT_EQ(kHead + std::string("body [V]\r\n") + kTail, File("report_b.htm"));
    // The table of contents' file gets the tail but not the usual head.
    EXPECT_EQ(std::string("<SCRIPT>toc</SCRIPT>\r\n") + kTail, File("report_t.htm"));
    EXPECT_EQ(
        "<HTML>\r\n<HEAD>\r\n<TITLE>Media site</TITLE>\r\n</HEAD>\r\n<FRAMESET COLS=\"20%,*\" BORDER=2>\r\n"
        "<FRAME SRC=\"report_t.htm\" NAME=TOC SCROLLING=AUTO>\r\n"
        "<FRAME SRC=\"report_b.htm\" NAME=CONTENT SCROLLING=AUTO>\r\n</FRAMESET>\r\n<BODY>\r\n</BODY>\r\n</HTML>",
        File("report.htm"));
    EXPECT_EQ((std::vector<std::string>{"report_b.htm", "report_t.htm", "report.htm"}), Finished());
    // The pages' list as the table of contents reads it.
    EXPECT_EQ(out() + "report_b.htm" + std::string(1, '\0'), TheReportPage().producedFiles);
    EXPECT_EQ("GIF89a logo", File("qvlogoss.gif"));
    EXPECT_EQ("GIF89a arrow", File("tocarw.gif"));
    // Every picture of a frames report was announced, found or not.
    std::vector<std::string> pictures;
    for (const auto& [path, flag] : gFiles)
        if (flag == 1) pictures.push_back(path.substr(path.find_last_of('/') + 1));
    EXPECT_EQ((std::vector<std::string>{"qvlogoss.gif", "loganlz.gif", "tocarw.gif", "tocsel.gif", "tocclr.gif",
                                        "false.gif", "true.gif", "collall.gif", "expall.gif"}),
              pictures);
}

// The mode is accepted in lower case. report.htm is kept for the frames page, so the first content
// file already carries 00, and the content frame points to it.
TEST_F(StreamReportWriterTest, FramesWithSeparateFilesNumberTheContentFromZero) {
    Style("Frame Page=1\r\nSeparate Files=per_section\r\nTOC Width=30\r\n");
    Template("%%TopOfFile_A%%\r\na\r\n%%TopOfFile_B%%\r\nb\r\n%%TopOfFile_TableOfContents%%\r\ntoc\r\n");
    ASSERT_EQ(1, Write()) << LastSummaryError();
    EXPECT_EQ((std::vector<std::string>{"report_00_b.htm", "report_01_b.htm", "report_t.htm", "report.htm"}),
              Finished());
    EXPECT_NE(std::string::npos, File("report.htm").find("COLS=\"30%,*\""));
    EXPECT_NE(std::string::npos, File("report.htm").find("SRC=\"report_00_b.htm\" NAME=CONTENT"));
}

// Both style settings are overruled by the .txt extension, while head and tail are written as for
// HTML.
TEST_F(StreamReportWriterTest, ATextReportHasNoFramesNoSeparateFilesAndOnlyItsBackground) {
    Style("Frame Page=1\r\nSeparate Files=PER_CHAPTER\r\nBackground Filename=paper.gif\r\n");
    qvtest::WriteFile(app() + "Base/Images/paper.gif", "paper");
    qvtest::WriteFile(app() + "Base/Images/qvlogoss.gif", "logo");
    Output("report.txt");
    Template("%%TopOfFile_A%%\r\na\r\n%%TopOfFile_B%%\r\nb\r\n");
    ASSERT_EQ(1, Write()) << LastSummaryError();
    EXPECT_EQ(kOutputText, context->outputKind);
    EXPECT_EQ(kHead + std::string("a\r\nb\r\n") + kTail, File("report.txt"));
    EXPECT_EQ(std::vector<std::string>{"report.txt"}, Finished());
    EXPECT_EQ("paper", File("paper.gif"));
    EXPECT_FALSE(Exists("qvlogoss.gif"));
    EXPECT_EQ(0, IsSeparateFilesMode(context, "PER_CHAPTER"));
}

// A refused picture does not fail the report: Write() still answers 1.
TEST_F(StreamReportWriterTest, APictureNameWithAFolderIsNotCopied) {
    Style("Logo Filename=../../secret.gif\r\n");
    qvtest::WriteFile(dir / "secret.gif", "secret");
    Template("x\r\n");
    ASSERT_EQ(1, Write()) << LastSummaryError();
    EXPECT_FALSE(Exists("secret.gif"));
    EXPECT_EQ(std::vector<std::string>{"report.htm"}, Finished());
}

TEST_F(StreamReportWriterTest, FailuresDeleteTheOpenFileKeepFinishedOnesAndAnswerZero) {
    // The template cannot be opened.
    std::filesystem::remove(context->tempPaths[1]);
    EXPECT_EQ(0, Write());
    EXPECT_EQ("Cannot open the file " + context->tempPaths[1] + ".", LastSummaryError());

    // A value that could not be written in the second file.
    Style("Separate Files=PER_CHAPTER\r\n");
    Template("%%TopOfFile_A%%\r\na\r\n%%TopOfFile_B%%\r\nb %%Fail%%\r\n");
    gFiles.clear();
    EXPECT_EQ(0, Write());
    EXPECT_EQ("Error writing the report.", LastSummaryError());
    // The first chapter was finished and announced before the failing value, so it stays; the
    // second was still open.
    EXPECT_TRUE(Exists("report.htm"));
    EXPECT_FALSE(Exists("report_00_b.htm"));
    EXPECT_EQ(std::vector<std::string>{"report.htm"}, Finished());

    // The report file cannot be created.
    Output("no/such/folder/report.htm");
    Template("x\r\n");
    EXPECT_EQ(0, Write());
    EXPECT_EQ("Cannot open the file " + out() + "no/such/folder/report.htm.", LastSummaryError());
}

TEST_F(StreamReportWriterTest, AFramesPageThatCannotBeWrittenFailsTheReport) {
    Style("Frame Page=1\r\n");
    Template("x\r\n");
    // The content goes to report_b.htm, so the folder is in the way only when the frames page is
    // written at the end.
    std::filesystem::create_directories(out() + "report.htm");  // a folder where the page belongs
    EXPECT_EQ(0, Write());
    EXPECT_EQ("Cannot open the file " + out() + "report.htm.", LastSummaryError());
}

// The section is found as "test" although the file says "Test". The colour is cut to six digits
// and gets its "#"; the digits 1 and 3 of "13" switch on entries 1 and 3 of the four columns. Keys
// not given take their defaults.
TEST_F(StreamReportWriterTest, TheStyleComesFromItsSectionWithDefaultsAndCutColours) {
    Style("Page Background Color=12345678\r\nTable Columns=13\r\nTitle Font=Serif\r\n");
    ReadReportStyle(app() + "style.ini", "test", &TheReportPage());
    const ReportPage& page = TheReportPage();
    EXPECT_EQ("#123456", page.colours[kPageBackgroundColour]);
    EXPECT_EQ("#800080", page.colours[kSectionBackgroundColour]);
    EXPECT_EQ("Serif", page.fonts[kTitleFont]);
    EXPECT_EQ("Arial", page.fonts[kStandardFont]);
    EXPECT_EQ((std::array<int32_t, 4>{0, 1, 0, 1}), page.tableColumns);
    EXPECT_EQ("qvlogoss.gif", page.logoFile);
    EXPECT_EQ("PER_REPORT", page.separateFiles);
    EXPECT_EQ(20, page.tocWidth);
    // A missing file puts the defaults back instead of keeping the values read before: #123456
    // becomes #80FFFF.
    ReadReportStyle(app() + "none.ini", "Test", &TheReportPage());
    EXPECT_EQ("#80FFFF", page.colours[kPageBackgroundColour]);
}

TEST(StreamReportFiles, NamesAndLists) {
    // Backslashes come out as "/". Make leaves the counter alone, so the first Next() still gives
    // 00.
    ReportFileNames names = SplitReportPath("C:\\reports\\week.htm");
    EXPECT_EQ("C:/reports/", names.folder);
    EXPECT_EQ("C:/reports/week_b.htm", names.Make("_b"));
    EXPECT_EQ("C:/reports/week_00_b.htm", names.Next());
    EXPECT_EQ("C:/reports/week_01_b.htm", names.Next());
    std::string list;
    EXPECT_EQ(3u, AppendMultiString(&list, "a/b"));
    EXPECT_EQ(1u, AppendMultiString(&list, "c"));
    // The length is given because the literal has a zero inside: 3 + 1 + 1 + 1 bytes. The second
    // text therefore starts at offset 4.
    EXPECT_EQ(std::string("a/b\0c\0", 6), list);
    EXPECT_STREQ("c", list.c_str() + 4);
}

}  // namespace
ZAN_NAMESPACE_END
