// quorvane template: the section and item lists of a report template.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

// Runs the template command on small templates in a temporary folder and checks the printed lists,
// the messages, the exit status and the files written. Inputs are either written inline or copied
// from the stored fixtures, so an edit never touches the originals. The listing tests match whole
// rows with their padding, so a change of column width in the command breaks them. The editing
// test chains its steps: the second edit starts from the file the first one wrote.
class TemplateCommand : public ::testing::Test {
protected:
    // Copies a stored template into the test's folder under the same name and returns the path of
    // the copy.
    std::string Fixture(const std::string& name) {
        std::string path = dir / name;
        qvtest::WriteFile(path, qvtest::ReadFile(qvtest::FixturePath("templates/" + name)));
        return path;
    }
    static bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }
    qvtest::TempDir dir;
};

TEST_F(TemplateCommand, StreamSectionsAndPrescanReadTheStreamingEnginesForms) {
    std::string path = dir / "stream.var";
    // Three sections go in, but the list below holds two: DebugStats is not listed. The reference
    // to row 6 stands outside its section, and the pre-scan below still counts it.
    qvtest::WriteFile(path,
                      "%%TopHoursBeginSection[GRAPH,{Hours}]%%\r\n"
                      "%%TopHoursGraph[SIDEBARS,{Hits by hour},2D,Timeline{Hour},Hits{Hits},0-23]%%\r\n"
                      "%%TopHoursEndSection%%\r\n"
                      "%%DebugStatsBeginSection[TABLE,{Debug}]%%\r\n%%DebugStatsEndSection%%\r\n"
                      "%%TopPlayRewindForwardBeginSection[TABLE,{Seeks}]%%\r\n"
                      "%%%BeginRepeat%%%<td>%%TopPlayRewindForwardName[~]%%</td>%%%EndRepeat[2,15]%%%\r\n"
                      "%%TopPlayRewindForwardEndSection%%\r\n"
                      "<p>%%TopPlayRewindForwardName[6]%%</p>\r\n");
    auto run = qvtest::RunQuorvane({"template", "sections", path, "--stream"});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_TRUE(Has(run.out, "2 sections (streaming engine, entries 274 bytes apart)\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "  0       0  0        TopHoursBeginSection")) << run.out;
    // SIDEBARS reads as graph type 6, which this listing prints as a number. The range 0-23 fills
    // the first two repeat values, and 2D leaves the last flag 0.
    EXPECT_TRUE(Has(run.out, "GRAPH        6                   0    23     0   0  -\n")) << run.out;
    // The offset is the index times the entry size: 1 * 274 = 274.
    EXPECT_TRUE(Has(run.out, "  1     274  0        TopPlayRewindForwardBeginSection")) << run.out;
    EXPECT_TRUE(Has(run.out, "TABLE        0                   2    15     0   0  -\n")) << run.out;

    auto prescan = qvtest::RunQuorvane({"template", "prescan", path, "--stream"});
    ASSERT_EQ(0, prescan.status) << prescan.err;
    EXPECT_TRUE(Has(prescan.out, "   1  TopHours                 highest row 0\n")) << prescan.out;
    // The highest row is 6, from the reference [6]; the repeat limit of 15 does not raise it.
    EXPECT_TRUE(Has(prescan.out, "  56  TopPlayRewindForward     highest row 6\n")) << prescan.out;
    EXPECT_TRUE(Has(prescan.out, "2 of 66 tables used\n")) << prescan.out;
    EXPECT_EQ(2, qvtest::RunQuorvane({"template", "prescan", path}).status) << "the pre-scan is the stream engine's";
}

TEST_F(TemplateCommand, SectionsShowsEveryEntryOfTheContentList) {
    std::string path = Fixture("report.rpl");
    auto run = qvtest::RunQuorvane({"template", "sections", path});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_TRUE(Has(run.out, "template " + path + ": 6 sections\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "header: \"Site report for LANG_STR<Domain>\"\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "  0  0        TopPagesBeginSection             TABLE        -                   0     5     0  "
                             "TopPagesTitle\n"))
        << run.out;
    // For this section the limit of 10 is printed in the cols column while rows shows 0, and the
    // note in brackets marks the entry as moved. The items command shows the same table as rows
    // 10.
    EXPECT_TRUE(Has(run.out, "  2  0        TopPathsBeginSection             TABLE        -                   0     0    10  -  (row limit moved)\n"))
        << run.out;
    EXPECT_TRUE(Has(run.out, "  3  0        HitsByDayBeginSection            GRAPH        ZBAR 3D             0     6     0  -\n"))
        << run.out;
    // A graph that cannot be edited still gets its type and 2D or 3D printed, because IsGraph
    // accepts both graph kinds.
    EXPECT_TRUE(Has(run.out, "  5  0        TopBrowsersBeginSection          NOEDITGRAPH  PIE 2D              0     9     0  -\n"))
        << run.out;

    auto missing = qvtest::RunQuorvane({"template", "sections", dir / "missing.rpl"});
    // The command line is valid, so an unreadable file gives 1, not the 2 of a usage error.
    EXPECT_EQ(1, missing.status);
    EXPECT_TRUE(Has(missing.err, "cannot read the template")) << missing.err;
}

TEST_F(TemplateCommand, ItemsShowsOffsetsAndParametersAndMergesTheUsersTemplate) {
    std::string path = Fixture("report.rpl");
    std::string user = Fixture("user.rpl");
    auto run = qvtest::RunQuorvane({"template", "items", path});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_TRUE(Has(run.out, ": 6 items\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "  2  included TABLE        \"Top Paths\"\n")) << run.out;
    // The quoted text is cut from the file at section start plus parameter offset, while the
    // summary in brackets comes from the parsed value, so this row checks both.
    EXPECT_TRUE(Has(run.out, "bytes: \"10,3\"  (rows 10)\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "\"ZBAR=80, {Hits by day}, 3D, Timeline {Days}, Hits {Hits}, 0-6\"  "
                             "(ZBAR 3D timeline of Hits, rows 0-6)\n"))
        << run.out;
    EXPECT_TRUE(Has(run.out, "  4  left out NOEDITTABLE  \"Summary\"\n")) << run.out;

    auto merged = qvtest::RunQuorvane({"template", "items", path, "--user", user});
    ASSERT_EQ(0, merged.status) << merged.err;
    EXPECT_TRUE(Has(merged.out, "header: \"My own header\"\n")) << merged.out;
    EXPECT_TRUE(Has(merged.out, "  1  included TABLE        \"top REFERRERS\"\n")) << merged.out;
    // Each item names the file it came from. The parameter text is read from that file, so a
    // merged list can mix offsets into two templates.
    EXPECT_TRUE(Has(merged.out, "in " + user + "\n")) << merged.out;
    EXPECT_TRUE(Has(merged.out, "  0  left out TABLE")) << merged.out;
}

TEST_F(TemplateCommand, SetRewritesOneParameter) {
    std::string path = Fixture("report.rpl");
    std::string out = dir / "mine.rpl";
    auto table = qvtest::RunQuorvane({"template", "set", path, "top referrers", "25", "-o", out});
    ASSERT_EQ(0, table.status) << table.err;
    // The title matches without regard to case. The value after the arrow is read again from the
    // written file, so it shows what was really stored.
    EXPECT_EQ("item 1 \"Top Referrers\": \"10\" -> \"25\"\nwrote " + out + "\n", table.out);
    EXPECT_TRUE(Has(qvtest::ReadFile(out), "%%%EndRepeat[1,25]%%%")) << qvtest::ReadFile(out);
    EXPECT_TRUE(Has(qvtest::ReadFile(out), "SummaryBeginSection"));  // every section is kept

    // Input and output are the same file here, which works because the item list is read before
    // the output is written. Item 3 is chosen by number, and the three changes apply to one graph
    // in a single write.
    auto graph = qvtest::RunQuorvane({"template", "set", out, "3", "type=BAR", "rows=0-13", "total=1", "-o", out});
    ASSERT_EQ(0, graph.status) << graph.err;
    EXPECT_TRUE(Has(qvtest::ReadFile(out),
                    "%%HitsByDayGraph[BAR, {Hits by day}, 3D, Timeline {Days}, Hits {Hits}, 0-13,0:Total]%%"))
        << qvtest::ReadFile(out);

    // Each case gives the words after FILE, the expected status and a part of the error message.
    // They cover an item that is not editable, a row count that is no number, an unknown graph
    // type and an unknown title.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"Summary", "5"}, 2, "is not editable"},
        {{"Top Paths", "many"}, 2, "does not fit the TABLE item 2"},
        {{"Hits by Day", "type=DONUT"}, 2, "does not fit the GRAPH item 3"},
        {{"Nothing", "5"}, 2, "has no item Nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"template", "set", path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"-o", dir / "refused.rpl"});
        auto run = qvtest::RunQuorvane(args);
        EXPECT_EQ(c.status, run.status);
        EXPECT_TRUE(Has(run.err, c.message)) << run.err;
        // The item and all its parameters are checked before the write, so a refused change must
        // leave no output file.
        EXPECT_FALSE(qvtest::FileExists(dir / "refused.rpl"));
    }
    // Item and row count would be accepted; the missing output name alone makes this a usage
    // error.
    EXPECT_EQ(2, qvtest::RunQuorvane({"template", "set", path, "1", "5"}).status);  // no -o
}

}  // namespace
