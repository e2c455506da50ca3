// The host's SNMP trap sender (cartridge callback 17): an alert text goes out
// as one SNMP version 2c trap to the destination of "quorvane.ini" in the
// suite folder:
//   [SNMP]
//   TrapSink=udp:127.0.0.1:16200     where the trap goes (none: no trap)
//   TrapCommunity=qv1:...            the community, stored enciphered (a
//                                    clear value is read once and rewritten
//                                    enciphered); default "public"
//   TrapOID=1.3.6.1.4.1.8072.9999.9999  the trap's identifier (default)
// The trap carries the text as it is in one octet string, named by the trap
// identifier with ".1" added. Neither the community nor the text is written
// to any output.
#pragma once

#include <string>

#include "platform/snmp/Snmp.h"

namespace quorvane {

struct TrapSettings {
    std::string sink;
    std::string community;
    qv::snmp::Oid trapOid;
};

// Reads [SNMP] of the file; false (with the reason) when no TrapSink is set
// or a value is unusable.
bool ReadTrapSettings(const std::string& iniFile, TrapSettings* settings, std::string* error);
// The suite folder whose "quorvane.ini" the callback reads (ends with '/').
void SetTrapSuiteFolder(const std::string& folder);
// Callback 17: 1 when the trap was sent, 0 otherwise.
int SendAlertTrap(const char* text);

}  // namespace quorvane
