// quorvane odbc and quorvane db on a results database kept in an ODBC data
// source (an SQLite file), as a user runs the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/OdbcDataSources.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace odbc_command_test {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The tests share one SQLite file in the temporary folder, named by conn, and each command is a
// separate program run. What one run leaves in the data source is therefore what the next one
// finds, and the order of calls within a test matters.
class OdbcCommandTest : public ::testing::Test {
protected:
    // Without the driver the test is skipped: GoogleTest then leaves out the body, so the unset
    // conn and env are not used.
    void SetUp() override {
        if (!qvtest::UsePrivateOdbcIni())
            GTEST_SKIP() << "no SQLite ODBC driver";
        // A password the driver ignores: it must show nowhere.
        conn = qvtest::SqliteConnection(dir / "fb.db") + ";PWD=Hidden-Pass";
        // Every run gets the same key file, so a connection text encrypted by "secret enc" can be
        // read by a later db command. UTC keeps the day limits independent of the machine's time
        // zone.
        env = {"QUORVANE_KEY_FILE=" + (dir / "secret.key"), "TZ=UTC"};
    }
    // Runs one action with conn on the command line and checks both output streams for the
    // password, whatever the result. Status and text are left to the caller.
    qvtest::ProgramResult Odbc(const std::string& action) {
        qvtest::ProgramResult r = qvtest::RunQuorvane({"odbc", action, "--conn", conn}, env);
        EXPECT_FALSE(Contains(r.out + r.err, "Hidden-Pass")) << r.out << r.err;
        return r;
    }
    qvtest::TempDir dir;
    std::string conn;
    std::vector<std::string> env;
};

TEST_F(OdbcCommandTest, CreateExistsAndDrop) {
    auto r = Odbc("exists");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "no\n");
    // A second question would answer "yes" if the first had made the tables.
    EXPECT_EQ(Odbc("exists").out, "no\n") << "asking creates nothing";
    r = Odbc("create");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "created the results tables\n");
    // Creating twice is a success, not an error: the command sees the tables and leaves them as
    // they are.
    r = Odbc("create");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "exist already")) << r.out;
    EXPECT_EQ(Odbc("exists").out, "yes\n");
    r = Odbc("drop");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Odbc("exists").out, "no\n");

    // With no connection text from --conn or the environment, the command stops with a usage error
    // before it opens an engine.
    auto usage = qvtest::RunQuorvane({"odbc", "create"}, env);
    EXPECT_EQ(usage.status, 2);
}

TEST_F(OdbcCommandTest, ADataSourceThatCannotBeReachedIsAFailureNotANo) {
    // All three actions fail alike because the command asks for the state of the tables before it
    // acts. A negative state ends the run with status 1.
    for (const char* action : {"exists", "create", "drop"}) {
        SCOPED_TRACE(action);
        auto r = qvtest::RunQuorvane({"odbc", action, "--conn", "DSN=qv-no-such-source;PWD=Hidden-Pass"}, env);
        EXPECT_EQ(r.status, 1) << r.err;
        // Standard output must stay empty, so that a script reading it cannot take the failure for
        // a "no".
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(Contains(r.err, "Hidden-Pass")) << r.err;
        EXPECT_TRUE(Contains(r.err, "quorvane odbc: the connection text holds a password, and the command line that "
                                    "held it may stay in your shell's history: give --conn - (standard input) or "
                                    "$QUORVANE_CONN instead\n"))
            << r.err;
        size_t at = r.err.find("ODBC Error");
        ASSERT_NE(at, std::string::npos) << r.err;
        // Searching again from one character past the first hit finds any repetition of the
        // driver's error.
        EXPECT_EQ(r.err.find("ODBC Error", at + 1), std::string::npos) << "the driver's error once:\n" << r.err;
    }
}

TEST_F(OdbcCommandTest, TheConnectionTextComesFromStandardInputOrTheEnvironment) {
    // The shell gets the program as $0 and the connection text as $1. Quoted like this, the
    // semicolons in the text are not taken as ends of commands.
    auto piped = qvtest::RunProgram(
        {"/bin/sh", "-c", "printf '%s\\n' \"$1\" | \"$0\" odbc create --conn -", qvtest::QuorvanePath(), conn}, env);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, "created the results tables\n");
    // This text does hold a password, but it came through the pipe and not the command line, so
    // there is nothing to warn of.
    EXPECT_FALSE(Contains(piped.err, "holds a password")) << piped.err;
    // A connection text without a password is no reason to warn.
    auto given = qvtest::RunQuorvane({"odbc", "exists", "--conn", qvtest::SqliteConnection(dir / "fb.db")}, env);
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_FALSE(Contains(given.err, "holds a password")) << given.err;
    // Works on a copy, so the variable is set for this run only and env stays as the other runs
    // had it.
    std::vector<std::string> withConn = env;
    withConn.push_back("QUORVANE_CONN=" + conn);
    auto fromEnv =
        qvtest::RunProgram({"/bin/sh", "-c", "\"$0\" odbc exists </dev/null", qvtest::QuorvanePath()}, withConn);
    EXPECT_EQ(fromEnv.status, 0) << fromEnv.err;
    // The "yes" needs the tables made by the piped run above. Standard input is empty here, so the
    // text can only have come from the variable.
    EXPECT_EQ(fromEnv.out, "yes\n");
}

