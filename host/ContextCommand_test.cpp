// quorvane context as a user runs it: the context of a profile over three
// days of March 2024, with the lookup files of the application folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace context_command_test {

namespace fs = std::filesystem;

// A plain substring test, so an expected text that starts or ends with a newline also fixes where
// the printed line begins or ends.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// GoogleTest builds a new fixture object for each test, so each one gets its own two temporary
// folders, filled by SetUp before the body runs. Files that one run leaves behind cannot reach
// another test.
class ContextCommand : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(app / "qvm_log/datfiles");
        // The tests name this profile as plain 00000001. With no slash and no dot in the name, the
        // command adds .wlp and asks the engine for it in the profile folder.
        qvtest::WriteFile(app / "qvm_log/datfiles/00000001.wlp",
                          "[Profile]\r\nVersion=5\r\nDescription=Shop site\r\n"
                          "HomePageBaseDir=http://www.shop.example/\r\nHomePageDefaults=index.html\r\n");
        // CachedTime and the TopUsers limit come back in the limits and tables output.
        // TopDocuments has no entry under MaxTableSizes, which is why its row is expected to show
        // "limit none".
        qvtest::WriteFile(app / "qvm_log/qvm_log.ini",
                          "[Defaults]\r\ncom_OrgType=com biz\r\nCachedTime=600\r\n[MaxTableSizes]\r\nTopUsers=5000\r\n");
        qvtest::WriteFile(app / "QVINTRA.TXT", "lab.shop.example,Shop Labs,Boston,MA,US,10.1.0.0/16\r\n");
        qvtest::WriteFile(app / "ADVIEWS.TXT", "\"/ads/spring.gif\" \"/go/spring\" \"Spring\"\r\n");
    }
    // Takes the words by value because it inserts the command name and the two folder options in
    // front of them; a test passes only the profile and the options it is about.
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"context", "--app", app.path(), "--data", data.path()});
        return qvtest::RunQuorvane(args);
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
};

