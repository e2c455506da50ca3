/*
 * Runs the monitor program on a temporary suite and judges it by what it leaves on disk: a marker
 * file, the status log, a state file and the ini flag. Both tests build the suite with MakeSuite,
 * add profiles under datfiles and then start the program. The first works inside a separate
 * network and hands its output through files to the checks that follow. The second compares two
 * one-second runs that differ in the RecoveryReboot flag.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/BackgroundProgram.h"
#include "tests/support/OwnNetwork.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace monitor_recovery_test {

// Creates just qvm_alrt and datfiles with the example rivid.ini; a test that needs a state folder
// or qvm_alrt.ini adds it itself.
void MakeSuite(const qvtest::TempDir& suite) {
    ::mkdir((suite / "qvm_alrt").c_str(), 0755);
    ::mkdir((suite / "qvm_alrt/datfiles").c_str(), 0755);
    qvtest::WriteFile(suite / "qvm_alrt/rivid.ini", qvtest::ReadFile(qvtest::SourceDir() + "/examples/rivid.ini"));
}

// Builds a PING profile with a single recovery action and an attempt count of 1, so the two
// devices of the test differ in host, id and command alone.
std::string Profile(const char* host, unsigned id, const std::string& command) {
    return std::string("[Profile]\r\nDescription=") + host + "\r\nProfileID=" + std::to_string(id) +
           "\r\n[Monitor]\r\nMonitorType=PING\r\nHostName=" + host +
           "\r\nPollTime=1\r\nPollTimeUnit=0\r\nFailTime=1\r\nFailTimeUnit=0\r\nHasRecovery=1\r\n"
           "[Recovery]\r\nRecoveryAction1=RECOVER_EXEC_APPLICATION\r\n[Recovery_Action1]\r\nRecoverExecCmd=" +
           command + "\r\nRecoverAttemptCount=1\r\n";
}

// In a network of its own 10.255.255.1 has no route: the device fails and
// its first action runs, once with a program that exists and once without.
TEST(MonitorRecovery, AFailedDeviceRunsItsProgramAndTheLogShowsIt) {
    qvtest::TempDir suite;
    MakeSuite(suite);
    const std::string app = suite.path();
    // The placeholder becomes part of the file name, so finding recovered-1 later shows both that
    // the program ran and that the stage was filled in.
    qvtest::WriteFile(suite / "qvm_alrt/datfiles/lert0000.amp",
                      Profile("10.255.255.1", 101, "/usr/bin/touch " + app + "/recovered-%%RECOVERY_STAGE%%"));
    qvtest::WriteFile(suite / "qvm_alrt/datfiles/lert0001.amp", Profile("10.255.255.2", 102, "/no/such/program"));
    std::string why;
    int result = qvtest::RunInOwnNetwork(
        [&] {
            const std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=0"};
            // The run goes on until both actions are in the status log and
            // the program the first one started has done its work.
            const std::string statusLog = app + "/qvm_alrt/qvm_alrt.log";
            auto run = qvtest::RunQuorvaneUntil({"monitor", "run", "--app", app}, env, [&](const std::string&) {
                // Read afresh on every call, because the running program is still adding to the
                // log.
                const std::string log = qvtest::ReadFile(statusLog);
                return std::filesystem::exists(app + "/recovered-1") && log.find("12=0 Successfully Launched Executable") != std::string::npos &&
                       log.find("12=2 Executable Not Found") != std::string::npos;
            });
            // Saved before the verdict is formed, so the checks after the lambda can print the
            // output of a failed run too.
            qvtest::WriteFile(app + "/run.out", run.out + run.err);
            auto log = qvtest::RunQuorvane({"monitor", "log", "--file", app + "/qvm_alrt/qvm_alrt.log"}, env);
            qvtest::WriteFile(app + "/log.out", log.out);
            // Answers 0 or 1, since a negative result is taken below as a reason to skip the test.
            return run.status == 0 && log.status == 0 ? 0 : 1;
        },
        &why);
    if (result < 0) GTEST_SKIP() << why;
    const std::string out = qvtest::ReadFile(suite / "run.out");
    ASSERT_EQ(result, 0) << out;
    EXPECT_TRUE(std::filesystem::exists(app + "/recovered-1")) << out;
    const std::string log = qvtest::ReadFile(suite / "log.out");
    for (const std::string& text :
         {std::string("4=RECOVERY"), "6=exec /usr/bin/touch " + app + "/recovered-1",
          std::string("12=0 Successfully Launched Executable"), std::string("6=exec /no/such/program"),
          std::string("12=2 Executable Not Found")})
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
}

// After a recovery reboot the run restores each profile from its state file
// and deletes the files; without the flag they stay untouched.
TEST(MonitorRecovery, StateFilesAreRestoredOnlyAfterARecoveryReboot) {
    qvtest::TempDir suite;
    MakeSuite(suite);
    const std::string app = suite.path();
    qvtest::WriteFile(suite / "qvm_alrt/datfiles/lert0000.amp",
                      std::string("[Profile]\r\nDescription=watched\r\nProfileID=77\r\n[Monitor]\r\nMonitorType=File\r\n"
                                  "HostName=") + app + "/watched\r\nPollTime=1\r\nPollTimeUnit=1\r\n");
    ::mkdir((suite / "qvm_alrt/state").c_str(), 0755);
    // Shares the base name lert0000 and ProfileID 77 with the profile above, so the state belongs
    // to that profile.
    const std::string state = app + "/qvm_alrt/state/lert0000.msf";
    qvtest::WriteFile(state, "[MonitorState]\nProfileID=77\nLastState=0\nLastPollState=0\nLastRecoveryAction=3\n"
                             "LastRecoveryActionAttempt=0\n");
    const std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=0"};
    // No qvm_alrt.ini has been written yet, so the flag is unset and the state file has to survive
    // this run.
    auto run = qvtest::RunQuorvane({"monitor", "run", "--app", app, "--seconds", "1"}, env);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(std::filesystem::exists(state));

    // Same suite, now with the flag set: the state file has to go, and the flag has to read 0
    // afterwards so that the next start is an ordinary one.
    qvtest::WriteFile(suite / "qvm_alrt/qvm_alrt.ini", "[General]\r\nRecoveryReboot=1\r\n");
    run = qvtest::RunQuorvane({"monitor", "run", "--app", app, "--seconds", "1"}, env);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_FALSE(std::filesystem::exists(state));
    EXPECT_NE(qvtest::ReadFile(app + "/qvm_alrt/qvm_alrt.ini").find("RecoveryReboot=0"), std::string::npos);
}

}  // namespace monitor_recovery_test
}  // namespace
