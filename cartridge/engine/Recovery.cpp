/*
 * Runs one recovery action of a profile and keeps the record's counters, poll time and State in
 * step with it. RunRecoveryAction copies the slot's parameters under the lists lock, carries out a
 * service restart or a program start, and writes the RECOVERY entry; for a reboot it only writes
 * the entry and hands the parameters back. The caller moves the counters on and then sends the
 * reboot, so that a state save sees the new values. A remote reboot goes straight to the service
 * layer, while a local one passes through the warning hooks or saves the state and reboots at
 * once. The hooks are shared by all callers behind their own lock.
 */
#include "cartridge/engine/Recovery.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include <strings.h>

#include "cartridge/alerts/AlertTokens.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/EngineClock.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorStatus.h"
#include "cartridge/engine/RebootState.h"
#include "cartridge/engine/StatusLogEntries.h"
#include "platform/ini/Ini.h"
#include "platform/process/Process.h"
#include "platform/services/Power.h"
#include "platform/services/ServiceManager.h"
#include "platform/trace/Trace.h"

namespace qvm {
namespace {

// The room for one expanded argument with its ending zero, not for the whole command line.
constexpr size_t kCommandSize = 2048;

// The parameters of one slot, copied under the lists lock so that an edit of
// the profile meanwhile changes nothing of a running action.
struct ActionCopy {
    int32_t Kind = RECOVER_NO_ACTION;
    RecoverRestartService Service;
    RecoverExecApplication Exec;
    RecoverReboot Reboot;
};

// The copy reports a kind only together with its parameters: a slot whose kind is set but whose
// parameter object is absent comes back as no action, as do a slot out of range and a record
// without a profile. The shared lock ends with this function, so a long service restart does not
// hold it.
ActionCopy CopyAction(const MonitorStatus& record, int slot) {
    ActionCopy copy;
    if (slot < 0 || slot >= RecoverySettings::kSlots || !record.Profile) return copy;
    AlertCartridge* cartridge = TheCartridge();
    std::shared_lock<std::shared_mutex> lists;
    if (cartridge) lists = std::shared_lock<std::shared_mutex>(cartridge->ListsLock);
    const RecoverySettings* recovery = record.Profile->Recovery.get();
    if (!recovery) return copy;
    const RecoverySettings::Slot& s = recovery->Slots[slot];
    if (s.Kind == RECOVER_RESTART_SERVICE && s.Service) {
        copy.Kind = s.Kind;
        copy.Service = *s.Service;
    } else if (s.Kind == RECOVER_EXEC_APPLICATION && s.Exec) {
        copy.Kind = s.Kind;
        copy.Exec = *s.Exec;
    } else if (s.Kind == RECOVER_REBOOT && s.Reboot) {
        copy.Kind = s.Kind;
        copy.Reboot = *s.Reboot;
    }
    return copy;
}

// The failed step is looked at before the error number, since both early steps carry an error as
// well. Error 1060 at kAccessService gives "1060 Failed to Access Service for Restart"; the same
// number at another step would read as a failed restart. The line feed is part of the stored text.
std::string ServiceResult(const qv::services::RestartResult& result) {
    using qv::services::ServiceStep;
    char text[128];
    if (result.failed == ServiceStep::kOpenManager) {
        std::snprintf(text, sizeof text, "%d Failed to Open Service Manager\n", result.error);
    } else if (result.failed == ServiceStep::kAccessService) {
        std::snprintf(text, sizeof text, "%d Failed to Access Service for Restart\n", result.error);
    } else if (result.error != 0) {
        std::snprintf(text, sizeof text, "%d Failed to Restart Service\n", result.error);
    } else {
        std::snprintf(text, sizeof text, "0 Successfully Restarted Service\n");
    }
    return text;
}

const char* StopText(qv::services::StopOutcome stop) {
    switch (stop) {
    case qv::services::StopOutcome::kAlreadyStopped: return "was stopped already";
    case qv::services::StopOutcome::kStopped: return "stopped";
    case qv::services::StopOutcome::kBoundPassed: return "had not stopped when the bound passed";
    case qv::services::StopOutcome::kRestarted: return "was running: the manager restarted it";
    }
    return "";
}

void RestartAction(const RecoverRestartService& action, RecoveryRun* run) {
    run->Detail = action.RecoverServiceServer.empty()
                      ? "ntservice " + action.RecoverServiceName
                      : "ntservice " + action.RecoverServiceName + " on " + action.RecoverServiceServer;
    const qv::services::RestartResult result =
        qv::services::RestartService(action.RecoverServiceServer, action.RecoverServiceName);
    // The stop outcome is traced only when no step failed. The status-log text has no place for
    // it: a service that was stopped already and one that was stopped first both read as a success
    // there.
    if (result.failed == qv::services::ServiceStep::kNone)
        qvTrace("qvm_alrt: service %s %s; its start answered %d", action.RecoverServiceName.c_str(),
                StopText(result.stop), result.error);
    run->Result = ServiceResult(result);
    run->EffectDelay = action.RecoverEffectDelay;
}

// Splits the line, expands the tokens inside each argument and starts the
// program.
void ExecAction(const MonitorStatus& record, const RecoverExecApplication& action, RecoveryRun* run) {
    // Set before the line is checked, so a refused command makes the retest wait just as a started
    // one does.
    run->EffectDelay = action.RecoverEffectDelay;
    // Splitting comes before the expansion: a description holding spaces or quotes is put into an
    // argument that is already cut out and cannot break it in two.
    std::optional<std::vector<std::string>> args = qv::process::SplitCommandLine(action.RecoverExecCmd);
    std::vector<std::string> expanded;
    if (args) {
        AlertCartridge* cartridge = TheCartridge();
        std::shared_lock<std::shared_mutex> lists;
        // The expansion reads the live profile, not the copy, so it needs the lists lock again.
        // The lock goes at the end of this block, before the program starts.
        if (cartridge) lists = std::shared_lock<std::shared_mutex>(cartridge->ListsLock);
        char out[kCommandSize];
        for (const std::string& arg : *args) {
            if (record.Profile) {
                ExpandRecoveryCommand(*record.Profile, arg.c_str(), out, sizeof out);
                expanded.emplace_back(out);
            } else {
                expanded.push_back(arg);
            }
        }
    }
    // Three cases end here: an unclosed quote, a line without arguments, and an empty program name
    // such as the line "" x. They are reported as EINVAL through the launcher's own texts, and the
    // entry shows the line unexpanded.
    if (!args || expanded.empty() || expanded[0].empty()) {
        qvTrace("qvm_alrt: recovery command refused (%s): %s", args ? "no program" : "unclosed quote",
                action.RecoverExecCmd.c_str());
        run->Detail = "exec " + action.RecoverExecCmd;
        run->Result = qv::process::LaunchResultText(qv::process::LaunchOfError(EINVAL));
        return;
    }
    run->Detail = "exec " + qv::process::JoinCommandLine(expanded);
    run->Result = qv::process::LaunchResultText(qv::process::StartProgram(expanded));
}

void WriteEntry(const MonitorStatus& record, const RecoveryRun& run, const std::string& logPath) {
    StatusEntry entry;
    {
        // Only the building of the entry needs the record's Lock; the file is written after it is
        // released. This is also why the caller must not hold the Lock: a std::mutex cannot be
        // taken twice by one thread.
        std::lock_guard<std::mutex> fields(record.Lock);
        entry = RecoveryEntry(record, run.Detail, run.Kind == RECOVER_REBOOT ? nullptr : run.Result.c_str());
    }
    if (!entry.Write(logPath)) qvTrace("qvm_alrt: cannot write a status-log entry to %s", logPath.c_str());
}

std::mutex g_hooksLock;
RebootWarningHooks g_hooks;

// Hands out a copy, so that the callbacks run without g_hooksLock and may themselves call
// SetRebootWarningHooks.
RebootWarningHooks Hooks() {
    std::lock_guard<std::mutex> lock(g_hooksLock);
    return g_hooks;
}

// Sends the reboot of the action: another computer at once, this computer
// through the warning window or the state save.
void Reboot(const MonitorStatus& record, const RecoverReboot& action) {
    if (!action.RecoverRebootServer.empty()) {
        qv::services::RebootRequest request;
        request.host = action.RecoverRebootServer;
        request.warning = action.RecoverRebootWarning;
        request.seconds = action.RecoverRebootWarningTimer;
        request.sendWarning = action.RecoverEnableWarning;
        // A refused remote reboot leaves only this trace; the entry and the counters were written
        // before and stay. No state is saved on this path, as this computer keeps running.
        std::string reason;
        const int error = qv::services::Reboot(request, &reason);
        if (error)
            qvTrace("qvm_alrt: the reboot of %s was refused (%d %s)", action.RecoverRebootServer.c_str(), error,
                    reason.c_str());
        return;
    }
    LocalRebootRequest request;
    request.Action = action;
    request.ProfileID = record.Profile ? record.Profile->ProfileID : 0;
    RequestLocalReboot(request);
}

}  // namespace

void ApplyServiceSettings(const std::string& iniPath, const std::string& installFolder) {
    char bus[32] = {};
    char power[32] = {};
    GetPrivateProfileString("Services", "Bus", "system", bus, sizeof bus, iniPath.c_str());
    GetPrivateProfileString("Services", "Power", "logind", power, sizeof power, iniPath.c_str());
    qv::services::SetServiceBus(strcasecmp(bus, "user") == 0 ? qv::services::ServiceBus::kUser
                                                               : qv::services::ServiceBus::kSystem);
    qv::services::UsePowerStandIn(strcasecmp(power, "stand-in") == 0 ? installFolder + "run/" : std::string());
}

int RecoverySlotOfStage(int32_t stage) { return stage >= 0 && stage < RecoverySettings::kSlots ? stage : -1; }

RecoveryRun RunRecoveryAction(MonitorStatus& record, int slot, const std::string& logPath) {
    RecoveryRun run;
    const ActionCopy action = CopyAction(record, slot);
    run.Kind = action.Kind;
    // No action also takes the last branch and gets the attempt count of a default RecoverReboot.
    // That does no harm as long as callers look at Kind first, as RunEventRecovery does.
    run.AttemptCount = action.Kind == RECOVER_RESTART_SERVICE    ? action.Service.RecoverAttemptCount
                       : action.Kind == RECOVER_EXEC_APPLICATION ? action.Exec.RecoverAttemptCount
                                                                 : action.Reboot.RecoverAttemptCount;
    switch (action.Kind) {
    case RECOVER_RESTART_SERVICE:
        RestartAction(action.Service, &run);
        WriteEntry(record, run, logPath);
        break;
    case RECOVER_EXEC_APPLICATION:
        ExecAction(record, action.Exec, &run);
        WriteEntry(record, run, logPath);
        break;
    case RECOVER_REBOOT:
        run.Detail = action.Reboot.RecoverRebootServer.empty() ? "reboot Local System"
                                                               : "reboot " + action.Reboot.RecoverRebootServer;
        // Twice the countdown: a timer of 30 puts the retest 60 seconds away. The reboot itself is
        // not sent here; the caller does that with RebootAction.
        run.EffectDelay = 2 * action.Reboot.RecoverRebootWarningTimer;
        run.RebootAction = action.Reboot;
        WriteEntry(record, run, logPath);
        break;
    default: break;
    }
    return run;
}

// With an attempt count of 2 and a reset, the first call leaves attempt 1, and the second reaches
// 2, moves the stage on and sets the attempt back to 0. A count of 0 or less moves the stage at
// every call. Without the reset, every call after the limit moves the stage again.
void AdvanceRecoveryCounters(MonitorStatus& record, int32_t attemptCount, bool resetAttempt) {
    if (!record.Profile) return;
    RecoverySettings* recovery = record.Profile->GetRecovery();
    if (!recovery) return;
    ++recovery->LastRecoveryActionAttempt;
    if (recovery->LastRecoveryActionAttempt >= attemptCount) {
        ++recovery->LastRecoveryAction;
        if (resetAttempt) recovery->LastRecoveryActionAttempt = 0;
    }
}

void RunEventRecovery(MonitorStatus& record) {
    if (!record.Profile) return;
    const RecoveryRun run = RunRecoveryAction(record, 0, StatusLogPath());
    if (run.Kind == RECOVER_NO_ACTION || run.Kind == RECOVER_RESTART_SERVICE) return;
    {
        std::lock_guard<std::mutex> fields(record.Lock);
        // A negative delay counts as 0, and the cast to 64 bits comes before the multiplication,
        // so a large number of seconds does not overflow.
        const uint64_t delay = static_cast<uint64_t>(std::max(run.EffectDelay, 0)) * 1000;
        record.NextPollTick = TheClock().TickMs() + delay;
        AdvanceRecoveryCounters(record, run.AttemptCount, false);
        record.State = 3;
    }
    // Sent last and outside the Lock: the state save must find State 3 and the moved counters, or
    // the next run would start again from the stage before.
    if (run.Kind == RECOVER_REBOOT) Reboot(record, run.RebootAction);
}

void SetRebootWarningHooks(RebootWarningHooks hooks) {
    std::lock_guard<std::mutex> lock(g_hooksLock);
    g_hooks = std::move(hooks);
}

void RequestLocalReboot(const LocalRebootRequest& request) {
    // One copy serves both calls, so counting and post belong to the same installed window even if
    // the hooks are replaced meanwhile.
    const RebootWarningHooks hooks = Hooks();
    const bool counting = hooks.counting && hooks.counting();
    // A running countdown sends even a timer of 0 to the window, so that a second action does not
    // cut the countdown short.
    if (!counting && request.Action.RecoverRebootWarningTimer < 1) {
        SaveStateAndReboot(request.ProfileID);
        return;
    }
    // A post that returns false did not take the request, and the reboot then goes ahead without a
    // countdown.
    if (hooks.post && hooks.post(request)) return;
    // No warning window to count down: the reboot goes at once.
    SaveStateAndReboot(request.ProfileID);
}

void SendRecoveryReboot(const MonitorStatus& record, const RecoverReboot& action) { Reboot(record, action); }

}  // namespace qvm
