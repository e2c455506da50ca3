// Which services of the platform this machine offers to the monitors that
// need them: the system journal (event-log monitor), the service manager
// (service monitor), the performance data of /proc (performance monitor),
// unixODBC (ODBC monitor) and net-snmp (SNMP monitors). A monitor whose
// service is missing is loaded disabled.
//
// The answers come from the stand-ins of these services; a service whose
// stand-in does not say otherwise counts as available, and its monitor
// reports a missing service as a failed poll.
#pragma once

namespace qv::features {

bool EventLogAvailable();
bool ServiceManagerAvailable();
bool PerfDataAvailable();
bool OdbcAvailable();
bool SnmpAvailable();
// A NetWare client: this platform has none.
bool NetwareAvailable();

// SNMP: the library that binds net-snmp (linked only where it is used) names
// the function that answers SnmpAvailable; until one is named, and after
// SetSnmpCheck(nullptr), SNMP is not available.
void SetSnmpCheck(bool (*check)());

}  // namespace qv::features
