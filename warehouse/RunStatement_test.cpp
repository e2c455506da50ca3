// RunStatement on both drivers: its answers, its traces, the escape and the
// interrupt signal cancelling a running statement, and the worker never left
// behind.
#include "warehouse/RunStatement.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "platform/eventloop/EventLoop.h"
#include "warehouse/WarehouseTestSources.h"
#include "warehouse/WorkerThread.h"

namespace {
namespace run_statement_test {

using namespace warehouse;
using whtest::Source;

class RunStatementTest : public ::testing::TestWithParam<Source> {
protected:
    void SetUp() override {
        if (!source.why().empty()) GTEST_SKIP() << source.why();
        ASSERT_TRUE(db.Open(source.connection().c_str(), 0));
    }
    bool postgres() const { return GetParam() == Source::Postgres; }

    whtest::DataSource source{GetParam()};
    DbConnection db;
    whtest::TraceFile trace;
};

std::string Replace(std::string text, const std::string& name) {
    for (size_t at = text.find("%T"); at != std::string::npos; at = text.find("%T"))
        text.replace(at, 2, "\"" + name + "\"");
    return text;
}

TEST_P(RunStatementTest, AnswersAndTracesOfEachOutcome) {
    struct Case {
        const char* label;
        const char* first;  // run before, on the same statement handle (null: nothing)
        bool firstNeedsData;  // the first statement waits for a parameter's data
        const char* text;
        int expected;
        const char* traced;  // a part of the trace, or null for no diagnostic at all
        bool postgresOnly;
    };
    const Case cases[] = {
        {"success", nullptr, false, "CREATE TABLE %T ( \"a\" integer )", kStatementDone, nullptr, false},
        // PostgreSQL answers with information: a notice that the table is there.
        {"success with information", "CREATE TABLE %T ( \"a\" integer )", false,
         "CREATE TABLE IF NOT EXISTS %T ( \"a\" integer )",
         kStatementDone, nullptr, true},
        {"failure with a native error", nullptr, false, "SELECT * FROM %T", kStatementFailed, ", 1] ", false},
        // The driver manager refuses a statement while the one before waits
        // for data (function sequence error): native error 0.
        {"failure whose native error is 0", "SELECT CAST(? AS integer)", true, "SELECT 2", kStatementFailed,
         "[HY010, 0] ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.postgresOnly && !postgres()) continue;
        const std::string table = whtest::UniqueName("runcase");
        DbStatement statement(db);
        ASSERT_TRUE(statement);
        SQLLEN atExecution = SQL_DATA_AT_EXEC;
        if (c.firstNeedsData) {
            ASSERT_EQ(SQL_SUCCESS, db.api()->SQLBindParameter(statement.handle(), 1, SQL_PARAM_INPUT, SQL_C_LONG,
                                                              SQL_INTEGER, 0, 0, nullptr, 0, &atExecution));
        }
        if (c.first) {
            // Waiting for data is no success either.
            ASSERT_EQ(c.firstNeedsData ? kStatementFailed : kStatementDone,
                      RunStatement(db, statement.handle(), "%s", Replace(c.first, table).c_str()));
        }
        trace.Clear();
        EXPECT_EQ(c.expected, RunStatement(db, statement.handle(), "%s", Replace(c.text, table).c_str()));
        if (c.traced)
            EXPECT_NE(std::string::npos, trace.Text().find(c.traced)) << trace.Text();
        else
            EXPECT_EQ(std::string::npos, trace.Text().find("[")) << trace.Text();
    }
}

TEST_P(RunStatementTest, ATextOf1024CharactersOrMoreIsNotRunAndANullHandleIsRefused) {
    const std::string table = whtest::UniqueName("longtext");
    const std::string create = "CREATE TABLE \"" + table + "\" ( \"a\" integer ) ";
    DbStatement statement(db);
    // 1024 characters: not run, so the table is not made.
    std::string tooLong = create + "--" + std::string(1024 - create.size() - 2, ' ');
    ASSERT_EQ(1024u, tooLong.size());
    EXPECT_EQ(kStatementFailed, RunStatement(db, statement.handle(), "%s", tooLong.c_str()));
    // 1023 characters run and make it.
    EXPECT_EQ(kStatementDone, RunStatement(db, statement.handle(), "%s", tooLong.substr(0, 1023).c_str()));
    EXPECT_EQ(kStatementFailed, RunStatement(db, SQL_NULL_HSTMT, "SELECT 1"));
    EXPECT_EQ(0, WorkerThread::LiveCount());
}

// A long statement: the escape posted to the loop cancels it; timers and
// messages of other targets are delivered while it runs.
class CancelTest : public RunStatementTest {
protected:
    const char* LongStatement() const {
        return postgres() ? "SELECT pg_sleep(30)"
                          : "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";
    }
    qv::eventloop::EventLoop& loop = qv::eventloop::TheEventLoop();
};

TEST_P(CancelTest, TheEscapeCancelsARunningStatementAndOtherMessagesAreDelivered) {
    int timers = 0;
    int posted = 0;
    int nested = 1;
    DbStatement statement(db);
    SQLHSTMT running = statement.handle();
    qv::eventloop::Target* host = loop.Create("host window", [&](qv::eventloop::Target& self, uint32_t message,
                                                                 uintptr_t, intptr_t) -> intptr_t {
        if (message == qv::eventloop::kUser + 1) ++posted;
        if (message == qv::eventloop::kTimer) {
            ++timers;
            loop.KillTimer(&self, 1);
            // A statement cannot start while one runs.
            nested = RunStatement(db, running, "SELECT 1");
            EXPECT_TRUE(loop.Post(loop.Find(kStatementTarget), kKeyDown, kEscapeKey));
        }
        return 0;
    });
    ASSERT_TRUE(loop.SetTimer(host, 1, 200));
    ASSERT_TRUE(loop.Post(host, qv::eventloop::kUser + 1));
    // The long statement never ends on its own in SQLite and succeeds after
    // half a minute in PostgreSQL: only a cancel that reached the driver
    // answers kStatementCancelled.
    int result = RunStatement(db, statement.handle(), "%s", LongStatement());
    loop.Destroy(host);

    EXPECT_EQ(kStatementCancelled, result);
    EXPECT_EQ(1, timers);
    EXPECT_EQ(1, posted);
    EXPECT_EQ(kStatementFailed, nested);
    EXPECT_NE(std::string::npos, trace.Text().find(" <ABORT> ")) << trace.Text();
    EXPECT_EQ(0, WorkerThread::LiveCount());
    // Nothing is left listening for escapes, and the handle serves again.
    EXPECT_EQ(nullptr, loop.Find(kStatementTarget));
    DbStatement next(db);
    EXPECT_EQ(kStatementDone, RunStatement(db, next.handle(), "SELECT 1"));
}

TEST_P(CancelTest, CtrlCDuringAStatementCancelsItAndTheSignalIsGivenBack) {
    qv::eventloop::Target* host =
        loop.Create("host window", [&](qv::eventloop::Target& self, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
            if (message == qv::eventloop::kTimer) {
                loop.KillTimer(&self, 1);
                ::raise(SIGINT);
            }
            return 0;
        });
    ASSERT_TRUE(loop.SetTimer(host, 1, 200));
    DbStatement statement(db);
    int result = RunStatement(db, statement.handle(), "%s", LongStatement());
    loop.Destroy(host);
    EXPECT_EQ(kStatementCancelled, result);
    EXPECT_NE(std::string::npos, trace.Text().find(" <ABORT> ")) << trace.Text();
    EXPECT_EQ(0, WorkerThread::LiveCount());
    struct sigaction now {};
    ASSERT_EQ(0, ::sigaction(SIGINT, nullptr, &now));
    EXPECT_EQ(SIG_DFL, now.sa_handler);
}

TEST_P(CancelTest, AnEscapePostedBetweenStatementsCancelsNothing) {
    EXPECT_FALSE(loop.Post(loop.Find(kStatementTarget), kKeyDown, kEscapeKey));
    DbStatement statement(db);
    EXPECT_EQ(kStatementDone, RunStatement(db, statement.handle(), "SELECT 1"));
    EXPECT_EQ(std::string::npos, trace.Text().find("ABORT")) << trace.Text();
}

auto SourceLabel = [](const ::testing::TestParamInfo<Source>& info) { return whtest::SourceName(info.param); };
INSTANTIATE_TEST_SUITE_P(Drivers, RunStatementTest, ::testing::Values(Source::Sqlite, Source::Postgres), SourceLabel);
INSTANTIATE_TEST_SUITE_P(Drivers, CancelTest, ::testing::Values(Source::Sqlite, Source::Postgres), SourceLabel);

}  // namespace run_statement_test
}  // namespace
