// quorvane filters show: the filters of a profile file as the web engine
// reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace filters_command_test {

// Counts overlapping matches too, since the search resumes one character after each hit: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++count;
    return count;
}

// The expected strings carry the exact column padding of the printed lines, so a change to the
// widths in Criterion breaks them even when the values stay right.
TEST(FiltersCommand, ShowsEveryFilterWithItsCriteria) {
    auto run = qvtest::RunQuorvane({"filters", "show", qvtest::FixturePath("filters/sample.wlp")});
    ASSERT_EQ(0, run.status) << run.err;
    const std::string& out = run.out;
    EXPECT_NE(std::string::npos, out.find("Filter1: Shop pages (include)\n"));
    EXPECT_NE(std::string::npos, out.find("Filter2: Robots (exclude)\n"));
    EXPECT_NE(std::string::npos, out.find("Filter3: Errors (exclude)\n"));
    // The label is padded to 16 characters and the switch to 3, which gives five spaces before
    // "on" and three after it.
    EXPECT_NE(std::string::npos, out.find("  status codes     on   200 304\n"));
    // One line joins three lists of the filter in a fixed order: host names, address ranges, then
    // subnets. A name holding a space is shown in quotes, so it still reads as one entry.
    EXPECT_NE(std::string::npos,
              out.find("  clients          on   *.example.com \"lab host\" 10.0.0.0-10.0.0.255 "
                       "192.168.1.10-192.168.1.20 172.16.0.0/12\n"));
    EXPECT_NE(std::string::npos, out.find("  entry pages      on   /shop/* /index.html  (per visit)\n"));
    // Neighbouring days with equal hours merge into one span. The end is the last minute of the
    // last hour switched on, so hours 8 to 17 print as 08:00-17:59.
    EXPECT_NE(std::string::npos, out.find("  day and time     on   Sun off; Mon-Fri 08:00-17:59; Sat off\n"));
    EXPECT_NE(std::string::npos, out.find("  referrers        on   \"(No Referrer)\"  (per visit)\n"));
    EXPECT_NE(std::string::npos, out.find("  status codes     on   404 500\n"));
    // Criteria are printed whether on or off, so three of these lines mean exactly three filters
    // were listed.
    EXPECT_EQ(3u, Count(out, "  day and time "));
}

TEST(FiltersCommand, OldHourDayFormIsShownAsASchedule) {
    auto run = qvtest::RunQuorvane({"filters", "show", qvtest::FixturePath("filters/old-hourday.wlp")});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("  day and time     on   Sun off; Mon-Fri 09:00-17:59; Sat off\n"));
    // Saturday and Sunday have the same hours but stay apart: the grouping runs from Sunday to
    // Saturday and does not wrap round the week.
    EXPECT_NE(std::string::npos, run.out.find("  day and time     on   Sun all day; Mon-Fri off; Sat all day\n"));
}

// The first filter's name begins like the next section's heading. The printed numbers are
// positions in the list read, so a skipped section would shift the later ones and fail these
// checks.
TEST(FiltersCommand, AFilterNamedFilter2CopyHidesNoLaterFilter) {
    auto run = qvtest::RunQuorvane({"filters", "show", qvtest::FixturePath("filters/filter2-copy.wlp")});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("Filter1: Filter2 copy (include)\n"));
    EXPECT_NE(std::string::npos, run.out.find("Filter2: Second (exclude)\n"));
    EXPECT_NE(std::string::npos, run.out.find("Filter3: Third (exclude)\n"));
}

