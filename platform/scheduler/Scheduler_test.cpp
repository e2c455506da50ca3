/*
 * Runs the scheduler functions on real files in temporary folders: which schedules a deletion
 * removes, whether log lines stay whole when threads write together, and what an on-demand
 * schedule holds when read back. The log test points the suite directory, which its threads share,
 * at its own folder and clears it at the end.
 */
#include "platform/scheduler/Scheduler.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"

#include "tests/support/TempDir.h"

namespace {

TEST(Scheduler, DeletesTheScheduleFilesThatNameTheProfile) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "ALERT0.AMS", "[Main]\r\nAssociatedProfileFilename=" + dir.path() + "LERT0001.AMP\r\n");
    qvtest::WriteFile(dir / "alert1.ams", "[main]\r\nassociatedprofilefilename=" + dir.path() + "lert0001.amp\r\n");
    qvtest::WriteFile(dir / "ALERT2.AMS", "[Main]\r\nAssociatedProfileFilename=" + dir.path() + "lert0002.amp\r\n");
    qvtest::WriteFile(dir / "ALERT3.AMS", "[Main]\r\nStartTime=0\r\n");
    qvtest::WriteFile(dir / "lert0001.amp", "");
    // Two of the four match: ALERT0 differs from the profile's name only in case, and alert1 also
    // has its section and key in lower case. ALERT2 names another profile and ALERT3 names none.
    EXPECT_EQ(QVSCHED_DeleteScheduledEventsGivenProfile(4, (dir / "lert0001.amp").c_str()), 2);
    EXPECT_FALSE(qvtest::FileExists(dir / "ALERT0.AMS"));
    EXPECT_FALSE(qvtest::FileExists(dir / "alert1.ams"));
    EXPECT_TRUE(qvtest::FileExists(dir / "ALERT2.AMS"));
    EXPECT_TRUE(qvtest::FileExists(dir / "ALERT3.AMS"));
    EXPECT_EQ(QVSCHED_DeleteScheduledEventsGivenProfile(4, nullptr), 0);
    EXPECT_EQ(QVSCHED_DeleteScheduledEventsGivenProfile(4, (dir / "missing/lert0001.amp").c_str()), 0);
}

TEST(SchedulerLog, EachCallIsOneTimedLineEvenFromManyThreads) {
    qvtest::TempDir suite;
    QVUI_SetLocalDirectory(suite.path().c_str());
    // The 260 characters are the room the function requires of its caller.
    char path[260] = "";
    EXPECT_EQ(std::string(QVSCHED_GetScheduleLogFilename(nullptr, path)), suite / "scheduler.log");
    ASSERT_EQ(QVSCHED_WriteSchedulerLogFile(nullptr, "Error:Unable to create\r\nthe file.", 0), 1);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            // Results are not checked inside the threads; a line that was lost shows in the count
            // below.
            for (int i = 0; i < 50; ++i)
                QVSCHED_WriteSchedulerLogFile(nullptr, ("writer " + std::to_string(t) + " line " + std::to_string(i)).c_str(), 0);
        });
    for (auto& w : writers) w.join();
    const std::string log = qvtest::ReadFile(suite / "scheduler.log");
    // Two blanks stand before "the file", one for '\r' and one for '\n'. regex_match must cover
    // the whole line, so two lines run together would fail.
    const std::regex line("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} (Error:Unable to create  the file\\.|writer [0-3] line [0-9]+)");
    size_t lines = 0;
    for (size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1, ++lines)
        EXPECT_TRUE(std::regex_match(log.substr(start, end - start), line)) << log.substr(start, end - start);
    // One line from the first call and 4 * 50 from the threads.
    EXPECT_EQ(lines, 201u);
    QVUI_SetLocalDirectory("");
}

TEST(Scheduler, AnOnDemandScheduleNamesTheReportAndTheProfileAndStartsNow) {
    qvtest::TempDir dir;
    const std::string ams = dir / "datfiles/ALERT3.AMS";
    // The folder is made first because the function does not make it, as the missing-folder case
    // below shows.
    ASSERT_EQ(::mkdir((dir / "datfiles").c_str(), 0755), 0);
    const long long before = static_cast<long long>(std::time(nullptr));
    ASSERT_EQ(QVSCHED_CreateOnDemandReportScheduleFile(4, ams.c_str(), "/suite/qvm_alrt/ALERT0.AMR",
                                                       "/suite/qvm_alrt/datfiles/lert0001.amp", 32),
              1);
    // The clock was read before the call and counts whole seconds, so an equal value is right too.
    // A missing key reads as 0 and fails.
    EXPECT_GE(qv::ini::ParseInt(qv::ini::Read(ams, "Main", "StartTime").value_or("0")), before);
    EXPECT_EQ(qv::ini::Read(ams, "Main", "MemorizedReportFilename"), "/suite/qvm_alrt/ALERT0.AMR");
    EXPECT_EQ(qv::ini::Read(ams, "Main", "AssociatedProfileFilename"), "/suite/qvm_alrt/datfiles/lert0001.amp");
    EXPECT_EQ(qv::ini::Read(ams, "Main", "SaveAsFilename"), "");
    EXPECT_EQ(qv::ini::Read(ams, "Main", "Flags"), "32");
    // A folder that is not there: nothing is made, 0.
    EXPECT_EQ(QVSCHED_CreateOnDemandReportScheduleFile(4, (dir / "missing/ALERT0.AMS").c_str(), "a", "b", 32), 0);
    EXPECT_EQ(QVSCHED_CreateOnDemandReportScheduleFile(4, "", "a", "b", 32), 0);
}

}  // namespace
