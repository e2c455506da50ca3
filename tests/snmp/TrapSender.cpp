/*
 * Builds trap PDUs from qv::snmp values and sends them through a net-snmp session to a loopback
 * port. The binding helpers set a value's type and the one member that goes with it, and
 * AddBinding chooses the member to read by that type. The version given to the constructor decides
 * which of SendV1 and SendV2 works; the other returns false. SendDatagram bypasses net-snmp, so it
 * can carry bytes that are no valid message.
 */
#include "tests/snmp/TrapSender.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace qvtest {
namespace {

qv::snmp::Oid Parse(const std::string& text) {
    qv::snmp::Oid oid;
    qv::snmp::ParseOid(text, &oid);
    return oid;
}

// Converts number by number, so the result has the width of net-snmp's own oid type whatever width
// Oid stores.
std::vector<oid> Native(const qv::snmp::Oid& value) { return std::vector<oid>(value.begin(), value.end()); }

// snmp_pdu_add_variable copies the name and the value, so the locals here may go as soon as it
// returns.
void AddBinding(netsnmp_pdu* pdu, const qv::snmp::VarBind& binding) {
    std::vector<oid> name = Native(binding.name);
    const qv::snmp::Value& v = binding.value;
    switch (v.type) {
        case qv::snmp::kInteger: {
            long value = v.integer;
            snmp_pdu_add_variable(pdu, name.data(), name.size(), ASN_INTEGER, &value, sizeof value);
            break;
        }
        case qv::snmp::kCounter:
        case qv::snmp::kGauge:
        case qv::snmp::kTimeTicks: {
            u_long value = v.number;
            snmp_pdu_add_variable(pdu, name.data(), name.size(), v.type, &value, sizeof value);
            break;
        }
        case qv::snmp::kObjectId: {
            // The name's length counts numbers but the value's counts bytes: with an 8-byte oid, a
            // value of 10 numbers is passed as 80.
            std::vector<oid> value = Native(v.oid);
            snmp_pdu_add_variable(pdu, name.data(), name.size(), ASN_OBJECT_ID, value.data(),
                                  value.size() * sizeof(oid));
            break;
        }
        // Strings and addresses go out as raw bytes. The type is passed on unchanged, so it must
        // be a tag net-snmp knows.
        default:
            snmp_pdu_add_variable(pdu, name.data(), name.size(), v.type, v.bytes.data(), v.bytes.size());
            break;
    }
}

}  // namespace

qv::snmp::VarBind IntegerBinding(const std::string& name, int32_t value) {
    qv::snmp::VarBind binding;
    binding.name = Parse(name);
    binding.value.type = qv::snmp::kInteger;
    binding.value.integer = value;
    return binding;
}

qv::snmp::VarBind StringBinding(const std::string& name, const std::string& value) {
    qv::snmp::VarBind binding;
    binding.name = Parse(name);
    binding.value.type = qv::snmp::kOctetString;
    binding.value.bytes = value;
    return binding;
}

qv::snmp::VarBind AddressBinding(const std::string& name, std::array<uint8_t, 4> value) {
    qv::snmp::VarBind binding;
    binding.name = Parse(name);
    binding.value.type = qv::snmp::kIpAddress;
    // The bytes keep their order, first part of the address first: {127, 0, 0, 1} is 127.0.0.1.
    binding.value.bytes.assign(reinterpret_cast<const char*>(value.data()), 4);
    return binding;
}

qv::snmp::VarBind OidBinding(const std::string& name, const std::string& value) {
    qv::snmp::VarBind binding;
    binding.name = Parse(name);
    binding.value.type = qv::snmp::kObjectId;
    binding.value.oid = Parse(value);
    return binding;
}

// The type should be kCounter, kGauge or kTimeTicks: AddBinding reads number for these only.
qv::snmp::VarBind UnsignedBinding(const std::string& name, uint8_t type, uint32_t value) {
    qv::snmp::VarBind binding;
    binding.name = Parse(name);
    binding.value.type = type;
    binding.value.number = value;
    return binding;
}

// When Bind or the opening fails, session_ stays null; ok() is then false and both send methods
// return false.
TrapSender::TrapSender(int port, int version, const std::string& community) : version_(version) {
    if (!qv::snmp::Bind()) return;
    netsnmp_session settings;
    snmp_sess_init(&settings);
    settings.version = version == 0 ? SNMP_VERSION_1 : SNMP_VERSION_2c;
    std::string peer = "udp:127.0.0.1:" + std::to_string(port);
    // peername and community point into local strings. That is enough, because snmp_sess_open
    // makes its own copies.
    settings.peername = peer.data();
    std::string name = community;
    settings.community = reinterpret_cast<u_char*>(name.data());
    settings.community_len = name.size();
    session_ = snmp_sess_open(&settings);
}

TrapSender::~TrapSender() {
    if (session_) snmp_sess_close(session_);
}

bool TrapSender::SendV1(const std::string& enterprise, std::array<uint8_t, 4> agent, int generic, int specific,
                        uint32_t timeStamp, const std::vector<qv::snmp::VarBind>& bindings) {
    if (!session_ || version_ != 0) return false;
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_TRAP);
    const qv::snmp::Oid id = Parse(enterprise);
    // The PDU owns this array and snmp_free_pdu releases it with free, so it must come from
    // malloc, not new. An empty OID still asks for one element, to avoid malloc(0).
    pdu->enterprise = static_cast<oid*>(std::malloc(sizeof(oid) * (id.empty() ? 1 : id.size())));
    for (size_t i = 0; i < id.size(); ++i) pdu->enterprise[i] = id[i];
    pdu->enterprise_length = id.size();
    std::memcpy(pdu->agent_addr, agent.data(), 4);
    pdu->trap_type = generic;
    pdu->specific_type = specific;
    pdu->time = timeStamp;
    for (const auto& binding : bindings) AddBinding(pdu, binding);
    // A successful send hands the PDU to net-snmp, which frees it, so it must not be touched
    // afterwards. On 0 it still belongs to this method and is freed here.
    if (snmp_sess_send(session_, pdu) == 0) {
        snmp_free_pdu(pdu);
        return false;
    }
    return true;
}

bool TrapSender::SendV2(const std::string& trapOid, uint32_t upTime, const std::vector<qv::snmp::VarBind>& bindings) {
    if (!session_ || version_ != 1) return false;
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_TRAP2);
    // A version 2c trap has no header fields for time and trap identity; the protocol wants them
    // as the first two bindings, sysUpTime.0 and then snmpTrapOID.0, so the caller's bindings come
    // after.
    AddBinding(pdu, UnsignedBinding(".1.3.6.1.2.1.1.3.0", qv::snmp::kTimeTicks, upTime));
    AddBinding(pdu, OidBinding(".1.3.6.1.6.3.1.1.4.1.0", trapOid));
    for (const auto& binding : bindings) AddBinding(pdu, binding);
    if (snmp_sess_send(session_, pdu) == 0) {
        snmp_free_pdu(pdu);
        return false;
    }
    return true;
}

// True means that the kernel took the whole datagram, not that anyone received it. Empty bytes
// send an empty datagram and also count as success, since 0 equals the size.
bool SendDatagram(int port, const std::string& bytes) {
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const ssize_t sent = ::sendto(sock, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address),
                                  sizeof address);
    ::close(sock);
    return sent == static_cast<ssize_t>(bytes.size());
}

}  // namespace qvtest
