// quorvane table count: names counted into a report table, its rows, and the
// same rows read back from the table's stored form.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

// Hits of /a, /b, /c, /d, /e, /f with times: a cache of 1800 seconds and a
// top limit of 3 send /b, /c and /d into Others, keep /a and /e in the top
// list, and merge the second live row of /a into its top row.
const char kNames[] =
    "/a.html 1000\n/b.html\n/A.html 1100\n\n/c.html 3000\r\n/d.html 3100\n/a.html 3200\n/e.html 6000\n/f.html 9000\n";

// The listing between the header line and the end (or the read-back part).
std::string Listing(const std::string& out, size_t from) {
    // Starts at the first table header at or after from. The blank line before "read back" is left
    // out, so the first listing ends just as the second one does and the two can be compared as
    // whole strings.
    size_t begin = out.find("  row ", from);
    size_t end = out.find("\nread back", begin);
    return out.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

TEST(TableCommand, CachedTableShowsTopRowsOthersAndItsStoredForm) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "names.txt", kNames);
    // At 3000 /a.html (last used at 1100) and /b.html (1000) have both been idle for more than
    // 1800 seconds. The hit at 3200 therefore opens a second live row for /a.html. By 9000 even
    // /e.html, last used at 6000, has left the cache, and only /f.html is live.
    auto run = qvtest::RunQuorvane({"table", "count", dir / "names.txt", "--cache-seconds", "1800", "--top-limit", "3",
                                    "--stored", dir / "table.bin"});
    ASSERT_EQ(0, run.status) << run.err;
    // Position 0 means that the output opens with this line. The blank line in the names is not
    // counted, which leaves 8 hits.
    EXPECT_EQ(0u, run.out.find("8 hits counted into a table with a cache of 1800 seconds and a top limit of 3\n"));
    // The hits of the rows add up to the 8 counted: 3 in Others, 3 for /a.html and 1 each for
    // /f.html and /e.html. The index lists rows 0, 1, 5 and 4 and leaves out the free rows 2 and
    // 3.
    const std::string rows =
        "  row  state       hits    visits  flags       last use  name\n"
        "    0  Others         3         0  0x0                -  Others\n"
        "    1  top            3         0  0x0             1100  /a.html\n"
        "    2  free           0         0  0x0                -  -\n"
        "    3  free           0         0  0x0                -  -\n"
        "    4  live           1         0  0x0             9000  /f.html\n"
        "    5  top            1         0  0x0             6000  /e.html\n"
        "sorted index: 0 1 5 4\n"
        "merged into Others: /b.html /c.html /d.html\n";
    EXPECT_EQ(rows, Listing(run.out, 0));
    size_t readBack = run.out.find("\nread back from " + (dir / "table.bin") + ":\n");
    // Has to stop the test here, because Listing cannot search from a position that was not found.
    ASSERT_NE(std::string::npos, readBack) << run.out;
    // Includes the line of merged names, which is worked out again from the same hits and the rows
    // read back.
    EXPECT_EQ(rows, Listing(run.out, readBack));
    EXPECT_TRUE(qvtest::FileExists(dir / "table.bin"));
}

TEST(TableCommand, WithoutCacheEveryNameKeepsItsRow) {
    qvtest::TempDir dir;
    // The times run 0, 5, 9, 9, 9, since a line without a time takes the one before it. "b" and
    // "B" share row 0.
    qvtest::WriteFile(dir / "names.txt", "b\nB 5\na 9\n_x\nZ\n");
    auto run = qvtest::RunQuorvane({"table", "count", dir / "names.txt"});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("5 hits counted into a table without cache\n"));
    // The last use stays 0 although the second hit came at 5.
    EXPECT_NE(std::string::npos, run.out.find("    0  live           2         0  0x0                0  b\n"));
    // The order is a, b, Z, _x. The underscore sorts after Z but before lower-case letters in
    // ASCII, so names compare as if in upper case.
    EXPECT_NE(std::string::npos, run.out.find("sorted index: 1 0 3 2\n"));
    EXPECT_EQ(std::string::npos, run.out.find("merged"));
}

