// The summary of all monitored devices as a user gets it: quorvane monitor
// run writes it automatically through its report script, and a browser
// shows every profile (skipped when chromium is not installed).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/BackgroundProgram.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

std::string DiskProfile(const std::string& description, const std::string& disabled = "0") {
    return "[Profile]\r\nDescription=" + description + "\r\n[Monitor]\r\nDisabled=" + disabled +
           "\r\nHostName=/\r\nMonitorType=Disk Space\r\nPollTime=1\r\nPollTimeUnit=1\r\nFailTime=2\r\nFailTimeUnit=1\r\n"
           "PortID=1\r\n";
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class MonitorReport : public ::testing::Test {
protected:
    void SetUp() override {
        ::mkdir((suite_ / "qvm_alrt").c_str(), 0755);
        ::mkdir((suite_ / "qvm_alrt/datfiles").c_str(), 0755);
        ::mkdir((suite_ / "reports").c_str(), 0755);
        qvtest::WriteFile(suite_ / "qvm_alrt/rivid.ini", qvtest::ReadFile(qvtest::SourceDir() + "/examples/rivid.ini"));
        qvtest::WriteFile(suite_ / "qvm_alrt/datfiles/summary.amr",
                          qvtest::ReadFile(qvtest::SourceDir() + "/examples/monitor/summary.amr"));
        qvtest::WriteFile(suite_ / "qvm_alrt/datfiles/lert0000.amp", DiskProfile("Root <disk> & co"));
        qvtest::WriteFile(suite_ / "qvm_alrt/datfiles/lert0001.amp", DiskProfile("Spare disk", "1"));
        qvtest::WriteFile(suite_ / "qvm_alrt/qvm_alrt.ini",
                          "[AutoReport]\r\nGenerateReport=1\r\nSaveEvery=1\r\nMemRptFilename=summary.amr\r\nSaveAs=file://" +
                              suite_ / "reports/summary.htm\r\n");
    }
    // Starts quorvane monitor run in the background, until it is stopped.
    void StartMonitor() {
        monitor_ = qvtest::StartQuorvane({"monitor", "run", "--app", suite_.path()}, {"ASAN_OPTIONS=detect_leaks=0"});
        ASSERT_TRUE(monitor_->started());
    }
    // Waits for the state the run is to reach, reading its lines meanwhile;
    // false only when it has not come after two minutes.
    bool Until(const std::function<bool()>& reached) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!reached()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            (void)monitor_->ReadLine(50);
        }
        return true;
    }
    // Stops the run as Ctrl-C would; answers its exit status.
    int StopMonitor() { return monitor_->Stop(SIGTERM, 120000); }
    std::string SchedulerLog() { return qvtest::ReadFile(suite_ / "scheduler.log"); }

    qvtest::TempDir suite_;
    std::unique_ptr<qvtest::BackgroundProgram> monitor_;
};

