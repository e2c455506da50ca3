/*
 * Runs the monitor with one planning thread and a set of workers. The planning thread reads the
 * settings, makes the records, starts the workers, and then scans the schedule about once a second
 * or when asked. Each worker takes a due record from the schedule, runs a pass on it and gives it
 * back, asking the planning thread for a new scan or a notice to the host when results change.
 * Such requests travel as two flags under wakeLock_. A stop sets stop_, wakes both sides and joins
 * everything. The functions at the end guard the single run with g_runLock.
 */
#include "cartridge/engine/MonitorThread.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "cartridge/alerts/GenerateAlerts.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/EngineClock.h"
#include "cartridge/engine/IniValues.h"
#include "cartridge/engine/MonitorPass.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorSchedule.h"
#include "cartridge/engine/MonitorStatus.h"
#include "cartridge/engine/RebootState.h"
#include "cartridge/engine/Recovery.h"
#include "cartridge/engine/StatusLogEntries.h"
#include "platform/ini/Ini.h"
#include "platform/process/Process.h"
#include "platform/trace/Trace.h"

namespace qvm {

// Counts the monitor thread and its workers together: with 10 workers running it stands at 11.
std::atomic<int> MonitorThreadCount{0};
std::atomic<uint32_t> AutoReportMinutes{0};
// The auto report is due once the tick is past this value. It matters only while AutoReportMinutes
// is not 0.
std::atomic<uint64_t> AutoReportDueTick{0};
// The number of workers wanted, not the number running: a worker compares its index with it, and
// the monitor thread starts what is missing.
std::atomic<int> WorkerThreadCount{0};

namespace {

// A whole decimal number (blanks around it allowed); fallback for anything
// else, an empty value included.
int ReadNumber(const char* section, const char* key, int fallback, const std::string& file) {
    char text[101] = {};
    GetPrivateProfileString(section, key, "", text, sizeof text, file.c_str());
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(p, &end, 10);
    // errno catches a value too big for long, and the explicit bounds catch one that fits a 64-bit
    // long but not an int. "12" with blanks around it gives 12; "12x" and an empty text give the
    // fallback.
    if (end == p || errno != 0 || value < -2147483647L || value > 2147483647L) return fallback;
    while (*end == ' ' || *end == '\t') ++end;
    return *end ? fallback : static_cast<int>(value);
}

// The least time between two walks of the profiles for the host.
constexpr auto kNotifyGap = std::chrono::milliseconds(100);

std::function<void()>& AutoReport() {
    static std::function<void()> report;
    return report;
}

// A failed write is only traced, so a log that cannot be written does not stop the monitoring.
void Write(const StatusEntry& entry, const std::string& path) {
    if (!entry.Write(path)) qvTrace("qvm_alrt: cannot write a status-log entry to %s", path.c_str());
}

// One run, from Start to Stop. It cannot be started again, as stop_ is not reset, and it is not
// copied, because its threads hold its address.
class MonitorRun {
public:
    explicit MonitorRun(AlertCartridge& cartridge)
        : cartridge_(cartridge), logPath_(StatusLogPath()), schedule_(cartridge.StatusList, logPath_) {}
    MonitorRun(const MonitorRun&) = delete;
    MonitorRun& operator=(const MonitorRun&) = delete;

    void Start() { thread_ = std::thread([this] { Body(); }); }

    void Stop() {
        // Set before the wakes, so that a thread woken by them sees it and leaves its loop.
        stop_.store(true, std::memory_order_release);
        {
            std::lock_guard<CritSecLock> notify(cartridge_.HostNotifyLock);
            cartridge_.MonitorRunning = false;
        }
        Request(true, false);
        schedule_.Wake();
        // The monitor thread joins the workers before it ends, so after this join no thread of the
        // run uses the object.
        if (thread_.joinable()) thread_.join();
    }

