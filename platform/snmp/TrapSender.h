// Sends one SNMP version 2c trap (the notification a trap receiver such as
// snmptrapd prints): sysUpTime.0 and snmpTrapOID.0 as the protocol asks,
// then the caller's values, to a destination "udp:ADDRESS:PORT" with a
// community. A trap has no answer: sent means the datagram went out.
//
// Any thread; needs Bind (Snmp.h). Trouble is the answer false with the
// reason in *error (never the community).
#pragma once

#include <string>
#include <vector>

#include "platform/snmp/Snmp.h"

namespace qv::snmp {

struct OutgoingTrap {
    std::string sink;  // "udp:127.0.0.1:16200"
    std::string community;
    Oid trapOid;
    // The notification's own values (octet strings, integers, ...).
    std::vector<VarBind> values;
    uint32_t upTimeTicks = 0;  // hundredths of a second
};

bool SendTrap(const OutgoingTrap& trap, std::string* error);

}  // namespace qv::snmp
