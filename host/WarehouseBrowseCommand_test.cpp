// quorvane warehouse read, sources, sets, servers, test and choose as a user
// runs them: 1,000 generated hits imported by the built program into the
// SQLite database of a data folder, reached again through a data source of
// the test's private odbc.ini.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/OdbcDataSources.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// One import serves the whole suite: SetUpTestSuite builds the folders and loads the data set, and
// each test then starts the program anew against that same database. The expected positions and
// lists hold only while the tests leave the data set as imported.
class WarehouseBrowse : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Without a private odbc.ini lib stays null, and SetUp takes that as the sign to skip.
        if (!qvtest::UsePrivateOdbcIni()) return;
        lib = new qvtest::TempDir;
        data = new qvtest::TempDir;
        logs = new qvtest::TempDir;
        // The engine is copied because it looks for its neighbours beside its real file; the
        // warehouse library is only looked up by name there, so a link will do.
        fs::copy_file(qvtest::LibraryDir() + "/libZanthor.so", *lib / "libZanthor.so");
        fs::create_symlink(qvtest::LibraryDir() + "/libWarehouse.so", *lib / "libWarehouse.so");
        fs::create_directories(logs->path() + "logs");
        // 1,000 hits a second apart from 10:00 UTC on 10 May 2024.
        std::string text;
        char line[512];
        for (int i = 0; i < 1000; ++i) {
            std::snprintf(line, sizeof line,
                          "10.0.%d.%d - - [10/May/2024:10:%02d:%02d +0000] \"GET /page%d.html?x=%d HTTP/1.1\" 200 %d "
                          "\"http://ref.example/\" \"Agent/%d\"\n",
                          i / 256, i % 256, i / 60, i % 60, i, i % 3, 100 + i, i % 5);
            text += line;
        }
        qvtest::WriteFile(logs->path() + "logs/access.log", text);
        const std::string profile = logs->path() + "site.wlp";
        // The ServerName given here comes back as the last column of read and as the output of
        // servers.
        qvtest::WriteFile(profile, "[Profile]\r\nVersion=5\r\nDescription=Site\r\nIsServerCluster=0\r\nServerName=web1\r\n"
                                   "LogFilePath=" + logs->path() + "logs/*.log\r\nHomePageBaseDir=http://www.site.example/\r\n");
        // The result is kept and not asserted here, so that SetUp can fail each test with the
        // import's own output.
        imported = Run({"import", profile, "--set", "demo", "--data", data->path()});
        // The data source names the same warehouse.db that the import, run with --data, has
        // filled.
        qvtest::AddOdbcDataSource("QVBrowseHost", {{"Driver", "QV SQLite3"}, {"Database", *data / "warehouse.db"}});
    }
    static void TearDownTestSuite() {
        delete lib;
        delete data;
        delete logs;
    }
    void SetUp() override {
        if (!lib) GTEST_SKIP() << "no SQLite ODBC driver";
        ASSERT_EQ(0, imported.status) << imported.out << imported.err;
    }
    // Puts the program and the word warehouse before args, so callers begin with the sub-command.
    // It dereferences lib and so may run only once the folders exist.
    static qvtest::ProgramResult Run(std::vector<std::string> args, std::vector<std::string> env = {}) {
        std::vector<std::string> argv{qvtest::QuorvanePath(), "warehouse"};
        argv.insert(argv.end(), args.begin(), args.end());
        env.push_back("QUORVANE_LIB_DIR=" + lib->path());
        // A zone with daylight saving: UTC+2 in May.
        env.push_back("TZ=CET-1CEST,M3.5.0,M10.5.0/3");
        return qvtest::RunProgram(argv, env);
    }

    static inline qvtest::TempDir* lib = nullptr;
    static inline qvtest::TempDir* data = nullptr;
    static inline qvtest::TempDir* logs = nullptr;
    // Outcome of the single import, checked again before each test.
    static inline qvtest::ProgramResult imported;
};

