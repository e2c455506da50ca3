// quorvane queries tree / pairs and analyze --tables TopQueries on a log of
// orders: the query tree and map files of a run, the two-parameter tables
// it counts, and the value lists of the one-parameter profiles.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/Ci.h"
#include "tests/support/OdbcDataSources.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ShopProfile.h"
#include "tests/support/TempDir.h"

namespace {
namespace query_analysis_command_test {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class QueryAnalysisCommand : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::WriteShopProfile(app.path(), "queries/orders.log");
        fs::create_directories(folder() + "DynamicPages");
        fs::copy_file(qvtest::FixturePath("queries/QueryProfiles.ini"), folder() + "DynamicPages/Default.ini");
        fs::copy_file(qvtest::FixturePath("queries/items.map"), folder() + "items.map");
    }
    std::string folder() const { return app / "qvm_log/datfiles/"; }
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        args.insert(args.end(), {"--app", app.path(), "--data", data.path()});
        return qvtest::RunQuorvane(args, env);
    }
    // The profile's lines naming a results database in the data source of
    // the connection, its tables made; empty (with a failure) when either
    // step fails.
    std::string OdbcDatabase(const std::string& connection) {
        std::string error;
        std::string lines = qvtest::MakeOdbcResultsDatabase(connection, env, &error);
        EXPECT_EQ(error, "");
        return lines;
    }
    void MidnightScenario(const std::function<std::string()>& database);

    qvtest::TempDir app;
    qvtest::TempDir data;
    qvtest::TempDir scratch;
    const std::vector<std::string> env = {"TZ=UTC", "QUORVANE_KEY_FILE=" + (scratch / "secret.key")};
};

TEST_F(QueryAnalysisCommand, TheTreeShowsNodesPatternsAndMapFiles) {
    auto r = Run({"queries", "tree", "00000001"});
    ASSERT_EQ(0, r.status) << r.err;
    for (const char* part : {
             "/order.htm  color  color\n    profile 1 Colours by size  map file (none)",
             "/order.htm  color  size\n    profile 1 Colours by size  map file (none)",
             "/order.htm  item  item\n    profile 0 Items ordered  (one parameter)  map file items.map",
             "/find.htm  q  q\n    profile 3 Searches  (one parameter)  map file missing.map",
             "/shop/* (wildcard text)\n    profile 2 Shop lists\n    parameters a b",
             "map files read: 1\n  /order.htm?item  2 values",
         }) {
        EXPECT_TRUE(Contains(r.out, part)) << part << "\n" << r.out;
    }
}

TEST_F(QueryAnalysisCommand, PairsAreCountedAndFinished) {
    auto r = Run({"queries", "pairs", "00000001"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "two-parameter tables: 2")) << r.out;
    EXPECT_TRUE(Contains(r.out, "profile 1 Colours by size: color by size")) << r.out;
    EXPECT_TRUE(Contains(r.out, "profile 2 Shop lists: a by b")) << r.out;
    // red: L twice from one visit and once from another, M once; blue: M.
    const std::string red = "  red\n"
                            "    L                                               3        2        0\n"
                            "    M                                               1        1        0\n"
                            "    (row total)                                     4        2        0\n";
    EXPECT_TRUE(Contains(r.out, red)) << r.out;
    EXPECT_TRUE(Contains(r.out, "  (table total)                                     5        2        0\n"))
        << r.out;
    const auto rangeOnly = Run({"queries", "pairs", "00000001", "--from", "2024-03-01 11:00", "--to",
                                "2024-03-01 23:59:59"});
    ASSERT_EQ(0, rangeOnly.status) << rangeOnly.err;
    EXPECT_FALSE(Contains(rangeOnly.out, "Colours by size")) << rangeOnly.out;
    EXPECT_TRUE(Contains(rangeOnly.out, "two-parameter tables: 1")) << rangeOnly.out;
}

TEST_F(QueryAnalysisCommand, TopQueriesRowsShowTheirValuesAsTheReportShowsThem) {
    auto r = Run({"analyze", "00000001", "--tables", "TopQueries", "--rows", "0"});
    ASSERT_EQ(0, r.status) << r.err;
    const std::string items = "     1          4        2              0  /order.htm?item\n"
                              "                1        1                   = (not recognized)\n"
                              "                1        1                   = One\n"
                              "                2        1                   = Seven\n";
    EXPECT_TRUE(Contains(r.out, items)) << r.out;
    EXPECT_TRUE(Contains(r.out, "                1        1                   = red shoes\n"))
        << "a map file that cannot be read leaves the values as written\n"
        << r.out;
}

