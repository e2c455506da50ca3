// Importing hits: texts turned into dimension ids, rows written in batches
// inside one transaction per log, the lock and the ranges of imported logs,
// and a failed write that rolls the log back and fails the session.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "warehouse/FilterPlugin.h"
#include "warehouse/ImportSession.h"
#include "warehouse/RunStatement.h"
#include "warehouse/Schema.h"
#include "warehouse/WarehouseTestSources.h"
#include "zanthor/Warehouse.h"
#include "tests/support/TempDir.h"

// The PostgreSQL driver keeps a block of a statement that failed on a
// dropped table and never frees it; only its own allocations are passed over
// by the leak check of this test program.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:psqlodbcw.so\n"; }

extern "C" int32_t Warehouse_CheckFileTimes(int32_t, const char*, uint32_t, uint32_t, int32_t);

namespace {
namespace import_test {

using namespace warehouse;
using whtest::Source;
using Rows = std::vector<std::vector<std::string>>;

WarehouseRecord Hit(uint32_t time, const char* host, const char* user, const char* agent, const char* status = "200",
                    const char* size = "100") {
    WarehouseRecord r{};
    r.time = time;
    std::strncpy(r.host, host, sizeof r.host - 1);
    std::strncpy(r.user, user, sizeof r.user - 1);
    std::strncpy(r.server, "www", sizeof r.server - 1);
    std::strncpy(r.method, "GET", sizeof r.method - 1);
    std::strncpy(r.url, "/index.html", sizeof r.url - 1);
    std::strncpy(r.protocol, "HTTP/1.1", sizeof r.protocol - 1);
    std::strncpy(r.status, status, sizeof r.status - 1);
    std::strncpy(r.size, size, sizeof r.size - 1);
    std::strncpy(r.agent, agent, sizeof r.agent - 1);
    return r;
}

class ImportTest : public ::testing::TestWithParam<Source> {
protected:
    void SetUp() override {
        if (!source.why().empty()) GTEST_SKIP() << source.why();
        SetSuiteIniPath(app / "quorvane.ini");
        ASSERT_EQ(0, Warehouse_Init(conn(), set.c_str()));
    }
    void TearDown() override {
        Warehouse_Done();
        SetLockPause({});
        SetFilterPluginFolder("");
        SetSuiteIniPath("");
    }
    bool postgres() const { return GetParam() == Source::Postgres; }
    const char* conn() const { return source.connection().c_str(); }
    std::string T(const char* role) const { return "\"" + TableName(set, role) + "\""; }

    // The rows of a query on a connection of its own, every column as text.
    Rows Query(const std::string& text) {
        DbConnection db;
        EXPECT_TRUE(db.Open(conn(), 0));
        DbStatement statement(db);
        Rows rows;
        if (RunStatement(db, statement.handle(), "%s", text.c_str()) != kStatementDone) return {{"failed"}};
        const SQLSMALLINT columns = columnCount;
        while (qv::odbc::OdbcSucceeded(db.api()->SQLFetch(statement.handle()))) {
            std::vector<std::string> row;
            for (SQLUSMALLINT c = 1; c <= columns; ++c) {
                char value[300] = {};
                SQLLEN length = 0;
                db.api()->SQLGetData(statement.handle(), c, SQL_C_CHAR, value, sizeof value, &length);
                row.push_back(length == SQL_NULL_DATA ? "NULL" : value);
            }
            rows.push_back(row);
        }
        return rows;
    }
    // The statements here name their columns: the caller gives their count.
    Rows Select(const std::string& text, SQLSMALLINT columns) {
        columnCount = columns;
        return Query(text);
    }
    std::string Count(const char* role) { return Select("SELECT count(*) FROM " + T(role), 1).at(0).at(0); }
    void Run(const std::string& text) {
        DbConnection db;
        ASSERT_TRUE(db.Open(conn(), 0));
        DbStatement statement(db);
        ASSERT_EQ(kStatementDone, RunStatement(db, statement.handle(), "%s", text.c_str()));
    }
    int32_t Import(WarehouseRecord r) { return Warehouse_Import(&r); }

