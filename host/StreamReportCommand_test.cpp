// quorvane analyze --stream --out as a user runs it: the streaming-media
// engine writes its report itself from its template, here a small template
// of the test's own on the media site's fixture logs. The plain report is
// compared with a golden file (QV_UPDATE_GOLDEN=1 rewrites it); frames,
// separate files, text output and a report that cannot be written are
// checked by the files they leave.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace stream_report_command_test {

namespace fs = std::filesystem;

// Holds the golden page as well as the logs, so rewriting it changes the source tree and not a
// temporary folder.
const std::string kFixtures = qvtest::SourceDir() + "/tests/fixtures/stream-analysis/";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Two chapters of two and one sections, each section announcing its page
// and its table-of-contents entry, and the table of contents after them.
constexpr const char kTemplate[] =
    "<BODY>\r\n"
    "<P>Hits: %%HeaderTotalHits%%</P>\r\n"
    "%%ActivityBeginChapter%%\r\n"
    "<H1>Activity</H1>\r\n"
    "%%TopHoursBeginSection[TABLE,{Hours}]%%\r\n"
    "%%TopOfFile_TopHours%%\r\n"
    "<a name=\"TopHours\"></a><!--Activity::Hours-->\r\n"
    "<TABLE>\r\n"
    "%%%BeginRepeat%%%<TR><TD>%%TopHoursTitle[~]%%</TD><TD>%%TopHoursHits[~]%%</TD></TR>\r\n%%%EndRepeat[0,4]%%%\r\n"
    "</TABLE>\r\n"
    "%%TopHoursEndSection%%\r\n"
    "%%TopReturnCodesBeginSection[TABLE,{Codes}]%%\r\n"
    "%%TopOfFile_TopReturnCodes%%\r\n"
    "<a name=\"TopReturnCodes\"></a><!--Activity::Codes-->\r\n"
    "<TABLE>\r\n"
    "%%%BeginRepeat%%%<TR><TD>%%TopReturnCodesTitle[~]%%</TD><TD>%%TopReturnCodesHits[~]%%</TD></TR>\r\n"
    "%%%EndRepeat[0,4]%%%\r\n"
    "</TABLE>\r\n"
    "%%TopReturnCodesEndSection%%\r\n"
    "%%ActivityEndChapter%%\r\n"
    "%%MediaBeginChapter%%\r\n"
    "<H1>Media</H1>\r\n"
    "%%TopPlayersBeginSection[TABLE,{Players}]%%\r\n"
    "%%TopOfFile_TopPlayers%%\r\n"
    "<a name=\"TopPlayers\"></a><!--Media::Players-->\r\n"
    "<TABLE>\r\n"
    "%%%BeginRepeat%%%<TR><TD>%%TopPlayersTitle[~]%%</TD><TD>%%TopPlayersHits[~]%%</TD></TR>\r\n%%%EndRepeat[0,4]%%%\r\n"
    "</TABLE>\r\n"
    "%%TopPlayersEndSection%%\r\n"
    "%%MediaEndChapter%%\r\n"
    "</BODY>\r\n"
    "%%TopOfFile_TableOfContents%%\r\n"
    "<BODY><SCRIPT>\r\n%%TableOfContentsData%%\r\n</SCRIPT></BODY>\r\n";

