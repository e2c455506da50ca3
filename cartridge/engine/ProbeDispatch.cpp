#include "cartridge/engine/ProbeDispatch.h"

#include <cstdio>

#include "cartridge/engine/FileProbe.h"
// Device probes.
#include "cartridge/engine/DiskSpaceProbe.h"
#include "cartridge/engine/DnsProbe.h"
#include "cartridge/engine/OdbcProbe.h"
#include "cartridge/engine/ServiceProbe.h"
#include "cartridge/engine/IpProbes.h"
#include "cartridge/engine/LogFileProbe.h"
#include "cartridge/engine/MonitorSettings.h"
#include "cartridge/engine/UrlProbe.h"
#include "cartridge/engine/ProtocolTable.h"

namespace qvm {
namespace {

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
    if (!message || size == 0) return 0;
    if (IsProtocolType(target.Type)) return RunIpProbe(target, message, size);
    switch (target.Type) {
        case kUrl: return UrlProbe(target, message, size);
        case kFileMonitor: return FileProbe(target, message, size);
        case kLogFile: return LogFileProbe(target, message, size);
        // Device probes.
        case kDiskSpace: return DiskSpaceProbe(target, message, size);
        case kDns: return DnsProbe(target, message, size);
        case kOdbc: return OdbcProbe(target, message, size);
        case kNtService: return ServiceProbe(target, message, size);
        default: break;
    }
    // NT Event, SNMP Get and Trap, Windows System, Netware Server, NT
    // PerfMon: their probes are not part of this build yet.
    return Unsupported(message, size);
}

int CallProbe(const ProbeTarget& target, char* message, size_t size) {
    const ProbeFunction& probe = TestProbe();
    if (probe) return probe(target, message, size) == 1 ? 1 : 0;
    return RunProbe(target, message, size);
}

void SetProbeForTesting(ProbeFunction probe) { TestProbe() = std::move(probe); }

}  // namespace qvm
