// quorvane monitor report --new as a user runs it: the Create Report dialog
// worked by a script, then the report made at once; the one-off schedule it
// took is gone afterwards.
#include <dirent.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <strings.h>

#include <string>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

class MonitorNewReport : public ::testing::Test {
protected:
    void SetUp() override {
        ::mkdir((suite_ / "qvm_alrt").c_str(), 0755);
        ::mkdir((suite_ / "qvm_alrt/datfiles").c_str(), 0755);
        qvtest::WriteFile(suite_ / "qvm_alrt/rivid.ini", qvtest::ReadFile(qvtest::SourceDir() + "/examples/rivid.ini"));
        qvtest::WriteFile(suite_ / "qvm_alrt/datfiles/lert0000.amp",
                          "[Profile]\r\nDescription=Root disk\r\n[Monitor]\r\nHostName=/\r\nMonitorType=Disk Space\r\n"
                          "PollTime=1\r\nPollTimeUnit=1\r\nFailTime=2\r\nFailTimeUnit=1\r\nPortID=1\r\n");
        // A status log with no entries yet: the report of an idle monitor.
        qvtest::WriteFile(suite_ / "qvm_alrt/qvm_alrt.log", "");
    }
    qvtest::ProgramResult Run(const std::string& script, const std::string& profile = "lert0000.amp") {
        qvtest::WriteFile(suite_ / "script.txt", script);
        return qvtest::RunQuorvane({"monitor", "report", "--app", suite_.path(), "--new", profile, "--script",
                                    suite_ / "script.txt"},
                                   {"ASAN_OPTIONS=detect_leaks=0"});
    }
    // The files of a folder whose names end with the extension (any case).
    int Count(const std::string& folder, const std::string& extension) {
        int n = 0;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* e = ::readdir(dir)) {
                const std::string name = e->d_name;
                if (name.size() > extension.size() &&
                    ::strcasecmp(name.c_str() + name.size() - extension.size(), extension.c_str()) == 0)
                    ++n;
            }
            ::closedir(dir);
        }
        return n;
    }
    qvtest::TempDir suite_;
};

TEST_F(MonitorNewReport, TheComposedReportIsMadeAtOnceAndItsScheduleRemoved) {
    auto run = Run("select 13003 #0\n"
                   "click 1020\n"
                   "select 1151 Last 50 log entries\n"
                   "select 13003 #2\n"
                   "set 11005 device.htm\n"
                   "click 13006\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("report of Root disk"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("report made and delivered"), std::string::npos) << run.out;
    const std::string page = qvtest::ReadFile(suite_ / "reports/alert/device.htm");
    EXPECT_NE(page.find("Root disk"), std::string::npos) << page;
    // Nothing of the one-off request stays behind; nothing was memorized.
    // The summary report a new suite folder is given is the one .amr there.
    EXPECT_EQ(Count(suite_ / "qvm_alrt/datfiles", ".ams"), 0);
    EXPECT_EQ(Count(suite_ / "qvm_alrt/datfiles", ".amr"),
              ::access((suite_ / "qvm_alrt/datfiles/summary.amr").c_str(), F_OK) == 0 ? 1 : 0);
    EXPECT_EQ(Count(suite_ / "qvm_alrt", ".amr"), 0);
}

TEST_F(MonitorNewReport, CancelMakesNothingAndAnUnknownProfileIsRefused) {
    auto run = Run("click 2\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("cancelled: no report was made"), std::string::npos) << run.out;
    EXPECT_EQ(Count(suite_ / "qvm_alrt/datfiles", ".ams"), 0);

    run = Run("click 2\n", "lert0099.amp");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no monitor profile lert0099.amp"), std::string::npos) << run.err;

    // A script that ends while the dialog is open fails the command.
    run = Run("select 13003 #1\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("the script ended"), std::string::npos) << run.err;
}

}  // namespace
