// The monitor run of this process: StartMonitorThread starts the monitor
// thread, which reads the run's settings, writes HELLO, makes a run-time
// record for every profile in list order, starts the pool of Thread workers
// and scans the records (MonitorSchedule) once a second and whenever a pass
// changed a result, telling the host of every changed profile within the
// second. Each worker takes the most overdue due record, runs one pass on it
// (MonitorPass) and puts it back into the schedule; a worker with nothing due
// waits until the next record is due or one is queued.
//
// StopMonitoring ends the run cooperatively: it clears MonitorRunning, sets
// the run's stop flag that every probe checks (and every probe wait is
// bounded), wakes every waiting thread and joins each thread it started. A
// pass still running at the stop is discarded as a claimed pass would be. No
// thread is ever detached or suspended; the library may be unloaded once
// StopMonitoring returned.
//
// Settings, read at the start from qvm_alrt.ini (a value that is not a
// number reads its default):
//   [General]    Thread (10), DisableAlertModule (0), StartupDelay (5, read,
//                no effect: polling starts at once), MaxConnectTime (20
//                seconds), RecoveryReboot (0; rewritten as 0 at once),
//                ResetCutoff (4096 bytes), URLMaxScan (0 KB: no limit)
//   [AutoReport] GenerateReport (only a first character "1" enables the
//                automatic background report), SaveEvery (1 minute)
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace qvm {

struct MonitorRunSettings {
    int Thread = 10;
    bool DisableAlertModule = false;
    int StartupDelay = 5;
    int MaxConnectTime = 20;
    int ResetCutoff = 4096;  // bytes
    int URLMaxScan = 0;      // KB, 0: no limit
    int RecoveryReboot = 0;
    bool GenerateReport = false;
    int SaveEvery = 1;
};

// Reads the settings from the INI file and writes RecoveryReboot=0 back.
MonitorRunSettings ReadMonitorRunSettings(const std::string& iniPath);

// The threads of the run that are alive: the monitor thread and its workers.
extern std::atomic<int> MonitorThreadCount;
// The number of workers the run keeps: [General] Thread at the start, then
// what SetMonitorWorkerCount sets.
extern std::atomic<int> WorkerThreadCount;
// Changes the number of workers of the run going (and of the next run until
// it reads its settings): new workers start within the monitor thread's
// next turn; workers beyond the count end after the pass they are in.
void SetMonitorWorkerCount(int count);
// Minutes between automatic background reports (0: none) and the tick the
// next one is due at; set at the start and by the option page.
extern std::atomic<uint32_t> AutoReportMinutes;
extern std::atomic<uint64_t> AutoReportDueTick;

// Sets the automatic report up for a run started at tick start: with
// GenerateReport and a SaveEvery above 0 the first is due 5000 ms after the
// start; otherwise there is none.
void ConfigureAutoReport(const MonitorRunSettings& settings, uint64_t start);
// Whether the automatic report is due at tick t for the caller: the due time
// is moved on by one compare-and-exchange, so exactly one caller wins each
// report.
bool ClaimAutoReport(uint64_t t);
// What runs the automatic report: the library's attach puts in the
// background report (nothing runs until then); tests put in their own. Only
// while no run is going.
void SetAutoReport(std::function<void()> report);
void SetAutoReportForTesting(std::function<void()> report);

// Starts the run in this process; nothing when one is going or no cartridge
// is attached.
void StartMonitorThread();
// Ends the run and joins its threads (see above); nothing when none is going.
void StopMonitoring();
// Whether a run is going (started and not yet stopped).
bool MonitorRunActive();
// Makes the run scan, tell the host and look for due records at once (after
// a test moved its clock).
void WakeMonitorRun();
// Makes the run tell the host of the profiles whose Changed flag is set (as
// after a pass, within the run's gap between notices); for events raised
// outside a pass. Nothing when no run is going. Any thread.
void NotifyMonitorRun();

}  // namespace qvm
