// quorvane analyze as a user runs it: two days of a small shop's log
// counted into time slots, visits, status counters and error tables.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/ShopProfile.h"
#include "tests/support/TempDir.h"

namespace {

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

TEST_F(AnalyzeCommand, UsageErrors) {
    EXPECT_EQ(2, Run({"00000001", "--from", "2024-03-01"}).status);
    EXPECT_EQ(2, Run({"00000001", "--from", "2024-03-02", "--to", "2024-03-01"}).status);
    EXPECT_EQ(2, Run({"00000001", "--from", "March", "--to", "2024-03-01"}).status);
    auto missing = Run({"00000009", "--from", "2024-03-01", "--to", "2024-03-02"});
    EXPECT_EQ(1, missing.status);
    EXPECT_TRUE(Contains(missing.err, "cannot read the profile 00000009")) << missing.err;
}

}  // namespace
