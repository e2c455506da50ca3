#include "cartridge/engine/MonitorPass.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "cartridge/alerts/GenerateAlerts.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/EngineClock.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorStatus.h"
#include "cartridge/engine/Recovery.h"
#include "cartridge/engine/StatusLogEntries.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/trace/Trace.h"

namespace qvm {
namespace {

AlertFunction& TestAlerts() {
    static AlertFunction alerts;
    return alerts;
}

// The entries a pass writes, made while the record's fields are locked and
// written after.
class PendingEntries {
public:
    explicit PendingEntries(const std::string& path) : path_(path) {}
    void Add(StatusEntry entry) { entries_.push_back(std::move(entry)); }
    void Write() {
        for (const StatusEntry& entry : entries_)
            if (!entry.Write(path_)) qvTrace("qvm_alrt: cannot write a status-log entry to %s", path_.c_str());
        entries_.clear();
    }

private:
    const std::string& path_;
    std::vector<StatusEntry> entries_;
};

const char* StateWord(int r) { return r == 1 ? "UP" : "DOWN"; }

bool Elapsed(uint64_t now, uint64_t since, uint64_t limit) { return now > since && now - since > limit; }

// The alert of a state change; the record's fields are unlocked meanwhile,
// its texts as the pass left them.
void Alert(std::unique_lock<std::mutex>& fields, MonitorStatus& record, int state, const char* message) {
    fields.unlock();
    RaiseAlert(record, state, message);
    fields.lock();
}

bool KeepsFileState(int32_t type) { return type == kFileMonitor || type == kLogFile; }

// Stores what a File or Log File probe moved on into the profile's settings
// (the host's edits take the lists lock exclusively and never while a pass
// holds the record).
void StoreBaseline(MonitorStatus& record, const FileBaseline& baseline) {
    MonitorProfile* profile = record.Profile.get();
    if (!profile) return;
    AlertCartridge* cartridge = TheCartridge();
    std::unique_lock<std::shared_mutex> lists;
    if (cartridge) lists = std::unique_lock<std::shared_mutex>(cartridge->ListsLock);
    MonitorSettings& settings = *profile->GetSettings();
    settings.FileMonitorFlags = baseline.FileMonitorFlags;
    settings.FileChanged = baseline.FileChanged;
    settings.FileCreateTime = baseline.FileCreateTime;
    settings.FileModTime = baseline.FileModTime;
    settings.FileSize = baseline.FileSize;
    settings.FileEoln = baseline.FileEoln;
    settings.ResetBaseline = baseline.ResetBaseline;
}

// Stores what an event-log probe moved on into the profile's settings and
// writes LastEventTime, that one key, into the profile file (a locked
// rewrite that keeps every other line), never the whole profile from here.
void StoreEventBaseline(MonitorStatus& record, const EventBaseline& baseline) {
    MonitorProfile* profile = record.Profile.get();
    if (!profile) return;
    std::string file;
    bool moved = false;
    {
        AlertCartridge* cartridge = TheCartridge();
        std::unique_lock<std::shared_mutex> lists;
        if (cartridge) lists = std::unique_lock<std::shared_mutex>(cartridge->ListsLock);
        MonitorSettings& settings = *profile->GetSettings();
        moved = settings.LastEventTime != baseline.LastEventTime;
        settings.LastEventTime = baseline.LastEventTime;
        settings.ResetBaseline = baseline.ResetBaseline;
        file = profile->FileName;
    }
    // A profile file that is gone (deleted meanwhile) is not made anew.
    if (!moved || file.empty() || !qv::fs::Exists(qv::fs::ResolvePath(file))) return;
    char value[16];
    std::snprintf(value, sizeof value, "%u", static_cast<uint32_t>(baseline.LastEventTime));
    if (!qv::ini::Write(file, "Monitor", "LastEventTime", value))
        qvTrace("qvm_alrt: cannot store the last event time in %s", file.c_str());
}

// A pass that was cancelled after its probe. Answers true when the pass must
// end: a claimer cancelled it (the record is the claimer's now), or the run
// is stopping (the record is released as it was). Otherwise the pass owns the
// rest of its work: a claimer from now on waits for the release.
bool Cancelled(MonitorStatus& record, MonitorStatusList& list, const std::shared_ptr<std::atomic<bool>>& valid,
               const PassInput& in) {
    const bool mine = valid->exchange(false);
    if (mine && !in.Target.Stopping()) return false;
    {
        std::lock_guard<std::mutex> fields(record.Lock);
        if (record.PollValid == valid) {
            record.PollValid.reset();
            record.PollThread = std::thread::id();
        }
    }
    if (mine) list.Release(record);
    return true;
}

// The common end: the next pass (after waitMs when given, else by the
// interval rule), the release.
void EndPass(MonitorStatus& record, MonitorStatusList& list, const PassInput& in, int r,
             std::optional<uint64_t> waitMs) {
    {
        std::lock_guard<std::mutex> fields(record.Lock);
        uint64_t interval = record.PollMs;
        if (record.State != 0 && r != 1) interval = std::min(record.PollMs, record.FailMs / 2);
        record.LastPollTick = in.t;
        record.LastPollTime = in.T;
        record.LastResult = r;
        if (waitMs) interval = *waitMs;
        record.NextPollTick = TheClock().TickMs() + interval;
        record.NextPollTime = TheClock().Now() + static_cast<int32_t>(interval / 1000);
        record.TellStatusListener();
    }
    list.Release(record);
}

void SetChanged(MonitorStatus& record, PassOutcome* outcome) {
    if (record.Profile) record.Profile->Changed = true;
    outcome->Changed = true;
}

// Marks the record as in a pass of this thread with its status text; the
// flag answered stays true until a claimer or the stop discards the pass.
std::shared_ptr<std::atomic<bool>> BeginPass(MonitorStatus& record, const char* statusText) {
    auto valid = std::make_shared<std::atomic<bool>>(true);
    std::lock_guard<std::mutex> fields(record.Lock);
    record.SetStatus(statusText, record.DisplayState);
    record.PollValid = valid;
    record.PollThread = std::this_thread::get_id();
    return valid;
}

PassOutcome PollPass(MonitorStatus& record, MonitorStatusList& list, const PassInput& in) {
    PassOutcome outcome;
    auto valid = BeginPass(record, kTextTesting);
    const uint64_t start = TheClock().TickMs();
    char buffer[128] = "0 OK";
    const bool fileState = KeepsFileState(in.Target.Type);
    FileBaseline baseline = in.Baseline;
    EventBaseline events = in.Events;
    const bool eventState = in.Target.Type == kNtEvent;
    // The event text a probe left (the ODBC error summary), else its message.
    std::string probeEvent;
    int r;
    if (eventState) {
        ProbeTarget target = in.Target;
        target.EventLog.Baseline = &events;
        target.Record = &record;
        r = CallProbe(target, buffer, sizeof buffer) == 1 ? 1 : 0;
    } else if (fileState) {
        ProbeTarget target = in.Target;
        target.Baseline = &baseline;
        target.Record = &record;
        r = CallProbe(target, buffer, sizeof buffer) == 1 ? 1 : 0;
    } else {
        ProbeTarget target = in.Target;
        target.EventMessage = &probeEvent;
        r = CallProbe(target, buffer, sizeof buffer) == 1 ? 1 : 0;
    }
    if (Cancelled(record, list, valid, in)) {
        outcome.Discarded = true;
        return outcome;
    }
    if (fileState) {
        StoreBaseline(record, baseline);
        // The host hears of the events the poll raised.
        if (baseline.Events > 0) SetChanged(record, &outcome);
    }
    if (eventState) {
        StoreEventBaseline(record, events);
        if (events.Events > 0) SetChanged(record, &outcome);
    }

    PendingEntries entries(in.LogPath);
    bool urgent = false;
    std::unique_lock<std::mutex> fields(record.Lock);
    record.PollValid.reset();
    record.PollThread = std::thread::id();
    record.PollDuration = static_cast<uint32_t>(TheClock().TickMs() - start);
    const int32_t now = TheClock().Now();
    if (record.ResultSinceTime == 0) record.ResultSinceTime = now;
    const bool polled = IsPolledMonitorType(record.Type);
    if (!probeEvent.empty()) record.EventMessage = probeEvent;

    if (record.StateSinceTick != 0 && r != record.LastResult) {
        record.ResultSinceTime = now;
        record.StateSinceTick = TheClock().TickMs();
        if (polled) entries.Add(StatusChangeEntry(record, StateWord(r), buffer));
        SetChanged(record, &outcome);
        outcome.ResultChanged = true;
    }

    if (record.StateSinceTick == 0) {
        // The first result since the record was initialised.
        record.State = r == 0 && in.GenerateStartupAlerts ? 1 : r;
        record.StateSinceTick = in.t;
        record.StateSinceTime = in.T;
        if (r == 1) {
            record.SetStatus(kTextUp, kDisplayUp);
        } else if (!polled) {
            record.SetStatus(kTextDown, kDisplayDown);
            record.State = 0;
            record.RealertTick = in.t;
        } else {
            record.SetStatus(kTextDownVerifying, kDisplayInitializing);
        }
        if (polled) entries.Add(InitEntry(record, StateWord(r)));
        SetChanged(record, &outcome);
        outcome.ResultChanged = true;
    } else if (record.State == 1 && r == 0) {
        if (polled) {
            record.SetStatus(kTextDownVerifying, kDisplayInitializing);
        } else {
            record.SetStatus(kTextDown, kDisplayDown);
            record.State = 0;
            record.StateSinceTick = in.t;
            record.StateSinceTime = in.T;
            record.RealertTick = in.t;
        }
        if (record.LastResult == 0 && Elapsed(in.t, record.StateSinceTick, record.FailMs)) {
            // The device failed: the down alert goes out while the status
            // still reads "Down / Verifying".
            // The event's message is the probe's result, the same text the
            // down alert carries, so whoever reads the event sees why.
            record.EventText = "Device Failed";
            record.EventMessage = probeEvent.empty() ? std::string(buffer) : probeEvent;
            record.EventTime = in.T;
            // The down state begins now: the alert carries this time.
            record.StateSinceTick = in.t;
            record.StateSinceTime = in.T;
            if (polled) Alert(fields, record, 0, buffer);
            urgent = true;
            if (record.Profile) {
                RecoverySettings* recovery = record.Profile->GetRecovery();
                recovery->LastRecoveryAction = 0;
                recovery->LastRecoveryActionAttempt = 0;
            }
            SetChanged(record, &outcome);
            record.SetStatus(kTextDown, kDisplayDown);
            if (polled) {
                record.State = 2;
            } else {
                record.State = 0;
                record.RealertTick = in.t;
            }
        }
    } else if ((record.State == 0 || record.State == 2 || record.State == 3) && r == 1) {
        // Recovered: the up alert goes out while the status reads "Up /
        // Verifying".
        record.SetStatus(kTextUpVerifying, kDisplayInitializing);
        record.EventText = "Device Recovered";
        record.EventMessage = buffer;
        record.EventTime = in.T;
        // The up state begins now: the alert carries this time.
        record.StateSinceTick = in.t;
        record.StateSinceTime = in.T;
        if (polled && in.UpAlarm) Alert(fields, record, 1, buffer);
        SetChanged(record, &outcome);
        record.SetStatus(kTextUp, kDisplayUp);
        record.State = 1;
    } else if (record.State == 0 && r == 0) {
        if (in.Relert && Elapsed(in.t, record.RealertTick, static_cast<uint64_t>(std::max(in.RelertDelay, 0)) * 60000)) {
            if (polled) Alert(fields, record, 0, buffer);
            record.RealertTick = in.t;
        }
        record.SetStatus(kTextDown, kDisplayDown);
    } else if (record.State == 1 && r == 1) {
        record.SetStatus(kTextUp, kDisplayUp);
    } else if (record.State == 3 && r == 0) {
        record.SetStatus(kTextDownRecovering, kDisplayDown);
        record.State = 2;
    } else {
        OutputDebugString("Warning: Unknown Device State Encountered!\r\n");
    }
    fields.unlock();
    entries.Write();
    EndPass(record, list, in, r, urgent ? std::optional<uint64_t>(1000) : std::nullopt);
    return outcome;
}

// The recovery pass: the action of the current stage, or, with none left,
// "Down" (a File profile whose change was seen starts again from a cleared
// baseline and shows "Up").
PassOutcome RecoveryPass(MonitorStatus& record, MonitorStatusList& list, const PassInput& in) {
    PassOutcome outcome;
    auto valid = BeginPass(record, kTextRecovering);
    int32_t stage = 0;
    {
        std::lock_guard<std::mutex> fields(record.Lock);
        if (record.Profile && record.Profile->Recovery) stage = record.Profile->Recovery->LastRecoveryAction;
    }
    const int slot = RecoverySlotOfStage(stage);
    const RecoveryRun run = slot < 0 ? RecoveryRun{} : RunRecoveryAction(record, slot, in.LogPath);
    // The device is tested again once the action's effect delay has passed
    // (a slow restart is not judged before it could have come up).
    std::optional<uint64_t> waitMs;
    if (run.Kind != RECOVER_NO_ACTION) {
        std::lock_guard<std::mutex> fields(record.Lock);
        AdvanceRecoveryCounters(record, run.AttemptCount, true);
        record.State = 3;
        SetChanged(record, &outcome);
        waitMs = static_cast<uint64_t>(std::max(run.EffectDelay, 0)) * 1000;
    }
    if (run.Kind == RECOVER_REBOOT) SendRecoveryReboot(record, run.RebootAction);
    if (Cancelled(record, list, valid, in)) {
        outcome.Discarded = true;
        return outcome;
    }
    // A File profile whose change was seen starts again from a cleared
    // baseline (the settings under the lists lock, never inside the
    // record's).
    bool baselineCleared = false;
    MonitorSettings* settings = record.Profile ? record.Profile->GetSettings() : nullptr;
    if (run.Kind == RECOVER_NO_ACTION && settings && record.Type == kFileMonitor) {
        AlertCartridge* cartridge = TheCartridge();
        std::unique_lock<std::shared_mutex> lists;
        if (cartridge) lists = std::unique_lock<std::shared_mutex>(cartridge->ListsLock);
        if (settings->FileChanged) {
            settings->FileCreateTime = settings->FileModTime = settings->FileSize = 0;
            settings->FileChanged = 0;
            baselineCleared = true;
        }
    }
    {
        std::lock_guard<std::mutex> fields(record.Lock);
        record.PollValid.reset();
        record.PollThread = std::thread::id();
        if (run.Kind == RECOVER_NO_ACTION) {
            record.SetStatus(kTextDown, kDisplayDown);
            record.State = 0;
            record.RealertTick = in.t;
            SetChanged(record, &outcome);
            if (baselineCleared) {
                record.SetStatus(kTextUp, kDisplayUp);
                record.StateSinceTick = in.t;
                record.StateSinceTime = in.T;
            }
        }
    }
    EndPass(record, list, in, 0, waitMs);
    return outcome;
}

}  // namespace

void TakePassInput(const MonitorStatus& record, PassInput* in) {
    AlertCartridge* cartridge = TheCartridge();
    std::shared_lock<std::shared_mutex> lists;
    if (cartridge) lists = std::shared_lock<std::shared_mutex>(cartridge->ListsLock);
    in->Target.Type = record.Type;
    in->Target.Host = record.Host;
    in->Target.Port = record.Port;
    if (const MonitorProfile* profile = record.Profile.get()) {
        const MonitorSettings& settings = *profile->GetSettings();
        in->Target.IPAdvanced = settings.IPAdvanced;
        in->Target.TypeName = settings.GetTypeName();
        in->Target.HostPath = settings.HostPath;
        if (KeepsFileState(record.Type)) {
            in->Target.FileComparator = settings.FileComparator;
            in->Target.LogFileComparison = settings.LogFileComparison;
            in->Target.LogFileFieldDelim = settings.LogFileFieldDelim;
            in->Target.LogFileFilter = settings.LogFileFilter;
            in->Target.LogFileField = settings.LogFileField;
            FileBaseline& baseline = in->Baseline;
            baseline.FileMonitorFlags = settings.FileMonitorFlags;
            baseline.FileChanged = settings.FileChanged;
            baseline.FileCreateTime = settings.FileCreateTime;
            baseline.FileModTime = settings.FileModTime;
            baseline.FileSize = settings.FileSize;
            baseline.FileEoln = settings.FileEoln;
            baseline.ResetBaseline = settings.ResetBaseline;
        }
        if (record.Type == kNtEvent) {
            EventLogTarget& events = in->Target.EventLog;
            events.Machine = settings.EventHostName;
            events.AllSources = settings.EventAllSources;
            events.Sources[0] = settings.EventAppList;
            events.Sources[1] = settings.EventSecList;
            events.Sources[2] = settings.EventSysList;
            if (settings.EventFilter) events.Filter = std::make_shared<const EventLogFilter>(*settings.EventFilter);
            in->Events.LastEventTime = settings.LastEventTime;
            in->Events.ResetBaseline = settings.ResetBaseline;
        }
        if (record.Type == kNtPerfMon) {
            PerfMonTarget& perf = in->Target.PerfMon;
            perf.ObjectID = settings.PerfmonObjectID;
            perf.CounterID = settings.PerfmonCounterID;
            perf.Compare = settings.PerfmonCompare;
            perf.Comparator = settings.PerfmonComparator;
            perf.Threshold = settings.PerfmonThreshold;
            perf.State = record.State;
        }
        in->Target.HostDesc = settings.HostDesc;
        if (record.Type == kSnmpGet) {
            in->Target.SNMPCompareId = settings.SNMPCompareId;
            in->Target.SNMPComparator = settings.SNMPComparator;
        }
        in->Target.UserName = settings.UserName;
        in->Target.Password = settings.Password;
        in->Target.LastResult = record.LastResult;
        in->Target.EnableODBCQuery = settings.EnableODBCQuery;
        in->Target.ODBCQuery = settings.ODBCQuery;
        in->Relert = profile->Relert;
        in->RelertDelay = profile->RelertDelay;
        in->UpAlarm = settings.UpAlarm;
    }
}

PassOutcome RunMonitorPass(MonitorStatus& record, MonitorStatusList& list, const PassInput& in) {
    if (record.State == 2) return RecoveryPass(record, list, in);
    return PollPass(record, list, in);
}

void SetAlertsForTesting(AlertFunction alerts) { TestAlerts() = std::move(alerts); }

void RaiseAlert(MonitorStatus& record, int state, const char* message) {
    if (const AlertFunction& alerts = TestAlerts()) {
        alerts(record, state, message);
    } else {
        GenerateAlerts(&record, state, message);
    }
}

}  // namespace qvm