TEST_F(OdbcCommandTest, DbShowListsTheMasterRowsOfAProfileInADataSource) {
    ASSERT_EQ(Odbc("create").status, 0);
    auto enc = qvtest::RunQuorvane({"secret", "enc", conn}, env);
    ASSERT_EQ(enc.status, 0) << enc.err;
    // The command ends its output with a line break; only the first line may go into the profile
    // as the value.
    std::string stored = enc.out.substr(0, enc.out.find('\n'));
    // The slash at the end matters: the folder names below are simply appended to this string.
    std::string app = dir / "app/";
    fs::create_directories(app + "qvm_log/datfiles");
    fs::create_directories(dir / "data");
    std::string log;
    // One hit on each of three days, which is where the three periods come from: the first starts
    // on 15 May at 00:00:00 and the last ends on 17 May at 23:59:59.
    for (int day : {15, 16, 17})
        log += "192.0.2.1 - - [" + std::to_string(day) + "/May/2015:10:00:00 +0000] \"GET /a.html HTTP/1.1\" 200 100\n";
    qvtest::WriteFile(dir / "access.log", log);
    qvtest::WriteFile(app + "qvm_log/datfiles/00000001.wlp",
                      "[Profile]\r\nVersion=5\r\nDescription=Shop\r\nLogFilePath=" + (dir / "access.log") +
                          "\r\nFleetbaseFlag=2\r\nODBCFleetbase=" + stored + "\r\nRealtimeAnalysis=1\r\n");
    auto r = qvtest::RunQuorvane({"db", "show", "00000001", "--app", app, "--data", dir / "data"}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "database: tables in an ODBC data source")) << r.out;
    EXPECT_TRUE(Contains(r.out, "periods: 3")) << r.out;
    EXPECT_TRUE(Contains(r.out, "2015-05-15 00:00:00")) << r.out;
    EXPECT_TRUE(Contains(r.out, "2015-05-17 23:59:59")) << r.out;
    EXPECT_FALSE(Contains(r.out + r.err, "Hidden-Pass"));
    EXPECT_FALSE(fs::exists(app + "qvm_log/datfiles/00000001.dat")) << "the ODBC form makes no files";

    // A day stored in the data source: its rows and its master row.
    r = qvtest::RunQuorvane({"db", "store-day", "00000001", "2015-05-16", "--app", app, "--data", dir / "data"}, env);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    // The log has a single line for 16 May, hence 1 record. The day counts as analysed up to the
    // midnight that ends it, 2015-05-17 00:00:00, and so is closed.
    EXPECT_TRUE(Contains(r.out, "stored: 2015-05-16 00:00:00 - 2015-05-16 23:59:59, 1 records, last analysed "
                                "2015-05-17 00:00:00 (closed)\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "stored in the profile's data source")) << r.out;
    r = qvtest::RunQuorvane({"db", "show", "00000001", "--app", app, "--data", dir / "data"}, env);
    // Read back by a new run, so the closed state must have been kept in the data source.
    EXPECT_TRUE(Contains(r.out, "2015-05-17 00:00:00  closed")) << r.out;
    EXPECT_FALSE(fs::exists(app + "qvm_log/datfiles/00000001.dat")) << "the ODBC form makes no files";

    r = qvtest::RunQuorvane({"db", "delete", "00000001", "--app", app, "--data", dir / "data"}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    // Deleting the profile's database removes the tables themselves, not just their rows.
    EXPECT_EQ(Odbc("exists").out, "no\n");
}

// The streaming-media engine's tables: made, asked for and dropped apart
// from the web engine's in the same data source; db show lists the master
// rows of a stream profile kept there.
TEST_F(OdbcCommandTest, TheStreamTablesAndTheMasterRowsOfAStreamProfile) {
    // Does what Odbc does, password check included, but with --stream, so that both engines can be
    // asked about the same conn.
    auto stream = [&](const std::string& action) {
        qvtest::ProgramResult r = qvtest::RunQuorvane({"odbc", action, "--stream", "--conn", conn}, env);
        EXPECT_FALSE(Contains(r.out + r.err, "Hidden-Pass")) << r.out << r.err;
        return r;
    };
    EXPECT_EQ(stream("exists").out, "no\n");
    auto r = stream("create");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "created the results tables\n");
    EXPECT_EQ(stream("exists").out, "yes\n");
    // Still "no" right after the stream tables were made: the two sets are told apart although
    // they share one data source.
    EXPECT_EQ(Odbc("exists").out, "no\n") << "the web engine's tables are others";

    auto enc = qvtest::RunQuorvane({"secret", "enc", conn}, env);
    ASSERT_EQ(enc.status, 0) << enc.err;
    std::string stored = enc.out.substr(0, enc.out.find('\n'));
    // Stream profiles live in the data folder.
    std::string app = dir / "app/";
    fs::create_directories(app);
    fs::create_directories(dir / "data");
    // The log is a fixture from the source tree. Its visits make up the two periods expected
    // below, so a change to that file can change the count and the end date.
    qvtest::WriteFile(dir / "data/00000001.slp",
                      "[Profile]\r\nVersion=5\r\nDescription=Media\r\nServerName=wms\r\nLogFilePath=" +
                          qvtest::SourceDir() + "/tests/fixtures/stream-analysis/media.log\r\nFleetbaseFlag=2\r\n"
                          "ODBCFleetbase=" + stored + "\r\nRealtimeAnalysis=1\r\n");
    r = qvtest::RunQuorvane({"db", "show", "00000001", "--stream", "--app", app, "--data", dir / "data"}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "database: tables in an ODBC data source")) << r.out;
    EXPECT_TRUE(Contains(r.out, "periods: 2")) << r.out;
    EXPECT_TRUE(Contains(r.out, "2024-03-09 23:59:59")) << r.out;
    EXPECT_FALSE(fs::exists(dir / "data/00000001.dat")) << "the ODBC form makes no files";

    r = stream("drop");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(stream("exists").out, "no\n");
}

