/*
 * Builds one version 2c trap and sends it through a net-snmp session that lives just for that
 * call. SendTrap checks its input, opens the session under the library lock, adds the two leading
 * bindings and then the caller's values through AddValue, sends, and closes the session again.
 * Failures go through Fail, which stores the reason and gives the false to return.
 */
#include "platform/snmp/TrapSender.h"


#include <algorithm>
#include <mutex>

#include "platform/snmp/NetSnmp.h"
#include "platform/snmp/SnmpValues.h"

namespace qv::snmp {
namespace {

const oid kTrapSenderSysUpTime[] = {1, 3, 6, 1, 2, 1, 1, 3, 0};
const oid kTrapSenderSnmpTrapOid[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// The size checks guard the fixed arrays, which hold MAX_OID_LEN components. Local copies are
// enough because net-snmp copies name and value into the PDU. An unlisted type gives false, and
// then the whole trap is not sent.
bool AddValue(netsnmp_pdu* pdu, const VarBind& bind) {
    if (bind.name.empty() || bind.name.size() > MAX_OID_LEN) return false;
    oid name[MAX_OID_LEN];
    std::copy(bind.name.begin(), bind.name.end(), name);
    const Value& v = bind.value;
    switch (v.type) {
    case kOctetString:
    case kOpaque:
    case kIpAddress:
        return NetSnmp().pdu_add_variable(pdu, name, bind.name.size(), v.type,
                                     reinterpret_cast<const u_char*>(v.bytes.data()), v.bytes.size()) != nullptr;
    case kInteger: {
        long value = v.integer;
        return NetSnmp().pdu_add_variable(pdu, name, bind.name.size(), ASN_INTEGER, &value, sizeof value) != nullptr;
    }
    case kCounter:
    case kGauge:
    case kTimeTicks: {
        u_long value = v.number;
        return NetSnmp().pdu_add_variable(pdu, name, bind.name.size(), v.type, &value, sizeof value) != nullptr;
    }
    case kObjectId: {
        if (v.oid.empty() || v.oid.size() > MAX_OID_LEN) return false;
        oid value[MAX_OID_LEN];
        std::copy(v.oid.begin(), v.oid.end(), value);
        // The library wants the length in bytes, not components: 10 components of 8 bytes each are
        // passed as 80.
        return NetSnmp().pdu_add_variable(pdu, name, bind.name.size(), ASN_OBJECT_ID, value, v.oid.size() * sizeof(oid)) !=
               nullptr;
    }
    default: return false;
    }
}

}  // namespace

bool SendTrap(const OutgoingTrap& trap, std::string* error) {
    if (!Available()) return Fail(error, "SNMP is not available");
    if (trap.sink.empty()) return Fail(error, "no trap destination is set");
    if (trap.trapOid.empty() || trap.trapOid.size() > MAX_OID_LEN) return Fail(error, "the trap identifier is not valid");
    netsnmp_session settings;
    NetSnmp().sess_init(&settings);
    settings.version = SNMP_VERSION_2c;
    // The session settings take pointers to writable characters, so the const strings are copied
    // into locals that outlive the session.
    std::string peer = trap.sink;
    settings.peername = peer.data();
    std::string community = trap.community;
    settings.community = reinterpret_cast<u_char*>(community.data());
    settings.community_len = community.size();
    // Held until the function returns, so opening, sending and closing are not interleaved with
    // other holders of this lock.
    std::lock_guard<std::mutex> library(LibraryLock());
    void* session = NetSnmp().sess_open(&settings);
    if (!session) return Fail(error, "cannot open a session to " + trap.sink);
    netsnmp_pdu* pdu = NetSnmp().pdu_create(SNMP_MSG_TRAP2);
    bool ok = pdu != nullptr;
    if (ok) {
        u_long ticks = trap.upTimeTicks;
        oid trapOid[MAX_OID_LEN];
        std::copy(trap.trapOid.begin(), trap.trapOid.end(), trapOid);
        // These two must come first and in this order; DecodeTrap reports a version 2c trap
        // without them as kBadV2Trap.
        ok = NetSnmp().pdu_add_variable(pdu, kTrapSenderSysUpTime, OID_LENGTH(kTrapSenderSysUpTime), ASN_TIMETICKS, &ticks, sizeof ticks) &&
             NetSnmp().pdu_add_variable(pdu, kTrapSenderSnmpTrapOid, OID_LENGTH(kTrapSenderSnmpTrapOid), ASN_OBJECT_ID, trapOid,
                                   trap.trapOid.size() * sizeof(oid));
        // After the first value that fails, the && keeps AddValue from being called again.
        for (const VarBind& bind : trap.values) ok = ok && AddValue(pdu, bind);
        if (!ok) Fail(error, "the trap's values cannot be encoded");
    }
    // A sent PDU belongs to the library; one not sent is freed here.
    if (ok && !NetSnmp().sess_send(session, pdu)) {
        NetSnmp().free_pdu(pdu);
        ok = Fail(error, "the trap could not be sent to " + trap.sink);
    } else if (!ok && pdu) {
        // The reason was already stored when the values failed, so only the PDU is left to free.
        NetSnmp().free_pdu(pdu);
    } else if (!pdu) {
        Fail(error, "the trap could not be made");
    }
    NetSnmp().sess_close(session);
    return ok;
}

}  // namespace qv::snmp
