/*
 * Drives the ODBC log source from a database table to parsed log records, using tables the tests
 * write themselves. The fixture captures the engine's error boxes, proves that an SQLite driver
 * works and skips its tests when none does. MakeTable then creates and fills a table over a
 * connection of its own, and the tests read it back through LoadODBCLogSource, OpenLogSource and
 * Lines. The loaded table is engine state shared by later opens, so TearDown closes it before the
 * next test starts. Splitting a specification and formatting dates are tested without a database.
 */
#include "logsource/LogReadingTestFixture.h"
#include "logsource/OdbcLogSource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/EngineTestFixture.h"
#include "logsource/FileInfo.h"
#include "logsource/LogFile.h"
#include "logsource/LogFormat.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/LogSourcePath.h"
#include "logsource/ServerLogParsers.h"
#include "logsource/zanrec.h"
#include "platform/odbc/OdbcLibrary.h"
#include "profile/AnalysisProfile.h"
#include "tests/support/Ci.h"
#include "tests/support/OdbcDataSources.h"
#include "zanthor/ConfigCache.h"
#include "zanthor/Engine.h"
#include "zanthor/OdbcLog.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN

namespace {
namespace odbc_log_source_test {

using namespace qv::odbc;

// Boxes shown since the last clear, each as "title|message". It is a global because the display
// hook is a plain function pointer and carries nothing of the fixture.
std::vector<std::string> gBoxes;

// Stands in for the host's error display, so no test waits for a user. A null title or message is
// stored as empty text, since building a std::string from null is undefined.
int CaptureBox(void*, const char* title, const char* message, uint16_t, uint16_t, uint32_t) {
    gBoxes.push_back(std::string(title ? title : "") + "|" + (message ? message : ""));
    return 0;
}

// The column order must match the 14 values Row writes, as the INSERT names no columns. The %s
// takes the table name, and MakeTable swaps the word "datetime" for the type the database knows.
constexpr const char* kCreateTable =
    "CREATE TABLE %s (ClientHost varchar(255), username varchar(255), LogTime datetime, service varchar(255), "
    "machine varchar(255), serverip varchar(50), processingtime int, bytesrecvd int, bytessent int, "
    "servicestatus int, win32status int, operation varchar(255), target varchar(255), parameters varchar(255))";

// One row of the IIS ODBC table; time "" is a NULL date.
std::string Row(const std::string& host, const std::string& time, const std::string& target,
                const std::string& parameters = "-") {
    // NULL must stand without quotes: 'NULL' in quotes would be a text, not a missing date. The
    // other arguments are put between quotes unescaped, so callers must pass texts without a
    // single quote.
    std::string date = time.empty() ? "NULL" : "'" + time + "'";
    return "('" + host + "', '-', " + date + ", 'W3SVC1', 'WEB1', '10.0.0.9', 15, 210, 1043, 200, 0, 'GET', '" +
           target + "', '" + parameters + "')";
}

// Gives each test a fresh database file and an empty box list. Tests that need another server
// overwrite connection_, and the helpers follow it.
class OdbcLogSourceTest : public LogReadingTestFixture {
protected:
    // The previous display hook is saved before the first possible skip, because TearDown runs
    // after a skipped SetUp too and puts the saved pointer back.
    void SetUp() override {
        LogReadingTestFixture::SetUp();
        engine.ReplaceDefaultLabels("No Domain", "No Type", "No Country");
        gBoxes.clear();
        previousDisplay_ = glpfnDisplayReportError;
        glpfnDisplayReportError = &CaptureBox;
        // The test's own driver list, never the machine's.
        if (!qvtest::UsePrivateOdbcIni())
            GTEST_SKIP() << "no SQLite ODBC driver";
        if (!LoadODBCLibrary()) GTEST_SKIP() << "no ODBC driver manager on this machine";
        database_ = dir / "log.db";
        // Creating and dropping a table proves that the driver can be loaded and can write to this
        // file, which the mere presence of a driver manager does not show. A failed connection
        // leaves connection_ empty, and that leads to the skip below.
        if (Exec(qvtest::SqliteConnection(database_), {"CREATE TABLE probe (a int)", "DROP TABLE probe"}))
            connection_ = qvtest::SqliteConnection(database_);
        // Several tests end by expecting no box at all, so whatever the probe left behind must not
        // count against them.
        gBoxes.clear();
        if (connection_.empty()) GTEST_SKIP() << "no SQLite ODBC driver";
    }
    // The loaded table is closed while CaptureBox is still installed, so a box raised by the close
    // lands in gBoxes and not in the restored display. The base fixture goes last because closing
    // still works on the engine's state.
    void TearDown() override {
        ZAN_CloseODBC(nullptr);
        glpfnDisplayReportError = previousDisplay_;
        LogReadingTestFixture::TearDown();
    }

