// quorvane analyze --by-day: each UTC day read into a period of its own and
// merged into the run gives the tables of one pass over the range, slot by
// slot, with a visit that crosses midnight counted once.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/LogLines.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace analyze_day_by_day_test {

namespace fs = std::filesystem;

const std::string kFixtures = qvtest::SourceDir() + "/tests/fixtures/analysis/";

class AnalyzeByDay : public ::testing::Test {
protected:
    void MakeApp(const std::string& log) {
        fs::create_directories(app / "qvm_log/datfiles");
        qvtest::WriteFile(app / "qvm_log/datfiles/00000001.wlp",
                          "[Profile]\r\nVersion=5\r\nDescription=Shop site\r\n"
                          "HomePageBaseDir=http://www.shop.example/\r\nHomePageDefaults=index.html\r\n"
                          "LogFilePath=" + log + "\r\n"
                          "[Filter1]\r\nName=Include All\r\nFilterType=include\r\n");
        qvtest::WriteFile(app / "qvm_log/qvm_log.ini", "");
    }
    qvtest::ProgramResult Run(std::vector<std::string> args, const std::string& zone) {
        args.insert(args.begin(), {"analyze", "--app", app.path(), "--data", data.path(), "00000001"});
        return qvtest::RunQuorvane(args, {"TZ=" + zone});
    }
    // The output without the lines that name the test's folders.
    static std::string Portable(const std::string& out) {
        std::istringstream in(out);
        std::string line, kept;
        while (std::getline(in, line))
            if (line.rfind("profile: ", 0) != 0) kept += line + "\n";
        return kept;
    }
    // The row of name in the table's section of the output ("" when none).
    static std::string RowOf(const std::string& out, const std::string& table, const std::string& name) {
        size_t at = out.find("== " + table + ":");
        if (at == std::string::npos) return "";
        size_t end = out.find("\n== ", at + 1);
        std::istringstream in(out.substr(at, end == std::string::npos ? std::string::npos : end - at));
        std::string line;
        while (std::getline(in, line))
            if (line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0)
                return line;
        return "";
    }
    // The section of a table in the output ("" when none).
    static std::string Section(const std::string& out, const std::string& table) {
        size_t at = out.find("== " + table + ":");
        if (at == std::string::npos) return "";
        size_t end = out.find("\n== ", at + 1);
        return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    // The visits column of a row line ("#, hits, visits, bytes, name").
    static long Visits(const std::string& line) {
        std::istringstream in(line);
        long number = -1, hits = -1, visits = -1;
        in >> number >> hits >> visits;
        return in ? visits : -1;
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
};

TEST_F(AnalyzeByDay, DaysMergedGiveTheTablesOfOnePassSlotBySlot) {
    MakeApp(kFixtures + "midnight.log");
    struct Range {
        const char* zone;
        const char* from;
        const char* to;
    };
    // Day slots, two-hour slots from noon and from 23:00 (around the visit
    // that crosses midnight: in New York the log's times lie five hours
    // earlier), a three-week range.
    const Range ranges[] = {{"UTC", "2024-03-08", "2024-03-09 23:59:59"},
                            {"America/New_York", "2024-03-08", "2024-03-09 23:59:59"},
                            {"UTC", "2024-03-08 12:00", "2024-03-09 11:59:59"},
                            {"America/New_York", "2024-03-08 12:00", "2024-03-09 11:59:59"},
                            {"UTC", "2024-03-08 23:00", "2024-03-09 02:59:59"},
                            {"America/New_York", "2024-03-08 18:00", "2024-03-08 21:59:59"},
                            {"America/New_York", "2024-03-01", "2024-03-20"}};
    for (const Range& range : ranges) {
        SCOPED_TRACE(std::string(range.zone) + " " + range.from + " - " + range.to);
        auto direct = Run({"--from", range.from, "--to", range.to, "--rows", "0"}, range.zone);
        ASSERT_EQ(0, direct.status) << direct.err;
        auto byDay = Run({"--from", range.from, "--to", range.to, "--rows", "0", "--by-day"}, range.zone);
        ASSERT_EQ(0, byDay.status) << byDay.err;
        EXPECT_EQ(Portable(direct.out), Portable(byDay.out));
    }
}

TEST_F(AnalyzeByDay, AVisitAcrossMidnightCountsOnceAndALongerGapTwice) {
    MakeApp(kFixtures + "midnight.log");
    auto r = Run({"--from", "2024-03-08", "--to", "2024-03-09 23:59:59", "--rows", "0", "--by-day"}, "UTC");
    ASSERT_EQ(0, r.status) << r.err;
    // 198.51.100.20: 23:40 to 00:07 (one visit) and 08:15; 192.0.2.7: 23:20
    // and 00:10, 50 minutes apart (two visits).
    EXPECT_EQ(2, Visits(RowOf(r.out, "VisitorTracking", "198.51.100.20")));
    EXPECT_EQ(2, Visits(RowOf(r.out, "VisitorTracking", "192.0.2.7")));
    // The crossing visit: 27 minutes long, five pages.
    EXPECT_EQ(1, Visits(RowOf(r.out, "TopVisitsByDuration", "  27-28")));
    EXPECT_EQ(1, Visits(RowOf(r.out, "TopViewsPerVisit", "  5")));
    // Three visits begin on each day.
    EXPECT_NE(std::string::npos, r.out.find("\n   0  2024-03-08 00:00:00          6        3")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\n   1  2024-03-09 00:00:00          7        3")) << r.out;
}

// Days without records cost nothing: two days 35 years apart are two
// periods, not 13,000; a log without times (an agent log, whose span is the
// whole calendar) is one period and gives the tables of one pass.
TEST_F(AnalyzeByDay, EmptyDaysAndLogsWithoutTimesCostNothing) {
    std::string sparse = data / "sparse.log";
    qvtest::WriteFile(sparse,
                      "10.0.0.1 - - [01/Jan/1995:10:00:00 +0000] \"GET /index.html HTTP/1.0\" 200 100\n"
                      "10.0.0.1 - - [01/Jan/1995:10:00:30 +0000] \"GET /a.html HTTP/1.0\" 200 100\n"
                      "10.0.0.2 - - [14/Jun/2030:23:59:00 +0000] \"GET /index.html HTTP/1.0\" 200 100\n"
                      "10.0.0.2 - - [15/Jun/2030:00:01:00 +0000] \"GET /b.html HTTP/1.0\" 200 100\n");
    MakeApp(sparse);
    auto r = Run({"--totals", "--by-day"}, "UTC");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("records: 4 read, 4 passed the filters\n")) << r.out;
    // Four hits, two visits: the one across midnight counts once.
    EXPECT_NE(std::string::npos, r.out.find("\n all                               4        2")) << r.out;

    std::string agents = qvtest::SharedTestData("hostile/agent-log-by-day.log");
    if (!fs::exists(agents)) GTEST_SKIP() << "not found: " << agents;
    MakeApp(agents);
    auto direct = Run({"--rows", "0"}, "UTC");
    ASSERT_EQ(0, direct.status) << direct.err;
    auto byDay = Run({"--rows", "0", "--by-day"}, "UTC");
    ASSERT_EQ(0, byDay.status) << byDay.err;
    EXPECT_EQ(Portable(direct.out), Portable(byDay.out));
}

// Each day is analysed with the profile's URL replacements and content
// groups, as the direct run is.
TEST_F(AnalyzeByDay, EachDayCountsWithTheProfilesNamedAnalyses) {
    using qvtest::weblog::Line;
    std::string log = data / "named.log";
    qvtest::WriteFile(log, Line("10.0.0.5", "08/Mar/2024:23:50:00", "/index.html") +
                               Line("10.0.0.5", "08/Mar/2024:23:55:00", "/sale.html;jsessionid=A1?item=1") +
                               Line("10.0.0.5", "09/Mar/2024:00:05:00", "/cart.html;jsessionid=A1?item=2") +
                               Line("10.0.0.7", "09/Mar/2024:10:00:00", "/sale.html;jsessionid=B2?item=3"));
    MakeApp(log);
    fs::create_directories(app / "qvm_log/datfiles/URLReplacement");
    fs::create_directories(app / "qvm_log/datfiles/ContentGroups");
    fs::copy_file(qvtest::FixturePath("urlreplacement/Default.ini"),
                  app / "qvm_log/datfiles/URLReplacement/Default.ini");
    fs::copy_file(qvtest::FixturePath("paths/ContentGroups.ini"), app / "qvm_log/datfiles/ContentGroups/Default.ini");
    const std::vector<std::string> range = {"--from", "2024-03-08", "--to", "2024-03-09 23:59:59",
                                            "--rows",  "0",          "--tables", "all"};
    auto direct = Run(range, "UTC");
    ASSERT_EQ(0, direct.status) << direct.err;
    std::vector<std::string> byDayArgs = range;
    byDayArgs.push_back("--by-day");
    auto byDay = Run(byDayArgs, "UTC");
    ASSERT_EQ(0, byDay.status) << byDay.err;
    // The session ids are cut out of the pages (they name the visitors).
    for (const char* table : {"TopForms", "TopDocuments", "TopEntryPage", "TopExit"})
        EXPECT_EQ(Section(direct.out, table), Section(byDay.out, table)) << table;
    EXPECT_EQ(std::string::npos, Section(byDay.out, "TopForms").find("jsessionid")) << byDay.out;
    EXPECT_NE("", RowOf(byDay.out, "VisitorTracking", ";jsessionid=A1")) << byDay.out;
    // Each day counts the content groups; their hits are those of one pass.
    std::string group = RowOf(byDay.out, "TopContentGroups", "Whole site");
    ASSERT_NE("", group) << byDay.out;
    EXPECT_EQ(group.substr(0, 18), RowOf(direct.out, "TopContentGroups", "Whole site").substr(0, 18));
}

TEST_F(AnalyzeByDay, TheGoldenShopGivesItsGoldenTables) {
    MakeApp(kFixtures + "two-days.log");
    auto r = Run({"--from", "2024-03-08", "--to", "2024-03-09 23:59:59", "--rows", "20", "--by-day"},
                 "America/New_York");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(Portable(r.out), qvtest::ReadFile(kFixtures + "two-days.golden"));
}

}  // namespace analyze_day_by_day_test
}  // namespace
