// The recovery actions of a profile, run by the monitor's recovery pass
// (the action of the current stage) and by the event-driven monitors after
// each matching event (RunEventRecovery: the first action, whatever the
// stage). Each action writes a RECOVERY entry into the status log:
//
//   restart a service  "ntservice NAME" or "ntservice NAME on SERVER", with
//                      "0 Successfully Restarted Service\n", "%d Failed to
//                      Restart Service\n", "%d Failed to Access Service for
//                      Restart\n" or "%d Failed to Open Service Manager\n"
//   run a command      "exec LINE" with the launch's text (qv::process)
//   reboot             "reboot SERVER" or "reboot Local System", no result
//
// A command line is split into its arguments first and the tokens are
// expanded inside each argument, so a pasted description or host name stays
// one argument; the program starts without a shell. A service restart waits
// for the service manager's job signals, bounded by 120,000 ms. The stored
// passwords of the actions are never written to a trace, an entry or a
// message.
//
// A stage (LastRecoveryAction) outside 0 to 2 is "no action left"
// everywhere: it is never used as an index.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cartridge/alerts/RecoverySettings.h"

namespace qvm {

struct MonitorStatus;

// The cartridge INI's [Services]: Bus=user points this machine's service
// side at the calling user's manager (else the system's); Power=stand-in
// replaces reboots by the stand-in, which records them in
// "<suite>/run/reboot-requested" (else logind).
void ApplyServiceSettings(const std::string& iniPath, const std::string& installFolder);

// The stage's slot (0 to 2), or -1 when the stage is out of that range.
int RecoverySlotOfStage(int32_t stage);

// What running one action did.
struct RecoveryRun {
    int32_t Kind = RECOVER_NO_ACTION;  // the kind run (no action: nothing ran)
    std::string Detail;                // field 6
    std::string Result;                // field 12 (empty for a reboot)
    int32_t EffectDelay = 0;           // seconds until the action is expected to show
    int32_t AttemptCount = 1;          // the action's attempts before the next stage
    RecoverReboot RebootAction;        // a reboot's parameters (a copy)
};

// Runs the action of slot (0 to 2) of the record's profile and writes its
// RECOVERY entry to logPath (the record's texts as they stand). A reboot of
// this computer goes to the reboot warning window or saves the state and
// reboots at once (see RequestLocalReboot). The record must not be locked
// by the caller.
RecoveryRun RunRecoveryAction(MonitorStatus& record, int slot, const std::string& logPath);

// Sends the reboot of a reboot action (after its entry, counters and State):
// another computer at once through its manager, this computer through
// RequestLocalReboot.
void SendRecoveryReboot(const MonitorStatus& record, const RecoverReboot& action);

// After an action: the attempt counter moves on; when it has reached the
// action's attempt count the stage moves on (advanceStage with the counter
// back to 0; RunEventRecovery keeps the counter). The caller holds the
// record's Lock.
void AdvanceRecoveryCounters(MonitorStatus& record, int32_t attemptCount, bool resetAttempt);

// The event-driven monitors' recovery: the profile's first action, whatever
// the stage. A program sets the next poll to now plus its effect delay, a
// reboot to now plus twice the warning timer; both move the counters on
// (the attempt counter is not reset) and set State 3. A service restart
// changes nothing of the record. No action does nothing.
void RunEventRecovery(MonitorStatus& record);

// A reboot of this computer asked by an action: the request carries a copy
// of the action's record and the asking profile's ProfileID.
struct LocalRebootRequest {
    RecoverReboot Action;
    uint32_t ProfileID = 0;
};

// The reboot warning window's side, installed by the window when the
// cartridge makes it: post takes a request (a copy; it must not block),
// counting answers whether a countdown is running. Without a window a
// request reboots at once.
struct RebootWarningHooks {
    std::function<bool(const LocalRebootRequest&)> post;
    std::function<bool()> counting;
};
void SetRebootWarningHooks(RebootWarningHooks hooks);

// The local reboot of an action: with no countdown running and a warning
// timer below 1, the state is saved and the computer reboots at once;
// otherwise the request goes to the warning window, which counts down (shown
// only when the action's warning is on) and then saves and reboots.
void RequestLocalReboot(const LocalRebootRequest& request);

}  // namespace qvm