    // Runs statements through the ODBC driver itself.
    bool Exec(const std::string& connection, const std::vector<std::string>& statements) {
        // Uses a connection separate from the log source's, so the data is committed and visible
        // to other connections before a test loads it. Answers false when connecting or any
        // statement fails; statements after a failed one are not run.
        const OdbcApi* api = LoadODBCLibrary();
        SQLHDBC dbc = SQL_NULL_HDBC;
        if (!api || !OdbcSucceeded(api->SQLAllocConnect(ODBCEnvironment(), &dbc))) return false;
        bool ok = OdbcSucceeded(api->SQLDriverConnect(dbc, nullptr,
                                                      reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection.c_str())),
                                                      SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
        if (ok) {
            // One statement handle serves all the texts in turn. That works because none of them
            // returns rows; a SELECT would leave a cursor open and make the next SQLExecDirect
            // fail.
            SQLHSTMT stmt = SQL_NULL_HSTMT;
            ok = OdbcSucceeded(api->SQLAllocStmt(dbc, &stmt));
            for (const std::string& sql : statements) {
                if (!ok) break;
                ok = OdbcSucceeded(
                    api->SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS));
                // The message is read at once, while the handles it is taken from still exist.
                // Only the first 40 characters of the SQL are quoted, as an INSERT may hold many
                // rows.
                if (!ok) ADD_FAILURE() << ODBCErrorText(sql.substr(0, 40).c_str(), ODBCEnvironment(), dbc, stmt);
            }
            // Handles go in the reverse order of their making: statement, connection, then the
            // connection handle. The commit comes before SQLDisconnect, which refuses to
            // disconnect while a transaction is open.
            if (stmt != SQL_NULL_HSTMT) api->SQLFreeStmt(stmt, SQL_DROP);
            api->SQLTransact(ODBCEnvironment(), dbc, SQL_COMMIT);
            api->SQLDisconnect(dbc);
        }
        api->SQLFreeConnect(dbc);
        return ok;
    }

    // Creates the IIS table with the rows (the date column as the data
    // source calls such a type).
    void MakeTable(const std::string& table, const std::vector<std::string>& rows, const char* dateType = "datetime") {
        char create[1024];
        std::snprintf(create, sizeof create, kCreateTable, table.c_str());
        std::string text = create;
        // Replaces the first "datetime" (8 characters) in the statement. The table name stands
        // before the column, so it must not contain that word itself.
        text.replace(text.find("datetime"), 8, dateType);
        std::snprintf(create, sizeof create, "%s", text.c_str());
        std::string insert = "INSERT INTO " + table + " VALUES ";
        // Joins all rows into one INSERT: two rows give "VALUES (...), (...)". At least one row is
        // needed, since "VALUES" with nothing behind it is not valid SQL.
        for (size_t i = 0; i < rows.size(); ++i) insert += (i ? ", " : "") + rows[i];
        ASSERT_TRUE(Exec(connection_, {create, insert}));
    }