// SetUp prepares a complete site with the full template and no style.ini. A test that needs
// another template or a style must write it before calling Analyze, because the program reads
// these files when it runs.
class StreamReportCommand : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::WriteFile(app / "QVINTRA.TXT", "lab.media.example,Media Labs,Boston,MA,US,10.0.0.0/30\r\n");
        qvtest::WriteFile(data / "00000001.slp",
                          "[Profile]\r\nVersion=5\r\nDescription=Media site\r\n"
                          "HomePageBaseDir=http://media.example/\r\nHomePageDefaults=index.html\r\n"
                          "IsServerCluster=1\r\nServerName=wms\r\nLogFilePath=" +
                              kFixtures + "media.log\r\nServerName2=real\r\nLogFilePath2=" + kFixtures +
                              "real.log\r\n[Filter1]\r\nName=Include All\r\nFilterType=include\r\n");
        // A new temporary folder has neither level of this path, so both are made here.
        fs::create_directories(app / "qvm_stream/Template");
        qvtest::WriteFile(app / "qvm_stream/Template/template.var", kTemplate);
    }
    // Puts the test's options after the fixed profile and date range, so a test states only what
    // differs. The status is returned unchecked, since some tests expect a failure.
    qvtest::ProgramResult Analyze(const std::vector<std::string>& args) {
        std::vector<std::string> command = {"analyze", "--app", app.path(), "--data", data.path(), "00000001",
                                            "--stream", "--from", "2024-03-08", "--to", "2024-03-09 23:59:59"};
        command.insert(command.end(), args.begin(), args.end());
        return qvtest::RunQuorvane(command, {"TZ=America/New_York"});
    }
    // The files of the lines that begin with prefix, without their folder.
    std::vector<std::string> Printed(const std::string& out, const std::string& prefix) {
        std::vector<std::string> names;
        size_t start = 0;
        while (start < out.size()) {
            size_t end = out.find('\n', start);
            // A last line without a newline still counts: it runs to the end of the text.
            if (end == std::string::npos) end = out.size();
            std::string line = out.substr(start, end - start);
            // The prefix must stand at the very start of the line. "file: /tmp/x/week_b.htm" gives
            // "week_b.htm". For a line without a slash, npos + 1 wraps to 0 and the whole line is
            // kept, prefix included.
            if (line.rfind(prefix, 0) == 0) names.push_back(line.substr(line.find_last_of('/') + 1));
            // Steps over the newline. After an unterminated last line start is size + 1, which
            // ends the loop.
            start = end + 1;
        }
        return names;
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
    qvtest::TempDir out;
};

// The page without the table of contents and the file switches, which the
// style's tokens make.
std::string PlainTemplate() {
    std::string text = kTemplate;
    // Cuts before the table of contents first, which also drops its file switch, so the loop below
    // meets only the switches of the three sections.
    text = text.substr(0, text.find("%%TopOfFile_TableOfContents%%"));
    // Each switch goes together with its line end, so no blank line is left in the page. For
    // "%%TopOfFile_TopHours%%" and its CR LF the newline is at + 23, and 24 characters are erased.
    // The search starts again from the front until none is left.
    size_t at;
    while ((at = text.find("%%TopOfFile_")) != std::string::npos) text.erase(at, text.find('\n', at) + 1 - at);
    return text;
}

TEST_F(StreamReportCommand, APlainReportGivesTheGoldenPage) {
    // Replaces the template from SetUp, so it has to come before the run.
    qvtest::WriteFile(app / "qvm_stream/Template/template.var", PlainTemplate());
    // Given only a folder, the program names the page report.htm itself.
    auto r = Analyze({"--out", out.path()});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::vector<std::string>{"report.htm"}, Printed(r.out, "file: "));
    EXPECT_TRUE(Contains(r.out, "report: " + (out / "report.htm") + "\n")) << r.out;
    std::string page = qvtest::ReadFile(out / "report.htm");
    std::string golden = kFixtures + "report.golden.htm";
    // Any value of the variable counts, even 0, as only its presence is tested. The status
    // assertion above returns first, so a failed run cannot overwrite the golden file. The skip
    // also leaves out the picture checks below.
    if (std::getenv("QV_UPDATE_GOLDEN")) {
        qvtest::WriteFile(golden, page);
        GTEST_SKIP() << "rewrote " << golden;
    }
    EXPECT_EQ(qvtest::ReadFile(golden), page) << "QV_UPDATE_GOLDEN=1 rewrites the golden file";
    // The shipped pictures beside the page.
    EXPECT_TRUE(qvtest::FileExists(out / "qvlogoss.gif"));
    EXPECT_TRUE(qvtest::FileExists(out / "loganlz.gif"));
    // This picture comes with the table of contents, as the frames test shows, and a plain report
    // has none.
    EXPECT_FALSE(qvtest::FileExists(out / "tocarw.gif"));
}

