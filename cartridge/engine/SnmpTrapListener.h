// The SNMP Trap monitor: one listener thread per process receives the traps
// sent to the cartridge INI's [SNMP] TrapListen address (net-snmp's form,
// default "udp:162", which needs the right to bind a low port) and raises an
// event on every SNMP Trap profile whose filters accept the trap:
//  - with EnableSNMPTrapOIDFilter, the trap's type ("s%d" of the generic
//    number, "s6:%d" with the specific number of an enterprise-specific
//    trap, as the profile page stores it; "%d" and "6:%d" of older lists are
//    taken too) must equal an entry of the profile's type list;
//  - with EnableSNMPTrapIPFilter, the agent's address "a.b.c.d" must equal an
//    entry of its address list.
// A profile with both filters off takes every trap; a disabled one none. The
// event: EventText "SNMP Trap Received", EventMessage the trap's description
// (DescribeTrap, cut to 255 characters), EventTime now, written under the
// record's lock; the whole description goes with the up alert.
//
// The filters are read once into a table (under the cartridge's lists lock,
// held shared, over a snapshot of the run-time records) and read again when
// the records change (the list's Generation moves), so a trap costs no text
// formatting per profile; a trap looks only at the profiles that take its
// type or have no type filter.
//
// The poll of an SNMP Trap profile (SnmpTrapProbe) starts the listener when
// it does not run: up while it runs; down with "1 Cannot listen for SNMP
// traps" when the address cannot be bound, and the next poll tries again.
// The listener runs until the library is detached (StopSnmpTrapListener).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "cartridge/engine/ProbeDispatch.h"
#include "platform/snmp/TrapReceiver.h"

namespace qvm {

inline constexpr const char* kSnmpTrapEvent = "SNMP Trap Received";
inline constexpr const char* kCannotListen = "1 Cannot listen for SNMP traps";
inline constexpr const char* kDefaultTrapListen = "udp:162";

// 1 while the listener thread runs.
int TrapListenerRunning();
// Starts the listener once (also when several polls ask at the same time);
// true when it runs. Needs the SNMP library and an attached cartridge.
bool StartSnmpTrapListener();
// Ends the listener and waits for its thread; nothing when none runs.
void StopSnmpTrapListener();
// The poll of an SNMP Trap profile.
int SnmpTrapProbe(const ProbeTarget& target, char* message, size_t size);

// The description of a trap, received at now: "Trap Time:", "From Host:",
// "Enterprise:", "Trap Type:", "Specific:" lines and, with bindings,
// "Values:" and a name and value per binding (lines end with CR LF).
std::string DescribeTrap(const qv::snmp::Trap& trap, time_t now);

// The listener's receiver, for tests that count dropped datagrams (null
// while none runs); only while the listener cannot stop meanwhile.
const qv::snmp::TrapReceiver* TrapListenerReceiver();
// The local port the listener is bound to (0 while none runs).
int TrapListenerPort();

}  // namespace qvm