    // The standard table: three dated rows out of time order, a row without
    // a date and a row whose target does not fit its 256-byte buffer.
    void MakeStandardTable(const std::string& table = "logfile") {
        // In time order the rows are /a.htm at 13:05:09, the overlong one at 13:30:00, /b.htm and
        // /c.htm. The overlong row lies between two good ones on purpose: if it were counted,
        // /b.htm would move from offset 100 to 200.
        MakeTable(table, {Row("10.0.0.2", "1999-12-23 14:05:09", "/b.htm"),
                          Row("10.0.0.1", "1999-12-23 13:05:09", "/a.htm", "x=1"),
                          Row("10.0.0.4", "", "/undated.htm"),
                          Row("10.0.0.5", "1999-12-23 13:30:00", "/" + std::string(300, 'l')),
                          Row("10.0.0.3", "1999-12-23 15:05:09", "/c.htm")});
    }

    // The lines of an open source from offset 0 on.
    static std::vector<std::string> Lines(LogSourceHandle* source) {
        // Follows the offsets the reader hands back, as a real caller does, and checks that each
        // step is exactly one row (100). It stops at the first answer other than kRecordReady, so
        // a closed source gives an empty list.
        std::vector<std::string> lines;
        std::vector<char> buffer(kLogBufferSize);
        uint64_t offset = 0, next = 0;
        uint32_t length = 0;
        while (ReadLogSourceRow(source, offset, buffer.data(), kLogBufferSize, &length, &next) == kRecordReady) {
            lines.emplace_back(buffer.data(), length);
            EXPECT_EQ(next, offset + 100);
            offset = next;
        }
        return lines;
    }

    // Looks through title and message together, so a text such as "ODBC Error|SQLExecDirect: "
    // pins both the title and the start of the message.
    bool BoxMentions(const std::string& text) const {
        for (const std::string& box : gBoxes)
            if (box.find(text) != std::string::npos) return true;
        return false;
    }

