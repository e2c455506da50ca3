/*
 * Runs the host program against a throw-away application directory and checks what it prints. The
 * first test builds five profiles and a journal file, then starts a monitor run whose stop
 * condition also feeds the journal, so entries arrive while polling is under way; afterwards it
 * checks the printed rows, the events and one rewritten profile. The second test needs no
 * directory: it asks the counters command for its list, for one object by name, one by number and
 * one that does not exist.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "tests/support/BackgroundProgram.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace monitor_run_event_log_test {

// Overlapping matches count too, as the search resumes one character after each hit: "aa" in "aaa"
// is found at 0 and 1, giving 2.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Event-log profiles on the stand-in journal and performance-counter
// profiles on this machine's /proc, run by the host: an entry written during
// the run is one event of the profile that lists its source, another
// machine's log is down with its message, and the Memory counter compares
// with a limit far above any machine's memory.
TEST(MonitorRunEventLog, JournalEventsAndPerformanceCounters) {
    qvtest::TempDir suite;
    ::mkdir((suite / "qvm_alrt").c_str(), 0755);
    ::mkdir((suite / "qvm_alrt/datfiles").c_str(), 0755);
    qvtest::WriteFile(suite / "qvm_alrt/rivid.ini", qvtest::ReadFile(qvtest::SourceDir() + "/examples/rivid.ini"));
    const std::string journal = suite / "journal.json";
    // Journal timestamps are microseconds since 1970, so this entry dates from one second into
    // that year. It carries the source that the first profile lists, which leaves its age as the
    // reason to keep it out of the events.
    qvtest::WriteFile(journal, "{\"__REALTIME_TIMESTAMP\":\"1000000\",\"SYSLOG_IDENTIFIER\":\"qvm-check\","
                               "\"MESSAGE\":\"long ago\"}\n");
    // These keys have no section header of their own, so each profile must insert them while
    // [Monitor] is still the open section.
    const std::string timing = "PollTime=1\r\nPollTimeUnit=0\r\nFailTime=1\r\nFailTimeUnit=0\r\n";
    const std::string lists = "[Monitor_Event_Sec]\r\nMonitor_Event_Sec=Monitor_Event_Sec\r\n"
                              "[Monitor_Event_Sys]\r\nMonitor_Event_Sys=Monitor_Event_Sys\r\n";
    qvtest::WriteFile(suite / "qvm_alrt/datfiles/lert0000.amp",
                      "[Profile]\r\nDescription=Checks\r\n[Monitor]\r\nMonitorType=NT Event\r\nPortID=31\r\n" + timing +
                          "[Monitor_Event_App]\r\nl0=qvm-check\r\n" + lists);
    // Differs from the first profile in its listed source, so neither entry written during the run
    // may raise an event here.
    qvtest::WriteFile(suite / "qvm_alrt/datfiles/lert0001.amp",
                      "[Profile]\r\nDescription=Others\r\n[Monitor]\r\nMonitorType=NT Event\r\nPortID=31\r\n" + timing +
                          "[Monitor_Event_App]\r\nl0=somebody-else\r\n" + lists);
    // Names under .invalid are reserved and never resolve, so this log cannot be opened on any
    // network.
    qvtest::WriteFile(suite / "qvm_alrt/datfiles/lert0002.amp",
                      "[Profile]\r\nDescription=Far log\r\n[Monitor]\r\nMonitorType=NT Event\r\nPortID=31\r\n"
                      "EventHostName=far-away-host.invalid\r\n" + timing + "[Monitor_Event_App]\r\nl0=qvm-check\r\n" +
                          lists);
    // The limit is 10^15 bytes, and counter 42 of object 40 is the available memory. The two
    // profiles below share it and differ in PerfmonCompare: 2 is up while the value is under the
    // limit, 1 is down.
    const std::string memory = "MonitorType=NT PerfMon\r\nPerfmonObjectID=40\r\nPerfmonCounterID=42\r\n"
                               "PerfmonComparator=1000000000000000\r\n";
    qvtest::WriteFile(suite / "qvm_alrt/datfiles/lert0003.amp",
                      "[Profile]\r\nDescription=Memory below\r\n[Monitor]\r\n" + memory + "PerfmonCompare=2\r\n" + timing);
    qvtest::WriteFile(suite / "qvm_alrt/datfiles/lert0004.amp",
                      "[Profile]\r\nDescription=Memory above\r\n[Monitor]\r\n" + memory + "PerfmonCompare=1\r\n" + timing);
    // The temporary stream closes at the end of the statement, so the whole line is in the file
    // when this returns. The message goes into the JSON unescaped and must hold no quotes or
    // backslashes.
    const auto write = [&](const char* message) {
        std::ofstream(journal, std::ios::app)
            << "{\"__REALTIME_TIMESTAMP\":\"" << static_cast<long long>(::time(nullptr)) * 1000000
            << "\",\"PRIORITY\":\"6\",\"SYSLOG_IDENTIFIER\":\"qvm-check\",\"MESSAGE\":\"" << message << "\"}\n";
    };
    // The entry is written after the first poll, which starts at its own
    // second and stores it (an entry written earlier would be left out as
    // history); a second one once the first was reported, so that the run
    // goes on until a later poll has read past the first entry again.
    const std::string profile = suite / "qvm_alrt/datfiles/lert0000.amp";
    // Counts the entries written so far; each step below moves it on by one, so repeated calls of
    // the condition never write an entry twice.
    int written = 0;
    const auto done = [&](const std::string& out) {
        // The profile was created without this key, so its presence shows that a poll has stored
        // its time.
        if (written == 0 && qvtest::ReadFile(profile).find("LastEventTime=") != std::string::npos) {
            write("disk failing");
            written = 1;
        }
        if (written == 1 && out.find("disk failing") != std::string::npos) {
            write("disk checked again");
            written = 2;
        }
        // The states are awaited as well, since the profiles need not all have reported by the
        // time the second entry shows up.
        return written == 2 && out.find("disk checked again") != std::string::npos &&
               out.find("Checks | NT Event | N/A | Up |") != std::string::npos &&
               out.find("Far log | NT Event | N/A | Down |") != std::string::npos &&
               out.find("| Device Failed | 1 Cannot open event log") != std::string::npos &&
               out.find("Memory below | NT PerfMon | N/A | Up |") != std::string::npos &&
               out.find("Memory above | NT PerfMon | N/A | Down |") != std::string::npos;
    };
    // The journal path reaches the program through its environment; the first setting turns off
    // leak detection in an AddressSanitizer build.
    const std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=0", "QUORVANE_JOURNAL_FILE=" + journal, "TZ=UTC"};
    auto run = qvtest::RunQuorvaneUntil({"monitor", "run", "--app", suite.path(), "--events"}, env, done);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // Two entries and one matching profile make two events; a match by the other profile or the
    // old entry would raise the count.
    EXPECT_EQ(Count(run.out, "| Windows NT Event Received |"), 2u) << run.out;
    // The backslashes are doubled because the output shows line ends and tabs as the two
    // characters \r, \n or \t. Priority 6 in the journal comes out as Information.
    EXPECT_EQ(Count(run.out, "\\r\\nSource:\\tqvm-check\\r\\nType:\\tInformation\\r\\nCategory:\\t\\r\\ndisk failing\\r\\n"),
              1u)
        << run.out;
    EXPECT_EQ(Count(run.out, "\\r\\ndisk checked again\\r\\n"), 1u) << run.out;
    EXPECT_EQ(Count(run.out, "long ago"), 0u) << run.out;
    EXPECT_NE(run.out.find("Checks | NT Event | N/A | Up |"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Far log | NT Event | N/A | Down |"), std::string::npos) << run.out;
    EXPECT_EQ(Count(run.out, "| Device Failed | 1 Cannot open event log"), 1u) << run.out;
    EXPECT_NE(run.out.find("Memory below | NT PerfMon | N/A | Up |"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Memory above | NT PerfMon | N/A | Down |"), std::string::npos) << run.out;
    // The poll stored its LastEventTime into the profile, the rest unchanged.
    const std::string stored = qvtest::ReadFile(suite / "qvm_alrt/datfiles/lert0000.amp");
    EXPECT_NE(stored.find("LastEventTime="), std::string::npos) << stored;
    EXPECT_NE(stored.find("[Monitor_Event_App]\r\nl0=qvm-check\r\n"), std::string::npos) << stored;
}

}  // namespace monitor_run_event_log_test
}  // namespace

namespace {
namespace monitor_run_event_log_test {

TEST(MonitorCountersCommand, ListsObjectsAndReadsOneObjectsValues) {
    auto list = qvtest::RunQuorvane({"monitor", "counters"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("40 Memory: "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("    42 Available Bytes (64-bit): "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("    128 File System (text): "), std::string::npos) << list.out;
    auto memory = qvtest::RunQuorvane({"monitor", "counters", "Memory"});
    ASSERT_EQ(memory.status, 0) << memory.err;
    // The match stops before the number, which differs from run to run. Memory has a single
    // instance, with an empty name.
    EXPECT_NE(memory.out.find("40 Memory: 1 instance(s)\n  instance \"\"\n    42 Available Bytes = "), std::string::npos)
        << memory.out;
    EXPECT_EQ(memory.out.find("unreadable"), std::string::npos) << memory.out;
    // Selects the object by number instead of name, and looks for the total alone because the
    // other instances depend on the machine.
    auto cpu = qvtest::RunQuorvane({"monitor", "counters", "80"});
    EXPECT_NE(cpu.out.find("  instance \"_Total\"\n"), std::string::npos) << cpu.out;
    auto unknown = qvtest::RunQuorvane({"monitor", "counters", "7"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("no object 7"), std::string::npos) << unknown.err;
}

}  // namespace monitor_run_event_log_test
}  // namespace
