// Opening and closing an import session: the data set made or kept, one
// session at a time, names refused before any SQL, creation failures found.
#include "warehouse/ImportSession.h"

#include <gtest/gtest.h>

#include "platform/eventloop/EventLoop.h"
#include "warehouse/RunStatement.h"
#include "warehouse/Schema.h"
#include "warehouse/WarehouseTestSources.h"
#include "zanthor/Warehouse.h"

namespace {
namespace import_session_test {

using namespace warehouse;
using whtest::Source;

// Exercises the opening, closing and resetting of a data set through the public Warehouse calls,
// once per database driver. Each test drives the process-wide session by Warehouse_Init and
// Warehouse_Done, then judges the outcome from outside: the helpers look at the database over
// short-lived connections of their own, and the trace file shows which messages were written.
// Since the session outlives a test object, every test must leave it closed, which the fixture's
// teardown sees to. Data set names are made per test, so tests on a shared server do not meet each
// other's tables.
class ImportSessionTest : public ::testing::TestWithParam<Source> {
protected:
    void SetUp() override {
        if (!source.why().empty()) GTEST_SKIP() << source.why();
        SetSuiteIniPath(app / "quorvane.ini");
    }
    // GoogleTest runs this even when SetUp skipped or a test stopped early, so the call may find
    // no session; its answer is ignored for that reason. The session is closed first, while the
    // ini path, the data source and the temporary folder still exist.
    void TearDown() override {
        Warehouse_Done();
        SetSuiteIniPath("");
    }
    bool postgres() const { return GetParam() == Source::Postgres; }
    const char* conn() const { return source.connection().c_str(); }
    std::vector<std::string> Present(const std::string& dataSet) {
        DbConnection db;
        EXPECT_TRUE(db.Open(conn(), 0));
        return PresentTables(db, dataSet);
    }
    // The text goes in as an argument of "%s", so a percent sign in it is not taken for a format.
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with the
    // failure recorded.
    void Run(const std::string& text) {
        DbConnection db;
        ASSERT_TRUE(db.Open(conn(), 0));
        DbStatement statement(db);
        ASSERT_EQ(kStatementDone, RunStatement(db, statement.handle(), "%s", text.c_str()));
    }
    // Answers -1 when the statement fails, for example on a table that is not there, so a missing
    // table cannot pass for an empty one, which gives 0.
    int Count(const std::string& table) {
        DbConnection db;
        EXPECT_TRUE(db.Open(conn(), 0));
        DbStatement statement(db);
        if (RunStatement(db, statement.handle(), "SELECT count(*) FROM \"%s\"", table.c_str()) != kStatementDone)
            return -1;
        SQLINTEGER n = -1;
        SQLLEN length = 0;
        db.api()->SQLFetch(statement.handle());
        db.api()->SQLGetData(statement.handle(), 1, SQL_C_SLONG, &n, 0, &length);
        return n;
    }