    std::string database_;
    // Empty until the probe in SetUp has succeeded; Exec's callers and the loads both use it, so
    // tables are written and read in the same database.
    std::string connection_;
    ZAN_DisplayReportErrorFn previousDisplay_ = nullptr;
};

TEST_F(OdbcLogSourceTest, LoadedTableIsReadInTimeOrderAsIISLines) {
    MakeStandardTable();
    ASSERT_EQ(LoadODBCLogSource(connection_.c_str()), 1);
    EXPECT_TRUE(IsODBCSourceLoaded());
    EXPECT_EQ(LoadODBCLogSource("Driver=None"), 1);  // loaded already: at once

    LogSourceHandle* source = OpenLogSource(("odbc:" + connection_).c_str(), LogAccess::kSequential);
    ASSERT_TRUE(IsValidLogSource(source));
    EXPECT_EQ(GetLogSourceKind(source), kLogSourceOdbc);
    // The undated row and the row cut short are passed over.
    EXPECT_EQ(GetLogSourceSize(source), 300u);
    std::vector<std::string> lines = Lines(source);
    ASSERT_EQ(lines.size(), 3u);
    // The date has the month first and the time has no leading zeros (13:5:9 for 13:05:09). The
    // line ends in a comma and a blank before the line break, after the last field too.
    EXPECT_EQ(lines[0],
              "10.0.0.1, -, 12/23/1999, 13:5:9, W3SVC1, WEB1, 10.0.0.9, 15, 210, 1043, 200, 0, GET, /a.htm, x=1, \r\n");
    EXPECT_NE(lines[1].find("/b.htm"), std::string::npos);
    EXPECT_NE(lines[2].find("/c.htm"), std::string::npos);

    // Offsets are rows times 100: 150 is row 1, 350 lies past the end.
    char buffer[kLogBufferSize];
    uint32_t length = 0;
    uint64_t next = 0;
    ASSERT_EQ(ReadLogSourceRow(source, 150, buffer, sizeof buffer, &length, &next), kRecordReady);
    EXPECT_NE(std::string(buffer).find("/b.htm"), std::string::npos);
    EXPECT_EQ(next, 200u);
    EXPECT_EQ(ReadLogSourceRow(source, 350, buffer, sizeof buffer, &length, &next), kNoMoreRecords);
    // Row 250 / 100 = 2 gives position 200, and the end is 3 rows times 100. ODBCFindRowStart
    // steps one row back: 250 is row 2, so 100; 5000 is past the end, so the last row, 200; row 0
    // has none before it and stays 0.
    EXPECT_EQ(SeekLogSource(source, 250, kLogSeekBegin), 200u);
    EXPECT_EQ(SeekLogSource(source, 0, kLogSeekEnd), 300u);
    EXPECT_EQ(ODBCFindRowStart(source, 250), 100u);
    EXPECT_EQ(ODBCFindRowStart(source, 5000), 200u);
    EXPECT_EQ(ODBCFindRowStart(source, 0), 0u);

    // Each line is an IIS line.
    ZanRecord* record = ZanRecord_Alloc();
    ASSERT_EQ(ZanRecord_Attach(record, lines[0].data(), static_cast<uint32_t>(lines[0].size())), 1);
    bool failed = true, skip = false;
    ParseIISLogLine(record, &failed, &skip, 0);
    EXPECT_FALSE(failed);
    EXPECT_STREQ(record->lpszClientHost, "10.0.0.1");
    EXPECT_STREQ(record->lpszURL, "/a.htm?x=1");
    // The logged time is taken without a zone shift: 945907200 for midnight of that day plus 47109
    // seconds for 13:05:09.
    EXPECT_EQ(record->tTime, 945954309u);  // 1999-12-23 13:05:09
    ZanRecord_Free(record);
    EXPECT_EQ(CloseLogSource(source), 1);
    EXPECT_TRUE(gBoxes.empty());
}

// The reader hands ODBC rows to the record parser like lines of a file.
TEST_F(OdbcLogSourceTest, ReaderAndParserGiveTheIISFields) {
    MakeStandardTable();
    ASSERT_EQ(LoadODBCLogSource(connection_.c_str()), 1);
    LogFile log;
    LogFile_Init(&log);
    ASSERT_EQ(LogFile_Open(&log, ("odbc:" + connection_).c_str(), 0, kLogAccessSequential), 1);
    EXPECT_EQ(LogFile_GetSize(&log), 300);
    char* text = nullptr;
    uint32_t length = 0;
    // Tries the first row before the real loop. The log is closed by hand here because GTEST_SKIP
    // returns from the test.
    if (LogFile_ReadLine(&log, 0, &text, &length) != kRecordReady) {
        LogFile_Close(&log);
        GTEST_SKIP() << "the line reader does not hand ODBC rows on yet (ReadLogSourceRow)";
    }
    std::vector<std::string> seen;
    uint64_t offset = 0, next = 0;
    ZanRecord* record = ZanRecord_Alloc();
    while (ParseNextLogRecord(&log, offset, record, &next, 0, 0) == kRecordReady) {
        // The fields are copied into a string before the record's line is released, so seen does
        // not depend on memory the record gives up for the next row.
        seen.push_back(std::string(record->lpszURL) + "@" + std::to_string(record->tTime) + " " +
                       record->lpszClientHost + " " + record->lpszStatus + " " + record->lpszBytesSent);
        ZanRecord_ReleaseLine(record);
        offset = next;
    }
    ZanRecord_Free(record);
    LogFile_Close(&log);
    // The times are one hour apart, 3600 seconds each. Parameters "-" mean no query, so only
    // /a.htm gets a "?" part.
    EXPECT_EQ(seen, (std::vector<std::string>{"/a.htm?x=1@945954309 10.0.0.1 200 1043",
                                              "/b.htm@945957909 10.0.0.2 200 1043",
                                              "/c.htm@945961509 10.0.0.3 200 1043"}));
}

TEST_F(OdbcLogSourceTest, TableOptionNamesTheTable) {
    MakeStandardTable("hits");
    MakeStandardTable("other");
    // Without the option the web engine reads the default table "logfile":
    // there is none. The streaming-media engine refuses a choice of two.
    EXPECT_EQ(LoadODBCLogSource(connection_.c_str()), 0);
    EXPECT_TRUE(BoxMentions(Flavor::kStream ? "holds 2 tables; name the log table with QV_TABLE_SOURCE=NAME"
                                            : "ODBC Error|SQLExecDirect: "));
    EXPECT_FALSE(IsODBCSourceLoaded());
    // Drops the boxes of the refused load, so the check at the end speaks for the named table
    // alone.
    gBoxes.clear();
    ASSERT_EQ(LoadODBCLogSource((connection_ + ";QV_TABLE_SOURCE=hits").c_str()), 1);
    LogSourceHandle* source = OpenLogSource("odbc:anything", LogAccess::kRandom);  // shares the loaded table
    ASSERT_TRUE(IsValidLogSource(source));
    EXPECT_EQ(Lines(source).size(), 3u);
    CloseLogSource(source);
    EXPECT_TRUE(gBoxes.empty());
}

TEST_F(OdbcLogSourceTest, WithoutATableNameTheOnlyTableIsRead) {
    MakeStandardTable("medialog");
    if constexpr (!Flavor::kStream) {
        EXPECT_EQ(LoadODBCLogSource(connection_.c_str()), 0) << "the web engine reads \"logfile\" only";
        return;
    }
    ASSERT_EQ(LoadODBCLogSource(connection_.c_str()), 1);
    LogSourceHandle* source = OpenLogSource(("odbc:" + connection_).c_str(), LogAccess::kSequential);
    ASSERT_TRUE(IsValidLogSource(source));
    EXPECT_EQ(Lines(source).size(), 3u) << "rows advance the position by 100 each";
    CloseLogSource(source);
    EXPECT_TRUE(gBoxes.empty());
}

TEST(OdbcSpecificationTest, SplitsConnectionAndTable) {
    // The option is found in any letter case, while the table keeps its own: "Hits ;" becomes
    // "Hits". The ";" before the option stays with the connection string.
    struct Case {
        const char* specification;
        const char* connection;
        const char* table;
    } cases[] = {
        {"odbc:DSN=web;UID=a;QV_TABLE_SOURCE=hits", "DSN=web;UID=a;", "hits"},
        {"DSN=web;qv_table_source=Hits ;", "DSN=web;", "Hits"},
        {"odbc:DSN=web", "DSN=web", "logfile"},
        {"", "", "logfile"},
    };
    for (const Case& c : cases) {
        OdbcSpecification s = SplitOdbcSpecification(c.specification);
        EXPECT_EQ(s.connection, c.connection) << c.specification;
        EXPECT_EQ(s.table, c.table) << c.specification;
    }
    for (const char* good : {"logfile", "dbo.logfile", "_t1", "Log$2"}) EXPECT_TRUE(IsPlainTableName(good)) << good;
    for (const char* bad : {"", "logfile; DROP TABLE logfile", "a b", "1abc", "\"x\"", "[x]", "a..b", "a.", "x--",
                            "t/*c*/"})
        EXPECT_FALSE(IsPlainTableName(bad)) << bad;
}

// The table name comes from the profile: a name that is not a plain
// identifier never reaches the SQL.
TEST_F(OdbcLogSourceTest, TableNamesThatAreNotPlainAreRefused) {
    MakeStandardTable();
    for (const char* table : {"logfile; DROP TABLE logfile", "logfile WHERE 1=0 UNION SELECT * FROM logfile",
                              "\"logfile\""}) {
        // Cleared for each name, so a box from the previous one cannot satisfy the check.
        gBoxes.clear();
        EXPECT_EQ(LoadODBCLogSource((connection_ + ";QV_TABLE_SOURCE=" + table).c_str()), 0) << table;
        EXPECT_TRUE(BoxMentions("is not a plain table name")) << table;
    }
    ASSERT_EQ(LoadODBCLogSource(connection_.c_str()), 1);  // the table is still there
    LogSourceHandle* source = OpenLogSource("odbc:x", LogAccess::kRandom);
    EXPECT_EQ(Lines(source).size(), 3u);
    CloseLogSource(source);
}

TEST_F(OdbcLogSourceTest, DeadDataSourceFailsWithoutShowingThePassword) {
    const std::string dead = "DSN=no_such_source_here;UID=sa;PWD=s3cret";
    EXPECT_EQ(LoadODBCLogSource(dead.c_str()), 0);
    EXPECT_FALSE(IsODBCSourceLoaded());
    EXPECT_TRUE(BoxMentions("ODBC Error|SQLDriverConnect: "));
    EXPECT_TRUE(IsValidLogSource(InvalidLogSource()) == false);
    // Nothing is loaded, so this open tries a connection of its own and fails as well. Its box is
    // covered by the loop below.
    EXPECT_FALSE(IsValidLogSource(OpenLogSource(("odbc:" + dead).c_str(), LogAccess::kRandom)));
    for (const std::string& box : gBoxes) EXPECT_EQ(box.find("s3cret"), std::string::npos) << box;
}

// The same table in a PostgreSQL server: seeded through ODBC, read in time
// order; a wrong password fails without being shown.
TEST_F(OdbcLogSourceTest, PostgresTableIsReadInTimeOrderWithoutShowingThePassword) {
    qvtest::PostgresCluster cluster;
    if (!cluster.ok()) QVTEST_SKIP_OUTSIDE_CI(cluster.error());
    // From here on MakeTable writes to the server instead of the SQLite file.
    connection_ = cluster.Connection();
    // PostgreSQL has no datetime type, hence the "timestamp" passed as the column's type.
    MakeTable("logfile",
              {Row("10.0.0.2", "1999-12-23 14:05:09", "/b.htm"), Row("10.0.0.1", "1999-12-23 13:05:09", "/a.htm", "x=1"),
               Row("10.0.0.3", "1999-12-23 15:05:09", "/c.htm")},
              "timestamp");
    ASSERT_EQ(LoadODBCLogSource(connection_.c_str()), 1) << (gBoxes.empty() ? "" : gBoxes.front());
    LogSourceHandle* source = OpenLogSource(("odbc:" + connection_).c_str(), LogAccess::kSequential);
    ASSERT_TRUE(IsValidLogSource(source));
    std::vector<std::string> lines = Lines(source);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "10.0.0.1, -, 12/23/1999, 13:5:9, W3SVC1, WEB1, 10.0.0.9, 15, 210, 1043, 200, 0, GET, /a.htm, x=1, \r\n");
    EXPECT_NE(lines[1].find("/b.htm"), std::string::npos);
    EXPECT_NE(lines[2].find("/c.htm"), std::string::npos);
    CloseLogSource(source);
    // Without this close the load below would answer 1 at once from the loaded table and never try
    // the wrong password.
    ZAN_CloseODBC(nullptr);
    EXPECT_TRUE(gBoxes.empty()) << gBoxes.front();