    whtest::DataSource source{GetParam()};
    qvtest::TempDir app;
    whtest::TraceFile trace;
    std::string set = whtest::UniqueName("Imp");
    SQLSMALLINT columnCount = 1;
};

TEST_P(ImportTest, TextsBecomeIdsOfTheirDimensions) {
    ASSERT_EQ(0, Import(Hit(1000, "Client.Example", "Alice", "Mozilla/5.0 (X11)")));
    ASSERT_EQ(0, Import(Hit(1001, "client.example", "ALICE", "mozilla/5.0 (x11)", "404", "3000000000")));
    ASSERT_EQ(0, Import(Hit(1002, "o'brien", "O'Neil", "Agent 'q'", "abc", " -12x")));
    ASSERT_EQ(0, Import(Hit(4000000000u, "", "", "", "", "")));
    // A text that fills its field without a terminator is cut within it.
    WarehouseRecord full = Hit(1003, "h", "u", "a");
    std::memset(full.host, 'H', sizeof full.host);
    ASSERT_EQ(0, Warehouse_Import(&full));
    EXPECT_EQ(sizeof full.host - 1, std::strlen(full.host));
    EXPECT_EQ(0, Warehouse_Done());
    EXPECT_NE(std::string::npos, trace.Text().find("WAREHOUSE: Done: nRecords= 5,")) << trace.Text();

    const Rows hits = Select("SELECT ho.\"name\", u.\"name\", a.\"name\", h.\"status_id\", h.\"size_id\" FROM " +
                                 T("hit") + " h JOIN " + T("host") + " ho ON ho.\"id\" = h.\"host_id\" JOIN " +
                                 T("user") + " u ON u.\"id\" = h.\"user_id\" JOIN " + T("agent") +
                                 " a ON a.\"id\" = h.\"agent_id\" ORDER BY h.\"id\"",
                             5);
    const Rows expected{{"client.example", "alice", "Mozilla/5.0 (X11)", "200", "100"},
                        {"client.example", "alice", "mozilla/5.0 (x11)", "404", "3000000000"},
                        {"o`brien", "o`neil", "Agent `q`", "0", "-12"},
                        {"-", "-", "-", "0", "0"},
                        {std::string(99, 'h'), "u", "a", "200", "100"}};
    EXPECT_EQ(expected, hits);
    EXPECT_EQ("4", Count("user")) << "alice, o`neil, the empty name and u";
    EXPECT_EQ("5", Count("agent")) << "agents keep their case";
    // Every hit has an id for each of its texts (the empty ones as "-").
    EXPECT_EQ("0", Select("SELECT count(*) FROM " + T("hit") +
                              " WHERE \"host_id\" = 0 OR \"user_id\" = 0 OR \"server_id\" = 0 OR \"machine_id\" = 0 OR "
                              "\"method_id\" = 0 OR \"url_id\" = 0 OR \"query_id\" = 0 OR \"protocol_id\" = 0 OR "
                              "\"referer_id\" = 0 OR \"agent_id\" = 0 OR \"cookie_id\" = 0",
                          1)[0][0]);
    // Times are stored as UTC, past 2038 too.
    const std::string late = Select("SELECT \"datetime_id\" FROM " + T("hit") + " WHERE \"status_id\" = 0 AND "
                                    "\"size_id\" = 0", 1).at(0).at(0);
    EXPECT_EQ(postgres() ? "2096-10-02 07:06:40" : "4000000000", late);
    EXPECT_EQ(-1, Import(Hit(1, "a", "b", "c"))) << "no session after Warehouse_Done";
}

TEST_P(ImportTest, DoneRightAfterInitWritesNothing) {
    EXPECT_EQ(0, Warehouse_Done());
    EXPECT_NE(std::string::npos, trace.Text().find("WAREHOUSE: Done: nRecords= 0,")) << trace.Text();
    EXPECT_EQ("0", Count("hit"));
    EXPECT_EQ("0", Count("host"));
    EXPECT_EQ(-1, Import(Hit(1, "a", "b", "c")));
    EXPECT_EQ(-1, Warehouse_Abort());
}

TEST_P(ImportTest, TheLockHoldsAcrossTriesAndUnlockClearsIt) {
    std::vector<uint32_t> pauses;
    SetLockPause([&](uint32_t ms) { pauses.push_back(ms); });
    EXPECT_EQ(10, Warehouse_Lock(0));
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(130, Warehouse_Lock(0)) << "the row is there: taken by an importer";
    EXPECT_EQ(std::vector<uint32_t>(kLockTries - 1, 1000), pauses);
    EXPECT_NE(std::string::npos, trace.Text().find("WAREHOUSE: " + set + " is locked!\n"));
    EXPECT_EQ(10, Warehouse_UnLock(0));
    EXPECT_EQ(10, Warehouse_UnLock(0)) << "unlocking an unlocked data set";
    EXPECT_EQ(10, Warehouse_Lock(0));
    EXPECT_EQ(0, Warehouse_Done());
    EXPECT_EQ("1", Count("lock")) << "the lock outlives the session";
    for (int32_t result : {Warehouse_Lock(0), Warehouse_UnLock(0), Warehouse_CheckFileTimes(0, "log", 1, 2, 1),
                           Warehouse_CheckFileTimes(0, "log", 1, 2, 0)})
        EXPECT_EQ(150, result);
}

// The pause an importer run as another program takes between two tries:
// the setting may only shorten it.
TEST(LockPause, TheSettingOnlyShortensThePause) {
    const struct {
        const char* setting;
        uint32_t milliseconds;
    } cases[] = {{nullptr, 1000}, {"", 1000},    {"0", 0},       {"5", 5},        {"1000", 1000},
                 {"1001", 1000},  {"99999", 1000}, {"-1", 1000}, {"10ms", 1000}, {" 5", 1000}};
    for (const auto& c : cases)
        EXPECT_EQ(c.milliseconds, LockPauseMilliseconds(c.setting)) << (c.setting ? c.setting : "(none)");
}

TEST_P(ImportTest, RangesOfALogAreCheckedAndRecorded) {
    const char* log = "/var/log/it's access.log";  // an apostrophe is only a character
    ASSERT_EQ(10, Warehouse_CheckFileTimes(0, log, 100, 200, 1));
    EXPECT_EQ("0", Count("master")) << "check-only never writes";
    ASSERT_EQ(10, Warehouse_CheckFileTimes(0, log, 100, 200, 0));
    struct Case {
        uint32_t starting, ending;
        int32_t answer;
    };
    // Only a range inside a recorded one is imported whole; one that meets
    // it and goes past it holds new records (a log that grew).
    for (const Case& c : std::vector<Case>{{200, 300, 10},  // touches the end
                                           {50, 100, 10},   // touches the start
                                           {150, 160, 140},  // inside
                                           {100, 200, 140},  // the same
                                           {0, 4000000000u, 10},
                                           {50, 99, 10},
                                           {201, 300, 10}}) {
        SCOPED_TRACE(std::to_string(c.starting) + "-" + std::to_string(c.ending));
        EXPECT_EQ(c.answer, Warehouse_CheckFileTimes(0, log, c.starting, c.ending, 1));
    }
    EXPECT_EQ((Rows{{"100", "200"}}), Select("SELECT \"starting\", \"ending\" FROM " + T("master"), 2));
    EXPECT_EQ(140, Warehouse_CheckFileTimes(0, log, 150, 160, 0));
    EXPECT_EQ(10, Warehouse_CheckFileTimes(0, log, 50, 99, 0));
    EXPECT_EQ((Rows{{"50", "200"}}), Select("SELECT \"starting\", \"ending\" FROM " + T("master"), 2))
        << "a range before the stored one moves its start only";
    EXPECT_EQ(10, Warehouse_CheckFileTimes(0, log, 300, 4000000000u, 0));
    EXPECT_EQ((Rows{{"50", "4000000000"}}), Select("SELECT \"starting\", \"ending\" FROM " + T("master"), 2));
    // A gap between two recorded ranges was not imported; the master row
    // covers them all.
    const char* other = "other.log";
    ASSERT_EQ(10, Warehouse_CheckFileTimes(0, other, 100, 200, 0));
    ASSERT_EQ(10, Warehouse_CheckFileTimes(0, other, 300, 400, 0));
    EXPECT_EQ(10, Warehouse_CheckFileTimes(0, other, 150, 350, 1)) << "meets both, the gap is new";
    EXPECT_EQ(140, Warehouse_CheckFileTimes(0, other, 300, 350, 1));
    EXPECT_EQ(10, Warehouse_CheckFileTimes(0, other, 201, 299, 1));
    EXPECT_EQ(10, Warehouse_CheckFileTimes(0, other, 250, 260, 0));
    EXPECT_EQ(140, Warehouse_CheckFileTimes(0, other, 255, 255, 1));
    EXPECT_EQ((Rows{{"100", "400"}}), Select("SELECT \"starting\", \"ending\" FROM " + T("master") +
                                                 " WHERE \"name\" = 'other.log'", 2));
    EXPECT_EQ((Rows{{"100", "200"}, {"250", "260"}, {"300", "400"}}),
              Select("SELECT \"starting\", \"ending\" FROM " + T("range") +
                         " WHERE \"name\" = 'other.log' ORDER BY \"starting\"",
                     2));
    const std::string longName(kMaxLogName, 'x');
    EXPECT_EQ(10, Warehouse_CheckFileTimes(0, longName.c_str(), 1, 2, 0));
    EXPECT_EQ(-1, Warehouse_CheckFileTimes(0, (longName + "y").c_str(), 1, 2, 0));
    EXPECT_EQ(-1, Warehouse_CheckFileTimes(0, nullptr, 1, 2, 1));
    EXPECT_EQ("3", Count("master"));
}

// A log that grew: only its records after its recorded range are new, and
// of its recorded last second only those past the ones counted there. A
// log of another name (another server's, or the next log starting in that
// same second) is imported whole.
TEST_P(ImportTest, AGrownLogAddsOnlyItsNewRecordsAndTheBoundarySecondIsCounted) {
    auto importLog = [&](const char* name, std::vector<uint32_t> times, std::vector<int32_t> answers) {
        SCOPED_TRACE(name);
        ASSERT_EQ(10, Warehouse_CheckFileTimes(0, name, times.front(), times.back(), 1));
        for (size_t i = 0; i < times.size(); ++i) {
            WarehouseRecord r = Hit(times[i], ("h" + std::to_string(i)).c_str(), name, "a");
            EXPECT_EQ(answers[i], Warehouse_Import(&r)) << i;
        }
        ASSERT_EQ(10, Warehouse_CheckFileTimes(0, name, times.front(), times.back(), 0));
    };
    importLog("web1 a", {100, 101, 102, 102}, {0, 0, 0, 0});
    EXPECT_EQ((Rows{{"100", "102", "2"}}),
              Select("SELECT \"starting\", \"ending\", \"ending_count\" FROM " + T("range"), 3));
    // Grown by a third record in its last second and one after.
    importLog("web1 a", {100, 101, 102, 102, 102, 103}, {140, 140, 140, 140, 0, 0});
    EXPECT_EQ((Rows{{"100", "103", "1"}}),
              Select("SELECT \"starting\", \"ending\", \"ending_count\" FROM " + T("range"), 3));
    // The same log again, renamed or packed: nothing new.
    EXPECT_EQ(140, Warehouse_CheckFileTimes(0, "web1 a", 100, 103, 1));
    // The next log, beginning in the last second of the one before, and
    // another server's log of the same times.
    importLog("web1 b", {103, 103, 104}, {0, 0, 0});
    importLog("web2 a", {100, 101, 102, 102}, {0, 0, 0, 0});
    ASSERT_EQ(0, Warehouse_Done());
    EXPECT_EQ("13", Count("hit"));
    EXPECT_EQ((Rows{{"web1 a", "6"}, {"web1 b", "3"}, {"web2 a", "4"}}),
              Select("SELECT u.\"name\", count(*) FROM " + T("hit") + " h JOIN " + T("user") +
                         " u ON u.\"id\" = h.\"user_id\" GROUP BY u.\"name\" ORDER BY 1",
                     2));
}

// A data set made before the records of a range's last second were
// counted: Warehouse_Init gives its range table the column, and its ranges
// count every record of their last second as imported.
TEST_P(ImportTest, ARangeTableWithoutTheCountGetsItAndItsRangesCoverTheirLastSecond) {
    ASSERT_EQ(0, Warehouse_Done());
    Run("DROP TABLE " + T("range"));
    Run("CREATE TABLE " + T("range") + " ( \"name\" varchar(300) NOT NULL, \"starting\" bigint NOT NULL, "
        "\"ending\" bigint NOT NULL )");
    Run("INSERT INTO " + T("range") + " VALUES ( 'old.log', 100, 200 )");
    ASSERT_EQ(0, Warehouse_Init(conn(), set.c_str()));
    EXPECT_EQ((Rows{{"old.log", "NULL"}}), Select("SELECT \"name\", \"ending_count\" FROM " + T("range"), 2));
    ASSERT_EQ(10, Warehouse_CheckFileTimes(0, "old.log", 100, 201, 1));
    for (uint32_t t : {150u, 200u, 200u}) EXPECT_EQ(140, Import(Hit(t, "h", "u", "a"))) << t;
    EXPECT_EQ(0, Import(Hit(201, "h", "u", "a")));
    ASSERT_EQ(10, Warehouse_CheckFileTimes(0, "old.log", 100, 201, 0));
    EXPECT_EQ((Rows{{"100", "201", "1"}}),
              Select("SELECT \"starting\", \"ending\", \"ending_count\" FROM " + T("range"), 3));
    EXPECT_EQ("1", Count("hit"));
}

TEST_P(ImportTest, ALogRecordedBeforeRangesWereKeptIsJudgedByItsCoveringRange) {
    Run("INSERT INTO " + T("master") + " ( \"name\", \"starting\", \"ending\", \"status\" ) VALUES ( 'old.log', 100, "
        "200, 10 )");
    EXPECT_EQ(140, Warehouse_CheckFileTimes(0, "old.log", 150, 150, 1));
    EXPECT_EQ(10, Warehouse_CheckFileTimes(0, "old.log", 300, 400, 0));
    EXPECT_EQ((Rows{{"100", "400"}}), Select("SELECT \"starting\", \"ending\" FROM " + T("master"), 2));
    EXPECT_EQ(10, Warehouse_CheckFileTimes(0, "old.log", 150, 150, 1)) << "its recorded ranges decide from now on";
}

TEST_P(ImportTest, AFailedWriteRollsTheLogBackAndFailsTheSession) {
    ASSERT_EQ(0, Import(Hit(100, "a", "u", "x")));
    ASSERT_EQ(10, Warehouse_CheckFileTimes(0, "first.log", 100, 100, 0));
    // The next log's new host name cannot be written.
    Run("DROP TABLE " + T("host"));
    ASSERT_EQ(0, Import(Hit(200, "b", "v", "y")));
    trace.Clear();
    EXPECT_EQ(-1, Warehouse_CheckFileTimes(0, "second.log", 200, 200, 0));
    EXPECT_NE(std::string::npos, trace.Text().find("import failed")) << trace.Text();
    EXPECT_EQ(-1, Import(Hit(300, "c", "w", "z")));
    EXPECT_EQ(-1, Warehouse_CheckFileTimes(0, "third.log", 300, 300, 0));
    EXPECT_EQ(-1, Warehouse_Done());
    EXPECT_EQ("1", Count("hit"));
    EXPECT_EQ("1", Count("user")) << "the second log's names are rolled back";
    EXPECT_EQ((Rows{{"first.log"}}), Select("SELECT \"name\" FROM " + T("master"), 1));
    // The next session starts afresh.
    Run("DROP TABLE " + T("hit"));
    ASSERT_EQ(0, Warehouse_Init(conn(), set.c_str()));
    ASSERT_EQ(0, Import(Hit(200, "b", "v", "y")));
    EXPECT_EQ(0, Warehouse_Done());
    EXPECT_EQ("1", Count("hit")) << "made again by Warehouse_Init";
    EXPECT_EQ((Rows{{"b"}}), Select("SELECT \"name\" FROM " + T("host"), 1));
}

TEST_P(ImportTest, AbortRollsBackTheOpenLog) {
    ASSERT_EQ(0, Import(Hit(100, "a", "u", "x")));
    ASSERT_EQ(10, Warehouse_CheckFileTimes(0, "first.log", 100, 100, 0));
    ASSERT_EQ(0, Import(Hit(200, "b", "v", "y")));
    EXPECT_EQ(0, Warehouse_Abort());
    EXPECT_NE(std::string::npos, trace.Text().find("WAREHOUSE: ABORT!\n"));
    EXPECT_EQ("1", Count("hit"));
    EXPECT_EQ(-1, Import(Hit(300, "c", "w", "z")));
}

TEST_P(ImportTest, TheRecordFilterComesOnlyFromItsFolderAndOnlyWhenComplete) {
    struct Case {
        const char* folder;  // under the test plug-ins; empty: a folder without the filter
        bool used;
    };
    for (const Case& c : std::vector<Case>{{"", false}, {"hrp_xlt_noclose", false}, {"hrp_xlt", true}}) {
        SCOPED_TRACE(c.folder);
        ASSERT_EQ(0, Warehouse_Done());
        const std::string table = whtest::UniqueName("Filter");
        SetFilterPluginFolder(*c.folder ? qvtest::TestPluginDir() + "/" + c.folder : app.path());
        trace.Clear();
        ASSERT_EQ(0, Warehouse_Init(conn(), table.c_str()));
        EXPECT_EQ(c.used, FilterPluginLoaded());
        ASSERT_EQ(0, Import(Hit(1, "a", "drop", "x")));
        ASSERT_EQ(0, Import(Hit(2, "b", "keep", "y")));
        ASSERT_EQ(0, Warehouse_Done());
        EXPECT_NE(std::string::npos, trace.Text().find(c.used ? "nRecords= 1," : "nRecords= 2,")) << trace.Text();
        const std::string hit = "\"" + TableName(table, "hit") + "\"", server = "\"" + TableName(table, "server") + "\"";
        const Rows expected = c.used ? Rows{{"filtered"}} : Rows{{"www"}, {"www"}};
        EXPECT_EQ(expected,
                  Select("SELECT s.\"name\" FROM " + hit + " h JOIN " + server +
                             " s ON s.\"id\" = h.\"server_id\" ORDER BY h.\"id\"",
                         1));
        if (c.used) {
            EXPECT_EQ("1", Select("SELECT count(*) FROM \"" + TableName(table, "user") + "\"", 1)[0][0]) << "only the kept user";
        }
        ASSERT_EQ(0, Warehouse_Init(conn(), set.c_str()));
    }
    SetFilterPluginFolder("");
}

TEST_P(ImportTest, TheMultiRowWriterWritesTheSameRowsAsTheOneByOneWriter) {
    const size_t count = 2 * kRowsPerInsert + 7;  // two whole groups and a rest
    auto importInto = [&](const std::string& table) {
        ASSERT_EQ(0, Warehouse_Init(conn(), table.c_str()));
        for (size_t i = 0; i < count; ++i) {
            const std::string host = "h" + std::to_string(i % 13);
            ASSERT_EQ(0, Import(Hit(static_cast<uint32_t>(1000 + i * 7), host.c_str(), i % 2 ? "a" : "b", "x", "200",
                                    std::to_string(i * 1000003).c_str())));
        }
        ASSERT_EQ(0, Warehouse_Done());
    };
    auto rows = [&](const std::string& table) {
        const std::string hit = "\"" + TableName(table, "hit") + "\"", host = "\"" + TableName(table, "host") + "\"";
        return Select("SELECT o.\"name\", h.\"datetime_id\", h.\"size_id\" FROM " + hit + " h JOIN " + host +
                          " o ON o.\"id\" = h.\"host_id\" ORDER BY h.\"id\"",
                      3);
    };
    ASSERT_EQ(0, Warehouse_Done());
    const std::string single = whtest::UniqueName("Single"), multi = whtest::UniqueName("Multi");
    importInto(single);
    qvtest::WriteFile(app / "quorvane.ini", "[main]\nUseBCP=1\n");
    trace.Clear();
    importInto(multi);
    EXPECT_NE(std::string::npos, trace.Text().find("Warehouse: Using fast BCP support\n"));
    const Rows written = rows(multi);
    EXPECT_EQ(count, written.size());
    EXPECT_EQ(rows(single), written);
}

TEST_P(ImportTest, NewNamesInBlocksGetTheIdsOfTheirOwnTexts) {
    // A first log leaves some names in the table; the next session starts
    // with empty caches, so those names are new to it but not to the table.
    for (uint32_t i = 0; i < 300; i += 3)
        ASSERT_EQ(0, Import(Hit(1, ("h" + std::to_string(i)).c_str(), "u", "a")));
    ASSERT_EQ(0, Import(Hit(1, "-", "u", "a")));
    ASSERT_EQ(0, Warehouse_Done());
    ASSERT_EQ(0, Warehouse_Init(conn(), set.c_str()));
    // Two whole blocks and a rest, in an order the names do not sort in; the
    // empty text and "-" are stored as one name.
    const size_t count = 2 * kNamesPerBlock + 7;
    Rows expected;
    for (size_t i = 0; i < count; ++i) {
        const std::string host = i == 10 ? "" : i == 20 ? "-" : "h" + std::to_string((i * 7919) % count);
        ASSERT_EQ(0, Import(Hit(2, host.c_str(), "u", "a")));
        expected.push_back({host.empty() ? "-" : host});
    }
    ASSERT_EQ(0, Warehouse_Done());
    EXPECT_EQ(expected, Select("SELECT ho.\"name\" FROM " + T("hit") + " h JOIN " + T("host") +
                                   " ho ON ho.\"id\" = h.\"host_id\" WHERE h.\"datetime_id\" = " +
                                   (postgres() ? "'1970-01-01 00:00:02'" : "2") + " ORDER BY h.\"id\"",
                               1));
    // Each text once: the 1005 distinct host names and "-".
    EXPECT_EQ((Rows{{std::to_string(count - 1), std::to_string(count - 1)}}),
              Select("SELECT count(*), count(DISTINCT \"name\") FROM " + T("host"), 2));
}

TEST_P(ImportTest, NewNamesAfterABlockThatMetAKnownNameGetTheIdsOfTheirOwnTexts) {
    // The last name of the next session's first block is in the table
    // already: the block's insert skips it (in SQLite after the ids of the
    // others, using up one), and the next block, of new names only, takes
    // the ids that follow.
    auto host = [](size_t i) {
        char text[16];
        std::snprintf(text, sizeof text, "n%04zu", i);
        return std::string(text);
    };
    ASSERT_EQ(0, Import(Hit(1, host(kNamesPerInsert - 1).c_str(), "u", "a")));
    ASSERT_EQ(0, Warehouse_Done());
    ASSERT_EQ(0, Warehouse_Init(conn(), set.c_str()));
    const size_t count = kNamesPerInsert + 100;
    Rows expected;
    for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(0, Import(Hit(2, host(i).c_str(), "u", "a")));
        expected.push_back({host(i)});
    }
    ASSERT_EQ(0, Warehouse_Done());
    EXPECT_EQ(expected, Select("SELECT ho.\"name\" FROM " + T("hit") + " h JOIN " + T("host") +
                                   " ho ON ho.\"id\" = h.\"host_id\" WHERE h.\"datetime_id\" = " +
                                   (postgres() ? "'1970-01-01 00:00:02'" : "2") + " ORDER BY h.\"id\"",
                               1));
    const std::string all = std::to_string(count);
    EXPECT_EQ((Rows{{all, all}}), Select("SELECT count(*), count(DISTINCT \"name\") FROM " + T("host"), 2));
}

TEST_P(ImportTest, TextsKeepTheirBytesAndIdsRunOnAcrossBothWriters) {
    // Texts a list of values could take for something else; the agent keeps
    // its case, so "NULL" stays a text.
    const std::vector<std::string> hosts = {"a\"b", "back\\slash", "a,b", "{x}", "null", " lead", "tab\there",
                                            "\xc3\xbcn\xc3\xaf", "\\\"", "", "-", "a\"b"};
    const std::vector<std::string> agents = {"NULL", "Null", "{}", "\"", "x", "x", "x", "x", "x", "x", "x", "x"};
    Rows expected;
    uint32_t time = 100;
    auto importAll = [&](const char* useBcp, const std::string& suffix) {
        qvtest::WriteFile(app / "quorvane.ini", std::string("[main]\nUseBCP=") + useBcp + "\n");
        ASSERT_EQ(0, Warehouse_Init(conn(), set.c_str()));
        for (size_t i = 0; i < hosts.size(); ++i) {
            const std::string host = i % 3 == 2 ? hosts[i] + suffix : hosts[i];
            ASSERT_EQ(0, Import(Hit(time++, host.c_str(), "u", agents[i].c_str())));
            expected.push_back({host.empty() ? "-" : host, agents[i]});
        }
        ASSERT_EQ(0, Warehouse_Done());
    };
    // Many rows per statement, one per statement, then many again, into one
    // data set: the ids of either writer follow the other's.
    ASSERT_EQ(0, Warehouse_Done());
    importAll("1", "");
    importAll("0", "+");
    importAll("1", "*");
    EXPECT_EQ(expected, Select("SELECT ho.\"name\", a.\"name\" FROM " + T("hit") + " h JOIN " + T("host") +
                                   " ho ON ho.\"id\" = h.\"host_id\" JOIN " + T("agent") +
                                   " a ON a.\"id\" = h.\"agent_id\" ORDER BY h.\"id\"",
                               2));
    const std::string all = std::to_string(expected.size());
    EXPECT_EQ((Rows{{all, all, "1", all}}),
              Select("SELECT count(*), count(DISTINCT \"id\"), min(\"id\"), max(\"id\") FROM " + T("hit"), 4));
    // Each stored text once: 10 of the first run ("" and "-" are one), 4
    // new ones in each later run; numbered without a gap where new names
    // take their ids as a block.
    const Rows names = Select("SELECT count(*), count(DISTINCT \"name\"), max(\"id\") FROM " + T("host"), 3);
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ("18", names[0][0]);
    EXPECT_EQ(names[0][0], names[0][1]);
    if (postgres()) {
        EXPECT_EQ(names[0][0], names[0][2]);
    }
}

// Bytes a log decoded from a single-byte code page: both databases take
// them, percent-encoded alike, and the log commits.
TEST_P(ImportTest, TextsThatAreNotUtf8AreStoredPercentEncoded) {
    WarehouseRecord r = Hit(100, "h\xe9", "Jos\xe9", "Agent \xe9\xc3\xbc");
    std::strcpy(r.url, "/\xe8\xf1\xef.html");
    std::strcpy(r.query, "q=\xe8");
    ASSERT_EQ(0, Warehouse_Import(&r));
    ASSERT_EQ(0, Import(Hit(101, "h\xc3\xa9", "u", "a")));
    ASSERT_EQ(10, Warehouse_CheckFileTimes(0, "cp1251.log", 100, 101, 0));
    ASSERT_EQ(0, Warehouse_Done());
    EXPECT_EQ((Rows{{"h%e9", "jos%e9", "/%e8%f1%ef.html", "q=%e8", "Agent %E9\xc3\xbc"}, {"h\xc3\xa9", "u", "/index.html", "-", "a"}}),
              Select("SELECT ho.\"name\", u.\"name\", ur.\"name\", q.\"name\", a.\"name\" FROM " + T("hit") +
                         " h JOIN " + T("host") + " ho ON ho.\"id\" = h.\"host_id\" JOIN " + T("user") +
                         " u ON u.\"id\" = h.\"user_id\" JOIN " + T("url") + " ur ON ur.\"id\" = h.\"url_id\" JOIN " +
                         T("agent") + " a ON a.\"id\" = h.\"agent_id\" LEFT JOIN " + T("query") +
                         " q ON q.\"id\" = h.\"query_id\" ORDER BY h.\"id\"",
                     5));
}

auto SourceLabel = [](const ::testing::TestParamInfo<Source>& info) { return whtest::SourceName(info.param); };
INSTANTIATE_TEST_SUITE_P(Drivers, ImportTest, ::testing::Values(Source::Sqlite, Source::Postgres), SourceLabel);

// The long runs on the embedded database only.
class ImportBatchTest : public ImportTest {};

TEST_P(ImportBatchTest, The50000thRecordWritesABatchInsideItsOwnCall) {
    const ImportBatch& batch = TheImportSession().batch;
    for (uint32_t i = 1; i < kBatchRecords; ++i) ASSERT_EQ(0, Import(Hit(i, "h", "u", "a")));
    EXPECT_EQ(kBatchRecords - 1, batch.bufferedRows());
    ASSERT_EQ(0, Import(Hit(kBatchRecords, "h", "u", "a")));
    EXPECT_EQ(0u, batch.bufferedRows());
    ASSERT_EQ(0, Import(Hit(kBatchRecords + 1, "h", "u", "a")));
    EXPECT_EQ(1u, batch.bufferedRows());
    EXPECT_EQ(0, Warehouse_Done());
    EXPECT_EQ(std::to_string(kBatchRecords + 1), Count("hit"));
}

// Written rows keep the embedded database's write lock until the rollback:
// the abort rolls back first, then gives the data set's lock back.
TEST_P(ImportBatchTest, AnAbortAfterWrittenRowsGivesTheLockBack) {
    ASSERT_EQ(10, Warehouse_Lock(0));
    for (uint32_t i = 1; i <= kBatchRecords + 1; ++i) ASSERT_EQ(0, Import(Hit(i, "h", "u", "a")));
    ASSERT_EQ(0u + 1, TheImportSession().batch.bufferedRows()) << "a batch was written";
    trace.Clear();
    EXPECT_EQ(0, Warehouse_Abort());
    EXPECT_EQ(std::string::npos, trace.Text().find("locked")) << trace.Text();
    EXPECT_EQ("0", Count("lock"));
    EXPECT_EQ("0", Count("hit"));
    ASSERT_EQ(0, Warehouse_Init(conn(), set.c_str()));
    int tries = 0;
    SetLockPause([&](uint32_t) { ++tries; });
    EXPECT_EQ(10, Warehouse_Lock(0));
    EXPECT_EQ(0, tries);
    EXPECT_EQ(10, Warehouse_UnLock(0));
}

TEST_P(ImportBatchTest, ACacheThatOutgrewItsLimitStartsAgainAndIdsStayRight) {
    DimensionCache& hosts = TheImportSession().batch.cache(0);
    for (size_t i = 0; i <= kCacheLimit; ++i) ASSERT_EQ(0, Import(Hit(1, ("h" + std::to_string(i)).c_str(), "u", "a")));
    EXPECT_EQ(kCacheLimit + 1, hosts.lastProvisional());
    ASSERT_EQ(10, Warehouse_CheckFileTimes(0, "one.log", 1, 1, 0));
    EXPECT_EQ(0u, hosts.size());
    EXPECT_EQ(1u, TheImportSession().batch.cache(1).size()) << "a small cache keeps its names";
    // Known names and a new one after the cache was emptied.
    ASSERT_EQ(0, Import(Hit(2, "h5000", "u", "a")));
    EXPECT_EQ(1u, hosts.lastProvisional());
    ASSERT_EQ(0, Import(Hit(2, "new", "u", "a")));
    ASSERT_EQ(0, Import(Hit(2, "h0", "u", "a")));
    EXPECT_EQ(0, Warehouse_Done());
    EXPECT_EQ((Rows{{"h5000"}, {"new"}, {"h0"}}),
              Select("SELECT ho.\"name\" FROM " + T("hit") + " h JOIN " + T("host") +
                         " ho ON ho.\"id\" = h.\"host_id\" WHERE h.\"datetime_id\" = 2 ORDER BY h.\"id\"",
                     1));
    EXPECT_EQ(std::to_string(kCacheLimit + 2), Count("host"));
}

INSTANTIATE_TEST_SUITE_P(Embedded, ImportBatchTest, ::testing::Values(Source::Sqlite), SourceLabel);

}  // namespace import_test
}  // namespace