TEST_F(StreamReportCommand, AFramesStyleWritesContentTableOfContentsAndFramesPage) {
    // The section name is what --style selects, and the width of 25 comes back as COLS="25%,*" in
    // the frames page.
    qvtest::WriteFile(app / "style.ini", "[Framed]\r\nFrame Page=1\r\nTOC Width=25\r\n");
    auto r = Analyze({"--out", out / "week.htm", "--style", "Framed"});
    ASSERT_EQ(0, r.status) << r.err;
    std::vector<std::string> files = Printed(r.out, "file: ");
    // Must be an assertion, because front and back on an empty vector are undefined.
    ASSERT_FALSE(files.empty()) << r.out;
    // The order matters: the content page is announced first and the frames page that refers to it
    // last. The suffixes _b and _t are added to the stem given with --out.
    EXPECT_EQ("week.htm", files.back());
    EXPECT_EQ("week_b.htm", files.front());
    const std::string frames = qvtest::ReadFile(out / "week.htm");
    EXPECT_TRUE(Contains(frames, "<FRAMESET COLS=\"25%,*\" BORDER=2>\r\n")) << frames;
    EXPECT_TRUE(Contains(frames, "<FRAME SRC=\"week_t.htm\" NAME=TOC SCROLLING=AUTO>")) << frames;
    EXPECT_TRUE(Contains(frames, "<FRAME SRC=\"week_b.htm\" NAME=CONTENT SCROLLING=AUTO>")) << frames;
    EXPECT_TRUE(qvtest::FileExists(out / "week_t.htm"));
    for (const char* picture : {"qvlogoss.gif", "loganlz.gif", "tocarw.gif", "tocsel.gif", "tocclr.gif",
                                "false.gif", "true.gif", "collall.gif", "expall.gif"})
        EXPECT_TRUE(qvtest::FileExists(out / picture)) << picture;
}

TEST_F(StreamReportCommand, ATextReportIsOneFileWithoutPictures) {
    // The style asks for frames and a file per section, so the single file below shows that the
    // .txt extension overrides both.
    qvtest::WriteFile(app / "style.ini", "[Framed]\r\nFrame Page=1\r\nSeparate Files=PER_SECTION\r\n");
    auto r = Analyze({"--out", out / "report.txt", "--style", "Framed"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::vector<std::string>{"report.txt"}, Printed(r.out, "file: "));
    EXPECT_FALSE(qvtest::FileExists(out / "qvlogoss.gif"));
    EXPECT_TRUE(Contains(qvtest::ReadFile(out / "report.txt"), "<P>Hits: "));
}

TEST_F(StreamReportCommand, AReportThatCannotBeWrittenIsAnErrorAndNotAnnounced) {
    // A folder of that name makes opening the page for writing fail whatever rights the user has,
    // which a read-only file would not do for root.
    fs::create_directories(out / "report_b.htm");  // a folder where the content page belongs
    qvtest::WriteFile(app / "style.ini", "[Framed]\r\nFrame Page=1\r\n");
    auto r = Analyze({"--out", out.path(), "--style", "Framed"});
    EXPECT_EQ(1, r.status) << r.out;
    // The message must name the page that failed, report_b.htm, and not the report.htm that the
    // user would expect.
    EXPECT_TRUE(Contains(r.err, "no report was written: Cannot open the file " + (out / "report_b.htm"))) << r.err;
    EXPECT_FALSE(Contains(r.out, "report: ")) << r.out;
    // The frames page must not be left behind either, as it would point to a content page that
    // does not exist.
    EXPECT_FALSE(qvtest::FileExists(out / "report.htm"));
}

TEST_F(StreamReportCommand, TheReportOptionsNeedTheOutput) {
    // Status 2 marks a refused command line, apart from the 1 of a report that failed while being
    // written. A style without --out is refused, and so is --totals together with --out.
    EXPECT_EQ(2, Analyze({"--style", "Framed"}).status);
    EXPECT_EQ(2, Analyze({"--out", out.path(), "--totals"}).status);
}

}  // namespace stream_report_command_test
}  // namespace