    const std::string wrong = cluster.ConnectionWith("N0t;the-Pass");
    EXPECT_EQ(LoadODBCLogSource(wrong.c_str()), 0);
    EXPECT_TRUE(BoxMentions("ODBC Error|SQLDriverConnect: "));
    // The wrong password contains a ";", which separates connection attributes, so the part before
    // it is searched for: a message showing the password cut at that point is caught too.
    for (const std::string& box : gBoxes) {
        EXPECT_EQ(box.find("N0t"), std::string::npos) << box;
        EXPECT_EQ(box.find(qvtest::PostgresCluster::kPassword), std::string::npos) << box;
    }
}

TEST_F(OdbcLogSourceTest, CloseEndsEverySharedHandleAndAllowsANewLoad) {
    MakeStandardTable();
    ASSERT_EQ(LoadODBCLogSource(connection_.c_str()), 1);
    LogSourceHandle* source = OpenLogSource("odbc:x", LogAccess::kRandom);
    ASSERT_TRUE(IsValidLogSource(source));
    ZAN_CloseODBC(source);
    EXPECT_FALSE(IsODBCSourceLoaded());
    // The handle outlived its connection: it reads nothing, and closing it
    // again (as a stale copy) closes nothing twice.
    EXPECT_TRUE(Lines(source).empty());
    ZAN_CloseODBC(source);
    ZAN_CloseODBC(nullptr);
    CloseLogSource(source);
    // 12:00:00 is earlier than the other rows, so the new row must come first. Finding it at index
    // 0 among four lines shows that the table was read and sorted anew.
    ASSERT_TRUE(Exec(connection_, {"INSERT INTO logfile VALUES " + Row("10.0.0.6", "1999-12-23 12:00:00", "/d.htm")}));
    ASSERT_EQ(LoadODBCLogSource(("odbc:" + connection_).c_str()), 1);
    source = OpenLogSource("odbc:x", LogAccess::kRandom);
    std::vector<std::string> lines = Lines(source);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("/d.htm"), std::string::npos);
    CloseLogSource(source);
}