    whtest::DataSource source{GetParam()};
    qvtest::TempDir app;
    whtest::TraceFile trace;
    std::string set = whtest::UniqueName("Init");
};

TEST_P(ImportSessionTest, InitMakesTheDataSetAndDoneClosesTheSession) {
    ASSERT_EQ(0, Warehouse_Init(conn(), set.c_str()));
    EXPECT_EQ(DataSetTables(set), Present(set));
    const std::string t = trace.Text();
    EXPECT_NE(std::string::npos, t.find(postgres() ? "Warehouse: PostgreSQL ODBC Driver\n" : "Warehouse: SQLite ODBC Driver\n")) << t;
    EXPECT_NE(std::string::npos, t.find("Create Tables: ")) << t;
    EXPECT_EQ(0, Warehouse_Done());
    EXPECT_NE(std::string::npos, trace.Text().find("WAREHOUSE: Done: nRecords= 0, Elapsed= ")) << trace.Text();
    // The first Warehouse_Done closed the session, so a second one has nothing to close and
    // answers -1.
    EXPECT_EQ(-1, Warehouse_Done());
    EXPECT_EQ(std::string::npos, trace.Text().find(qvtest::PostgresCluster::kPassword));
}

TEST_P(ImportSessionTest, ASecondInitKeepsEveryRow) {
    ASSERT_EQ(0, Warehouse_Init(conn(), set.c_str()));
    ASSERT_EQ(0, Warehouse_Done());
    // The rows are put in between the two sessions over a separate connection. Were the second
    // Warehouse_Init to drop and remake a table, its count below would be 0 instead of 1.
    Run("INSERT INTO \"" + TableName(set, "host") + "\" ( \"name\" ) VALUES ( 'h' )");
    Run("INSERT INTO \"" + TableName(set, "master") + "\" ( \"name\", \"starting\", \"ending\", \"status\" ) VALUES ( 'l', 1, 2, 10 )");
    Run("INSERT INTO \"" + TableName(set, "hit") + "\" ( \"host_id\" ) VALUES ( 1 )");
    ASSERT_EQ(0, Warehouse_Init(conn(), set.c_str()));
    ASSERT_EQ(0, Warehouse_Done());
    EXPECT_EQ(1, Count(TableName(set, "host")));
    EXPECT_EQ(1, Count(TableName(set, "master")));
    EXPECT_EQ(1, Count(TableName(set, "hit")));
}

TEST_P(ImportSessionTest, AnOpenSessionAnswersOnlyForItsOwnDataSourceAndDataSet) {
    ASSERT_EQ(0, Warehouse_Init(conn(), set.c_str()));
    // Repeating the same pair answers 0 without opening anything further: the single
    // Warehouse_Done below is enough to let another data set open.
    EXPECT_EQ(0, Warehouse_Init(conn(), set.c_str()));
    trace.Clear();
    const std::string other = whtest::UniqueName("Other");
    EXPECT_EQ(-1, Warehouse_Init(conn(), other.c_str()));
    // One added ";" is enough for a refusal, because connection texts are compared as text and not
    // by what they connect to.
    EXPECT_EQ(-1, Warehouse_Init((source.connection() + ";").c_str(), set.c_str()));
    EXPECT_NE(std::string::npos, trace.Text().find("open for another data source or data set")) << trace.Text();
    EXPECT_TRUE(Present(other).empty());
    EXPECT_EQ(0, Warehouse_Done());
    EXPECT_EQ(0, Warehouse_Init(conn(), other.c_str()));
}

TEST_P(ImportSessionTest, ANameThatIsNotLettersAndDigitsIsRefusedBeforeAnySql) {
    for (const char* bad : {"a_b", "a;b", "a b", "", "x\"; DROP TABLE t; --"}) {
        SCOPED_TRACE(bad);
        trace.Clear();
        EXPECT_EQ(-1, Warehouse_Init(conn(), bad));
        EXPECT_EQ(-1, Warehouse_ResetTables(bad, conn()));
        // A successful opening traces the driver's name, so its absence shows that the name was
        // refused before a driver was detected.
        EXPECT_EQ(std::string::npos, trace.Text().find("ODBC Driver")) << trace.Text();
    }
    EXPECT_EQ(-1, Warehouse_Init(conn(), nullptr));
    EXPECT_EQ(-1, Warehouse_Init(nullptr, set.c_str()));
    EXPECT_EQ(-1, Warehouse_ResetTables(set.c_str(), nullptr));
    // SQLite makes its database file on connecting: no file, no connection.
    if (!postgres()) {
        // Present() and Count() must not be called earlier in this test: their own connection
        // would make the file.
        EXPECT_FALSE(qvtest::FileExists(source.folder() + "warehouse.db"));
    }
}

TEST_P(ImportSessionTest, ATableThatCannotBeCreatedFailsInit) {
    // A view holds the name of the URL table: "IF NOT EXISTS" passes over it,
    // the catalogue finds no such table.
    Run("CREATE VIEW \"" + TableName(set, "url") + "\" AS SELECT 1 AS \"id\"");
    EXPECT_EQ(-1, Warehouse_Init(conn(), set.c_str()));
    EXPECT_NE(std::string::npos, trace.Text().find("Warehouse: table " + TableName(set, "url") + " is missing\n"))
        << trace.Text();
    // A failed Warehouse_Init leaves no session behind, so there is nothing to close.
    EXPECT_EQ(-1, Warehouse_Done());
}

TEST_P(ImportSessionTest, AnUnreachableDataSourceIsABadDsn) {
    // PostgreSQL is reached but turns the password down, while SQLite cannot make its file in a
    // folder that does not exist. The made-up password also serves to check that connection texts
    // stay out of the trace.
    const std::string bad = postgres() ? whtest::SharedCluster().ConnectionWith("wrong-Secret")
                                       : qvtest::SqliteConnection("/nonexistent/folder/warehouse.db");
    EXPECT_EQ(-1, Warehouse_Init(bad.c_str(), set.c_str()));
    EXPECT_NE(std::string::npos, trace.Text().find("Warehouse: Bad DSN\n")) << trace.Text();
    EXPECT_EQ(std::string::npos, trace.Text().find("wrong-Secret")) << trace.Text();
    EXPECT_EQ(-1, Warehouse_ResetTables(set.c_str(), bad.c_str()));
    EXPECT_EQ(-1, Warehouse_Done());
}

TEST_P(ImportSessionTest, ResetRemovesTheDataSetAndSucceedsWhenThereIsNone) {
    ASSERT_EQ(0, Warehouse_Init(conn(), set.c_str()));
    ASSERT_EQ(0, Warehouse_Done());
    // A second data set in the same database shows that the reset picks tables by data set and
    // leaves the neighbour's whole.
    const std::string kept = whtest::UniqueName("Kept");
    ASSERT_EQ(0, Warehouse_Init(conn(), kept.c_str()));
    ASSERT_EQ(0, Warehouse_Done());
    EXPECT_EQ(0, Warehouse_ResetTables(set.c_str(), conn()));
    EXPECT_TRUE(Present(set).empty());
    EXPECT_EQ(DataSetTables(kept), Present(kept));
    // Nothing is left to remove this time, and that still counts as success.
    EXPECT_EQ(0, Warehouse_ResetTables(set.c_str(), conn()));
}

// RunStatement keeps the event loop turning while it waits, so a timer handler can call back into
// the warehouse in the middle of a statement. The handler tries to close, reopen and reset, all of
// which must answer -1, and then posts Escape to cancel the statement. The statement runs on the
// test's own connection, so the refusal does not depend on the session's connections being the
// busy ones.
TEST_P(ImportSessionTest, AHandlerRunWhileAStatementWaitsCannotCloseTheSession) {
    ASSERT_EQ(0, Warehouse_Init(conn(), set.c_str()));
    qv::eventloop::EventLoop& loop = qv::eventloop::TheEventLoop();
    // Starting at 1, a value neither success nor refusal gives here, makes the checks for -1 fail
    // if the handler never ran.
    int32_t done = 1, init = 1, reset = 1;
    qv::eventloop::Target* host =
        loop.Create("host window", [&](qv::eventloop::Target& self, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
            if (message == qv::eventloop::kTimer) {
                // Stopped first, so that the timer does not fire again and repeat the calls.
                loop.KillTimer(&self, 1);
                done = Warehouse_Done();
                init = Warehouse_Init(conn(), "Other");
                reset = Warehouse_ResetTables(set.c_str(), conn());
                // This is what ends the wait: the SQLite query counts an endless recursion and
                // would never finish by itself, and the PostgreSQL one sleeps for 30 seconds.
                loop.Post(loop.Find(kStatementTarget), kKeyDown, kEscapeKey);
            }
            return 0;
        });
    ASSERT_TRUE(loop.SetTimer(host, 1, 100));
    DbConnection db;
    ASSERT_TRUE(db.Open(conn(), 0));
    DbStatement statement(db);
    EXPECT_EQ(kStatementCancelled,
              RunStatement(db, statement.handle(), "%s",
                           postgres() ? "SELECT pg_sleep(30)"
                                      : "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c"));
    // The handler holds references to this test's locals, so its target has to go before they do.
    loop.Destroy(host);
    EXPECT_NE(std::string::npos, trace.Text().find(" <ABORT> ")) << trace.Text();
    EXPECT_EQ(-1, done);
    EXPECT_EQ(-1, init);
    EXPECT_EQ(-1, reset);
    // The session is still open and its tables are all there, so the refused calls changed
    // nothing.
    EXPECT_EQ(0, Warehouse_Done());
    EXPECT_EQ(DataSetTables(set), Present(set));
}

auto SourceLabel = [](const ::testing::TestParamInfo<Source>& info) { return whtest::SourceName(info.param); };
// Each test runs once per driver, with the label as the suffix of its name; GoogleTest needs these
// labels to be distinct and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Drivers, ImportSessionTest, ::testing::Values(Source::Sqlite, Source::Postgres), SourceLabel);

}  // namespace import_session_test
}  // namespace
