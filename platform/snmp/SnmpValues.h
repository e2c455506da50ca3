// Between net-snmp's variable lists and our values; only the files of this
// folder include it (it brings net-snmp's headers).
#pragma once

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <mutex>

#include "platform/snmp/Snmp.h"

namespace qv::snmp {

// net-snmp as Debian builds it is not reentrant: its global state (request
// numbers, error numbers, the identifier tree's buffers) is touched by every
// call. Each call into the library is made holding this lock; nothing waits
// while it is held.
std::mutex& LibraryLock();

// The value of one variable, by its type (a type without a value of ours
// keeps only its code).
void ReadValue(const netsnmp_variable_list& variable, Value* value);
// The name of one variable.
Oid ReadName(const netsnmp_variable_list& variable);

}  // namespace qv::snmp
