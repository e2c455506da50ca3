/*
 * Polls ODBC data sources through RunProbe and checks the result, the message and the event text
 * each poll leaves, against SQLite and, where a cluster can be started, PostgreSQL. The fixture
 * gives each test a fresh database with a two-row table and records the library's reference count,
 * so that a test can tell whether polls gave back what they took. RunOdbc is the path under test;
 * Execute writes through the ODBC API directly, because the probe's own connection is expected to
 * refuse writes. The last two tests need no data source and call the error-summary and
 * single-statement helpers themselves.
 */
#include "cartridge/engine/OdbcProbe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cartridge/engine/MonitorSettings.h"
#include "cartridge/engine/ProbeDispatch.h"
#include "platform/odbc/OdbcLibrary.h"
#include "tests/support/Ci.h"
#include "tests/support/OdbcDataSources.h"
#include "tests/support/TempDir.h"

namespace {
namespace odbc_probe_test {

using namespace qvm;

// Holds copies of what a poll wrote, since the buffers lent to the probe end with RunOdbc.
struct Poll {
    int result;
    std::string message;
    std::string event;
};

// The target, the event string and the message buffer are all local to the call, which lets the
// worker threads of WorkersPollAtOnce run it side by side.
Poll RunOdbc(const std::string& source, const std::string& query, bool withQuery = true,
             const std::string& user = "", const std::string& password = "") {
    ProbeTarget target;
    target.Type = kOdbc;
    target.Host = source;
    target.UserName = user;
    target.Password = password;
    target.EnableODBCQuery = withQuery;
    target.ODBCQuery = query;
    std::string event;
    target.EventMessage = &event;
    // Starts with the text of a good poll. The tests expect it unchanged when the poll succeeds
    // and when only the query fails, and replaced when no connection can be made.
    char message[128] = "0 OK";
    const int result = RunProbe(target, message, sizeof message);
    return {result, message, event};
}

class OdbcProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qvtest::UsePrivateOdbcIni()) QVTEST_SKIP_OUTSIDE_CI("the SQLite ODBC driver is not installed");
        // The process keeps one reference of its own, as the other ODBC
        // users of a program do: the driver manager and the drivers stay
        // loaded between the tests.
        static const bool bound = qv::odbc::LoadODBCLibrary() != nullptr;
        ASSERT_TRUE(bound) << "unixODBC did not bind";
        // Both statics are set once per process, by the first test that gets here: what they take
        // is counted once, and a failure there fails the later tests too.
        static const bool driverLoaded = HoldDriver();
        ASSERT_TRUE(driverLoaded);
        ASSERT_TRUE(LoadOdbcLibrary());
        // Read after the LoadOdbcLibrary call above, so the number includes the reference that
        // TearDown gives back. A test that frees it early must expect one less.
        references_ = qv::odbc::ODBCReferenceCount();
        static int sources = 0;
        // The process id keeps parallel runs apart and the counter keeps the tests of one run
        // apart, as in "QV Monitor 4711-2", so no test reaches another's database.
        name_ = "QV Monitor " + std::to_string(::getpid()) + "-" + std::to_string(++sources);
        database_ = dir_.path() + "monitor.db";
        ASSERT_TRUE(qvtest::AddSqliteDataSource(name_, database_));
        // The database with one table of two rows.
        ASSERT_EQ(RunOdbc(name_, "", false).result, 1);
        Execute("CREATE TABLE visits (id INTEGER, page TEXT)");
        Execute("INSERT INTO visits VALUES (1, 'a'), (2, 'b')");
    }
    // googletest calls this after a failed or skipped SetUp as well, and it also follows the test
    // that has already freed the library, so it can run with nothing loaded.
    void TearDown() override { FreeOdbcLibrary(); }
    // One connection to the SQLite driver open for the process's life, so
    // that the driver manager keeps the driver loaded between the polls.
    static bool HoldDriver() {
        // Neither this reference nor the connection below is given back; an open connection is
        // what keeps the driver in use.
        const qv::odbc::OdbcApi* api = qv::odbc::LoadODBCLibrary();
        SQLHDBC connection = SQL_NULL_HDBC;
        if (!api || !qv::odbc::OdbcSucceeded(
                        api->SQLAllocHandle(SQL_HANDLE_DBC, qv::odbc::ODBCEnvironment(), &connection)))
            return false;
        // Static, so that the directory lasts as long as the connection to the database in it.
        static qvtest::TempDir dir;
        std::string text = qvtest::SqliteConnection(dir.path() + "held.db");
        // SQL_NTS marks the string as null-terminated. SQL_DRIVER_NOPROMPT makes an incomplete
        // connection string fail instead of opening a dialog.
        return qv::odbc::OdbcSucceeded(api->SQLDriverConnect(connection, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                                             SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    }
    // A statement on a writable connection of the test's own.
    void Execute(const std::string& sql) {
        // Takes a reference that the last line of the function gives back, so a completed call
        // leaves the count where the tests expect it.
        const qv::odbc::OdbcApi* api = qv::odbc::LoadODBCLibrary();
        ASSERT_NE(api, nullptr);
        SQLHDBC connection = SQL_NULL_HDBC;
        SQLHSTMT statement = SQL_NULL_HSTMT;
        ASSERT_TRUE(qv::odbc::OdbcSucceeded(
            api->SQLAllocHandle(SQL_HANDLE_DBC, qv::odbc::ODBCEnvironment(), &connection)));
        std::string text = qvtest::SqliteConnection(database_);
        ASSERT_TRUE(qv::odbc::OdbcSucceeded(api->SQLDriverConnect(connection, nullptr,
                                                                  reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                                                                  nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
        api->SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement);
        // EXPECT and not ASSERT: a failing statement must still reach the clean-up below.
        EXPECT_TRUE(qv::odbc::OdbcSucceeded(
            api->SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS)))
            << sql;
        // Undone in the reverse order of setting up. ODBC refuses to free a connection handle that
        // is still connected, and the library must stay loaded until the last call through api.
        api->SQLFreeHandle(SQL_HANDLE_STMT, statement);
        api->SQLDisconnect(connection);
        api->SQLFreeHandle(SQL_HANDLE_DBC, connection);
        qv::odbc::ReleaseODBCLibrary();
    }
    qvtest::TempDir dir_;
    std::string name_;
    std::string database_;
    int references_ = 0;
};

// The last query has one semicolon inside a literal and one at its end, and matches no row. It is
// still up: the result tells whether the query ran, not whether it found something.
TEST_F(OdbcProbeTest, ConnectsAndRunsTheQuery) {
    EXPECT_EQ(RunOdbc(name_, "", false).result, 1);
    Poll poll = RunOdbc(name_, "SELECT * FROM visits");
    EXPECT_EQ(poll.result, 1);
    EXPECT_EQ(poll.message, "0 OK");
    EXPECT_EQ(poll.event, "");
    // A trailing ";" is still one statement.
    EXPECT_EQ(RunOdbc(name_, "SELECT page FROM visits WHERE page = 'x;y';  ").result, 1);
    // Every poll gives back its connection and its reference.
    EXPECT_EQ(qv::odbc::ODBCReferenceCount(), references_);
}

// The monitor's workers poll ODBC profiles at the same time.
TEST_F(OdbcProbeTest, WorkersPollAtOnce) {
    std::atomic<int> up{0};
    std::vector<std::thread> workers;
    // Eight workers with ten polls each make 80. Even rounds run the query and odd ones only
    // connect, so both paths overlap; a single poll answering 0 leaves the sum short.
    for (int w = 0; w < 8; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < 10; ++i) up += RunOdbc(name_, "SELECT * FROM visits", i % 2 == 0).result;
        });
    }
    // The count is compared only after all workers are done, as a poll still running may hold a
    // reference.
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(up, 80);
    EXPECT_EQ(qv::odbc::ODBCReferenceCount(), references_);
}

