// Scheduled reports as a user runs them: quorvane monitor schedules lists
// the example schedules, and monitor report runs one through the report
// script into a page that lists the device's events.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <string>

#include "tests/support/ExampleSuite.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

// Runs the quorvane program as a child process against a throwaway copy of the example suite and
// checks its exit status, its output and the report page it writes. SetUp adds two schedules,
// their report files and a small event log, and googletest builds a new fixture for each test, so
// no test sees another's files.
class MonitorSchedules : public ::testing::Test {
protected:
    // The suite is copied first, so the files written after it are the ones that stand. The two
    // literals of the DOWN record join into one log line, since the first has no line end.
    void SetUp() override {
        qvtest::CopyExampleSuite(suite_);
        for (const char* name : {"ALERT0.AMS", "ALERT1.AMS", "ALERT0.AMR", "ALERT1.AMR"})
            qvtest::WriteFile(suite_ / (std::string("qvm_alrt/datfiles/") + name),
                              qvtest::ReadFile(qvtest::SourceDir() + "/examples/monitor/schedules/" + name));
        // The device's history: the monitor started, the device went up and
        // down, and the monitor stopped.
        qvtest::WriteFile(suite_ / "qvm_alrt/qvm_alrt.log",
                          "1700000000\t1=monhost\t4=HELLO\t9=ops\r\n"
                          "1700000010\t1=monhost\t2=127.0.0.1\t3=PING\t4=INIT\t5=UP\t6=PROFILE\t8=2000001\t10=0 Up\r\n"
                          "1700000100\t1=monhost\t2=127.0.0.1\t3=PING\t4=STATUS\t5=DOWN\t6=Timeout\t8=2000001\t"
                          "10=2 Down\t11=0 Request timed out\r\n"
                          "1700000400\t1=monhost\t4=GOODBYE\t9=ops\r\n");
    }
    qvtest::TempDir suite_;
};

TEST_F(MonitorSchedules, TheExampleSchedulesAreListed) {
    // Leak detection is off because, in an AddressSanitizer build, a leak found at exit would
    // change the status checked below.
    auto run = qvtest::RunQuorvane({"monitor", "schedules", "--app", suite_.path()}, {"ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("ALERT0.AMS\n  profile: Local host ping (lert0000.amp)\n  report: Local host ping, "
                           "complete report (ALERT0.AMR)"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("ALERT1.AMS\n  profile: Intranet web server"), std::string::npos) << run.out;
    // Searched for in the whole output, so a line of either schedule satisfies it.
    EXPECT_NE(run.out.find("every 1 minute(s)"), std::string::npos) << run.out;
}

TEST_F(MonitorSchedules, AReportListsTheDevicesEvents) {
    // TZ=UTC keeps the child's local times independent of the machine's zone.
    auto run = qvtest::RunQuorvane(
        {"monitor", "report", "--app", suite_.path(), "--schedule", suite_ / "qvm_alrt/datfiles/ALERT0.AMS"},
        {"ASAN_OPTIONS=detect_leaks=0", "TZ=UTC"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The scheduler log's lines, each after its date and time.
    const std::regex begin("scheduler\\.log: [0-9-]+ [0-9:]+ BEGIN: foreground report\n");
    const std::regex end("scheduler\\.log: [0-9-]+ [0-9:]+ END: foreground report\n");
    EXPECT_TRUE(std::regex_search(run.out, begin)) << run.out;
    EXPECT_TRUE(std::regex_search(run.out, end)) << run.out;
    const std::string page = qvtest::ReadFile(suite_ / "reports/alert/REPORT.HTM");
    // Stops here on an empty page and shows the run's output, which says more than three failed
    // searches.
    ASSERT_FALSE(page.empty()) << run.out;
    // INIT_UP pairs fields 4=INIT and 5=UP of the log's second record; STATUS_DOWN does the same
    // for the third.
    EXPECT_NE(page.find("INIT_UP"), std::string::npos) << page;
    EXPECT_NE(page.find("STATUS_DOWN"), std::string::npos) << page;
    // 1700000100 - 1700000010 = 90 seconds.
    EXPECT_NE(page.find("1 minutes 30 seconds"), std::string::npos) << page;  // up from :10 to 1:40
}

TEST_F(MonitorSchedules, AnUnknownScheduleIsAnError) {
    // SetUp provides ALERT0 and ALERT1 only, so this name matches neither.
    auto run = qvtest::RunQuorvane({"monitor", "report", "--app", suite_.path(), "--schedule", "ALERT9.AMS"},
                                   {"ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no schedule ALERT9.AMS"), std::string::npos) << run.err;
}

}  // namespace
