// One poll of a monitor profile: RunProbe picks the test by the profile's
// monitor type and answers 1 (up) or 0 (down), with a message in the caller's
// buffer: a decimal code, one blank and a text ("1 Cannot Resolve Address").
// The caller fills the buffer with "0 OK" before the poll; a probe that
// writes nothing leaves that text, so a down result may carry "0 OK".
//
// A probe works on a ProbeTarget: the settings it needs, copied from the
// profile when the pass took its record, so that the host may edit the
// profile while the probe runs. Every wait of a probe is bounded (at most
// MaxConnectMs where the type has no shorter limit of its own) and a long
// wait checks Stop, so a stopping run never waits for a probe longer than
// that.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cartridge/engine/EventLogFilter.h"

namespace qvm {

struct MonitorStatus;

// The stored state of a File or Log File profile that its probe reads and
// moves on: the pass gives the probe a working copy and stores it back into
// the profile's settings only when the pass was not discarded.
struct FileBaseline {
    int32_t FileMonitorFlags = 2;  // 1 alarm on change, 2 down when missing, 4 missing at the last poll
    int32_t FileChanged = 0;
    uint64_t FileCreateTime = 0;  // 100-nanosecond units since 1601
    uint64_t FileModTime = 0;
    uint64_t FileSize = 0;
    uint64_t FileEoln = 0;  // where the next unread line of a log starts
    bool ResetBaseline = false;
    // Events the poll raised (the host is told of the profile then).
    int Events = 0;
};

// The stored state of an event-log profile that its probe moves on: the
// pass gives the probe a working copy and stores LastEventTime back (into
// the settings and, as that one key, into the profile file) only when the
// pass was not discarded.
struct EventBaseline {
    int32_t LastEventTime = 0;  // entries written up to this second were seen
    bool ResetBaseline = false;
    // Events the poll raised (the host is told of the profile then).
    int Events = 0;
};

// What an event-log profile watches.
struct EventLogTarget {
    std::string Machine;  // EventHostName (empty: this machine)
    bool AllSources = false;
    // The source lists of the Application, Security and System logs.
    std::vector<std::string> Sources[3];
    // The advanced filter (none: every entry passes).
    std::shared_ptr<const EventLogFilter> Filter;
    // The pass's working copy of the stored state (a probe called without
    // one works on a copy of its own).
    EventBaseline* Baseline = nullptr;
};

// What a performance-counter profile compares.
struct PerfMonTarget {
    int32_t ObjectID = 0;
    int32_t CounterID = 0;
    int32_t Compare = 0;
    std::string Comparator;  // the limit, as stored
    int32_t Threshold = 0;
    int32_t State = 0;  // the record's state when the pass took it (1 up)
};

struct ProbeTarget {
    int32_t Type = 0;
    std::string Host;  // the profile's HostName
    int32_t Port = 0;  // the profile's PortID
    // Protocol types: 0 only connects, otherwise the protocol's dialogue
    // (TypeName, the protocol's name; empty: the protocol table's name of
    // Type).
    int32_t IPAdvanced = 0;
    std::string TypeName;
    std::string HostPath;
    std::string HostDesc;
    std::string UserName;
    std::string Password;
    // Log File: the filter.
    std::string FileComparator;
    int32_t LogFileComparison = 0;
    int32_t LogFileFieldDelim = 0;
    int32_t LogFileFilter = 0;
    int32_t LogFileField = 0;
    // SNMP Get: the comparator and the value to compare with (HostDesc is
    // the community, HostPath the object identifier).
    int32_t SNMPCompareId = 0;
    std::string SNMPComparator;
    // [General] MaxConnectTime, in milliseconds.
    uint32_t MaxConnectMs = 20000;
    // [General] ResetCutoff (bytes) and URLMaxScan (KB, 0 no limit).
    uint64_t ResetCutoff = 4096;
    uint32_t URLMaxScan = 0;
    // File and Log File: the pass's working copy of the stored state (a
    // probe called without one works on a copy of its own).
    FileBaseline* Baseline = nullptr;
    // Log File, NT Event: the record whose event fields the probe's events set (none:
    // the events are only counted).
    MonitorStatus* Record = nullptr;
    // NT Event and NT PerfMon profiles.
    EventLogTarget EventLog;
    PerfMonTarget PerfMon;
    // Device probes: the result of the profile's last poll (service), the
    // ODBC query, and where a probe leaves the text of its poll's event (the
    // ODBC error summary; at most 255 characters, null: nowhere).
    int32_t LastResult = 0;
    bool EnableODBCQuery = false;
    std::string ODBCQuery;
    std::string* EventMessage = nullptr;
    // Set when the run is stopping; never null while a run polls.
    const std::atomic<bool>* Stop = nullptr;

    bool Stopping() const { return Stop && Stop->load(std::memory_order_acquire); }
};

// The message of a type that no probe serves.
inline constexpr const char* kUnsupportedMonitorType = "5 Unsupported Monitor Type";

// The dispatch by type code: protocol types go to the IP service probes
// (those whose Port is -1 are pinged); a type code that no probe serves (13
// or more and not in the protocol table) answers down with "5 Unsupported
// Monitor Type". message has room for size bytes.
int RunProbe(const ProbeTarget& target, char* message, size_t size);

// What the monitor's passes call: RunProbe, or the test's probe.
using ProbeFunction = std::function<int(const ProbeTarget& target, char* message, size_t size)>;
int CallProbe(const ProbeTarget& target, char* message, size_t size);
// Puts in a probe of a test's own (an empty function: RunProbe again). Only
// while no monitor run is going.
void SetProbeForTesting(ProbeFunction probe);

}  // namespace qvm