// A profile whose logs are a table of the data source that the driver
// refuses (no such table): every command that reads its logs fails, with
// the driver's message once, instead of passing with no records.
TEST_F(OdbcCommandTest, ALogTableTheDataSourceRefusesFailsTheCommandsThatReadIt) {
    // The table name is added after the password, so the whole text, password included, goes
    // through the commands below.
    const std::string source = conn + ";QV_TABLE_SOURCE=qv_no_such_table";
    auto enc = qvtest::RunQuorvane({"secret", "enc", source}, env);
    ASSERT_EQ(enc.status, 0) << enc.err;
    std::string stored = enc.out.substr(0, enc.out.find('\n'));
    std::string app = dir / "app/";
    fs::create_directories(app + "qvm_log/datfiles");
    fs::create_directories(dir / "data");
    qvtest::WriteFile(app + "qvm_log/datfiles/00000001.wlp",
                      "[Profile]\r\nVersion=5\r\nDescription=Table\r\nLogFilePath=odbc:" + source +
                          "\r\nODBCDataSource=" + stored + "\r\n");
    const std::vector<std::vector<std::string>> commands = {
        {"scan", "00000001"},
        {"records", "00000001", "0", "4294967294"},
        {"analyze", "00000001"},
    };
    // Each list is copied because the folder options are added to it, while the commands
    // themselves are constant.
    for (std::vector<std::string> args : commands) {
        SCOPED_TRACE(args[0]);
        args.insert(args.end(), {"--app", app, "--data", dir / "data"});
        auto r = qvtest::RunQuorvane(args, env);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        const std::string driverSays = "no such table: qv_no_such_table";
        size_t at = r.err.find(driverSays);
        // A missing message does not end the loop, so the other commands are still tried. A
        // repetition is looked for only once a first message has been found.
        EXPECT_NE(at, std::string::npos) << r.err;
        if (at != std::string::npos) {
            EXPECT_EQ(r.err.find(driverSays, at + 1), std::string::npos) << r.err;
        }
        // Only scan is expected to say on standard output that a log could not be read; for the
        // others the status and the driver's message are enough.
        if (args[0] == "scan") {
            EXPECT_TRUE(Contains(r.out, "(a log could not be read)")) << r.out;
        }
        // These runs do not go through Odbc, so the password check is made here.
        EXPECT_FALSE(Contains(r.out + r.err, "Hidden-Pass")) << r.out << r.err;
    }
}

}  // namespace odbc_command_test
}  // namespace
