// quorvane analyze as a user runs it: two days of a small shop's log
// counted into time slots, visits, status counters and error tables.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/ShopProfile.h"
#include "tests/support/TempDir.h"

namespace {
namespace analyze_command_test {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class AnalyzeCommand : public ::testing::Test {
protected:
    void SetUp() override { WriteProfile(""); }
    void WriteProfile(const std::string& extra) {
        qvtest::WriteShopProfile(app.path(), "analyze/shop.log", "HomePageDefaults=index.html\r\n" + extra);
    }
    qvtest::ProgramResult Run(std::vector<std::string> args, std::vector<std::string> env = {}) {
        args.insert(args.begin(), {"analyze", "--app", app.path(), "--data", data.path()});
        env.push_back("TZ=UTC");
        return qvtest::RunQuorvane(args, env);
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
};

TEST_F(AnalyzeCommand, TotalsCountSlotsVisitsBytesStatusesAndErrorRows) {
    auto r = Run({"00000001", "--from", "2024-03-01", "--to", "2024-03-02 23:59:59", "--totals"});
    ASSERT_EQ(0, r.status) << r.err << r.out;
    EXPECT_TRUE(Contains(r.out, "records: 9 read, 9 passed the filters\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "slots: 2 x 86400 seconds from 2024-03-01 00:00:00\n")) << r.out;
    // Day 1: five hits, two visitors; the 404 and the 304 bring no bytes.
    // Day 2: the 500 and the 403 make no visitor, 10.0.0.1 is back after
    // more than 30 minutes (a new visit).
    EXPECT_TRUE(Contains(r.out, "   0  2024-03-01 00:00:00          5        2           1800")) << r.out;
    EXPECT_TRUE(Contains(r.out, "   1  2024-03-02 00:00:00          4        2           3000")) << r.out;
    EXPECT_TRUE(Contains(r.out, " all                               9        4           4800")) << r.out;
    EXPECT_TRUE(Contains(r.out, "successful hits: 6\ncached hits (304): 1\nfailed hits: 3\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "status counters: 400=0 401=0 402=0 403=1 404=1 500=1 501=0 502=0 503=0\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "TopClientErrors:\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "           1        0              0  403 Forbidden Access\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "           1        0              0  404 Page or File Not Found\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "TopServerErrors:\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "           1        0              0  500 Internal Error\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Top404Errors:\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "  /missing.html  <- http://www.shop.example/index.html\n")) << r.out;
}

TEST_F(AnalyzeCommand, AHitBeforeTheRangeIsNotReadAndAnEmptyRangeIsAnError) {
    auto r = Run({"00000001", "--from", "2024-03-02", "--to", "2024-03-02 23:59:59"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "records: 4 read, 4 passed the filters\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "status counters: 400=0 401=0 402=0 403=1 404=0 500=1")) << r.out;

    auto none = Run({"00000001", "--from", "2024-04-01", "--to", "2024-04-02"});
    EXPECT_EQ(1, none.status);
    EXPECT_TRUE(Contains(none.err, "no log of 00000001 has records from 2024-04-01 00:00:00 to 2024-04-02 00:00:00"))
        << none.err;
}

// A log without a line says so, not that no record lies in the whole of time.
TEST_F(AnalyzeCommand, AnEmptyLogIsNamedAsSuch) {
    qvtest::WriteFile(data / "empty.log", "");
    qvtest::WriteFile(app / "qvm_log/datfiles/00000001.wlp",
                      "[Profile]\r\nVersion=5\r\nDescription=Empty\r\nIsServerCluster=0\r\nServerName=shop\r\n"
                      "LogFilePath=" + (data / "empty.log") + "\r\n");
    auto r = Run({"00000001", "--totals"});
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_TRUE(Contains(r.err, "quorvane analyze: the logs of 00000001 hold no records (they are empty, or no line is "
                                "in a known log format)\n"))
        << r.err;
}

// Ctrl-C (SIGINT, raised by the program itself at the named point) ends the
// log selection or the record loop: the run is closed, nothing is printed.
TEST_F(AnalyzeCommand, CtrlCEndsTheRunWithAMessage) {
    struct Case {
        const char* point;
        const char* message;
    } cases[] = {
        {"select", "quorvane analyze: interrupted during the log selection; the run was closed\n"},
        {"records", "quorvane analyze: interrupted in the record loop (1 read); the run was closed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        auto r = Run({"00000001", "--from", "2024-03-01", "--to", "2024-03-02 23:59:59"},
                     {std::string("QUORVANE_INTERRUPT_AT=") + c.point});
        EXPECT_EQ(130, r.status) << r.err;
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
        EXPECT_EQ("", r.out);
    }
}

// A compressed log is unpacked before the run, and the host hears of it
// through its progress window.
TEST_F(AnalyzeCommand, ACompressedLogIsUnpackedWithProgressAndCounted) {
    std::ifstream in(qvtest::FixturePath("analyze/shop.log"), std::ios::binary);
    std::stringstream lines;
    lines << in.rdbuf();
    std::string packed = data / "shop.log.gz";
    gzFile file = gzopen(packed.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(static_cast<int>(lines.str().size()),
              gzwrite(file, lines.str().data(), static_cast<unsigned>(lines.str().size())));
    ASSERT_EQ(Z_OK, gzclose(file));
    qvtest::WriteFile(app / "qvm_log/datfiles/00000001.wlp",
                      "[Profile]\r\nVersion=5\r\nDescription=Shop site\r\nIsServerCluster=0\r\n"
                      "ServerName=shop\r\nLogFilePath=" + packed +
                          "\r\nHomePageBaseDir=http://www.shop.example/\r\nHomePageDefaults=index.html\r\n");
    auto r = Run({"00000001", "--from", "2024-03-01", "--to", "2024-03-02 23:59:59", "--totals"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.err, "unpacking shop.log.gz\n")) << r.err;
    EXPECT_TRUE(Contains(r.out, "records: 9 read, 9 passed the filters\n")) << r.out;
}

// A combined-log line of host at 2024-03-01 hh:mm:ss.
std::string ShopLine(const char* host, const char* time, const char* url) {
    return std::string(host) + " - - [01/Mar/2024:" + time + " +0000] \"GET " + url +
           " HTTP/1.0\" 200 100 \"-\" \"Mozilla/5.0\"\n";
}

// Records out of time order are read, counted and said; a hit earlier than
// its visitor's last hit joins that visit.
TEST_F(AnalyzeCommand, RecordsOutOfTimeOrderAreCountedAndJoinTheirVisits) {
    std::string log = data / "late.log";
    qvtest::WriteFile(log, ShopLine("10.0.0.3", "09:50:00", "/index.html") +
                               ShopLine("10.0.0.1", "10:00:00", "/index.html") +
                               ShopLine("10.0.0.1", "10:00:10", "/a.html") +
                               ShopLine("10.0.0.2", "10:02:20", "/future.html") +  // 2 minutes ahead
                               ShopLine("10.0.0.1", "10:00:20", "/b.html") +
                               ShopLine("10.0.0.1", "09:58:00", "/c.html") +  // 2 minutes late
                               ShopLine("10.0.0.1", "10:00:30", "/d.html") +
                               ShopLine("10.0.0.3", "10:05:00", "/e.html"));
    auto r = Run({log, "--totals"});
    ASSERT_EQ(0, r.status) << r.err << r.out;
    EXPECT_TRUE(Contains(r.out, "records: 8 read, 8 passed the filters\n"
                                "out of order: 2 records more than 30 seconds out of line in their log, counted\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.err, "quorvane analyze: 2 records came more than 30 seconds out of time order in their log"))
        << r.err;
    // Eight hits, three visits: 10.0.0.1's late hit joins its visit.
    EXPECT_TRUE(Contains(r.out, "\n all                               8        3")) << r.out;

    // In order, nothing is said.
    std::string ordered = data / "ordered.log";
    qvtest::WriteFile(ordered, ShopLine("10.0.0.1", "10:00:00", "/a.html") + ShopLine("10.0.0.1", "10:00:10", "/b.html"));
    auto quiet = Run({ordered, "--totals"});
    ASSERT_EQ(0, quiet.status) << quiet.err;
    EXPECT_FALSE(Contains(quiet.out, "out of order")) << quiet.out;
    EXPECT_FALSE(Contains(quiet.err, "out of time order")) << quiet.err;
}

// A log whose times run backwards is analysed over the span it holds; a
// range without records names the span the logs hold.
TEST_F(AnalyzeCommand, ALogWhoseTimesRunBackwardsIsAnalysed) {
    std::string log = data / "backwards.log";
    qvtest::WriteFile(log, ShopLine("10.0.0.1", "12:00:00", "/a.html") + ShopLine("10.0.0.2", "11:00:00", "/b.html") +
                               ShopLine("10.0.0.3", "10:00:00", "/c.html"));
    auto r = Run({log, "--totals"});
    ASSERT_EQ(0, r.status) << r.err << r.out;
    EXPECT_TRUE(Contains(r.out, "records: 3 read, 3 passed the filters\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "range: 2024-03-01 10:00:00 - 2024-03-01 12:00:00\n")) << r.out;

    auto none = Run({log, "--from", "2030-01-01", "--to", "2030-01-02"});
    EXPECT_EQ(1, none.status);
    EXPECT_TRUE(Contains(none.err, "has records from 2030-01-01 00:00:00 to 2030-01-02 00:00:00 (the logs hold "
                                   "records from 2024-03-01 10:00:00 to 2024-03-01 12:00:00)\n"))
        << none.err;
}

// A line of 200 KB is one bad line: parse counts it once, and the record
// behind it is read and analysed.
TEST_F(AnalyzeCommand, ARecordAfterAVeryLongLineIsCounted) {
    std::string log = data / "long.log";
    qvtest::WriteFile(log, ShopLine("10.0.0.1", "10:00:00", "/a.html") +
                               ShopLine("10.0.0.2", "10:00:01", ("/" + std::string(200 * 1024, 'x')).c_str()) +
                               ShopLine("10.0.0.3", "10:00:02", "/c.html"));
    auto parsed = qvtest::RunQuorvane({"parse", "--quiet", log}, {"TZ=UTC"});
    ASSERT_EQ(0, parsed.status) << parsed.err;
    EXPECT_TRUE(Contains(parsed.out, "records: 2\nunparsable lines: 1 (first at byte offsets 91)")) << parsed.out;
    auto r = Run({log, "--totals"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "records: 2 read, 2 passed the filters\n")) << r.out;
}

// The real Apache log: every record is counted, as parse reads them.
TEST_F(AnalyzeCommand, RealApacheLogCountsEveryRecord) {
    std::string path = qvtest::SharedTestData("real/apache-combined-10k.log");
    if (!qvtest::FileExists(path)) GTEST_SKIP() << "not found: " << path;
    auto r = Run({path, "--totals"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "records: 10000 read, 10000 passed the filters\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "out of order: ")) << r.out;
    auto sum = [&](const char* label) {
        size_t at = r.out.find(label);
        return at == std::string::npos ? -1L : std::stol(r.out.substr(at + std::strlen(label)));
    };
    EXPECT_EQ(10000, sum("\n all "));
}

TEST_F(AnalyzeCommand, UsageErrors) {
    EXPECT_EQ(2, Run({"00000001", "--from", "2024-03-01"}).status);
    EXPECT_EQ(2, Run({"00000001", "--from", "2024-03-02", "--to", "2024-03-01"}).status);
    EXPECT_EQ(2, Run({"00000001", "--from", "March", "--to", "2024-03-01"}).status);
    auto missing = Run({"00000009", "--from", "2024-03-01", "--to", "2024-03-02"});
    EXPECT_EQ(1, missing.status);
    EXPECT_TRUE(Contains(missing.err, "cannot read the profile 00000009")) << missing.err;
}

}  // namespace analyze_command_test
}  // namespace
