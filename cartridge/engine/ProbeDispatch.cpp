/*
 * Picks the probe for a target's monitor type and hands back its answer. Protocol types share one
 * probe and are sorted out first; the other types go through the switch, and a type found in
 * neither is down with a message saying so. CallProbe is the entry that honours a replacement set
 * by a test, while RunProbe goes straight to the real probes.
 */
#include "cartridge/engine/ProbeDispatch.h"

#include <cstdio>

#include "cartridge/engine/FileProbe.h"
// Device probes.
#include "cartridge/engine/DiskSpaceProbe.h"
#include "cartridge/engine/DnsProbe.h"
#include "cartridge/engine/NetworkServerProbe.h"
#include "cartridge/engine/OdbcProbe.h"
#include "cartridge/engine/ServiceProbe.h"
#include "cartridge/engine/IpProbes.h"
#include "cartridge/engine/LogFileProbe.h"
#include "cartridge/engine/MonitorSettings.h"
#include "cartridge/engine/SnmpProbe.h"
#include "cartridge/engine/SnmpTrapListener.h"
#include "cartridge/engine/UrlProbe.h"
#include "cartridge/engine/EventLogProbe.h"
#include "cartridge/engine/PerfMonProbe.h"
#include "cartridge/engine/ProtocolTable.h"

namespace qvm {
namespace {

// A static inside the function is built at first use, so start-up order between source files does
// not matter. While it is empty, the real probes run.
ProbeFunction& TestProbe() {
    static ProbeFunction probe;
    return probe;
}

int Unsupported(char* message, size_t size) {
    std::snprintf(message, size, "%s", kUnsupportedMonitorType);
    return 0;
}

}  // namespace

int RunProbe(const ProbeTarget& target, char* message, size_t size) {
    // Without room for a message no probe is called, so the probes can count on at least one byte.
    if (!message || size == 0) return 0;
    if (IsProtocolType(target.Type)) return RunIpProbe(target, message, size);
    switch (target.Type) {
        case kUrl: return UrlProbe(target, message, size);
        case kFileMonitor: return FileProbe(target, message, size);
        case kLogFile: return LogFileProbe(target, message, size);
        case kSnmpGet:
            return SnmpGetProbe(target.Host, target.Port, target.HostDesc, target.HostPath, target.SNMPCompareId,
                                target.SNMPComparator, message, size, target.Stop, target.MaxConnectMs);
        case kSnmpTrap: return SnmpTrapProbe(target, message, size);
        case kNtEvent: return EventLogProbe(target, message, size);
        case kNtPerfMon: return PerfMonProbe(target, message, size);
        case kDiskSpace: return DiskSpaceProbe(target, message, size);
        case kDns: return DnsProbe(target, message, size);
        case kOdbc: return OdbcProbe(target, message, size);
        case kNtService: return ServiceProbe(target, message, size);
        case kWindowsSystem:
        case kNetwareServer: return NetworkServerProbe(target, message, size);
        default: break;
    }
    return Unsupported(message, size);
}

int CallProbe(const ProbeTarget& target, char* message, size_t size) {
    const ProbeFunction& probe = TestProbe();
    // A replacement may return any number; only 1 counts as up.
    if (probe) return probe(target, message, size) == 1 ? 1 : 0;
    return RunProbe(target, message, size);
}

void SetProbeForTesting(ProbeFunction probe) { TestProbe() = std::move(probe); }

}  // namespace qvm