TEST_F(WarehouseBrowse, ReadPrintsRecordsByPositionInLocalTime) {
    auto r = Run({"read", "demo", "--dsn", "QVBrowseHost", "--count", "2"});
    ASSERT_EQ(0, r.status) << r.err;
    // Each record is one line of fields parted by tabs, led by its row position. Fields without a
    // value print as a dash, and the method and protocol come back in lower case.
    EXPECT_EQ("0\t2024-05-10 12:00:00\t10.0.0.0\t-\t-\tget\t/page0.html\tx=0\thttp/1.1\t200\t100\thttp://ref.example/"
              "\tAgent/0\t-\tweb1\n"
              "1\t2024-05-10 12:00:01\t10.0.0.1\t-\t-\tget\t/page1.html\tx=1\thttp/1.1\t200\t101\thttp://ref.example/"
              "\tAgent/1\t-\tweb1\n",
              r.out);
    // Three records are asked for but only row 999 is left, so the output goes on with an end line
    // that carries position 1000.
    r = Run({"read", "demo", "--dsn", "QVBrowseHost", "--position", "999", "--count", "3"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(0u, r.out.find("999\t2024-05-10 12:16:39\t10.0.3.231\t")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\n1000\tno more rows (110)\n")) << r.out;
    r = Run({"read", "demo", "--dsn", "QVBrowseHost", "--position", "1000"});
    EXPECT_EQ("1000\tno more rows (110)\n", r.out);
    // A range of local times.
    r = Run({"read", "demo", "--dsn", "QVBrowseHost", "--from", "2024-05-10 12:10:00", "--to", "2024-05-10 12:10:01"});
    ASSERT_EQ(0, r.status) << r.err;
    // Positions count within the range: hit 600 is printed as row 0. The end time is inclusive,
    // since the hit at 12:10:01 is row 1 and the end line comes at 2.
    EXPECT_EQ(0u, r.out.find("0\t2024-05-10 12:10:00\t10.0.2.88\t")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\n2\tno more rows (110)\n")) << r.out;
    // What cannot be opened.
    r = Run({"read", "Bad_Name", "--dsn", "QVBrowseHost"});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("cannot be opened")) << r.err;
    // Mistakes in the command line give 2, whereas a data set that cannot be opened gives 1.
    EXPECT_EQ(2, Run({"read", "demo"}).status) << "no --dsn";
    EXPECT_EQ(2, Run({"read", "demo", "--dsn", "QVBrowseHost", "--position", "-1"}).status);
}

TEST_F(WarehouseBrowse, SourcesSetsServersAndTheTest) {
    auto r = Run({"sources"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("QVBrowseHost\tQV SQLite3\n")) << r.out;
    r = Run({"sets", "--dsn", "QVBrowseHost"});
    EXPECT_EQ("demo\n", r.out);
    r = Run({"servers", "demo", "--dsn", "QVBrowseHost"});
    EXPECT_EQ("web1\n", r.out);
    r = Run({"test", "demo", "--dsn", "QVBrowseHost"});
    EXPECT_EQ(0, r.status);
    // The four messages stay empty when the check succeeds, and the closing number is its result.
    EXPECT_EQ("dberrormsg=\ndserrormsg=\nauthusernameerrormsg=\nauthpassworderrormsg=\nwarehouse test: 0\n", r.out);
    r = Run({"test", "a_b", "--dsn", "QVBrowseHost"});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.out.find("dserrormsg=Invalid data set name!\n")) << r.out;
    r = Run({"servers", "nosuch", "--dsn", "QVBrowseHost"});
    EXPECT_EQ(1, r.status);
    // A data source that is not there is no empty list.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"sets", "--dsn", "QVNoSuchSource"},
          std::vector<std::string>{"servers", "demo", "--dsn", "QVNoSuchSource"},
          std::vector<std::string>{"read", "demo", "--dsn", "QVNoSuchSource", "--user", "u", "--password", "Sec-ret-9"}}) {
        SCOPED_TRACE(args[0]);
        r = Run(args);
        EXPECT_EQ(1, r.status);
        // Standard output must stay empty, or a failed connection would look like a result.
        EXPECT_EQ("", r.out);
        EXPECT_NE(std::string::npos, r.err.find("cannot connect to data source QVNoSuchSource: ")) << r.err;
        // The read case passes this password, and the error text must not repeat it.
        EXPECT_EQ(std::string::npos, r.err.find("Sec-ret-9")) << r.err;
    }
}

TEST_F(WarehouseBrowse, ChooseWorksTheDialogAsAUser) {
    // A full connection text that names driver and file, so choose works without a data source.
    const std::string conn = "Driver=QV SQLite3;Database=" + (*data / "warehouse.db");
    auto r = Run({"choose", "--conn", conn, "--pick", "demo"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("demo\n", r.out);
    r = Run({"choose", "--conn", conn, "--pick", "other"});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("no data set other to pick")) << r.err;
    // Without --pick: a number read from standard input.
    r = qvtest::RunProgram({"/bin/sh", "-c", "printf '1\\n' | \"$0\" warehouse choose --conn \"$1\"",
                            qvtest::QuorvanePath(), conn},
                           {"QUORVANE_LIB_DIR=" + lib->path()});
    // The shell gets the program and the connection text as $0 and $1, so the semicolon and blank
    // in the text are not read as shell syntax.
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("demo\n", r.out);
    // The numbered list goes to standard error, which leaves only the chosen name on standard
    // output.
    EXPECT_NE(std::string::npos, r.err.find("1. demo\n")) << r.err;
    // A database without data sets offers nothing to choose, so the command has to fail.
    qvtest::TempDir empty;
    r = Run({"choose", "--conn", "Driver=QV SQLite3;Database=" + (empty / "none.db")});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("(100)")) << r.err;
}

}  // namespace