TEST_F(QueryAnalysisCommand, TheReportTitlesAQueryTableWithItsProfileName) {
    struct Case {
        const char* word;
        const char* index;
        const char* answer;
    } cases[] = {
        {"TopQueriesTitle", "0", "Items ordered"},
        {"TopQueriesTitle", "1", "Searches"},
        {"TopQueriesParameterName", "0", "item"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " " + c.index);
        auto r = Run({"token", "00000001", c.word, "--index", c.index, "--from", "2024-03-01", "--to",
                      "2024-03-01 23:59:59"});
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_TRUE(Contains(r.out, std::string("answer: ") + c.answer + "\n")) << r.out;
    }

    // The standard report page shows each row's table title beside it.
    qvtest::TempDir out;
    auto report = Run({"analyze", "00000001", "--out", out / "r"});
    ASSERT_EQ(0, report.status) << report.err;
    const std::string page = qvtest::ReadFile(fs::path(out.path()) / "r" / "report.htm");
    EXPECT_TRUE(Contains(page, "<th>Query</th><th>Table</th>")) << page;
    EXPECT_TRUE(Contains(page, "/order.htm?item</td><td class=\"d\">Items ordered</td>")) << page;
}

// The midnight cases each run the program a dozen times: suites of their own
// let the test run take them side by side with the rest.
class QueryAnalysisMidnightStoredDays : public QueryAnalysisCommand {};
class QueryAnalysisMidnightSqliteDays : public QueryAnalysisCommand {};
class QueryAnalysisMidnightPostgresDays : public QueryAnalysisCommand {};

// The days an update stores give the tables of one direct run over the same
// log.
TEST_F(QueryAnalysisCommand, TheStoredDaysGiveThePairsOfOneDirectRun) {
    auto line = [](const char* host, const char* time, const char* query) {
        return std::string(host) + " - - [" + time + " +0000] \"GET /order.htm?" + query +
               " HTTP/1.0\" 200 1000 \"-\" \"Mozilla/5.0\"\n";
    };
    qvtest::WriteFile(app / "orders.log", line("10.0.0.1", "01/Mar/2024:10:00:00", "color=red&size=L") +
                                              line("10.0.0.2", "02/Mar/2024:22:00:00", "color=red&size=L") +
                                              line("10.0.0.2", "03/Mar/2024:00:02:00", "color=red&size=L") +
                                              line("10.0.0.2", "03/Mar/2024:00:04:00", "color=blue&size=M") +
                                              line("10.0.0.3", "03/Mar/2024:12:00:00", "color=blue&size=S"));
    qvtest::WriteFile(folder() + "00000001.wlp",
                      "[Profile]\r\nVersion=5\r\nDescription=Shop site\r\nLogFilePath=" + (app / "orders.log") +
                          "\r\nHomePageBaseDir=http://www.shop.example/\r\nFleetbaseFlag=1\r\n"
                          "RealtimeAnalysis=1\r\n");
    auto direct = Run({"queries", "pairs", "00000001"});
    ASSERT_EQ(0, direct.status) << direct.err;
    ASSERT_EQ(0, Run({"update", "00000001"}).status);
    auto stored = Run({"queries", "pairs", "00000001", "--realtime", "0", "--from", "2024-03-01", "--to",
                       "2024-03-03 23:59:59"});
    ASSERT_EQ(0, stored.status) << stored.err;
    const std::string tables = direct.out.substr(direct.out.find("two-parameter tables:"));
    ASSERT_NE(stored.out.find("two-parameter tables:"), std::string::npos) << stored.out;
    EXPECT_EQ(tables, stored.out.substr(stored.out.find("two-parameter tables:")));
    // red L: three hits of three visits.
    EXPECT_TRUE(Contains(tables, "    L                                               3        3")) << tables;
    EXPECT_EQ(2, Run({"queries", "pairs", "00000001", "--realtime", "49"}).status);
}

