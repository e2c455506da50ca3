// The SNMP Get monitor and the binding of the SNMP library (platform/snmp on
// net-snmp), which the library's attach binds and its detach releases.
//
// SnmpGetProbe asks an agent for one object (version 1, the profile's
// community, 3 retries, the four tries sharing the monitor's MaxConnectTime
// with at most 6000 ms each) and compares the value with the
// profile's compare value by the value's type:
//   integer                     as signed numbers
//   octet string, IP address    as texts (the string up to its first zero
//                               byte; the address as "a.b.c.d"), byte order
//   object identifier           component by component, with the compare
//                               value read as an identifier
//   counter, gauge, time ticks  as unsigned 32-bit numbers
// Comparators: 1 equal, 2 not equal, 3 value less, 4 value greater, 5 the
// value's text contains the compare value (numbers as plain decimals, an
// identifier in its dotted form, without case); 5 with an empty compare
// value is up once the agent answers. Any other type of value, and any other
// comparator, is down.
//
// Messages of a down result (never with the community in them):
//   "1 Cannot Resolve Address"          the agent's name has no address
//   "2 Cannot read object identifier"   the profile's identifier
//   "2 Cannot read comparison value"    a number or identifier to compare with
//   "3 No response from SNMP agent"     no answer to any try
//   "3 SNMP error status %d"            the agent's error status
//   "3 SNMP request failed"             no session, or an unusable answer
//   "5 Value type cannot be compared"   a type of value the table lacks
//   "5 Unknown comparison"              a comparator outside 1 to 5
//   "5 SNMP is not available"           the library is not bound
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "platform/snmp/Snmp.h"

namespace qvm {

// Binds the SNMP library (when the library is attached); 1 when SNMP can be
// used, else 0.
int BindSnmpLibraries();
// Ends the trap listener and clears SnmpAvailable (when the library is
// detached).
void ReleaseSnmpLibraries();
// 1 while the SNMP library is bound.
int SnmpAvailable();

// The get and its comparison: 1 up, 0 down with a message in message (room
// for size bytes). agent: "host", "host:port" (port from defaultPort, 161
// when that is not a port, otherwise). stop may end the wait early; the
// whole wait for an agent that does not answer stays within maxWaitMs (at
// least 100 ms per try).
int SnmpGetProbe(const std::string& agent, int defaultPort, const std::string& community, const std::string& oidText,
                 int comparator, const std::string& compareValue, char* message, size_t size,
                 const std::atomic<bool>* stop = nullptr, uint32_t maxWaitMs = 20000);

// The wait of one try when all four share maxWaitMs: 100 to 6000 ms.
int SnmpTryTimeoutMs(uint32_t maxWaitMs);

// The comparison of an answered value alone: 1 up, 0 down (message as above).
int CompareSnmpValue(const qv::snmp::Value& value, int comparator, const std::string& compareValue, char* message,
                     size_t size);

}  // namespace qvm