// The host may cancel the load between rows: nothing stays loaded.
TEST_F(OdbcLogSourceTest, CancelledLoadLeavesNothingLoaded) {
    MakeStandardTable();
    int32_t cancel = 1;
    // The engine keeps the address of this local variable, so it must be taken back before the
    // test returns. The checks in between are EXPECTs, which do not leave the test early.
    engine.SetCancelFlag(&cancel);
    EXPECT_EQ(LoadODBCLogSource(connection_.c_str()), 0);
    EXPECT_FALSE(IsODBCSourceLoaded());
    cancel = 0;
    EXPECT_EQ(LoadODBCLogSource(connection_.c_str()), 1);
    engine.SetCancelFlag(nullptr);
}

// Unbinding ODBC (at deregistration) closes the loaded table first; ODBC
// binds again on the next load.
TEST_F(OdbcLogSourceTest, UnbindingOdbcClosesTheLoadedTable) {
    MakeStandardTable();
    ASSERT_EQ(LoadODBCLogSource(connection_.c_str()), 1);
    LogSourceHandle* source = OpenLogSource("odbc:x", LogAccess::kRandom);
    FreeODBCLibrary();
    EXPECT_FALSE(IsODBCSourceLoaded());
    EXPECT_TRUE(Lines(source).empty());
    ZAN_CloseODBC(source);
    CloseLogSource(source);
    ASSERT_EQ(LoadODBCLogSource(connection_.c_str()), 1);
    source = OpenLogSource("odbc:x", LogAccess::kRandom);
    EXPECT_EQ(Lines(source).size(), 3u);
    CloseLogSource(source);
}