TEST_F(OdbcProbeTest, FailingQueryLeavesTheErrorSummary) {
    Poll poll = RunOdbc(name_, "SELECT * FROM missing");
    EXPECT_EQ(poll.result, 0);
    EXPECT_EQ(poll.message, "0 OK");
    // rfind from position 0 can match only at the start, which makes this a test for a prefix.
    // ASSERT ends the test here, before back() could be called on an empty event.
    ASSERT_EQ(poll.event.rfind(kOdbcSummaryStart, 0), 0u) << poll.event;
    EXPECT_NE(poll.event.find("missing"), std::string::npos) << poll.event;
    EXPECT_EQ(poll.event.back(), '\n');
    EXPECT_LE(poll.event.size(), kEventMessageMax);
    // With the query switched off the same profile is up.
    EXPECT_EQ(RunOdbc(name_, "SELECT * FROM missing", false).result, 1);
}

// The first three statements are plain writes. The last two put a harmless SELECT before the
// write; in the final one the newline ends the "--" comment, so the semicolon after it does start
// a second statement.
TEST_F(OdbcProbeTest, ConnectionIsReadOnlyAndRunsOneStatement) {
    for (const char* sql : {"INSERT INTO visits VALUES (3, 'c')", "DELETE FROM visits", "DROP TABLE visits",
                            "SELECT 1; DELETE FROM visits", "SELECT 1 -- x\n; DROP TABLE visits"}) {
        SCOPED_TRACE(sql);
        Poll poll = RunOdbc(name_, sql);
        EXPECT_EQ(poll.result, 0);
        EXPECT_EQ(poll.event.rfind(kOdbcSummaryStart, 0), 0u) << poll.event;
    }
    // Nothing was changed.
    EXPECT_EQ(RunOdbc(name_, "SELECT * FROM visits WHERE id = 2").result, 1);
    Execute("CREATE TABLE probe_check AS SELECT count(*) AS n FROM visits");
    EXPECT_EQ(RunOdbc(name_, "SELECT n FROM probe_check WHERE n = 2").result, 1);
}