TEST_F(ContextCommand, ShowsTheSlotsLimitsTablesAndLookupListsOfARun) {
    // Midnight on March 1 to 23:59:59 on March 3 takes in three whole days, hence 3 slots of 86400
    // seconds below. The lower-case topusers must still select the table that is printed as
    // TopUsers.
    auto r = Run({"00000001", "--from", "2024-03-01", "--to", "2024-03-03T23:59:59", "--tables",
                  "TopDocuments,topusers", "--rows", "25"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "description: Shop site\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "range: 03/01/2024 00:00:00 - 03/03/2024 23:59:59\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "slots: 3 x 86400 seconds, kind 9 (Daily), slot 0 from 2024-03-01 00:00:00\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "limits: MaxTopCount 500, MaxCachedCount 4000, CachedTime 600 seconds")) << r.out;
    // The runs of blanks are part of the check: the command pads the table name to 32 columns and
    // both row counts to 5. A limit of -1 is printed as "none".
    EXPECT_TRUE(Contains(r.out, "  TopDocuments                     rows 25    keep 25    limit none\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "  TopUsers                         rows 25    keep 25    limit 5000\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "  com      Company (.com)\n  biz      Company (.com)\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "home country: US\n"));
    // The expected text stops at the slash, so the test leaves open how the engine writes the mask
    // of the subnet.
    EXPECT_TRUE(Contains(r.out, "  lab.shop.example: Shop Labs, Boston, MA, US; subnet 10.1.0.0/")) << r.out;
    EXPECT_TRUE(Contains(r.out, "  Spring: views /ads/spring.gif; clicks /go/spring\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "home page: http://www.shop.example/ (as given: http://www.shop.example)\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "default pages: index.html (a document type: counted as pages)\n")) << r.out;
    // The command shortens each temporary path to its last three parts, so the expected text does
    // not depend on where the test folder lies.
    EXPECT_TRUE(Contains(r.out, "temporary files: .../Base/Images/HTM")) << r.out;
    // The run's temporary files went with its context.
    for (const auto& entry : fs::recursive_directory_iterator(app.path()))
        EXPECT_NE(0u, entry.path().filename().string().rfind("HTM", 0)) << entry.path();
    // Only the files go when the context is freed; the folder that held them stays.
    EXPECT_TRUE(fs::is_directory(app / "Base/Images"));
}

TEST_F(ContextCommand, LongRangesTakeAScaleAndEveryTableByDefault) {
    // The two dates are 61 days apart (31 in March, 30 in April). The 32 slots of two days span 64
    // days, so together they are longer than the range.
    auto r = Run({"00000001", "--from", "2024-03-01", "--to", "2024-05-01"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "slots: 32 x 172800 seconds, kind 13 (Every 2 Days)")) << r.out;
    // The 54 is fixed text in the command's output, while 53 is counted from the enabled tables:
    // one table stays off even when --tables is not given.
    EXPECT_TRUE(Contains(r.out, "(53 of 54 tables enabled)")) << r.out;
}

TEST_F(ContextCommand, UsageErrors) {
    EXPECT_EQ(2, Run({"00000001", "--from", "2024-03-01"}).status);
    EXPECT_EQ(2, Run({"00000001", "--from", "2024-03-02", "--to", "2024-03-01"}).status);
    EXPECT_EQ(2, Run({"00000001", "--from", "March", "--to", "2024-03-01"}).status);
    // The range is valid here, so the command gets as far as opening the engine session, and the
    // failure comes from building the table list, which also ends with status 2.
    auto unknown = Run({"00000001", "--from", "2024-03-01", "--to", "2024-03-02", "--tables", "TopNothing"});
    EXPECT_EQ(2, unknown.status);
    EXPECT_TRUE(Contains(unknown.err, "no report table is named TopNothing")) << unknown.err;
    // Both the words and the range are good, so this is a failure of the run (1) and not of usage
    // (2). The message repeats the name as typed, without the added .wlp.
    auto missing = Run({"00000009", "--from", "2024-03-01", "--to", "2024-03-02"});
    EXPECT_EQ(1, missing.status);
    EXPECT_TRUE(Contains(missing.err, "cannot read the profile 00000009")) << missing.err;
}

// The streaming engine's set-up of a run, with its shipped template: every
// table of the template analysed, the lookup files read, and the working
// template gone with the context.
TEST(StreamContextCommand, BuildsTheStreamRunsAnalysisAndRemovesItsWorkingTemplate) {
    qvtest::TempDir app;
    qvtest::TempDir data;
    fs::create_directories(app / "qvm_stream/datfiles");
    qvtest::WriteFile(app / "qvm_stream/datfiles/00000001.slp",
                      "[Profile]\r\nVersion=5\r\nDescription=Media site\r\n"
                      "HomePageBaseDir=http://media.example/\r\nHomePageDefaults=index.html\r\n");
    qvtest::WriteFile(app / "qvm_stream/qvm_stream.ini", "[Defaults]\r\nMaxTopCount=\r\nCachedTime=600\r\n");
    // The second entry has empty fields and no line end, yet it must count: two intranet entries
    // are expected below.
    qvtest::WriteFile(app / "QVINTRA.TXT", "lab.media.example,Media Labs,Boston,MA,US,10.1.0.0/16\r\nshort,,,,,s.x");
    // Two paths in one quoted field, parted by a blank, are two view entries of one campaign; the
    // expected output shows each in its own brackets and in upper case.
    qvtest::WriteFile(app / "ADVIEWS.TXT", "\"/ads/a.gif /ads/b.gif\" \"/go/spring\" \"Spring\"\r\n");
    auto r = qvtest::RunQuorvane({"context", "--app", app.path(), "--data", data.path(),
                                  app / "qvm_stream/datfiles/00000001.slp", "--stream",
                                  "--from", "2024-03-01", "--to", "2024-03-03T23:59:59", "--tables",
                                  "TopHours,TopPlayers"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "(streaming engine)")) << r.out;
    EXPECT_TRUE(Contains(r.out, "report kind: 1\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "limits: MaxTopCount 500, MaxCachedCount 4000, CachedTime 600\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "  Spring: views [/ADS/A.GIF] [/ADS/B.GIF] clicks [/GO/SPRING]\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "intranet entries: 2\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "home page: http://media.example/ (URL http://media.example)\n")) << r.out;
    // The folder name is appended directly to path(), so this relies on path() ending in a slash.
    EXPECT_TRUE(Contains(r.out, "working template: " + app.path() + "qvm_stream/Template/TEMP0.HTM\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "tables enabled: 2 of 66\n  1 TopHours rows to ")) << r.out;
    EXPECT_TRUE(Contains(r.out, "\n  44 TopPlayers rows to 9\n")) << r.out;
    // The command takes the path from the "working template:" line of the description and looks
    // for the file only after freeing the context. The checks below look at the disk independently
    // of that message.
    EXPECT_TRUE(Contains(r.out, "freed: the working template was removed\n")) << r.out;
    EXPECT_FALSE(fs::exists(app / "qvm_stream/Template/TEMP0.HTM"));
    EXPECT_FALSE(fs::exists(app / "Base/Images/TEMP0.HTM"));
}

}  // namespace context_command_test
}  // namespace