// A visit that goes on across midnight counts once in the cells, rows and
// table it counted before midnight, whether the update stores both days at
// once, or the second day later in another process that reads the first
// back, or resumes the second day in another process while the visit is
// still open. `database` gives the profile's lines that name a fresh results
// database (no stored days) for each case.
void QueryAnalysisCommand::MidnightScenario(const std::function<std::string()>& database) {
    auto line = [](const char* host, const char* time, const char* query, const char* page = "/order.htm") {
        return std::string(host) + " - - [" + time + " +0000] \"GET " + page + "?" + query +
               " HTTP/1.0\" 200 1000 \"-\" \"Mozilla/5.0\"\n";
    };
    // A shop list after midnight: the process that resumes the second day
    // counts another table before the visit goes on.
    const std::vector<std::string> lines = {
        line("10.0.0.1", "01/Mar/2024:10:00:00", "color=red&size=L"),
        line("10.0.0.2", "01/Mar/2024:23:50:00", "color=red&size=L"),
        line("10.0.0.2", "01/Mar/2024:23:55:00", "color=blue&size=M"),
        line("10.0.0.2", "02/Mar/2024:00:05:00", "color=red&size=L"),
        line("10.0.0.4", "02/Mar/2024:00:07:00", "a=1&b=2", "/shop/list.htm"),
        line("10.0.0.2", "02/Mar/2024:00:10:00", "color=red&size=M"),
        line("10.0.0.2", "02/Mar/2024:00:12:00", "color=green&size=S"),
        line("10.0.0.3", "02/Mar/2024:12:00:00", "color=red&size=L"),
    };
    struct Case {
        const char* what;
        std::vector<size_t> updates;  // the lines the log holds at each update
    } cases[] = {
        {"one update over both days", {8}},
        {"an update after each day", {3, 8}},
        {"an update just after midnight and one after the second day", {4, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stored days of the profile lie beside its file: each case
        // starts without them.
        fs::remove_all(folder() + "00000001.dat");
        qvtest::TempDir logs;
        qvtest::TempDir stored;
        const std::string storage = database();
        ASSERT_FALSE(storage.empty());
        qvtest::WriteFile(folder() + "00000001.wlp",
                          "[Profile]\r\nVersion=5\r\nDescription=Shop site\r\nLogFilePath=" + (logs / "orders.log") +
                              "\r\nHomePageBaseDir=http://www.shop.example/\r\n" + storage +
                              "RealtimeAnalysis=1\r\n");
        auto run = [&](std::vector<std::string> args) {
            args.insert(args.end(), {"--app", app.path(), "--data", stored.path()});
            return qvtest::RunQuorvane(args, env);
        };
        for (size_t count : c.updates) {
            std::string log;
            for (size_t i = 0; i < count; ++i) log += lines[i];
            qvtest::WriteFile(logs / "orders.log", log);
            auto update = run({"update", "00000001"});
            ASSERT_EQ(0, update.status) << update.out << update.err;
        }
        auto direct = run({"queries", "pairs", "00000001"});
        ASSERT_EQ(0, direct.status) << direct.err;
        auto range = run({"queries", "pairs", "00000001", "--realtime", "0", "--from", "2024-03-01", "--to",
                          "2024-03-02 23:59:59"});
        ASSERT_EQ(0, range.status) << range.err;
        const size_t at = direct.out.find("two-parameter tables:");
        ASSERT_NE(at, std::string::npos) << direct.out;
        const std::string tables = direct.out.substr(at);
        ASSERT_NE(range.out.find("two-parameter tables:"), std::string::npos) << range.out;
        EXPECT_EQ(tables, range.out.substr(range.out.find("two-parameter tables:")));
        // red L: four hits of three visits; the table: three visits.
        EXPECT_TRUE(Contains(tables, "    L                                               4        3")) << tables;
        EXPECT_TRUE(Contains(tables, "  (table total)                                     7        3")) << tables;
    }
}

TEST_F(QueryAnalysisMidnightStoredDays, AVisitAcrossMidnightCountsOnceInTheStoredDays) {
    MidnightScenario([] { return std::string("FleetbaseFlag=1\r\n"); });
}

TEST_F(QueryAnalysisMidnightSqliteDays, AVisitAcrossMidnightCountsOnceInTheDaysOfAnSqliteDataSource) {
    if (!qvtest::UsePrivateOdbcIni()) QVTEST_SKIP_OUTSIDE_CI("no SQLite ODBC driver");
    int made = 0;
    MidnightScenario([&] { return OdbcDatabase(qvtest::SqliteConnection(scratch / ("days" + std::to_string(++made) + ".db"))); });
}

TEST_F(QueryAnalysisMidnightPostgresDays, AVisitAcrossMidnightCountsOnceInTheDaysOfAPostgresDataSource) {
    if (!qvtest::UsePrivateOdbcIni()) QVTEST_SKIP_OUTSIDE_CI("no SQLite ODBC driver");
    qvtest::PostgresCluster cluster;
    if (!cluster.ok()) QVTEST_SKIP_OUTSIDE_CI(cluster.error());
    int made = 0;
    MidnightScenario([&] {
        const std::string name = "days" + std::to_string(++made);
        if (!cluster.AddDatabase(name)) {
            ADD_FAILURE() << cluster.error();
            return std::string();
        }
        return OdbcDatabase(cluster.DatabaseConnection(name));
    });
}

TEST_F(QueryAnalysisCommand, UsageErrors) {
    EXPECT_EQ(2, Run({"queries", "tree"}).status);
    EXPECT_EQ(2, Run({"queries", "tree", "00000001", "--from", "2024-03-01", "--to", "2024-03-02"}).status);
    EXPECT_EQ(2, Run({"queries", "pairs", "00000001", "--from", "2024-03-01"}).status);
}

}  // namespace query_analysis_command_test
}  // namespace