TEST_F(OdbcProbeTest, MissingSourceAndMissingOdbc) {
    // The password is passed so that the test can search the event for it: error text from the
    // failed connection goes there and must not carry it.
    Poll poll = RunOdbc("QV No Such Source", "", false, "user", "Hidden-Pass-77");
    EXPECT_EQ(poll.result, 0);
    EXPECT_EQ(poll.message, "1 Cannot connect to data source");
    EXPECT_EQ(poll.event.rfind(kOdbcSummaryStart, 0), 0u) << poll.event;
    EXPECT_GT(poll.event.size(), std::string(kOdbcSummaryStart).size());
    EXPECT_EQ(poll.event.find("Hidden-Pass-77"), std::string::npos);

    // Drops the fixture's reference while the process keeps its own. The source used next is a
    // valid one, so the poll can fail only for want of the library, and the count at the end shows
    // that it did not take the reference up again.
    FreeOdbcLibrary();
    EXPECT_FALSE(OdbcAvailable());
    poll = RunOdbc(name_, "", false);
    EXPECT_EQ(poll.result, 0);
    EXPECT_EQ(poll.message, "1 ODBC not available");
    EXPECT_EQ(qv::odbc::ODBCReferenceCount(), references_ - 1);
}

// On a server the session itself is read-only: the server refuses a write
// that a statement check could not see (a function that writes).
TEST_F(OdbcProbeTest, PostgresSessionIsReadOnly) {
    qvtest::PostgresCluster cluster;
    if (!cluster.ok()) QVTEST_SKIP_OUTSIDE_CI(cluster.error());
    const std::string source = name_ + " PostgreSQL";
    ASSERT_TRUE(cluster.AddDataSource(source));
    std::string output;
    ASSERT_TRUE(cluster.Psql("qvtest", {"-c", "CREATE TABLE visits (id INTEGER); INSERT INTO visits VALUES (1); "
                                              "CREATE SEQUENCE counter"}, &output)) << output;
    const std::string password = qvtest::PostgresCluster::kPassword;

    EXPECT_EQ(RunOdbc(source, "SELECT * FROM visits", true, "qvtest", password).result, 1);
    // The nextval call reads as a plain SELECT, so its text gives nothing away. The last entry
    // wraps its write in a transaction and is three statements.
    for (const char* sql : {"INSERT INTO visits VALUES (2)", "SELECT nextval('counter')",
                            "BEGIN; INSERT INTO visits VALUES (3); COMMIT"}) {
        SCOPED_TRACE(sql);
        Poll poll = RunOdbc(source, sql, true, "qvtest", password);
        EXPECT_EQ(poll.result, 0);
        EXPECT_EQ(poll.event.rfind(kOdbcSummaryStart, 0), 0u) << poll.event;
        EXPECT_EQ(poll.event.find(password), std::string::npos);
    }
    ASSERT_TRUE(cluster.Psql("qvtest", {"-At", "-c", "SELECT count(*) FROM visits"}, &output));
    EXPECT_EQ(output.substr(0, 1), "1");
    ASSERT_TRUE(cluster.Psql("qvtest", {"-At", "-c", "SELECT last_value FROM counter"}, &output));
    EXPECT_EQ(output.substr(0, 1), "1");

    // The wrong password contains the right one, so the search below also finds an event that
    // quotes the rejected text.
    Poll poll = RunOdbc(source, "", false, "qvtest", "wrong-" + password);
    EXPECT_EQ(poll.result, 0);
    EXPECT_EQ(poll.message, "1 Cannot connect to data source");
    EXPECT_GT(poll.event.size(), std::string(kOdbcSummaryStart).size());
    EXPECT_EQ(poll.event.find(password), std::string::npos) << poll.event;
}

