// quorvane tables: the report tables with their MaxTableSizes limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

// Runs the tables command against an application folder of its own and checks its output, exit
// status and module INI. googletest builds a new fixture for each test, so each one starts with
// the log folder but no INI; a test writes the file first or lets the command create it. Runs
// within one test share the folder, so a limit set by one run shows in the next listing.
class TablesCommand : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(app / "qvm_log"); }
    std::string ModuleIni() { return app / "qvm_log/qvm_log.ini"; }
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        // The prefix goes in front, so the caller's words follow --app and an empty list gives the
        // plain listing.
        args.insert(args.begin(), {"tables", "--app", app.path()});
        return qvtest::RunQuorvane(args);
    }
    qvtest::TempDir app;
};

TEST_F(TablesCommand, ListsEveryTableWithItsLimit) {
    qvtest::WriteFile(ModuleIni(), "[MaxTableSizes]\r\nTopCities=500\r\n");
    auto run = Run({});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("  0  TopWeekdays                       none\n"));
    EXPECT_NE(std::string::npos, run.out.find(" 14  TopCities                         500\n"));
    EXPECT_NE(std::string::npos, run.out.find(" 43  TopSearchEnginesKeyPhraseDetail   none\n"));
    EXPECT_NE(std::string::npos, run.out.find(" 53  TopGeoRegions                     none\n"));
    // Tables are numbered 0 to 53, so a row for 54 would mean the loop ran one too far.
    EXPECT_EQ(std::string::npos, run.out.find(" 54 "));
    EXPECT_NE(std::string::npos, run.out.find(ModuleIni()));
}

TEST_F(TablesCommand, SetLimitWritesTheKeyAndMinusOneEmptiesIt) {
    auto set = Run({"--set-limit", "TopDocuments", "100"});
    ASSERT_EQ(0, set.status) << set.err;
    // The limit in this message is read back through the engine after the write, not echoed from
    // the argument.
    EXPECT_EQ("TopDocuments: limit 100 written to [MaxTableSizes] in " + ModuleIni() + "\n", set.out);
    EXPECT_NE(std::string::npos, qvtest::ReadFile(ModuleIni()).find("[MaxTableSizes]\r\nTopDocuments=100\r\n"));
    EXPECT_NE(std::string::npos, Run({}).out.find("  7  TopDocuments                      100\n"));

    auto cleared = Run({"--set-limit", "topdocuments", "-1"});
    ASSERT_EQ(0, cleared.status) << cleared.err;
    EXPECT_NE(std::string::npos, cleared.out.find("TopDocuments: limit none written"));
    // The key stays with an empty value, which reads back as -1 and is listed as none.
    EXPECT_NE(std::string::npos, qvtest::ReadFile(ModuleIni()).find("[MaxTableSizes]\r\nTopDocuments=\r\n"));
    EXPECT_NE(std::string::npos, Run({}).out.find("  7  TopDocuments                      none\n"));

    ASSERT_EQ(0, Run({"--set-limit", "5", "20"}).status);
    EXPECT_NE(std::string::npos, qvtest::ReadFile(ModuleIni()).find("TopForms=20\r\n"));
    // TABLE may be joined to the option; LIMIT is the word after it.
    ASSERT_EQ(0, Run({"--set-limit=5", "30"}).status);
    EXPECT_NE(std::string::npos, qvtest::ReadFile(ModuleIni()).find("TopForms=30\r\n"));
}

TEST_F(TablesCommand, UnknownTablesAndBadLimitsAreRefused) {
    auto unknown = Run({"--set-limit", "TopNothing", "5"});
    EXPECT_EQ(2, unknown.status);
    EXPECT_NE(std::string::npos, unknown.err.find("no report table TopNothing"));
    EXPECT_EQ(2, Run({"--set-limit", "54", "5"}).status);
    EXPECT_EQ(2, Run({"--set-limit", "TopDocuments", "many"}).status);
    // -2 parses as a number but lies below -1, the lowest limit accepted.
    EXPECT_EQ(2, Run({"--set-limit", "TopDocuments", "-2"}).status);
    EXPECT_EQ(2, Run({"--set-limit", "TopDocuments"}).status);
    EXPECT_EQ(2, Run({"--stream"}).status);
    // Table and limit are checked before the engine writes, so a refused call must not create the
    // INI.
    EXPECT_FALSE(qvtest::FileExists(ModuleIni()));
}

}  // namespace
