#include <gtest/gtest.h>
#include <sys/stat.h>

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

std::string FormatFixture(const char* name) { return qvtest::FixturePath(std::string("formats/") + name); }

// One log per server format: each record line carries the same fields as
// for the Common family, and the summary names the detected format.
TEST(ParseCommandTest, EveryServerFormatGivesTheCommonFieldSet) {
    struct Case {
        const char* log;
        const char* firstRecord;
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
        EXPECT_EQ(result.out.rfind(c.firstRecord, 0), 0u) << c.log << "\n" << result.out;
        EXPECT_NE(result.out.find(c.summary), std::string::npos) << c.log << "\n" << result.out;
    }
}

// Both sides of a "#Fields:" change are read with their own list.
TEST(ParseCommandTest, W3CFieldListChangeMidway) {
    auto result = qvtest::RunQuorvane({"parse", FormatFixture("w3c-fields-change.log")}, kEnv);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("1999-12-23 10:05:00 10.0.0.2 - GET /search.asp?q=blue 200 2048 \"-\" \"\" \"\"\n"
                              "1999-12-23 11:00:00 10.0.0.3 alice GET /b.html 200 512 \"http://www.example.com/\" "
                              "\"Mozilla/4.0 (compatible; MSIE 5.0)\" \"\"\n"
                              "1999-12-23 11:05:00 10.0.0.4 - POST /form.asp 302 20 \"-\" \"curl/7.0\" \"\"\n"),
              std::string::npos)
        << result.out;
}

std::string RealLog(const char* name) {
    return std::string(QV_SOURCE_DIR) + "/../shared/testdata/real/" + name;
}

TEST(ParseCommandTest, RealW3CLogsParseEveryDataLine) {
    struct Case {
        const char* log;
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
        if (!qvtest::FileExists(path)) GTEST_SKIP() << "not found: " << path;
        auto result = qvtest::RunQuorvane({"parse", path}, kEnv);
        ASSERT_EQ(result.status, 0) << c.log << result.err;
        EXPECT_NE(result.out.find(c.summary), std::string::npos) << c.log << "\n" << result.out;
    }
    std::string path = RealLog("iis-u_ex100815.log");
    auto result = qvtest::RunQuorvane({"parse", path}, kEnv);
    EXPECT_NE(result.out.find("2010-08-15 03:53:32 66.249.71.164 - GET /images/House/Guest1.JPG 304 210 \"-\" "
                              "\"Googlebot-Image/1.0\" \"\"\n"),
              std::string::npos)
        << result.out;
}

// A firewall log in W3C form names no request: its field list is reported
// and its lines are never read as hits with empty URLs.
TEST(ParseCommandTest, RealW3CFirewallLogIsNotAWebLog) {
    std::string path = RealLog("iis-pf040903.log");
    if (!qvtest::FileExists(path)) GTEST_SKIP() << "not found: " << path;
    auto result = qvtest::RunQuorvane({"parse", path}, kEnv);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("records: 0\nunparsable lines: 4 "), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("W3C Log Format"), std::string::npos) << result.err;
}

// A FIFO is no log: refused with a message, not waited on for a writer.
TEST(ParseCommandTest, FifoIsRefusedWithAMessage) {
    qvtest::TempDir dir;
    std::string fifo = dir / "pipe.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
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
    qvtest::WriteFile(path, "#Software: x\n#Fields: date\n1999-12-23\n"
                            "#Fields: date time c-ip cs-method cs-uri-stem sc-status\n"
                            "1999-12-23 10:00:00 10.0.0.1 GET /a.html 200\n");
    auto result = qvtest::RunQuorvane({"parse", path}, kEnv);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("1999-12-23 10:00:00 10.0.0.1 - GET /a.html 200 "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("records: 1\nunparsable lines: 1 "), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("W3C Log Format"), std::string::npos) << result.err;
}

}  // namespace
