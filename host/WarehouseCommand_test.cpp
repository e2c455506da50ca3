// quorvane warehouse version, init and reset, and a translated run, as a
// user sees them: the engine copied into a library folder of the test's own,
// beside which it finds (or misses) the warehouse library and the
// translation plug-in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/odbc/OdbcLibrary.h"
#include "tests/plugins/WarehouseFake.h"
#include "tests/plugins/ZanXltTestPlugin.h"
#include "tests/support/OdbcDataSources.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace warehouse_command_test {

namespace fs = std::filesystem;

// Counts matches that do not overlap: "aa" is found twice in "aaaa". The search moves on by the
// length of part, so part must not be empty.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A library folder holding a copy of the web engine (the engine finds its
// own folder from its real file, so a link would lead back to the build).
class OwnLibraryFolder : public ::testing::Test {
protected:
    // Runs before each test on a fresh fixture object, so what one test puts beside the engine is
    // not seen by the next.
    void SetUp() override {
        fs::copy_file(qvtest::LibraryDir() + "/libZanthor.so", lib / "libZanthor.so");
    }
    // Links target into the engine's folder under the name the engine looks for. Target should be
    // an absolute path, because a relative link would be resolved from lib and not from the
    // working directory.
    void Beside(const std::string& target, const std::string& name) {
        fs::create_symlink(target, lib / name);
    }
    // Takes the whole command line after the program name, the command word included, since the
    // translated runs use analyze and not warehouse.
    qvtest::ProgramResult Run(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
        std::vector<std::string> argv{qvtest::QuorvanePath()};
        argv.insert(argv.end(), args.begin(), args.end());
        env.insert(env.begin(), "QUORVANE_LIB_DIR=" + lib.path());
        return qvtest::RunProgram(argv, env);
    }
    qvtest::TempDir lib;
};

using WarehouseCommand = OwnLibraryFolder;