    void Wake() {
        Request(true, true);
        schedule_.Wake();
    }
    // Workers whose index reaches the new count end after their pass; the
    // monitor thread starts the missing ones at its next turn.
    void ResizeWorkers() {
        Request(true, false);
        schedule_.Wake();
    }
    // Only the monitor thread is woken: telling the host gives the workers nothing to do.
    void Notify() { Request(false, true); }

private:
    void Body();
    struct WorkerSlot;
    void Worker(int index, WorkerSlot* slot);
    // Starts the workers below WorkerThreadCount that are not running (the
    // monitor thread only).
    void StartMissingWorkers();
    void MakeRecords(const std::vector<MonitorStateRecord>& saved);
    void AddMissingRecords();

    // Requests add up until the monitor thread takes them; a later request for less does not
    // cancel an earlier one.
    void Request(bool scan, bool notify) {
        std::lock_guard<std::mutex> lock(wakeLock_);
        scanWanted_ = scanWanted_ || scan;
        notifyWanted_ = notifyWanted_ || notify;
        wake_.notify_one();
    }

    AlertCartridge& cartridge_;
    // Declared before schedule_, whose constructor takes it: members are initialised in the order
    // of their declaration.
    const std::string logPath_;
    MonitorSchedule schedule_;
    MonitorRunSettings settings_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    struct WorkerSlot {
        std::thread thread;
        // Set by the worker as its last step. It tells the monitor thread that the slot can be
        // joined and used again.
        std::atomic<bool> ended{false};
    };
    // Each slot has its own allocation, so its address stays the same when the vector grows; the
    // running workers keep pointers to their slots.
    std::vector<std::unique_ptr<WorkerSlot>> workers_;  // by index