TEST(OdbcSummary, LinesAreKeptWithinTheFieldAndWithoutThePassword) {
    std::string summary = kOdbcSummaryStart;
    EXPECT_TRUE(AddSummaryLine(&summary, "no such table: missing", "pw"));
    EXPECT_EQ(summary, std::string(kOdbcSummaryStart) + "no such table: missing\n");
    // Only the password itself goes and the text around it stays: "PWD=Secret1;x" becomes
    // "PWD=;x".
    EXPECT_TRUE(AddSummaryLine(&summary, "login as bob;PWD=Secret1;x\n", "Secret1"));
    EXPECT_EQ(summary.find("Secret1"), std::string::npos);
    EXPECT_NE(summary.find("PWD=;x\n"), std::string::npos);
    // A line that no longer fits is left out whole.
    const std::string before = summary;
    EXPECT_FALSE(AddSummaryLine(&summary, std::string(300, 'x'), ""));
    EXPECT_EQ(summary, before);
    // A first line of any length is cut to the field.
    for (size_t length : {size_t{233}, size_t{234}, size_t{235}, size_t{511}, size_t{100000}}) {
        SCOPED_TRACE(length);
        std::string first = kOdbcSummaryStart;
        AddSummaryLine(&first, std::string(length, 'y'), "");
        EXPECT_LE(first.size(), kEventMessageMax);
        // Guards against cutting too much: a line that fits must be there in full. Where start and
        // line together reach the limit, this and the check above allow only a size of exactly
        // kEventMessageMax.
        EXPECT_GE(first.size(), std::min(kEventMessageMax, std::string(kOdbcSummaryStart).size() + length));
    }
}

TEST(OdbcSummary, OneStatement) {
    // A semicolon separates only outside quotes and comments, and only when more than blanks,
    // comments or further semicolons follows. So "SELECT 1;;" is single, while "SELECT 1; 'x'" is
    // not, as the literal already belongs to a second statement. A doubled quote does not end a
    // literal, and an unterminated one takes in the rest of the text with its semicolon.
    struct Case {
        const char* text;
        bool single;
    } cases[] = {
        {"SELECT 1", true},
        {"SELECT 1;", true},
        {"SELECT 1 ;\n\t ", true},
        {"SELECT ';' FROM t", true},
        {"SELECT \"a;b\" FROM t", true},
        {"SELECT 'it''s; fine'", true},
        {"SELECT 1 -- ; DROP TABLE t", true},
        {"SELECT 1 /* ; DROP */", true},
        {"SELECT 1; DROP TABLE t", false},
        {"SELECT 1;;", true},
        {"SELECT 1; -- trailing", true},
        {"SELECT 1; 'x'", false},
        {"SELECT 'unterminated; DROP", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSingleStatement(c.text), c.single) << c.text;
}

}  // namespace odbc_probe_test
}  // namespace
