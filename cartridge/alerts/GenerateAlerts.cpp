#include "cartridge/alerts/GenerateAlerts.h"

#include "cartridge/engine/MonitorSettings.h"

namespace qvm {

bool IsPolledMonitorType(int32_t type) { return type != kSnmpTrap && type != kLogFile; }

int GenerateAlerts(MonitorStatus*, int, const char*) { return 0; }

}  // namespace qvm
