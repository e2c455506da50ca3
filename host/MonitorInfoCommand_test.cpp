/*
 * Checks what the info subcommand reports about a suite folder and which files the cartridge
 * creates there when it is loaded. The fixture supplies a protocol table, while the fresh suite
 * test starts from a bare folder to see the defaults arrive. Several tests run the program more
 * than once on one folder, so later steps depend on files left by earlier ones. Settings are
 * compared byte for byte, including section order and CRLF line ends, so a change to the written
 * defaults has to be made here too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

// The web paging service an installation ships: a template of the user's
// own.
const std::string kCustomService = "CUSTOM=http://%arg:Server=127.0.0.1%%arg:Page=/page%?id=%id%&msg=%msg%\r\n";

class MonitorInfoTest : public ::testing::Test {
protected:
    // Only the protocol table is laid down. The settings file is left out, so a test either sees
    // it created or writes its own first.
    void SetUp() override {
        ::mkdir((suite_ / "qvm_alrt").c_str(), 0755);
        qvtest::WriteFile(suite_ / "qvm_alrt/rivid.ini", qvtest::ReadFile(qvtest::SourceDir() + "/examples/rivid.ini"));
    }
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        return qvtest::RunQuorvane(args, {"QUORVANE_KEY_FILE=" + suite_ / "key"});
    }
    qvtest::TempDir suite_;
};

TEST_F(MonitorInfoTest, ShowsWhatTheCartridgeOffersAndWritesItsSettingsOnce) {
    auto result = Run({"monitor", "info", "--app", suite_.path()});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string& out = result.out;
    // The expected paths are appended straight to suite_.path(), with no separator added. The
    // report filter holds parts separated by the byte 1, which the command shows as " | ".
    // Protocol numbers start at 13, so 27 protocols run from 13 to 39.
    for (const std::string& line : {
             std::string("cartridge: Alerting/Monitoring\nversion: 1.2\nnumber: 4\n"),
             std::string("  29  QVM_GetMainListText\n"),
             std::string("  47  QVM_GetData\n"),
             "  profiles: " + suite_.path() + "qvm_alrt/datfiles/*.amp\n",
             "  schedules: " + suite_.path() + "qvm_alrt/datfiles/*.ams\n",
             "  memorized reports: " + suite_.path() + "qvm_alrt/datfiles/*.amr\n",
             "  report folder: " + suite_.path() + "reports/alert\n",
             std::string("  report filter: Hyper Text Markup | *.HTM\n"),
             std::string("profile help: Report on server health and server accessibility."),
             std::string("protocols: 27\n  13  PING\n  14  ECHO\n"),
         }) {
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n---\n" << out;
    }
    // Codes are printed two wide after two spaces, so code 6 would show as three spaces, the digit
    // and two more spaces.
    EXPECT_EQ(out.find("   6  "), std::string::npos);  // no export for code 6
    const std::string ini = qvtest::ReadFile(suite_ / "qvm_alrt/qvm_alrt.ini");
    // The version keys are expected as 1 and 1 although the version line above reads 1.2, so
    // neither value can be derived from the other.
    EXPECT_EQ(ini,
              "[General]\r\nDefaultAlertWave=alarm.wav\r\nAlertRetryCount=3\r\nGenerateStartupAlerts=1\r\n"
              "MajorVersion=1\r\nMinorVersion=1\r\n"
              "[AlphaWebPageService]\r\n" + kCustomService + "[NumericWebPageService]\r\n" + kCustomService);
    // A second run has to leave the file identical, which would catch sections or keys being added
    // again on each load.
    ASSERT_EQ(Run({"monitor", "info", "--app", suite_.path()}).status, 0);
    EXPECT_EQ(qvtest::ReadFile(suite_ / "qvm_alrt/qvm_alrt.ini"), ini);
}

TEST_F(MonitorInfoTest, AServiceSectionOfTheInstallationIsKeptAndTheMissingOneAdded) {
    // The section name is in lower case to show that it is matched without regard to case: only
    // the numeric section is added. The retry count stays 5 instead of the default 3, and of the
    // [General] keys only the two version keys are filled in.
    qvtest::WriteFile(suite_ / "qvm_alrt/qvm_alrt.ini",
                      "[General]\r\nAlertRetryCount=5\r\n[alphawebpageservice]\r\nAcme=http://acme.example/p?id=%id%\r\n");
    ASSERT_EQ(Run({"monitor", "info", "--app", suite_.path()}).status, 0);
    EXPECT_EQ(qvtest::ReadFile(suite_ / "qvm_alrt/qvm_alrt.ini"),
              "[General]\r\nAlertRetryCount=5\r\nMajorVersion=1\r\nMinorVersion=1\r\n"
              "[alphawebpageservice]\r\nAcme=http://acme.example/p?id=%id%\r\n[NumericWebPageService]\r\n" + kCustomService);
}

// A suite folder made by hand holds nothing: the protocol table and the
// summary report of the automatic report come with the first command, the
// shipped HTTP wizard script then adds its profile; a user's own table is
// never replaced.
TEST(MonitorFreshSuite, GetsItsCheckTypesAndSummaryReportAndKeepsTheUsersOwn) {
    // This is a plain TEST because the fixture would already have put a protocol table in the
    // folder.
    qvtest::TempDir suite;
    // Turns off leak checking in programs built with AddressSanitizer, where a reported leak would
    // change the exit status checked below.
    const std::vector<std::string> env{"QUORVANE_KEY_FILE=" + suite / "key", "ASAN_OPTIONS=detect_leaks=0"};
    auto info = qvtest::RunQuorvane({"monitor", "info", "--app", suite.path()}, env);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("protocols: 27\n  13  PING\n"), std::string::npos) << info.out;
    EXPECT_EQ(qvtest::ReadFile(suite / "qvm_alrt/rivid.ini"),
              qvtest::ReadFile(qvtest::SourceDir() + "/appdata/qvm_alrt/rivid.ini"));
    EXPECT_EQ(qvtest::ReadFile(suite / "qvm_alrt/datfiles/summary.amr"),
              qvtest::ReadFile(qvtest::SourceDir() + "/appdata/qvm_alrt/datfiles/summary.amr"));

    // This run uses the folder as the info run left it. No profile exists yet, so the new one gets
    // the first number, lert0000.amp.
    auto add = qvtest::RunQuorvane({"monitor", "add", "--app", suite.path(), "--script",
                                    qvtest::SourceDir() + "/examples/ui/add-http.txt"},
                                   env);
    ASSERT_EQ(add.status, 0) << add.out << add.err;
    const std::string profile = qvtest::ReadFile(suite / "qvm_alrt/datfiles/lert0000.amp");
    EXPECT_NE(profile.find("MonitorType=HTTP\r\n"), std::string::npos) << profile;

    qvtest::TempDir own;
    ::mkdir((own / "qvm_alrt").c_str(), 0755);
    qvtest::WriteFile(own / "qvm_alrt/rivid.ini", "[protocols]\r\nPING=Ping;help;0;0;0\r\n");
    ::mkdir((own / "qvm_alrt/datfiles").c_str(), 0755);
    const std::string ownSummary = "[General]\r\nDescription=Our own summary\r\n";
    // The upper case name matters: on a case-sensitive file system a plain lookup of summary.amr
    // would miss it and add a second report beside the user's own. The last check of this test
    // rules that out.
    qvtest::WriteFile(own / "qvm_alrt/datfiles/SUMMARY.AMR", ownSummary);
    auto mine = qvtest::RunQuorvane({"monitor", "info", "--app", own.path()}, env);
    ASSERT_EQ(mine.status, 0) << mine.err;
    // The count of 1 comes from the single line in the user's table; 27 would mean that the
    // shipped table had been used.
    EXPECT_NE(mine.out.find("protocols: 1\n"), std::string::npos) << mine.out;
    EXPECT_EQ(qvtest::ReadFile(own / "qvm_alrt/rivid.ini"), "[protocols]\r\nPING=Ping;help;0;0;0\r\n");
    EXPECT_EQ(qvtest::ReadFile(own / "qvm_alrt/datfiles/SUMMARY.AMR"), ownSummary);
    EXPECT_FALSE(qvtest::FileExists(own / "qvm_alrt/datfiles/summary.amr"));
}

TEST_F(MonitorInfoTest, UsageAndMissingFolder) {
    // A missing option and an unknown subcommand both exit 2. The missing folder below exits 1,
    // because its command line is well formed and only attaching the cartridge fails.
    EXPECT_EQ(Run({"monitor", "info"}).status, 2);
    EXPECT_EQ(Run({"monitor", "nosuch"}).status, 2);
    auto missing = Run({"monitor", "info", "--app", suite_ / "missing"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot attach the cartridge"), std::string::npos) << missing.err;
    auto help = Run({"monitor", "help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("quorvane monitor info --app DIR"), std::string::npos) << help.out;
}

}  // namespace