    std::mutex wakeLock_;
    std::condition_variable wake_;
    bool scanWanted_ = false;
    bool notifyWanted_ = false;
};

void MonitorRun::MakeRecords(const std::vector<MonitorStateRecord>& saved) {
    std::vector<std::shared_ptr<MonitorProfile>> profiles;
    {
        std::shared_lock lists(cartridge_.ListsLock);
        // The list is copied, so that the lists' lock is not held while records are made and log
        // entries written.
        profiles = cartridge_.Profiles;
    }
    for (const auto& profile : profiles) {
        if (std::shared_ptr<MonitorStatus> record = cartridge_.StatusList.Find(profile.get())) {
            // A record of an earlier run in this process starts afresh.
            std::lock_guard<std::mutex> fields(record->Lock);
            record->NeedsInit = 1;
            continue;
        }
        // After a recovery reboot the first saved state of the profile
        // restores it.
        auto found = std::find_if(saved.begin(), saved.end(),
                                  [&](const MonitorStateRecord& s) { return s.ProfileID == profile->ProfileID; });
        if (found != saved.end()) {
            // The restored state is logged and shown as a first result is.
            std::optional<StatusEntry> init;
            if (std::shared_ptr<MonitorStatus> record = RestoreMonitorStatus(profile.get(), *found)) {
                // The record is already in the list at this point, so others may reach it and its
                // fields are read under its lock.
                std::lock_guard<std::mutex> fields(record->Lock);
                // True for a record restored as up, down or verifying. State 1 with LastResult 0
                // is logged as "DOWN", since "UP" needs both to be 1.
                const bool shown = record->NeedsInit == 0 && record->DisplayState != kDisplayDisabled;
                if (shown && IsPolledMonitorType(record->Type))
                    init = InitEntry(*record, record->State == 1 && record->LastResult == 1 ? "UP" : "DOWN");
            }
            // Written after the record's lock is released, to keep file work out of it.
            if (init) Write(*init, logPath_);
            profile->Changed = true;
            Request(false, true);
        } else {
            NewMonitorStatus(profile.get());
        }
    }
}

void MonitorRun::AddMissingRecords() {
    std::vector<std::shared_ptr<MonitorProfile>> profiles;
    {
        std::shared_lock lists(cartridge_.ListsLock);
        // A quick way out for the ordinary turn, which saves a lookup for every profile.
        if (cartridge_.Profiles.size() <= cartridge_.StatusList.size()) return;
        profiles = cartridge_.Profiles;
    }
    for (const auto& profile : profiles)
        if (!cartridge_.StatusList.Find(profile.get())) NewMonitorStatus(profile.get());
}

void MonitorRun::Body() {
    settings_ = ReadMonitorRunSettings(cartridge_.GetIniPath());
    ApplyServiceSettings(cartridge_.GetIniPath(), cartridge_.GetInstallFolder());
    // The state files are read only after a recovery reboot; otherwise
    // they stay where they are.
    std::vector<MonitorStateRecord> saved;
    // Reading the settings has already put RecoveryReboot back to 0 in the file, so the saved
    // states serve one run only.
    if (settings_.RecoveryReboot > 0) saved = TakeStateFiles(StateFolder());
    // Has to come before MakeRecords, because new and restored records take "Disabled" from this
    // switch.
    cartridge_.StatusList.DisableAlertModule = settings_.DisableAlertModule;
    ConfigureAutoReport(settings_, TheClock().TickMs());
    MonitorThreadCount.fetch_add(1, std::memory_order_acq_rel);
    // A stop may come before the thread gets this far; the flag is then not raised.
    if (!stop_.load(std::memory_order_acquire)) cartridge_.MonitorRunning = true;
    OutputDebugString("MonitorThread\r\n");
    Write(HelloEntry(), logPath_);
    MakeRecords(saved);

    // The count from the settings replaces the stored one. A negative setting means no workers.
    WorkerThreadCount.store(std::max(settings_.Thread, 0), std::memory_order_release);
    StartMissingWorkers();

    // Zero makes the first turn scan at once. In the same way lastNotify starts one gap in the
    // past, so that the first notice is not held back.
    uint64_t nextScan = 0;
    bool notifyHeld = false;
    auto lastNotify = std::chrono::steady_clock::now() - kNotifyGap;
    while (!stop_.load(std::memory_order_acquire)) {
        const uint64_t now = TheClock().TickMs();
        bool wanted = false;
        bool notify = false;
        {
            std::lock_guard<std::mutex> lock(wakeLock_);
            wanted = scanWanted_;
            notify = notifyWanted_;
            // Both flags are taken and cleared under one lock, so a request that arrives later
            // stays set for the next turn.
            scanWanted_ = notifyWanted_ = false;
        }
        if (wanted || now >= nextScan) {
            StartMissingWorkers();
            AddMissingRecords();
            qv::process::ReapStartedPrograms();
            // Scan stands first in the expression: after the ||, a notify that is already true
            // would skip it.
            notify = schedule_.Scan(now, TheClock().Now(), wanted) || notify;
            // The clock is read again, so the second counts from the end of the scan, however long
            // that took.
            nextScan = TheClock().TickMs() + 1000;
        }
        // The host hears of changes at most every kNotifyGap: one walk of
        // the profiles serves every change of that time.
        const auto realNow = std::chrono::steady_clock::now();
        notifyHeld = notifyHeld || notify;
        auto wait = std::chrono::milliseconds(1000);
        if (notifyHeld) {
            if (realNow - lastNotify >= kNotifyGap) {
                cartridge_.NotifyProfilesChanged(false);
                lastNotify = std::chrono::steady_clock::now();
                notifyHeld = false;
            } else {
                // With the last notice 30 ms ago this waits 70 + 1 ms. The extra millisecond makes
                // up for the cast's rounding down, which could end the wait just short of the gap.
                wait = std::chrono::duration_cast<std::chrono::milliseconds>(lastNotify + kNotifyGap - realNow) +
                       std::chrono::milliseconds(1);
            }
        }
        std::unique_lock<std::mutex> lock(wakeLock_);
        wake_.wait_for(lock, wait, [&] {
            // While a notice is held back, further ones do not end the wait. It already ends when
            // the gap is over, and waking for each of them would make the loop spin.
            return scanWanted_ || (notifyWanted_ && !notifyHeld) || stop_.load(std::memory_order_acquire);
        });
    }

    schedule_.Wake();
    // The workers are joined before the goodbye entry, so the entries of their last passes come
    // before it in the log.
    for (auto& worker : workers_)
        if (worker->thread.joinable()) worker->thread.join();
    workers_.clear();
    qv::process::ReapStartedPrograms();
    Write(GoodbyeEntry(), logPath_);
    OutputDebugString("~MonitorThread\r\n");
    cartridge_.MonitorRunning = false;
    MonitorThreadCount.fetch_sub(1, std::memory_order_acq_rel);
}

void MonitorRun::StartMissingWorkers() {
    const size_t wanted = static_cast<size_t>(std::max(WorkerThreadCount.load(std::memory_order_acquire), 0));
    for (size_t i = 0; i < wanted && !stop_.load(std::memory_order_acquire); ++i) {
        // A slot whose worker still runs is left alone, including one that was told to end but has
        // not yet done so; a later turn deals with it.
        if (i < workers_.size() && !workers_[i]->ended.load(std::memory_order_acquire)) continue;
        if (i < workers_.size()) {
            // The ended thread must be joined first: assigning to a std::thread that is still
            // joinable ends the whole process.
            workers_[i]->thread.join();
        } else {
            workers_.push_back(std::make_unique<WorkerSlot>());
        }
        WorkerSlot& slot = *workers_[i];
        slot.ended.store(false, std::memory_order_release);
        // Counted before it starts, so that a caller waiting for the count
        // sees the new worker once it runs.
        MonitorThreadCount.fetch_add(1, std::memory_order_acq_rel);
        slot.thread = std::thread([this, i, &slot] { Worker(static_cast<int>(i), &slot); });
    }
}

void MonitorRun::Worker(int index, WorkerSlot* slot) {
    // The setting is in seconds. Zero or a negative value gives the same 20000 ms as the default
    // of 20.
    const uint32_t maxConnectMs =
        settings_.MaxConnectTime > 0 ? static_cast<uint32_t>(settings_.MaxConnectTime) * 1000 : 20000;
    // The index is compared anew before every pass. With a count of 3 the workers 0, 1 and 2 go on
    // and the others end.
    while (!stop_.load(std::memory_order_acquire) && index < WorkerThreadCount.load(std::memory_order_acquire)) {
        // Both clocks are read once per turn, so the whole pass works with a single moment.
        const uint64_t t = TheClock().TickMs();
        const int32_t T = TheClock().Now();
        // The worker that wins the claim makes the report itself, while the others go on with the
        // passes.
        if (ClaimAutoReport(t)) {
            if (const auto& report = AutoReport()) report();
            continue;
        }
        uint64_t waitMs = 1000;
        std::shared_ptr<MonitorStatus> record = schedule_.Take(t, &waitMs);
        if (!record) {
            schedule_.WaitForWork(waitMs);
            continue;
        }
        PassInput in;
        in.t = t;
        in.T = T;
        TakePassInput(*record, &in);
        in.Target.MaxConnectMs = maxConnectMs;
        in.Target.ResetCutoff = static_cast<uint64_t>(std::max(settings_.ResetCutoff, 0));
        in.Target.URLMaxScan = static_cast<uint32_t>(std::max(settings_.URLMaxScan, 0));
        // Points into this run, which outlives the pass because the workers are joined before the
        // run is destroyed.
        in.Target.Stop = &stop_;
        in.GenerateStartupAlerts = cartridge_.GenerateStartupAlerts;
        in.LogPath = logPath_;
        PassOutcome outcome = RunMonitorPass(*record, cartridge_.StatusList, in);
        // Given back before the test for a discarded pass, so the schedule hears of every record
        // it handed out, and is told which case it is.
        schedule_.Return(record, outcome.Discarded);
        if (outcome.Discarded) continue;
        // A changed result may enable or disable what depends on the
        // profile: the monitor thread scans again at once when anything
        // depends on anything.
        if (outcome.Changed || outcome.ResultChanged)
            Request(outcome.ResultChanged && schedule_.HasDependencies(), outcome.Changed);
    }
    MonitorThreadCount.fetch_sub(1, std::memory_order_acq_rel);
    // Nothing of the run is used after this line, so a join that follows on the flag is short.
    slot->ended.store(true, std::memory_order_release);
}

std::mutex g_runLock;
std::unique_ptr<MonitorRun> g_run;

}  // namespace

MonitorRunSettings ReadMonitorRunSettings(const std::string& iniPath) {
    MonitorRunSettings settings;
    settings.Thread = ReadNumber("General", "Thread", 10, iniPath);
    settings.DisableAlertModule = ReadNumber("General", "DisableAlertModule", 0, iniPath) != 0;
    settings.StartupDelay = ReadNumber("General", "StartupDelay", 5, iniPath);
    settings.MaxConnectTime = ReadNumber("General", "MaxConnectTime", 20, iniPath);
    settings.ResetCutoff = ReadNumber("General", "ResetCutoff", 4096, iniPath);
    settings.URLMaxScan = ReadNumber("General", "URLMaxScan", 0, iniPath);
    settings.RecoveryReboot = GetPrivateProfileInt("General", "RecoveryReboot", 0, iniPath.c_str());
    // Cleared as soon as it is read, so the next start does not take itself for one after a
    // recovery reboot.
    WriteProfileUInt("General", "RecoveryReboot", 0, iniPath.c_str());
    char generate[101] = {};
    GetPrivateProfileString("AutoReport", "GenerateReport", "0", generate, sizeof generate, iniPath.c_str());
    // Only the first character counts: "1" and "10" turn the report on, "0" and "yes" leave it
    // off.
    settings.GenerateReport = generate[0] == '1';
    if (settings.GenerateReport) settings.SaveEvery = ReadNumber("AutoReport", "SaveEvery", 1, iniPath);
    return settings;
}

void ConfigureAutoReport(const MonitorRunSettings& settings, uint64_t start) {
    // A SaveEvery of 0 or less turns the report off. Otherwise the first one falls due five
    // seconds after the start.
    const bool on = settings.GenerateReport && settings.SaveEvery > 0;
    AutoReportMinutes.store(on ? static_cast<uint32_t>(settings.SaveEvery) : 0, std::memory_order_release);
    AutoReportDueTick.store(on ? start + 5000 : 0, std::memory_order_release);
}

bool ClaimAutoReport(uint64_t t) {
    const uint32_t minutes = AutoReportMinutes.load(std::memory_order_acquire);
    if (minutes == 0) return false;
    uint64_t due = AutoReportDueTick.load(std::memory_order_acquire);
    if (t <= due) return false;
    // Of several workers that see the same due tick one succeeds; for the rest the value has
    // changed and the exchange fails. The next due time counts from t, so a late report is not
    // followed by catch-up reports: 2 minutes claimed at tick 10000 gives 130000.
    return AutoReportDueTick.compare_exchange_strong(due, t + uint64_t{minutes} * 60000, std::memory_order_acq_rel,
                                                     std::memory_order_acquire);
}

void SetAutoReport(std::function<void()> report) { AutoReport() = std::move(report); }
void SetAutoReportForTesting(std::function<void()> report) { SetAutoReport(std::move(report)); }

void StartMonitorThread() {
    std::lock_guard<std::mutex> lock(g_runLock);
    AlertCartridge* cartridge = TheCartridge();
    // A second start while a run exists does nothing.
    if (g_run || !cartridge) return;
    g_run = std::make_unique<MonitorRun>(*cartridge);
    g_run->Start();
}

void StopMonitoring() {
    std::lock_guard<std::mutex> lock(g_runLock);
    if (!g_run) return;
    // The lock is held until the threads have ended, so a start called meanwhile waits and does
    // not overlap with the old run.
    g_run->Stop();
    g_run.reset();
}

bool MonitorRunActive() {
    std::lock_guard<std::mutex> lock(g_runLock);
    return g_run != nullptr;
}

void SetMonitorWorkerCount(int count) {
    // Stored before the wake, so that the woken threads read the new count. Going from 10 to 4,
    // the workers 4 to 9 end after their passes.
    WorkerThreadCount.store(std::max(count, 0), std::memory_order_release);
    std::lock_guard<std::mutex> lock(g_runLock);
    if (g_run) g_run->ResizeWorkers();
}

void WakeMonitorRun() {
    std::lock_guard<std::mutex> lock(g_runLock);
    if (g_run) g_run->Wake();
}

void NotifyMonitorRun() {
    std::lock_guard<std::mutex> lock(g_runLock);
    if (g_run) g_run->Notify();
}

}  // namespace qvm
