// Recognising the two drivers, refusing others, and the UseBCP switch.
#include "warehouse/DriverDetection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "warehouse/WarehouseTestSources.h"

namespace {
namespace driver_detection_test {

using namespace warehouse;
using whtest::Source;

TEST(DriverKindOf, NamesTheTwoDriversCaseInsensitivelyWhenTheDatabaseAgrees) {
    struct Case {
        const char* driver;
        const char* dbms;
        DriverKind expected;
    };
    // Prefixes, suffixes and whole paths pass because each name is searched for a part, not
    // compared as a whole.
    const Case cases[] = {
        {"psqlodbcw.so", "PostgreSQL", DriverKind::Postgres},
        {"PSQLODBCA.SO", "postgresql", DriverKind::Postgres},
        {"sqlite3odbc.so", "SQLite", DriverKind::Sqlite},
        {"/usr/lib/odbc/libSQLite3odbc.so", "SQLITE", DriverKind::Sqlite},
        {"libmyodbc8w.so", "MySQL", DriverKind::Unknown},
        {"sqlsrv32.dll", "Microsoft SQL Server", DriverKind::Unknown},
        {"", "", DriverKind::Unknown},
        // The two names must agree.
        {"psqlodbcw.so", "SQLite", DriverKind::Unknown},
        {"sqlite3odbc.so", "", DriverKind::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driver) + " / " + c.dbms);
        EXPECT_EQ(c.expected, DriverKindOf(c.driver, c.dbms));
    }
}

// Runs each test on a live connection to one source. Members are destroyed in reverse order, so db
// closes before source goes away.
class DetectDriverTest : public ::testing::TestWithParam<Source> {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no body meets a connection
        // that was never opened.
        if (!source.why().empty()) GTEST_SKIP() << source.why();
        ASSERT_TRUE(db.Open(source.connection().c_str(), 0));
    }
    // The override is process-wide; the empty path restores the default for the tests that follow.
    void TearDown() override { SetSuiteIniPath(""); }

    whtest::DataSource source{GetParam()};
    qvtest::TempDir app;
    DbConnection db;
    whtest::TraceFile trace;
};

TEST_P(DetectDriverTest, FindsTheDialectAndTracesIt) {
    // With no file and no host value, UseBcpValue falls back to "0". The test counts on the
    // environment variable being unset or empty, since a value there would win over the file.
    SetSuiteIniPath(app / "quorvane.ini");  // none there
    ASSERT_TRUE(DetectDriver(db));
    const bool postgres = GetParam() == Source::Postgres;
    EXPECT_EQ(postgres ? DriverKind::Postgres : DriverKind::Sqlite, CurrentDriver().kind);
    EXPECT_FALSE(CurrentDriver().multiRowWriter);
    EXPECT_NE(std::string::npos,
              trace.Text().find(postgres ? "Warehouse: PostgreSQL ODBC Driver\n" : "Warehouse: SQLite ODBC Driver\n"))
        << trace.Text();
    // Of the lines DetectDriver traces, the one for the multi-row writer is the one holding "BCP",
    // so its absence shows the writer stayed off.
    EXPECT_EQ(std::string::npos, trace.Text().find("BCP")) << trace.Text();
}

TEST_P(DetectDriverTest, UseBcpIsTestedOnItsFirstCharacter) {
    struct Case {
        const char* file;  // the INI file's text (null: no file)
        bool on;
    };
    // "10" and "1x" switch the writer on because only the first character counts. An empty value,
    // a missing key, a key in another section and a missing file all leave it off.
    const Case cases[] = {
        {"[main]\r\nUseBCP=1\r\n", true},  {"[main]\r\nUseBCP=10\r\n", true}, {"[Main]\r\nusebcp=1x\r\n", true},
        {"[main]\r\nUseBCP=0\r\n", false}, {"[main]\r\nUseBCP=\r\n", false},
        {"[main]\r\nOther=1\r\n", false},  {"[other]\r\nUseBCP=1\r\n", false}, {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        // The name has to differ from case to case, or the case without a file would find one
        // written earlier.
        const std::string ini = app / whtest::UniqueName("quorvane") + ".ini";
        if (c.file) qvtest::WriteFile(ini, c.file);
        SetSuiteIniPath(ini);
        // Without this, the line traced by an earlier case that switched the writer on would still
        // be found.
        trace.Clear();
        ASSERT_TRUE(DetectDriver(db));
        EXPECT_EQ(c.on, CurrentDriver().multiRowWriter);
        EXPECT_EQ(c.on, trace.Text().find("Warehouse: Using fast BCP support\n") != std::string::npos) << trace.Text();
    }
}

// The host's value (its import option, or the application folder's
// settings) stands before the file beside the library.
TEST_P(DetectDriverTest, TheHostsUseBcpValueStandsBeforeTheLibrarysFile) {
    struct Case {
        const char* file;  // the INI file's text (null: no file)
        const char* host;  // the host's value (empty: none given)
        bool on;
    };
    // In the fourth case the variable is set but empty, which counts as not given, so the file's 1
    // decides. In the last, "x" is a given value that does not begin with 1, so the writer stays
    // off.
    const Case cases[] = {
        {nullptr, "1", true}, {"[main]\r\nUseBCP=0\r\n", "1", true}, {"[main]\r\nUseBCP=1\r\n", "0", false},
        {"[main]\r\nUseBCP=1\r\n", "", true}, {nullptr, "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file ? c.file : "no file") + " / " + c.host);
        const std::string ini = app / whtest::UniqueName("quorvane") + ".ini";
        if (c.file) qvtest::WriteFile(ini, c.file);
        SetSuiteIniPath(ini);
        ::setenv(kUseBcpVariable, c.host, 1);
        // The variable is read anew at each detection, so it is enough to set it just before this
        // call.
        ASSERT_TRUE(DetectDriver(db));
        ::unsetenv(kUseBcpVariable);
        EXPECT_EQ(c.on, CurrentDriver().multiRowWriter);
    }
}

// DetectDriverKind answers before it asks the driver anything, because a closed connection has no
// function table. DetectDriver still overwrites the shared state, so a known kind left by an
// earlier test does not survive.
TEST_P(DetectDriverTest, AClosedConnectionIsAnUnknownDriver) {
    DbConnection closed;
    EXPECT_FALSE(DetectDriver(closed));
    EXPECT_EQ(DriverKind::Unknown, CurrentDriver().kind);
    EXPECT_NE(std::string::npos, trace.Text().find("Warehouse: Unknown ODBC Driver\n")) << trace.Text();
}

// The result becomes part of each test's name, so it must be unique per source and hold only
// letters, digits and underscores.
auto SourceLabel = [](const ::testing::TestParamInfo<Source>& info) { return whtest::SourceName(info.param); };
INSTANTIATE_TEST_SUITE_P(Drivers, DetectDriverTest, ::testing::Values(Source::Sqlite, Source::Postgres), SourceLabel);

}  // namespace driver_detection_test
}  // namespace