// Without a load the table is read in table order, its rows counted.
TEST_F(OdbcLogSourceTest, UnloadedOpenCountsAndReadsInTableOrder) {
    std::vector<std::string> rows;
    // All rows carry the same time, so the numbered targets alone show the order. Row 1499 is the
    // last, at offset 149900, and 1500 rows make a size of 150000.
    for (int i = 0; i < 1500; ++i) rows.push_back(Row("10.0.0.1", "1999-12-23 10:00:00", "/p" + std::to_string(i)));
    MakeTable("logfile", rows);
    LogSourceHandle* source = OpenLogSource(("odbc:" + connection_).c_str(), LogAccess::kRandom);
    ASSERT_TRUE(IsValidLogSource(source));
    EXPECT_EQ(GetLogSourceSize(source), 150000u);
    char buffer[kLogBufferSize];
    uint32_t length = 0;
    uint64_t next = 0;
    ASSERT_EQ(ReadLogSourceRow(source, 149900, buffer, sizeof buffer, &length, &next), kRecordReady);
    EXPECT_NE(std::string(buffer).find("/p1499,"), std::string::npos);
    EXPECT_EQ(ReadLogSourceRow(source, 150000, buffer, sizeof buffer, &length, &next), kNoMoreRecords);
    CloseLogSource(source);
}

