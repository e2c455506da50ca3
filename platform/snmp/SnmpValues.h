// Between net-snmp's variable lists and our values; only the files of this
// folder include it (it brings net-snmp's headers).
#pragma once

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "platform/snmp/Snmp.h"

namespace qv::snmp {

// The value of one variable, by its type (a type without a value of ours
// keeps only its code).
void ReadValue(const netsnmp_variable_list& variable, Value* value);
// The name of one variable.
Oid ReadName(const netsnmp_variable_list& variable);

}  // namespace qv::snmp
