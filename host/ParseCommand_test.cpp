/*
 * Runs the built quorvane program's parse command on sample logs and compares its exit status,
 * standard output and standard error with fixed text. Each case goes through RunQuorvane, so what
 * is tested is the whole path from the argument list through RunParse and ParseOne to the printed
 * records and summary. Expected pieces often span several output lines, which also pins the order
 * of those lines and that nothing comes between them. Inputs are small fixtures, larger shared
 * logs that may be absent and then lead to a skip, and files or archives written into a temporary
 * folder. The tests share no changing state, so they can run in any order.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/zip/ZipTestArchive.h"

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace parse_command_test {

// Expected times are written out as UTC text, so the child process gets this zone whatever zone
// the machine uses. Tests that also need TMPDIR build their own list and have to repeat this
// entry.
const std::vector<std::string> kEnv = {"TZ=UTC"};

std::string Fixture(const char* name) { return qvtest::FixturePath(std::string("logs/") + name); }

TEST(ParseCommandTest, PrintsEachRecordAndASummary) {
    auto result = qvtest::RunQuorvane({"parse", Fixture("combined.log")}, kEnv);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("2015-05-17 10:05:03 192.168.1.10 - GET /index.html 200 5120 "
                              "\"http://www.example.com/start\" \"Mozilla/5.0 (X11; Linux x86_64) Gecko/20100101 "
                              "Firefox/38.0\" \"\""),
              std::string::npos)
        << result.out;
    // The URL is expected in UTF-8, where C3 A9 is é. The space after \xA9 also ends the escape: a
    // hex digit in its place would be read as part of it. The referrer shows as "-" because
    // PrintRecord passes it through OrDash.
    EXPECT_NE(result.out.find("2015-05-17 10:05:09 192.168.1.11 bob GET /search?q=caf\xC3\xA9 304 0 \"-\" \"curl/7.38.0\""),
              std::string::npos)
        << result.out;
    // The format line follows the skipped count directly. ParseOne walks the formats in rising
    // index and leaves out those without records, so no format before Common was counted, and its
    // 3 records account for the whole log.
    EXPECT_NE(result.out.find("lines read: 3\nrecords: 3\nunparsable lines: 0\nskipped lines: 0\nformat Common: 3 records\n"),
              std::string::npos)
        << result.out;
}

TEST(ParseCommandTest, CookieFieldIsShown) {
    auto result = qvtest::RunQuorvane({"parse", Fixture("cookie.log")}, kEnv);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\"VISITOR=abc123; theme=dark\""), std::string::npos) << result.out;
}

TEST(ParseCommandTest, QuietPrintsOnlyTheSummaryAndCountsBadLines) {
    auto result = qvtest::RunQuorvane({"parse", "--quiet", Fixture("binary.log"), Fixture("truncated.log"),
                                       Fixture("referer.log"), Fixture("empty.log")},
                                      kEnv);
    // Success despite bad lines and an empty log: ParseOne fails a log it could open only when it
    // has lines, no record and fewer skipped lines than lines read. binary.log has 2 records, and
    // empty.log has no lines at all.
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("GET"), std::string::npos) << result.out;
    // Four summaries share this output, so the file name, which ends the "log:" line, ties the
    // counts to their log. The bracket closing right after 96 shows that just the two offsets are
    // listed, one for each unparsable line.
    EXPECT_NE(result.out.find("binary.log\nlines read: 4\nrecords: 2\nunparsable lines: 2 (first at byte offsets 81 96)"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("truncated.log\nlines read: 2\nrecords: 2\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("format Referer: 2 records"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("empty.log\nlines read: 0\nrecords: 0\n"), std::string::npos) << result.out;
}

// Every line feed the reader moves past is one line read, whichever way the
// line was taken: a record of its own line (LF or CRLF), a record with its
// companion line, blank lines, an unparsable line, and a last line without
// a line feed.
TEST(ParseCommandTest, LinesReadCountEveryLineFeedPassed) {
    qvtest::TempDir dir;
    const std::string line = "h - - [23/Dec/1999:10:00:00 +0000] \"GET /a.html HTTP/1.0\" 200 100";
    // Lines read need not equal records plus unparsable lines. blank.log has five line feeds, two
    // ending records and three ending blank lines, so 5 lines give 2 records. In companion.log the
    // second line belongs to the record before it, so 3 lines give 2 records and nothing
    // unparsable. open-end.log has one line feed but counts 2 lines.
    struct Case {
        const char* name;
        std::string text;
        // Ends in a line feed where the unparsable count is 0, but in a space for bad.log, since a
        // count above zero is followed by the list of byte offsets.
        const char* summary;
    } cases[] = {
        {"lf.log", line + "\n" + line + "\n", "lines read: 2\nrecords: 2\nunparsable lines: 0\n"},
        {"crlf.log", line + "\r\n" + line + "\r\n", "lines read: 2\nrecords: 2\nunparsable lines: 0\n"},
        {"blank.log", line + "\n\n\n" + line + "\r\n\r\n", "lines read: 5\nrecords: 2\nunparsable lines: 0\n"},
        {"companion.log", line + "\n[agent] Mozilla/3.0 | http://ref/\n" + line + "\n",
         "lines read: 3\nrecords: 2\nunparsable lines: 0\n"},
        {"bad.log", line + "\nnot a log line at all\n" + line + "\n", "lines read: 3\nrecords: 2\nunparsable lines: 1 "},
        {"open-end.log", line + "\n" + line, "lines read: 2\nrecords: 2\nunparsable lines: 0\n"},
    };
    for (const Case& c : cases) {
        // Adds the file name to the messages of failures in this pass, as the assertions below
        // don't name the case themselves.
        SCOPED_TRACE(c.name);
        qvtest::WriteFile(dir / c.name, c.text);
        auto result = qvtest::RunQuorvane({"parse", "--quiet", dir / c.name}, kEnv);
        // A fatal assertion leaves the whole test, so the cases after a failing one are not run.
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find(c.summary), std::string::npos) << result.out;
    }
}

TEST(ParseCommandTest, MissingLogAndBadUsage) {
    auto result = qvtest::RunQuorvane({"parse", "/nonexistent/x.log"}, kEnv);
    EXPECT_EQ(result.status, 1);
    // The words are "cannot open", not "cannot read": UnreadableLogReason has to give no reason
    // for a path that doesn't exist, so that the fopen check behind it reports the error with the
    // system's text.
    EXPECT_NE(result.err.find("cannot open /nonexistent/x.log"), std::string::npos) << result.err;
    // With no log named, RunParse returns the usage error before it creates an engine. Just a
    // nonzero status is asked for here, not a particular value.
    EXPECT_NE(qvtest::RunQuorvane({"parse"}, kEnv).status, 0);
}

TEST(ParseCommandTest, RealApacheLogHasNoUnparsableLine) {
    std::string path = qvtest::SharedTestData("real/apache-combined-10k.log");
    // The shared logs are not on every machine. Their absence skips the test instead of failing
    // it.
    if (!qvtest::FileExists(path)) GTEST_SKIP() << "not found: " << path;
    auto result = qvtest::RunQuorvane({"parse", "--quiet", path}, kEnv);
    ASSERT_EQ(result.status, 0) << result.err;
    // Lines and records are equal, so each line gave a record of its own. The 10000 records also
    // stay below 0x4000 (16384), the count at which ParseOne first asks for statistics to show
    // progress.
    EXPECT_NE(result.out.find("lines read: 10000\nrecords: 10000\nunparsable lines: 0\n"), std::string::npos)
        << result.out;
}

std::string FormatFixture(const char* name) { return qvtest::FixturePath(std::string("formats/") + name); }

// One log per server format: each record line carries the same fields as
// for the Common family, and the summary names the detected format.
TEST(ParseCommandTest, EveryServerFormatGivesTheCommonFieldSet) {
    struct Case {
        const char* log;
        // The whole first output line. An empty referrer appears as "-" but an empty agent or
        // cookie as "", because PrintRecord sends only the former through OrDash; hence the common
        // ending "-" "" "".
        const char* firstRecord;
        // Starts at the record count, so the number of lines read is left open, and ends with the
        // first format line printed.
        const char* summary;
    } cases[] = {
        {"iis.log", "1999-12-23 10:00:00 10.0.0.1 - GET /a.html 200 1043 \"-\" \"\" \"\"\n",
         "records: 3\nunparsable lines: 1 (first at byte offsets 327)\nskipped lines: 0\nformat IIS: 3 records\n"},
        {"winformat.log",
         "1999-12-23 10:00:00 10.0.0.1 - GET /a.html 200 1043 \"http://www.example.com/\" \"Mozilla/4.0 "
         "(compatible; MSIE 5.0)\" \"\"\n",
         "records: 2\nunparsable lines: 0\nskipped lines: 0\nformat WinFormat: 2 records\n"},
        {"emwac.log", "1999-12-23 10:00:00 10.0.0.1 - GET /a.html 200 0 \"-\" \"\" \"\"\n",
         "records: 2\nunparsable lines: 0\nskipped lines: 0\nformat EMWAC: 2 records\n"},
        {"zeus.log",
         "1999-12-23 10:00:00 10.0.0.1 - GET /a.html 200 1043 \"http://www.example.com/\" \"Mozilla/4.0 "
         "(compatible; MSIE 5.0)\" \"visitor=abc123\"\n",
         "records: 2\nunparsable lines: 0\nskipped lines: 0\nformat Zeus Extended: 2 records\n"},
        {"openmarket.log",
         "1999-12-23 10:00:00 10.0.0.1 - GET /a.html 200 1043 \"http://www.example.com/\" \"Mozilla/4.0\" \"\"\n",
         "records: 2\nunparsable lines: 0\nskipped lines: 0\nformat Open Market: 2 records\n"},
        {"squid.log", "1999-12-23 10:00:00 10.0.0.1 - GET a.html 200 1043 \"-\" \"\" \"\"\n",
         "records: 2\nunparsable lines: 0\nskipped lines: 0\nformat Squid: 2 records\n"},
        {"w3c-fields-change.log", "1999-12-23 10:00:00 10.0.0.1 - GET /a.html 200 1043 \"-\" \"\" \"\"\n",
         "records: 4\nunparsable lines: 0\nskipped lines: 8\nformat W3C Extended (IIS 4): 4 records\n"},
    };
    for (const Case& c : cases) {
        auto result = qvtest::RunQuorvane({"parse", FormatFixture(c.log)}, kEnv);
        ASSERT_EQ(result.status, 0) << c.log << result.err;
        // With 0 as the start position, rfind can match only at the beginning of the output, which
        // makes this a prefix test: no text may come before the first record.
        EXPECT_EQ(result.out.rfind(c.firstRecord, 0), 0u) << c.log << "\n" << result.out;
        EXPECT_NE(result.out.find(c.summary), std::string::npos) << c.log << "\n" << result.out;
    }
}

// Both sides of a "#Fields:" change are read with their own list.
TEST(ParseCommandTest, W3CFieldListChangeMidway) {
    auto result = qvtest::RunQuorvane({"parse", FormatFixture("w3c-fields-change.log")}, kEnv);
    ASSERT_EQ(result.status, 0) << result.err;
    // Three neighbouring records across the change. The one at 10:05:00 shows no user, referrer or
    // agent, while the one at 11:00:00 shows all three. Had the old list stayed in force, the
    // later columns would land in the wrong places.
    EXPECT_NE(result.out.find("1999-12-23 10:05:00 10.0.0.2 - GET /search.asp?q=blue 200 2048 \"-\" \"\" \"\"\n"
                              "1999-12-23 11:00:00 10.0.0.3 alice GET /b.html 200 512 \"http://www.example.com/\" "
                              "\"Mozilla/4.0 (compatible; MSIE 5.0)\" \"\"\n"
                              "1999-12-23 11:05:00 10.0.0.4 - POST /form.asp 302 20 \"-\" \"curl/7.0\" \"\"\n"),
              std::string::npos)
        << result.out;
}

std::string RealLog(const char* name) {
    return qvtest::SharedTestData(std::string("real/") + name);
}

TEST(ParseCommandTest, RealW3CLogsParseEveryDataLine) {
    struct Case {
        const char* log;
        // In each case records and skipped lines add up to the lines read: 28 + 100 = 128, 16 + 40
        // = 56 and 2 + 0 = 2. No data line is lost without being counted.
        const char* summary;
    } cases[] = {
        {"iis-u_ex160110.log",
         "lines read: 128\nrecords: 28\nunparsable lines: 0\nskipped lines: 100\n"
         "format W3C Extended (IIS 4): 28 records\n"},
        {"iis-u_ex100815.log",
         "lines read: 56\nrecords: 16\nunparsable lines: 0\nskipped lines: 40\n"
         "format W3C Extended (IIS 4): 16 records\n"},
        {"iis-ex010320.log", "lines read: 2\nrecords: 2\nunparsable lines: 0\nskipped lines: 0\nformat IIS: 2 records\n"},
    };
    for (const Case& c : cases) {
        std::string path = RealLog(c.log);
        // Skipping returns from the test function, so one absent log also ends the cases after it
        // and the check behind the loop.
        if (!qvtest::FileExists(path)) GTEST_SKIP() << "not found: " << path;
        auto result = qvtest::RunQuorvane({"parse", path}, kEnv);
        ASSERT_EQ(result.status, 0) << c.log << result.err;
        EXPECT_NE(result.out.find(c.summary), std::string::npos) << c.log << "\n" << result.out;
    }
    // The loop has already made sure that this log exists and parses, so this second run looks
    // only at the text of one record.
    std::string path = RealLog("iis-u_ex100815.log");
    auto result = qvtest::RunQuorvane({"parse", path}, kEnv);
    EXPECT_NE(result.out.find("2010-08-15 03:53:32 66.249.71.164 - GET /images/House/Guest1.JPG 304 210 \"-\" "
                              "\"Googlebot-Image/1.0\" \"\"\n"),
              std::string::npos)
        << result.out;
}

// A firewall log in W3C form names no request: its field list is reported
// and its lines are never read as hits with empty URLs; with no record at
// all it is no log of ours, and the exit status says so.
TEST(ParseCommandTest, RealW3CFirewallLogIsNotAWebLog) {
    std::string path = RealLog("iis-pf040903.log");
    if (!qvtest::FileExists(path)) GTEST_SKIP() << "not found: " << path;
    auto result = qvtest::RunQuorvane({"parse", path}, kEnv);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("is in a known log format"), std::string::npos) << result.err;
    // The summary is printed before ParseOne decides on failure, so it is there although the
    // status is 1. The four lines count as unparsable, not skipped; if every line were skipped,
    // the log would pass with status 0.
    EXPECT_NE(result.out.find("records: 0\nunparsable lines: 4 "), std::string::npos) << result.out;
    // ParseOne has no such words of its own. They come from the code it calls, so both messages
    // have to reach standard error.
    EXPECT_NE(result.err.find("W3C Log Format"), std::string::npos) << result.err;
}

// A FIFO is no log: refused with a message, not waited on for a writer.
TEST(ParseCommandTest, FifoIsRefusedWithAMessage) {
    qvtest::TempDir dir;
    std::string fifo = dir / "pipe.log";
    // Opening a FIFO for reading blocks until some process opens it for writing, and none does
    // here. ParseOne therefore has to ask UnreadableLogReason before its own fopen; with the order
    // reversed, this test would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Both commands have to refuse the FIFO with the same wording.
    for (const char* command : {"parse", "log-times"}) {
        auto result = qvtest::RunQuorvane({command, fifo}, kEnv);
        EXPECT_EQ(result.status, 1) << command;
        EXPECT_NE(result.err.find("cannot read " + fifo + ": is not a regular file"), std::string::npos)
            << result.err;
    }
}

// An unusable first field list does not refuse the log: a later usable list
// reads the lines behind it.
TEST(ParseCommandTest, UnusableFirstFieldListIsReadPast) {
    qvtest::TempDir dir;
    std::string path = dir / "w3c.log";
    // The line "1999-12-23" stands under a list that has only a date and becomes the one
    // unparsable line. The second list replaces the first, and the line behind it becomes the one
    // record.
    qvtest::WriteFile(path, "#Software: x\n#Fields: date\n1999-12-23\n"
                            "#Fields: date time c-ip cs-method cs-uri-stem sc-status\n"
                            "1999-12-23 10:00:00 10.0.0.1 GET /a.html 200\n");
    auto result = qvtest::RunQuorvane({"parse", path}, kEnv);
    EXPECT_EQ(result.status, 0) << result.err;
    // The field list names no user, which shows as "-", and no size. The expected text stops after
    // the status, so the byte count printed next is left open.
    EXPECT_NE(result.out.find("1999-12-23 10:00:00 10.0.0.1 - GET /a.html 200 "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("records: 1\nunparsable lines: 1 "), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("W3C Log Format"), std::string::npos) << result.err;
}

// ---- Compressed logs ----------------------------------------------------------

bool WriteGzip(const std::string& path, const std::string& data) {
    gzFile file = gzopen(path.c_str(), "wb");
    if (!file) return false;
    // gzwrite returns the number of uncompressed bytes it took, or 0 on an error, so a short write
    // shows as a difference. Empty data compares 0 with 0 and passes.
    bool ok = gzwrite(file, data.data(), static_cast<unsigned>(data.size())) == static_cast<int>(data.size());
    // gzclose stands first so that the file is closed even after a failed write. It also writes
    // out what zlib still holds, so its result decides whether the file is complete.
    return gzclose(file) == Z_OK && ok;
}

// The output without its "log: PATH" line.
std::string WithoutLogLine(std::string out) {
    // Removes the first such line only, so the output should be that of a single log. The count
    // given to erase takes in the line feed: for "log: /a" at position 0 the line feed is at 7,
    // and 7 + 1 - 0 = 8 characters go.
    size_t at = out.find("log: ");
    if (at != std::string::npos) out.erase(at, out.find('\n', at) + 1 - at);
    return out;
}

// The archives are unpacked into a folder of TMPDIR that is gone once the
// log is read.
class CompressedParseTest : public ::testing::Test {
protected:
    // Points TMPDIR at the folder that TearDown inspects. A test that ran the program without this
    // helper would leave the check for leftovers with nothing to see.
    qvtest::ProgramResult Parse(const std::vector<std::string>& logs) {
        std::vector<std::string> args = {"parse"};
        args.insert(args.end(), logs.begin(), logs.end());
        return qvtest::RunQuorvane(args, {"TZ=UTC", "TMPDIR=" + tmp()});
    }
    // A subfolder, because the tests write their archives into dir itself, and those must not
    // count as leftovers.
    std::string tmp() const { return dir / "tmp"; }
    void SetUp() override { std::filesystem::create_directories(tmp()); }
    // Runs after a failed assertion in the test body too, so damaged archives are held to the same
    // rule. The member dir still exists at this point, as it is destroyed with the fixture object
    // afterwards.
    void TearDown() override { EXPECT_TRUE(std::filesystem::is_empty(tmp())) << "left behind in " << tmp(); }
    qvtest::TempDir dir;
};

TEST_F(CompressedParseTest, GzipLogGivesTheRecordsAndSummaryOfItsText) {
    std::vector<std::string> logs = {Fixture("variety.log"), Fixture("combined.log"), Fixture("companion.log")};
    std::string real = RealLog("apache-combined-10k.log");
    if (qvtest::FileExists(real)) logs.push_back(real);
    for (const std::string& log : logs) {
        SCOPED_TRACE(log);
        // Only the file name is taken from the log's path, so the archive lands in the temporary
        // folder and not beside the fixture.
        std::string gz = dir / (std::filesystem::path(log).filename().string() + ".gz");
        ASSERT_TRUE(WriteGzip(gz, qvtest::ReadFile(log)));
        auto plain = Parse({log});
        auto packed = Parse({gz});
        ASSERT_EQ(packed.status, 0) << packed.err;
        // The summary has to name the archive the user gave, not the unpacked copy.
        EXPECT_NE(packed.out.find("log: " + gz + "\n"), std::string::npos);
        // The path is the one permitted difference. Any byte offsets of unparsable lines are
        // compared too, so they have to count in the unpacked text.
        EXPECT_EQ(WithoutLogLine(packed.out), WithoutLogLine(plain.out));
    }
}

// A ZIP archive's members are read in order as one log; a folder entry
// holds none.
TEST_F(CompressedParseTest, ZipMembersAreReadInOrder) {
    std::vector<qv::zip::testing::TestMember> members(3);
    members[0].name = "one.log";
    members[0].data = qvtest::ReadFile(Fixture("combined.log"));
    // The trailing slash makes this a folder entry. It gets no data and must add neither a record
    // nor a line.
    members[1].name = "logs/";
    members[2].name = "logs/two.log";
    members[2].data = qvtest::ReadFile(Fixture("common.log"));
    // Stored means kept without compression, so the archive holds a member that needs no
    // inflating.
    members[2].stored = true;
    ASSERT_TRUE(qv::zip::testing::WriteTestArchive(dir / "both.zip", members));
    auto result = Parse({dir / "both.zip"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string combined = WithoutLogLine(Parse({Fixture("combined.log")}).out);
    std::string common = WithoutLogLine(Parse({Fixture("common.log")}).out);
    // Once the "log:" line is removed, the records run right up to "lines read:", so this cut
    // keeps exactly the record lines.
    std::string firstRecords = combined.substr(0, combined.find("lines read:"));
    std::string secondRecords = common.substr(0, common.find("lines read:"));
    // Both blocks of records stand at the very start with nothing between them, so the members
    // count as one log and share one summary. Its 6 lines below are the two members' lines
    // together.
    EXPECT_EQ(result.out.find(firstRecords + secondRecords), 0u) << result.out;
    EXPECT_NE(result.out.find("lines read: 6\nrecords: 6\nunparsable lines: 0\n"), std::string::npos) << result.out;
}

// A damaged archive shows its error and fails; the other logs are read.
TEST_F(CompressedParseTest, DamagedArchiveGivesItsErrorAndFails) {
    std::string whole = dir / "whole.log.gz";
    ASSERT_TRUE(WriteGzip(whole, qvtest::ReadFile(Fixture("variety.log"))));
    std::string packed = qvtest::ReadFile(whole);
    // The first half keeps the GZIP signature, so StartsAsArchive still recognises the file and
    // ParseOne leaves the message to the engine.
    qvtest::WriteFile(dir / "cut.log.gz", packed.substr(0, packed.size() / 2));
    // A member whose compressed data is overwritten in its middle.
    std::vector<qv::zip::testing::TestMember> members(1);
    members[0].name = "variety.log";
    members[0].data = qvtest::ReadFile(Fixture("variety.log"));
    ASSERT_TRUE(qv::zip::testing::WriteTestArchive(dir / "bad.zip", members));
    std::string zip = qvtest::ReadFile(dir / "bad.zip");
    // XOR with a nonzero value changes every byte it touches and keeps the file's length. Starting
    // at 100 leaves the "PK" at the front, which StartsAsArchive looks for, and lies beyond the
    // 30-byte local header and the 11-byte member name.
    for (size_t i = 100; i < 400 && i < zip.size(); ++i) zip[i] = static_cast<char>(zip[i] ^ 0x5A);
    qvtest::WriteFile(dir / "bad.zip", zip);
    for (const char* name : {"cut.log.gz", "bad.zip"}) {
        SCOPED_TRACE(name);
        // The damaged archive comes first, so the test shows that RunParse goes on to the next log
        // and that a later success doesn't reset the status to 0.
        auto result = Parse({dir / name, Fixture("combined.log")});
        EXPECT_EQ(result.status, 1);
        const char* kind = name[0] == 'c' ? "GZIP file" : "ZIP archive";
        EXPECT_NE(result.err.find(std::string("Cannot unpack the ") + kind + " " + (dir / name)), std::string::npos)
            << result.err;
        EXPECT_EQ(result.err.find("not a web log"), std::string::npos) << result.err;
        EXPECT_NE(result.out.find("combined.log\nlines read: 3\nrecords: 3\n"), std::string::npos) << result.out;
    }
}

}  // namespace parse_command_test
}  // namespace

namespace {
namespace parse_command_test {

// ---- The streaming-media engine ---------------------------------------------

TEST(ParseStreamCommandTest, MediaRecordsShowTheirMediaBlockAndTheSummaryPerFormat) {
    auto result = qvtest::RunQuorvane({"parse", "--stream", Fixture("media-w3c.log"), Fixture("media-tail.log")}, kEnv);
    ASSERT_EQ(result.status, 0) << result.err;
    // The number after the time is the format code, 13 here and 14 in the other log; the same
    // codes head the format lines of the summary.
    EXPECT_NE(result.out.find("2026-03-02 10:00:01 13 10.0.0.1 //media.example/news/evening.asf 200 512000 0xcfd "
                              "bw=56000 played=61 length=600 buffer=3000 quality=95 sent=900 received=880 resent=0 "
                              "cpu=40 clients=12 os=Windows_98 player=player.exe/6.4.07 audio=Voice_V2 "
                              "video=Video_V7 server=192.168.1.9\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("2026-03-02 10:00:01 14 10.1.1.7 /news/evening.rm 200 7827000 0x1fb bw=56000 "
                              "played=1113 length=1800 buffer=5885 quality=0 sent=7827 received=7824 resent=4 cpu=0 "
                              "clients=0 os=WinNT player=play32/6.0.7.380 audio=Cook_Audio video=RV40_Video "
                              "server=192.168.10.1\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("records: 2\nunparsable lines: 0\nskipped lines: 4\nformat 13 W3C Extended (media): 2 "
                              "records\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("lines read: 3\nrecords: 2\nunparsable lines: 1 (first at byte offsets"), std::string::npos)
        << result.out;
    // One log may mix formats. Its 3 lines are one record of each format and one unparsable line,
    // and format 2 is printed before 14 because the loop runs in rising code order.
    EXPECT_NE(result.out.find("format 2 Common: 1 records\nformat 14 Common (media): 1 records\n"), std::string::npos)
        << result.out;
}

TEST(ParseStreamCommandTest, ServerWrittenLogsParseAndTheFirewallLogIsRefused) {
    std::string combined = RealLog("apache-combined-10k.log");
    if (!qvtest::FileExists(combined)) GTEST_SKIP() << "not found: " << combined;
    auto result = qvtest::RunQuorvane({"parse", "--stream", "--quiet", combined}, kEnv);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("records: 10000\nunparsable lines: 0\nskipped lines: 0\nformat 2 Common: 10000 records\n"),
              std::string::npos)
        << result.out;
    for (const char* log : {"iis-u_ex160110.log", "iis-u_ex100815.log"}) {
        auto w3c = qvtest::RunQuorvane({"parse", "--stream", "--quiet", RealLog(log)}, kEnv);
        EXPECT_EQ(w3c.status, 0) << log << w3c.err;
        EXPECT_NE(w3c.out.find("unparsable lines: 0\n"), std::string::npos) << log << w3c.out;
        // The streaming-media engine reads ordinary web server logs too and gives them a format of
        // their own, not the media format 13. The number of records after the colon is left open.
        EXPECT_NE(w3c.out.find("format 11 W3C Extended (IIS 4): "), std::string::npos) << log << w3c.out;
    }
    auto firewall = qvtest::RunQuorvane({"parse", "--stream", "--quiet", RealLog("iis-pf040903.log")}, kEnv);
    EXPECT_EQ(firewall.status, 1) << firewall.out;
    EXPECT_NE(firewall.err.find("is in a known log format"), std::string::npos) << firewall.err;
}

TEST(ParseStreamCommandTest, DamagedArchiveGivesItsErrorAndTheNextLogIsRead) {
    qvtest::TempDir dir;
    std::string whole = dir / "whole.log.gz";
    ASSERT_TRUE(WriteGzip(whole, qvtest::ReadFile(Fixture("media-tail.log"))));
    std::string packed = qvtest::ReadFile(whole);
    qvtest::WriteFile(dir / "cut.log.gz", packed.substr(0, packed.size() / 2));
    // TMPDIR is the folder that holds the archives themselves, so unlike in CompressedParseTest it
    // can't be checked for being empty afterwards.
    auto result = qvtest::RunQuorvane({"parse", "--stream", "--quiet", dir / "cut.log.gz", whole},
                                      {"TZ=UTC", "TMPDIR=" + dir.path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Cannot unpack the GZIP file " + (dir / "cut.log.gz")), std::string::npos) << result.err;
    // The intact archive is read after the failure with the counts of media-tail.log: 3 lines and
    // 2 records. The damaged one has no summary, as ParseOne returns before printing when no
    // session opens.
    EXPECT_NE(result.out.find("whole.log.gz\nlines read: 3\nrecords: 2\n"), std::string::npos) << result.out;
}

}  // namespace parse_command_test
}  // namespace
