/*
 * Copies net-snmp variables into values of this module's own, which stay valid after the PDU they
 * came from is freed, and holds the one mutex that guards the library.
 */
#include "platform/snmp/SnmpValues.h"

namespace qv::snmp {

std::mutex& LibraryLock() {
    static std::mutex lock;
    return lock;
}

// The reset comes first, so a reused Value keeps nothing of its last type.
void ReadValue(const netsnmp_variable_list& variable, Value* value) {
    *value = Value();
    value->type = variable.type;
    switch (variable.type) {
        case ASN_INTEGER:
            if (variable.val.integer) value->integer = static_cast<int32_t>(*variable.val.integer);
            break;
        case ASN_COUNTER:
        case ASN_GAUGE:
        case ASN_TIMETICKS:
            if (variable.val.integer) value->number = static_cast<uint32_t>(*variable.val.integer);
            break;
        case ASN_COUNTER64:
            // The counter arrives as two 32-bit halves: high 1 and low 5 give 4294967301.
            if (variable.val.counter64)
                value->number64 = (static_cast<uint64_t>(variable.val.counter64->high) << 32) |
                                  (variable.val.counter64->low & 0xFFFFFFFFu);
            break;
        case ASN_OCTET_STR:
        case ASN_OPAQUE:
        case ASN_IPADDRESS:
            if (variable.val.string && variable.val_len > 0)
                value->bytes.assign(reinterpret_cast<const char*>(variable.val.string), variable.val_len);
            break;
        case ASN_OBJECT_ID:
            // The length counts bytes, not components: with 8-byte oids, 72 bytes are 9
            // components.
            if (variable.val.objid)
                for (size_t i = 0; i < variable.val_len / sizeof(oid); ++i)
                    value->oid.push_back(static_cast<uint32_t>(variable.val.objid[i]));
            break;
        default: break;
    }
}

Oid ReadName(const netsnmp_variable_list& variable) {
    Oid name;
    if (variable.name)
        for (size_t i = 0; i < variable.name_length; ++i) name.push_back(static_cast<uint32_t>(variable.name[i]));
    return name;
}

}  // namespace qv::snmp