// (When the report comes, five seconds after the start, is checked on the
// monitor's injected clock; here the run is stopped once it came.)
TEST_F(MonitorReport, TheAutomaticReportListsEveryProfile) {
    // A page of the shipped template that a user changed stays as it is.
    ::mkdir((suite_ / "qvm_alrt/template").c_str(), 0755);
    qvtest::WriteFile(suite_ / "qvm_alrt/template/LANG.TRE", "mine\n");
    StartMonitor();
    ASSERT_TRUE(Until([&] { return SchedulerLog().find(" END: background report\n") != std::string::npos; }))
        << SchedulerLog() << monitor_->Errors();
    ASSERT_EQ(StopMonitor(), 0) << monitor_->Errors();
    const std::string page = qvtest::ReadFile(suite_ / "reports/summary.htm");
    ASSERT_FALSE(page.empty()) << monitor_->Errors() << SchedulerLog();
    EXPECT_NE(page.find("<h1>Monitored devices</h1>"), std::string::npos) << page;
    EXPECT_NE(page.find("<td>Root &lt;disk&gt; &amp; co</td><td>Disk Space</td><td>/</td>"), std::string::npos) << page;
    EXPECT_NE(page.find("<td>Spare disk</td><td>Disk Space</td><td>/</td><td class=\"state\">DISABLED</td>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<meta http-equiv=\"refresh\" content=\"30\">"), std::string::npos) << page;
    EXPECT_EQ(page.find("%%"), std::string::npos) << page;

    // The control file of the automatic report, byte for byte.
    std::string golden = qvtest::ReadFile(qvtest::SourceDir() + "/tests/fixtures/monitor-reports/summary.wct");
    golden = Replace(golden, "@REPORT@", suite_ / "reports/summary.htm");
    golden = Replace(golden, "@STYLE@", "");
    golden = Replace(golden, "@LANG@", "ENGLISH");
    golden = Replace(golden, "@SUITE@", suite_.path());
    EXPECT_EQ(qvtest::ReadFile(suite_ / "qvm_alrt/BKGND.WCT"), golden);

    const std::string log = qvtest::ReadFile(suite_ / "scheduler.log");
    EXPECT_NE(log.find(" BEGIN: background report\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" END: background report\n"), std::string::npos) << log;
    EXPECT_EQ(qvtest::ReadFile(suite_ / "qvm_alrt/template/LANG.TRE"), "mine\n");
    EXPECT_EQ(qvtest::ReadFile(suite_ / "qvm_alrt/template/SUMMARY.VAR"),
              qvtest::ReadFile(qvtest::SourceDir() + "/appdata/qvm_alrt/template/SUMMARY.VAR"));
    // The default alert sound is installed with the templates.
    EXPECT_EQ(qvtest::ReadFile(suite_ / "qvm_alrt/alarm.wav"),
              qvtest::ReadFile(qvtest::SourceDir() + "/appdata/qvm_alrt/alarm.wav"));

    // What a browser makes of the page: one row per profile, the texts as
    // the profiles spell them.
    const char* chromium = "/usr/bin/chromium";
    if (::access(chromium, X_OK) != 0) GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
    auto shown = qvtest::DumpDomInChromium("file://" + suite_ / "reports/summary.htm", suite_ / "chromium");
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("Root &lt;disk&gt; &amp; co"), std::string::npos) << shown.out.substr(0, 3000);
    EXPECT_NE(shown.out.find("Spare disk"), std::string::npos);
    size_t rows = 0;
    for (size_t at = shown.out.find("<tr class=\"state-"); at != std::string::npos;
         at = shown.out.find("<tr class=\"state-", at + 1))
        ++rows;
    EXPECT_EQ(rows, 2u);
}

TEST_F(MonitorReport, AMissingTemplateKeepsTheLastGoodPageAndSaysWhy) {
    ::mkdir((suite_ / "qvm_alrt/template").c_str(), 0755);
    // Unreadable (a folder in its place), and not installed over.
    ::mkdir((suite_ / "qvm_alrt/template/SUMMARY.VAR").c_str(), 0755);
    qvtest::WriteFile(suite_ / "reports/summary.htm", "last good page");
    StartMonitor();
    EXPECT_TRUE(Until([&] { return SchedulerLog().find("Problems with the template file.") != std::string::npos; }))
        << SchedulerLog() << monitor_->Errors();
    ASSERT_EQ(StopMonitor(), 0) << monitor_->Errors();
    EXPECT_EQ(qvtest::ReadFile(suite_ / "reports/summary.htm"), "last good page");
}

// Two processes: the monitor, and a second quorvane that asks it for the
// live status over the status exchange.
TEST_F(MonitorReport, ASecondProcessGetsTheLiveStatusOfTheRunningMonitor) {
    auto none = qvtest::RunQuorvane({"monitor", "status", "--app", suite_.path()}, {"ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no monitoring process"), std::string::npos) << none.err;

    StartMonitor();
    // The exchange is up once its socket is there.
    const std::string socket = suite_ / "run/monitordata.sock";
    ASSERT_TRUE(Until([&] { return ::access(socket.c_str(), F_OK) == 0; })) << monitor_->Errors();
    auto status = qvtest::RunQuorvane({"monitor", "status", "--app", suite_.path()}, {"ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_EQ(StopMonitor(), 0) << monitor_->Errors();
    ASSERT_EQ(status.status, 0) << status.err;
    const size_t first = status.out.find("Root <disk> & co | Disk Space | / | ");
    const size_t second = status.out.find("Spare disk | Disk Space | / | Disabled | Disabled | ");
    EXPECT_NE(first, std::string::npos) << status.out;
    EXPECT_NE(second, std::string::npos) << status.out;
    EXPECT_LT(first, second);
    EXPECT_NE(status.out.find("\n2 profiles\n"), std::string::npos) << status.out;
    // The monitor took its socket with it.
    EXPECT_NE(::access(socket.c_str(), F_OK), 0);
}

}  // namespace