TEST(FiltersCommand, BadFilesAndUsage) {
    qvtest::TempDir dir;
    std::string bad = dir / "bad.wlp";
    // The valid section comes first, so the run must print Filter1 on stdout and still exit 1,
    // naming the section after the last one shown.
    qvtest::WriteFile(bad, "[Filter1]\r\nName=A\r\nFilterType=include\r\n[Filter2]\r\nName=B\r\nFilterType=other\r\n");
    auto refused = qvtest::RunQuorvane({"filters", "show", bad});
    EXPECT_EQ(1, refused.status);
    EXPECT_NE(std::string::npos, refused.out.find("Filter1: A (include)"));
    EXPECT_NE(std::string::npos, refused.err.find("Filter2 has a FilterType other than include or exclude"));

    std::string empty = dir / "empty.ini";
    // A readable file without filter sections is no failure; the message must be the whole of
    // stdout.
    qvtest::WriteFile(empty, "[Profile]\r\nVersion=5\r\n");
    auto none = qvtest::RunQuorvane({"filters", "show", empty});
    EXPECT_EQ(0, none.status);
    EXPECT_EQ("no filters in " + empty + "\n", none.out);

    auto missing = qvtest::RunQuorvane({"filters", "show", dir / "missing.wlp"});
    EXPECT_EQ(1, missing.status);
    EXPECT_NE(std::string::npos, missing.err.find("cannot read"));

    EXPECT_EQ(2, qvtest::RunQuorvane({"filters"}).status);
    // Two words are the right number for "show", so this run is refused for the word "list" alone.
    EXPECT_EQ(2, qvtest::RunQuorvane({"filters", "list", empty}).status);
}

}  // namespace filters_command_test
}  // namespace

namespace {
namespace filters_command_test {

// quorvane filters test: every record of a streaming-media log kept or
// dropped by a profile's filters, with the filter that decided.
TEST(FiltersCommand, TestKeepsOrDropsEveryStreamRecordAndNamesTheDecidingFilter) {
    qvtest::TempDir app;
    std::filesystem::create_directories(app / "qvm_stream/datfiles");
    // The profile is written where a bare profile name is looked up under --app. Filter1 takes
    // files directly in news or music; Filter2 removes status 500.
    qvtest::WriteFile(app / "qvm_stream/datfiles/00000001.slp",
                      "[Profile]\r\nVersion=5\r\nDescription=Media site\r\n"
                      "[Filter1]\r\nName=Streams\r\nFilterType=include\r\nDefaultOveride=0\r\n"
                      "Directory=news music\r\nIncludeSubDirs=0\r\nDirectoryEnabled=1\r\n"
                      "[Filter2]\r\nName=Errors\r\nFilterType=exclude\r\nDefaultOveride=0\r\n"
                      "ReturnCodes=500\r\nReturnCodesEnabled=1\r\n");
    std::string log = app / "media.log";
    // Each record takes a different way out: the first is in news with status 200 and is kept; the
    // second is in neither directory, so no include filter matches; the third is in music, but its
    // 500 lets the exclude filter override the include.
    qvtest::WriteFile(log,
                      "10.1.1.7 - - [02/Mar/2026:10:00:01 +0000] \"GET /news/evening.rm RTSP/1.0\" 200 70 [WinNT_4.0_6_p] [x]\n"
                      "10.1.1.7 - - [02/Mar/2026:10:00:09 +0000] \"GET /index.html HTTP/1.1\" 200 5120\n"
                      "10.1.1.8 - - [02/Mar/2026:11:00:00 +0000] \"GET /music/top10.ra RTSP/1.0\" 500 0 [Mac_8_6_p] [y]\n");
    // The name is given without ".slp": the lookup tries it as a path, then in the profile folder
    // as it stands, then with the extension added.
    auto run = qvtest::RunQuorvane({"filters", "test", "00000001", "--stream", "--app", app.path(), log}, {"TZ=UTC"});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("keep  filter 1 \"Streams\"")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("drop  no include filter matched")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("drop  filter 2 \"Errors\"")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("/music/top10.ra 500")) << run.out;
    // The counts add up to the three records, so none was passed over without a verdict.
    EXPECT_NE(std::string::npos, run.out.find("kept: 1\ndropped: 2\n")) << run.out;

    // The arguments are otherwise those of the good run, so status 2 comes from the absent
    // --stream.
    auto noStream = qvtest::RunQuorvane({"filters", "test", "00000001", "--app", app.path(), log});
    EXPECT_EQ(2, noStream.status) << noStream.err;
    auto missing = qvtest::RunQuorvane({"filters", "test", "00000009", "--stream", "--app", app.path(), log});
    EXPECT_EQ(1, missing.status);
    EXPECT_NE(std::string::npos, missing.err.find("no profile 00000009")) << missing.err;
}

}  // namespace filters_command_test
}  // namespace
