// Handing a profile's up and down alerts to the alert subsystem.
#pragma once

#include <cstdint>

namespace qvm {

struct MonitorStatus;

// Whether the engine polls a monitor type: every type but SNMP Trap (7) and
// Log File (11), which get their alerts from their own listeners.
bool IsPolledMonitorType(int32_t type);

// Queues the alerts of a record's profile for state 1 (up) or 0 (down) with
// the probe's message; answers 0. The record's event fields must be set
// before the call. The alert queues are not part of this build yet: nothing
// is queued.
int GenerateAlerts(MonitorStatus* record, int state, const char* message);

}  // namespace qvm
