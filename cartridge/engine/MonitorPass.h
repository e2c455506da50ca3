// One pass of the monitor on one profile's record, run by a worker that has
// taken the record (Busy 2): by the record's State, a poll pass (0 up-ish
// states and 3: run the probe and move the record through its states) or a
// recovery pass (2). Every pass that is not discarded ends alike: the next
// pass is scheduled, the record is released (Busy 0) and the host learns of
// a change through the profile's Changed flag.
//
// The pass works on PassInput, a copy of the profile's settings made when the
// record was taken (TakePassInput, under the cartridge's list lock); the
// probe sees only that copy, and no lock is held while it runs. A claimer
// (ClaimMonitorStatus) may cancel the pass while its probe runs, and so may
// the run's stop: the pass then leaves the record as the claimer finds it.
//
// States: 0 down (only re-alerts), 1 up (also a failing device whose fail
// interval has not run out), 2 recovery due, 3 a recovery action was taken.
// Entries: a changed result writes a STATUS entry, a first result an INIT
// entry (neither for the event-driven types SNMP Trap and Log File). An entry
// that cannot be written is traced and the pass goes on.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "cartridge/engine/ProbeDispatch.h"

namespace qvm {

struct MonitorStatus;
class MonitorStatusList;

struct PassInput {
    uint64_t t = 0;  // tick of the worker's loop, before the choice
    int32_t T = 0;   // calendar time of the same moment
    ProbeTarget Target;
    bool Relert = false;
    int32_t RelertDelay = 15;  // minutes
    bool UpAlarm = true;
    bool GenerateStartupAlerts = true;
    std::string LogPath;  // the status log
    // File and Log File: the stored state the probe starts from.
    FileBaseline Baseline;
    // NT Event: the stored state the probe starts from.
    EventBaseline Events;
};

// Copies the profile's probe settings and alert switches into in->Target and
// the alert fields (holding the cartridge's list lock shared when a cartridge
// is attached). The record must be held by the caller.
void TakePassInput(const MonitorStatus& record, PassInput* in);

struct PassOutcome {
    // The pass was cancelled (claimed or stopped): nothing was changed.
    bool Discarded = false;
    // A first result or a changed result: what depends on the profile may
    // change.
    bool ResultChanged = false;
    // The profile's Changed flag was set.
    bool Changed = false;
};

// Runs the pass the record's State asks for. The record is held (Busy 2) by
// the caller and released (Busy 0) here unless a claimer took it over.
PassOutcome RunMonitorPass(MonitorStatus& record, MonitorStatusList& list, const PassInput& in);

// The alerts of a pass go to GenerateAlerts, or to a test's own function
// (empty: GenerateAlerts again). Only while no monitor run is going.
using AlertFunction = std::function<void(MonitorStatus& record, int state, const char* message)>;
void SetAlertsForTesting(AlertFunction alerts);
// An alert of the record (its event fields set by the caller): the test's
// function, or GenerateAlerts.
void RaiseAlert(MonitorStatus& record, int state, const char* message);

}  // namespace qvm