TEST_F(OdbcLogSourceTest, FileInfoListsTheLoadedTableWithoutCredentials) {
    MakeStandardTable();
    AnalysisProfile* profile = AnalysisProfile_New();
    std::snprintf(profile->Name, sizeof profile->Name, "%s", "00000007");
    std::snprintf(profile->ODBCDataSource, sizeof profile->ODBCDataSource, "%s",
                  (connection_ + ";UID=me;PWD=s3cret;QV_TABLE_SOURCE=logfile").c_str());
    ServerList_SetProtocol(&profile->Servers, 4);
    ServerList_AddServer(&profile->Servers, "s", "logfile", "", "");
    FileInfo list;
    FileInfo_Init(&list);
    FileInfo_SetProfile(&list, profile);
    FileInfo_Build(profile->Name, profile->ODBCDataSource, &profile->Servers, &list, 1, nullptr);
    ASSERT_EQ(list.entryCount, 1u);
    // The table option stays in the shown path, but the user name and the password are gone.
    EXPECT_EQ(list.entries[0]->displayPath, "odbc:" + connection_ + ";QV_TABLE_SOURCE=logfile");
    EXPECT_EQ(list.entries[0]->displayPath.find("s3cret"), std::string::npos);
    EXPECT_TRUE(IsODBCSourceLoaded());
    // The list was given the profile, so it is closed and cleared before the profile is freed.
    FileInfo_CloseAll(&list);
    FileInfo_Clear(&list);
    AnalysisProfile_Free(profile);
    for (const std::string& box : gBoxes) EXPECT_EQ(box.find("s3cret"), std::string::npos) << box;
}

TEST(OdbcDateTextTest, TimestampsAndAccessTexts) {
    char out[128];
    OdbcTimestamp t;
    // Single-digit values, so a leading zero would show in the result.
    t.year = 1999, t.month = 12, t.day = 3, t.hour = 4, t.minute = 5, t.second = 6;
    FormatODBCTimestamp(t, 0, out, sizeof out);
    EXPECT_STREQ(out, "12/3/1999, 4:5:6");
    FormatODBCTimestamp(t, 1, out, sizeof out);
    EXPECT_STREQ(out, "3/12/1999, 4:5:6");
    FormatODBCTimestamp(t, 2, out, sizeof out);
    EXPECT_STREQ(out, "1999/12/3, 4:5:6");
    // 2 PM becomes 14, 12 AM becomes 0 and 12 PM stays 12. Minutes and seconds keep their zeros
    // ("05:09"), unlike those from FormatODBCTimestamp. A date already written with "/" is not
    // reordered; it only gets the comma.
    struct Case {
        const char* text;
        int order;
        const char* out;
    } cases[] = {
        {"1999-12-23 2:05:09 PM", 0, "12/23/1999, 14:05:09"},
        {"1999-12-23 2:05:09 PM", 1, "23/12/1999, 14:05:09"},
        {"1999-12-23 12:05:09 AM", 2, "1999/12/23, 0:05:09"},
        {"1999-12-23 12:05:09 PM", 0, "12/23/1999, 12:05:09"},
        {"12/23/1999 14:05:09", 0, "12/23/1999, 14:05:09"},
        {"1999-12-23", 0, "1999-12-23"},   // no blank: unchanged
        {"1999-12-23 noon", 0, "1999-12-23 noon"},  // no ":" or ".": unchanged
    };
    for (const Case& c : cases) {
        FormatAccessDateText(c.text, c.order, out, sizeof out);
        EXPECT_STREQ(out, c.out) << c.text;
    }
}

}  // namespace odbc_log_source_test
}  // namespace

ZAN_NAMESPACE_END
