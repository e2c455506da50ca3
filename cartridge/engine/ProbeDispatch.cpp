#include "cartridge/engine/ProbeDispatch.h"

#include <cstdio>

#include "cartridge/engine/MonitorStatus.h"
#include "cartridge/engine/PingProbe.h"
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

int Ping(const ProbeTarget& target, char* message, size_t size) {
    // The ping probe reads the host of a record of its own.
    MonitorStatus record;
    record.Host = target.Host;
    record.Port = target.Port;
    record.Type = target.Type;
    return PingProbe(record, message, size) == 1 ? 1 : 0;
}

}  // namespace

int RunProbe(const ProbeTarget& target, char* message, size_t size) {
    if (!message || size == 0) return 0;
    if (IsProtocolType(target.Type)) {
        if (target.Port == -1) return Ping(target, message, size);
        // The IP service probes (connect, send, expect) are not part of this
        // build: such a profile is down as unsupported, never skipped.
        return Unsupported(message, size);
    }
    // Disk Space, NT Event, NT Service, ODBC, URL, DNS, SNMP Get and Trap,
    // Windows System, Netware Server, File, Log File, NT PerfMon: their
    // probes are not part of this build yet.
    return Unsupported(message, size);
}

int CallProbe(const ProbeTarget& target, char* message, size_t size) {
    const ProbeFunction& probe = TestProbe();
    if (probe) return probe(target, message, size) == 1 ? 1 : 0;
    return RunProbe(target, message, size);
}

void SetProbeForTesting(ProbeFunction probe) { TestProbe() = std::move(probe); }

}  // namespace qvm