TEST(TableCommand, TheStreamEngineKeepsTheSameRowsOverItsOwnRow) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "names.txt", kNames);
    auto web = qvtest::RunQuorvane({"table", "count", dir / "names.txt", "--cache-seconds", "1800", "--top-limit", "3"});
    auto stream = qvtest::RunQuorvane(
        {"table", "count", dir / "names.txt", "--cache-seconds", "1800", "--top-limit", "3", "--stream"});
    ASSERT_EQ(0, stream.status) << stream.err;
    // Compares the whole output, so the text must not name the engine in use.
    EXPECT_EQ(web.out, stream.out);
}

TEST(TableCommand, AStreamTableSortedByAKey) {
    qvtest::TempDir dir;
    // Gives c three hits, b two and a one, so that the order by hits is the reverse of the order
    // by name.
    qvtest::WriteFile(dir / "names.txt", "b\nc\nc\na\nc\nb\n");
    auto byHits = qvtest::RunQuorvane({"table", "count", dir / "names.txt", "--stream", "--sort", "0"});
    ASSERT_EQ(0, byHits.status) << byHits.err;
    EXPECT_NE(std::string::npos, byHits.out.find("sorted by key 0\n"
                                                 "  row  state       hits    visits  flags       last use  name\n"
                                                 "    0  live           3         0  0x0                0  c\n"
                                                 "    1  live           2         0  0x0                0  b\n"
                                                 "    2  live           1         0  0x0                0  a\n"))
        << byHits.out;
    EXPECT_EQ(std::string::npos, byHits.out.find("sorted index")) << "the index names the places before the sort";
    auto byName = qvtest::RunQuorvane({"table", "count", dir / "names.txt", "--stream", "--sort", "3"});
    // The match begins at the end of row 0, which shows that a comes directly before b.
    EXPECT_NE(std::string::npos, byName.out.find("  a\n    1  live           2         0  0x0                0  b\n"))
        << byName.out;
    // 4 is a gap in the list of keys, 13 lies past the last key, 12, and x is no number.
    for (const char* key : {"4", "13", "x"})
        EXPECT_EQ(2, qvtest::RunQuorvane({"table", "count", dir / "names.txt", "--stream", "--sort", key}).status) << key;
    EXPECT_EQ(2, qvtest::RunQuorvane({"table", "count", dir / "names.txt", "--sort", "0"}).status) << "web: no sort";
    EXPECT_EQ(2, qvtest::RunQuorvane({"table", "count", dir / "names.txt", "--stream", "--stored", dir / "t.bin"}).status)
        << "the stream table has no stored form yet";
}

TEST(TableCommand, BadFilesAndUsage) {
    qvtest::TempDir dir;
    auto missing = qvtest::RunQuorvane({"table", "count", dir / "missing.txt"});
    EXPECT_EQ(1, missing.status);
    EXPECT_NE(std::string::npos, missing.err.find("cannot read"));
    qvtest::WriteFile(dir / "names.txt", "a\n");
    // The folder no/such does not exist, so the rows are counted and printed before the save
    // fails.
    auto unwritable = qvtest::RunQuorvane({"table", "count", dir / "names.txt", "--stored", dir / "no/such/t.bin"});
    EXPECT_EQ(1, unwritable.status);
    EXPECT_NE(std::string::npos, unwritable.err.find("cannot write"));
    // In turn: no subcommand, an unknown one, no file, and a limit that is not a number.
    EXPECT_EQ(2, qvtest::RunQuorvane({"table"}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"table", "list", dir / "names.txt"}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"table", "count"}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"table", "count", dir / "names.txt", "--top-limit", "x"}).status);
}

}  // namespace
