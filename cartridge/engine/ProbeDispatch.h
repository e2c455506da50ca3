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
#include <string>

namespace qvm {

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
    // [General] MaxConnectTime, in milliseconds.
    uint32_t MaxConnectMs = 20000;
    // Set when the run is stopping; never null while a run polls.
    const std::atomic<bool>* Stop = nullptr;

    bool Stopping() const { return Stop && Stop->load(std::memory_order_acquire); }
};

// The message of a type that no probe serves.
inline constexpr const char* kUnsupportedMonitorType = "5 Unsupported Monitor Type";

// The dispatch by type code: protocol types go to the IP service probes
// (those whose Port is -1 are pinged); every type without a probe in this
// build answers down with "5 Unsupported Monitor Type". message has room for size bytes.
int RunProbe(const ProbeTarget& target, char* message, size_t size);

// What the monitor's passes call: RunProbe, or the test's probe.
using ProbeFunction = std::function<int(const ProbeTarget& target, char* message, size_t size)>;
int CallProbe(const ProbeTarget& target, char* message, size_t size);
// Puts in a probe of a test's own (an empty function: RunProbe again). Only
// while no monitor run is going.
void SetProbeForTesting(ProbeFunction probe);

}  // namespace qvm