// Without a NUMBER the command asks about version 1, so an answer of -1 can only mean that the
// forwarder found no function to call.
TEST_F(WarehouseCommand, WithoutTheLibraryTheForwarderAnswersMinusOneAndTracesOnce) {
    auto r = Run({"warehouse", "version"}, {"QUORVANE_TRACE=stderr"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("warehouse version: -1 (no " + lib.path() + "libWarehouse.so with Warehouse_GetVersion)\n", r.out);
    // The count must be exactly one: a missing message and a repeated one both fail.
    EXPECT_EQ(1u, Count(r.err, "Failed to Load " + lib.path() + "libWarehouse.so:Warehouse_GetVersion\n")) << r.err;
}

TEST_F(WarehouseCommand, TheLibraryBesideTheEngineAnswersThroughTheForwarder) {
    // The fake library stands in for the real one. Its answer of 7, the number asked about, shows
    // that the argument and the result both pass through the forwarder.
    Beside(qvtest::TestPluginDir() + "/" WAREHOUSE_FAKE_FOLDER "/libWarehouse.so", "libWarehouse.so");
    auto r = Run({"warehouse", "version", "7"}, {"QUORVANE_TRACE=stderr"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("warehouse version: 7 (" + lib.path() + "libWarehouse.so)\n", r.out);
    EXPECT_EQ(std::string::npos, r.err.find("Failed to Load")) << r.err;
}

TEST_F(WarehouseCommand, UsageErrors) {
    // 99999999999 is all digits but exceeds the 32-bit maximum of 2147483647, so the range check
    // turns it away. An empty --conn is refused like a --conn without a value.
    for (std::vector<std::string> args : {std::vector<std::string>{"warehouse"}, {"warehouse", "import"},
                                          {"warehouse", "version", "x"}, {"warehouse", "version", "1", "2"},
                                          {"warehouse", "version", "99999999999"}, {"warehouse", "init"},
                                          {"warehouse", "reset", "A", "B"}, {"warehouse", "init", "A", "--conn"},
                                          {"warehouse", "init", "A", "--conn", ""}, {"warehouse", "init", "A", "--x"}}) {
        SCOPED_TRACE(args.back());
        EXPECT_EQ(2, Run(args).status);
    }
}

// Each sub-command takes its own options only, read alike: a refused line
// is a usage error before the engine is asked; an accepted one gets as far
// as the missing library.
TEST_F(WarehouseCommand, EachSubCommandTakesItsOwnOptions) {
    // The words after warehouse, and the exit status they must give.
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 2 marks lines refused while reading options, and status 1 lines that were accepted
    // and then failed because this folder holds no warehouse library. A bad value is refused even
    // when a good one follows it, as in --position x --position 1, while a plain repeat such as
    // --dsn D --dsn E is accepted. Options may stand before or after one another, and --dsn=D
    // reads like --dsn D.
    const std::vector<Case> cases = {
        {{"read", "demo", "--dsn", "D", "--set", "s"}, 2},
        {{"read", "--", "demo", "--dsn", "D"}, 2},
        {{"read", "demo", "other", "--dsn", "D"}, 2},
        {{"read", "demo", "--dsn", "D", "--position", "x", "--position", "1"}, 2},
        {{"read", "demo", "--dsn", ""}, 2},
        {{"sets", "--dsn", "D", "--count", "3"}, 2},
        {{"servers", "--dsn", "D"}, 2},
        {{"choose"}, 2},
        {{"sources", "--pick", "demo"}, 2},
        {{"import", "p", "--set", "s", "--dsn", "D"}, 2},
        {{"import", "p", "q", "--set", "s"}, 2},
        {{"import", "-", "--set", "s"}, 2},
        {{"import", "p", "--set", ""}, 2},
        {{"import", "p", "--set", "s", "--lock-wait", "x", "--lock-wait", "5"}, 2},
        {{"import", "p", "--set", "s", "--lock-wait", "86401"}, 2},
        {{"import", "p", "--set", "s", "--from", "2024-01-01"}, 2},
        {{"read", "demo", "--dsn=D", "--from=2024-01-01", "--to", "2024-01-02", "--count", "3"}, 1},
        {{"sets", "--user", "u", "--dsn", "D", "--count", "10"}, 1},
        {{"test", "demo", "--dsn", "D", "--dsn", "E"}, 1},
        {{"choose", "--conn", "DSN=x", "--pick", "demo"}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"warehouse"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string line;
        // The joined words label a failure, since many cases differ only in a word or two.
        for (const std::string& word : args) line += " " + word;
        SCOPED_TRACE(line);
        auto r = Run(args);
        EXPECT_EQ(c.status, r.status) << r.err;
        // The usage text must come with status 2, which proves the refusal came from reading the
        // line.
        if (c.status == 2) {
            EXPECT_NE(std::string::npos, r.err.find("usage: quorvane warehouse")) << r.err;
        }
    }
}

// init and reset with the real library beside the engine: the embedded
// SQLite database of the data folder, or a PostgreSQL cluster of the test's
// own.
class WarehouseDataSet : public OwnLibraryFolder {
protected:
    // The base SetUp has to be called by hand because this one overrides it; without it the folder
    // would hold no engine.
    void SetUp() override {
        OwnLibraryFolder::SetUp();
        Beside(qvtest::LibraryDir() + "/libWarehouse.so", "libWarehouse.so");
    }
    // The tables of the SQLite database as the sqlite3 program lists them.
    std::string SqliteTables() {
        // The sqlite3 program sets the names out in columns, so callers search the text for a name
        // and do not compare it as a list. A failure is recorded with EXPECT because ASSERT cannot
        // be used in a function that returns a value.
        auto r = qvtest::RunProgram({"/usr/bin/sqlite3", data / "warehouse.db", ".tables"});
        EXPECT_EQ(0, r.status) << r.err;
        return r.out;
    }
    qvtest::TempDir data;
};

// The tables of the data set Shop1, named QV_, the set, then the table. The PostgreSQL test
// compares the size of this array with the number of tables found, so a table added to or dropped
// from a data set must be changed here too.
const char* const kTables[] = {"QV_Shop1_hit",     "QV_Shop1_host",   "QV_Shop1_user",    "QV_Shop1_server",
                               "QV_Shop1_machine", "QV_Shop1_method", "QV_Shop1_url",     "QV_Shop1_query",
                               "QV_Shop1_protocol", "QV_Shop1_referer", "QV_Shop1_agent", "QV_Shop1_cookie",
                               "QV_Shop1_master",  "QV_Shop1_lock",   "QV_Shop1_range"};

TEST_F(WarehouseDataSet, InitMakesTheDataSetInTheDataFolderKeepsItAndResetRemovesIt) {
    if (::access("/usr/bin/sqlite3", X_OK) != 0) GTEST_SKIP() << "no sqlite3 program";
    auto r = Run({"warehouse", "init", "Shop1", "--data", data.path()}, {"QUORVANE_TRACE=stderr"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("warehouse init: data set Shop1 ready in " + data.path() + "warehouse.db\n", r.out);
    EXPECT_NE(std::string::npos, r.err.find("Warehouse: SQLite ODBC Driver\n")) << r.err;
    std::string tables = SqliteTables();
    for (const char* table : kTables) EXPECT_NE(std::string::npos, tables.find(table)) << table << "\n" << tables;

    // The rows are put in from outside the program, so that the next init has something to keep.
    auto insert = qvtest::RunProgram({"/usr/bin/sqlite3", data / "warehouse.db",
                                      "INSERT INTO QV_Shop1_host (name) VALUES ('h'); INSERT INTO QV_Shop1_hit (host_id) VALUES (1);"});
    ASSERT_EQ(0, insert.status) << insert.err;
    ASSERT_EQ(0, Run({"warehouse", "init", "Shop1", "--data", data.path()}).status);
    auto count = qvtest::RunProgram({"/usr/bin/sqlite3", data / "warehouse.db",
                                     "SELECT count(*) FROM QV_Shop1_host; SELECT count(*) FROM QV_Shop1_hit;"});
    // Both rows are still there. Had the second init made the tables anew, the counts would be 0.
    EXPECT_EQ("1\n1\n", count.out);

    r = Run({"warehouse", "reset", "Shop1", "--data", data.path()});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("warehouse reset: data set Shop1 removed from " + data.path() + "warehouse.db\n", r.out);
    // An empty listing means that the reset left no table behind, the lock and range tables
    // included.
    EXPECT_EQ("", SqliteTables());
    EXPECT_EQ(0, Run({"warehouse", "reset", "Shop1", "--data", data.path()}).status);
}

TEST_F(WarehouseDataSet, UnlockClearsALockAnImporterLeft) {
    if (::access("/usr/bin/sqlite3", X_OK) != 0) GTEST_SKIP() << "no sqlite3 program";
    ASSERT_EQ(0, Run({"warehouse", "init", "Shop1", "--data", data.path()}).status);
    // A row in the lock table is what a held lock looks like; writing it by hand gives the state
    // of an importer that stopped before unlocking.
    auto lock = qvtest::RunProgram({"/usr/bin/sqlite3", data / "warehouse.db", "INSERT INTO QV_Shop1_lock VALUES (1);"});
    ASSERT_EQ(0, lock.status) << lock.err;
    // The first pass removes the row and the second finds the table empty; both must report the
    // same success.
    for (int i = 0; i < 2; ++i) {  // also when nothing is locked
        auto r = Run({"warehouse", "unlock", "Shop1", "--data", data.path()});
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_EQ("warehouse unlock: data set Shop1 unlocked in " + data.path() + "warehouse.db\n", r.out);
    }
    auto count = qvtest::RunProgram({"/usr/bin/sqlite3", data / "warehouse.db", "SELECT count(*) FROM QV_Shop1_lock;"});
    EXPECT_EQ("0\n", count.out);
    // The underscore makes Warehouse_Init fail, so the command ends with 1 before it asks for the
    // unlock.
    EXPECT_EQ(1, Run({"warehouse", "unlock", "Shop_1", "--data", data.path()}).status);
}

TEST_F(WarehouseDataSet, ANameWithAnUnderscoreASemicolonOrABlankIsRefusedBeforeAnySql) {
    // The command line check refuses only an empty name or one that begins with a dash. These
    // names get past it and so end with status 1, not the 2 of a usage error.
    for (const char* name : {"Shop_1", "Shop;1", "Shop 1"}) {
        SCOPED_TRACE(name);
        for (const char* action : {"init", "reset"}) {
            auto r = Run({"warehouse", action, name, "--data", data.path()});
            EXPECT_EQ(1, r.status);
            EXPECT_NE(std::string::npos, r.err.find("letters and digits")) << r.err;
        }
    }
    // Not even a connection was made: SQLite would have made the file.
    EXPECT_FALSE(qvtest::FileExists(data / "warehouse.db"));
}

// A data source or a driver that is not there: the driver manager's own
// message, never a rule about names, and never the password.
TEST_F(WarehouseDataSet, AConnectionThatFailsSaysWhyWithoutThePassword) {
    // The connection text to try, and a piece of the driver manager's message that must reach the
    // user.
    struct Case {
        const char* connection;
        const char* why;
    };
    // The first case fails on the data source name and the second on the driver file. The second
    // also writes the password in braces, ODBC's quoting, so both spellings must be kept out of
    // the message.
    for (const Case& c : {Case{"DSN=QVNoSuchSource;UID=u;PWD=Sec-ret-9", "Data source name not found"},
                          Case{"Driver=/nonexistent/libnodriver.so;PWD={Sec-ret-9}", "/nonexistent/libnodriver.so"}}) {
        SCOPED_TRACE(c.why);
        // init and unlock fail in Warehouse_Init but reset in Warehouse_ResetTables, so the loop
        // covers both error paths.
        for (const char* action : {"init", "unlock", "reset"}) {
            auto r = Run({"warehouse", action, "Shop1", "--conn", c.connection});
            EXPECT_EQ(1, r.status) << action;
            EXPECT_NE(std::string::npos, r.err.find("cannot connect to the given data source: ")) << r.err;
            EXPECT_NE(std::string::npos, r.err.find(c.why)) << r.err;
            EXPECT_EQ(std::string::npos, r.err.find("letters and digits")) << r.err;
            EXPECT_EQ(std::string::npos, r.err.find("Sec-ret-9")) << r.err;
        }
    }
}

// The number of tables of the PostgreSQL database whose names begin with
// "QV_Shop1_".
int PostgresTables(const std::string& connection) {
    // Asks the server directly through ODBC, so the count does not depend on the program under
    // test.
    const qv::odbc::OdbcApi* api = qv::odbc::LoadODBCLibrary();
    if (!api) return -1;
    // Stays -1 unless every step succeeds. The test expects 0 after a reset, and a failed
    // connection must not pass for an empty database.
    int count = -1;
    SQLHDBC db = SQL_NULL_HDBC;
    api->SQLAllocHandle(SQL_HANDLE_DBC, qv::odbc::ODBCEnvironment(), &db);
    if (qv::odbc::OdbcSucceeded(api->SQLDriverConnect(db, nullptr, (SQLCHAR*)connection.c_str(), SQL_NTS, nullptr, 0,
                                                      nullptr, SQL_DRIVER_NOPROMPT))) {
        SQLHSTMT st = SQL_NULL_HSTMT;
        api->SQLAllocHandle(SQL_HANDLE_STMT, db, &st);
        // In LIKE a bare underscore matches any character, so each is escaped with a backslash,
        // PostgreSQL's default escape; the backslash is doubled for C++. The server sees
        // QV\_Shop1\_%.
        const char* query =
            "SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public' AND "
            "table_name LIKE 'QV\\_Shop1\\_%'";
        SQLINTEGER n = 0;
        SQLLEN length = 0;
        // Each call depends on the one before, and the chain stops at the first failure with count
        // untouched.
        if (qv::odbc::OdbcSucceeded(api->SQLExecDirect(st, (SQLCHAR*)query, SQL_NTS)) &&
            qv::odbc::OdbcSucceeded(api->SQLFetch(st)) &&
            qv::odbc::OdbcSucceeded(api->SQLGetData(st, 1, SQL_C_SLONG, &n, 0, &length)))
            count = n;
        // ODBC wants this order: free the statement, disconnect, then free the connection handle.
        api->SQLFreeHandle(SQL_HANDLE_STMT, st);
        api->SQLDisconnect(db);
    }
    // Stands outside the branch because the handle was allocated even when the connection failed.
    api->SQLFreeHandle(SQL_HANDLE_DBC, db);
    // Pairs with LoadODBCLibrary above; the early return needs no release because nothing was
    // loaded.
    qv::odbc::ReleaseODBCLibrary();
    return count;
}

TEST_F(WarehouseDataSet, InitAndResetOnPostgresNeverShowThePassword) {
    // A server of the test's own; where it cannot be started the test is skipped, not failed.
    qvtest::PostgresCluster cluster;
    if (!cluster.ok()) GTEST_SKIP() << cluster.error();
    const std::string connection = cluster.Connection();
    auto r = Run({"warehouse", "init", "Shop1", "--conn", connection}, {"QUORVANE_TRACE=stderr"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("Warehouse: PostgreSQL ODBC Driver\n")) << r.err;
    // Equality also catches tables beyond the list, which the search for each name in the SQLite
    // test would not.
    EXPECT_EQ(static_cast<int>(std::size(kTables)), PostgresTables(connection));
    EXPECT_EQ(0, Run({"warehouse", "init", "Shop1", "--conn", connection}).status);
    auto reset = Run({"warehouse", "reset", "Shop1", "--conn", connection}, {"QUORVANE_TRACE=stderr"});
    ASSERT_EQ(0, reset.status) << reset.err;
    EXPECT_EQ(0, PostgresTables(connection));
    // Same server but a wrong password, so the connection is refused at login and not for want of
    // a server.
    auto wrong = Run({"warehouse", "init", "Shop1", "--conn", cluster.ConnectionWith("Wrong-Pass")},
                     {"QUORVANE_TRACE=stderr"});
    EXPECT_EQ(1, wrong.status);
    EXPECT_NE(std::string::npos, wrong.err.find("Warehouse: Bad DSN")) << wrong.err;
    // The user is told what the server said, not a rule about names.
    EXPECT_NE(std::string::npos, wrong.err.find("cannot connect to the given data source: ")) << wrong.err;
    // The server's own words must get through the driver and the engine to the user.
    EXPECT_NE(std::string::npos, wrong.err.find("password authentication failed")) << wrong.err;
    EXPECT_EQ(std::string::npos, wrong.err.find("letters and digits")) << wrong.err;
    // Looks for the right and the wrong password in both outputs of all three traced runs, as the
    // trace could give a password away just as an error message could.
    for (const auto* run : {&r, &reset, &wrong})
        for (const char* secret : {qvtest::PostgresCluster::kPassword, "Wrong-Pass"}) {
            EXPECT_EQ(std::string::npos, run->out.find(secret)) << run->out;
            EXPECT_EQ(std::string::npos, run->err.find(secret)) << run->err;
        }
}

// A profile naming a translation profile, run by quorvane analyze with the
// test plug-in beside the engine: the tables show the URLs as the plug-in
// rewrote them ("/dyn?id=N" becomes "/item/N").
class TranslatedRun : public OwnLibraryFolder {
protected:
    // The folder for profiles has to exist before WriteProfile puts a file in it.
    void SetUp() override {
        OwnLibraryFolder::SetUp();
        fs::create_directories(app / "qvm_log/datfiles");
        // Four hits within half a minute: /dyn?id=7 twice, /dyn?id=8 once, and a plain page that
        // the plug-in has no reason to change.
        qvtest::WriteFile(logs / "access.log",
                          "10.0.0.1 - - [01/Mar/2024:10:00:00 +0000] \"GET /dyn?id=7 HTTP/1.0\" 200 100 \"-\" \"M\"\n"
                          "10.0.0.2 - - [01/Mar/2024:10:00:10 +0000] \"GET /dyn?id=7 HTTP/1.0\" 200 100 \"-\" \"M\"\n"
                          "10.0.0.1 - - [01/Mar/2024:10:00:20 +0000] \"GET /dyn?id=8 HTTP/1.0\" 200 100 \"-\" \"M\"\n"
                          "10.0.0.1 - - [01/Mar/2024:10:00:30 +0000] \"GET /plain.html HTTP/1.0\" 200 100 \"-\" \"M\"\n");
    }
    // Writes the profile that Analyze names as 00000001, replacing an earlier one, so a test can
    // change the translation between runs. An empty translation leaves the key in place without a
    // value. In the text below, the / that joins folder and file binds tighter than +, so the log
    // path is complete before it is added.
    void WriteProfile(const std::string& translation) {
        qvtest::WriteFile(app / "qvm_log/datfiles/00000001.wlp",
                          "[Profile]\r\nVersion=5\r\nDescription=Catalogue site\r\nIsServerCluster=0\r\n"
                          "ServerName=shop\r\nLogFilePath=" +
                              logs / "access.log" +
                              "\r\nHomePageBaseDir=http://www.shop.example/\r\nHomePageDefaults=index.html\r\n"
                              "TranslationProfile=" +
                              translation + "\r\n");
    }
    // TZ=UTC makes the local day of the range match the +0000 times in the log. Both tables are
    // asked for so that URLs with and without a query can appear in the output.
    qvtest::ProgramResult Analyze() {
        return Run({"analyze", "--app", app.path(), "--data", data.path(), "00000001", "--from", "2024-03-01", "--to",
                    "2024-03-01 23:59:59", "--tables", "TopDocuments,TopForms"},
                   {"TZ=UTC"});
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
    qvtest::TempDir logs;
};

TEST_F(TranslatedRun, TheTablesShowTheUrlsThePluginRewrote) {
    // The engine looks for the plug-in by the name libzan_xlt.so in its own folder, so the test
    // plug-in is linked under that name.
    Beside(qvtest::TestPluginDir() + "/" ZAN_XLT_TEST_PLUGIN, "libzan_xlt.so");
    WriteProfile("Catalogue");
    auto r = Analyze();
    ASSERT_EQ(0, r.status) << r.err << r.out;
    // The rewritten URLs have no query: they are counted as pages.
    EXPECT_NE(std::string::npos, r.out.find("  http://www.shop.example/item/7/\n")) << r.out;
    // The rewritten path is printed with a closing slash, while /plain.html keeps its form.
    EXPECT_NE(std::string::npos, r.out.find("  http://www.shop.example/item/8/\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("  http://www.shop.example/plain.html\n")) << r.out;
    // No logged form may remain in either table, which shows that every /dyn hit was rewritten and
    // not merely some.
    EXPECT_EQ(std::string::npos, r.out.find("/dyn")) << r.out;
}

TEST_F(TranslatedRun, WithoutATranslationProfileOrWithoutThePluginTheUrlsStayAsLogged) {
    Beside(qvtest::TestPluginDir() + "/" ZAN_XLT_TEST_PLUGIN, "libzan_xlt.so");
    // The plug-in is present but the profile names no translation, so nothing may be rewritten.
    WriteProfile("");
    auto plain = Analyze();
    ASSERT_EQ(0, plain.status) << plain.err << plain.out;
    EXPECT_NE(std::string::npos, plain.out.find("/dyn")) << plain.out;
    EXPECT_EQ(std::string::npos, plain.out.find("/item/")) << plain.out;

    // Removes only the link in the test's folder; the built plug-in stays for other tests.
    fs::remove(lib / "libzan_xlt.so");
    WriteProfile("Catalogue");
    // The reverse case: the profile names a translation but the plug-in is gone. The analysis must
    // still succeed and show the URLs as logged.
    auto missing = Analyze();
    ASSERT_EQ(0, missing.status) << missing.err << missing.out;
    EXPECT_NE(std::string::npos, missing.out.find("/dyn")) << missing.out;
    EXPECT_EQ(std::string::npos, missing.out.find("/item/")) << missing.out;
}

}  // namespace warehouse_command_test
}  // namespace
