#include <gtest/gtest.h>

#include <string>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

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
    EXPECT_NE(result.out.find("2015-05-17 10:05:09 192.168.1.11 bob GET /search?q=caf\xC3\xA9 304 0 \"-\" \"curl/7.38.0\""),
              std::string::npos)
        << result.out;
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
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("GET"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("binary.log\nlines read: 4\nrecords: 2\nunparsable lines: 2 (first at byte offsets 81 96)"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("truncated.log\nlines read: 2\nrecords: 2\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("format Referer: 2 records"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("empty.log\nlines read: 0\nrecords: 0\n"), std::string::npos) << result.out;
}

TEST(ParseCommandTest, MissingLogAndBadUsage) {
    auto result = qvtest::RunQuorvane({"parse", "/nonexistent/x.log"}, kEnv);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot open /nonexistent/x.log"), std::string::npos) << result.err;
    EXPECT_NE(qvtest::RunQuorvane({"parse"}, kEnv).status, 0);
}

TEST(ParseCommandTest, RealApacheLogHasNoUnparsableLine) {
    std::string path = std::string(QV_SOURCE_DIR) + "/../shared/testdata/real/apache-combined-10k.log";
    if (!qvtest::FileExists(path)) GTEST_SKIP() << "not found: " << path;
    auto result = qvtest::RunQuorvane({"parse", "--quiet", path}, kEnv);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("lines read: 10000\nrecords: 10000\nunparsable lines: 0\n"), std::string::npos)
        << result.out;
}

}  // namespace
