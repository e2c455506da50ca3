// Receiving SNMP traps: a net-snmp UDP transport bound to a local address,
// and the decoding of each datagram into a Trap in the version 1 form.
//
// Version 1 traps are taken as they are. A version 2c trap is mapped as a
// version 1 trap (the usual translation between the two versions): its
// sysUpTime.0 gives the time stamp, its snmpTrapOID.0 the generic and
// specific numbers and the enterprise (a standard trap snmpTraps.N has the
// generic number N-1, specific 0 and the enterprise snmpTrapEnterprise.0 or
// snmpTraps; any other is enterprise specific, generic 6, with the last
// component as the specific number and the rest, less a last 0, as the
// enterprise); the agent address is snmpTrapAddress.0 when the trap has it,
// else the address the datagram came from. Its other bindings follow.
//
// A datagram that is no trap of either version (truncated, damaged, another
// version, another kind of message) is dropped and counted by its kind of
// fault; the first of each kind is traced. The community is not checked and
// never kept or shown.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/snmp/Snmp.h"

struct netsnmp_transport_s;

namespace qv::snmp {

struct Trap {
    int version = 0;  // 0 version 1, 1 version 2c
    Oid enterprise;
    std::array<uint8_t, 4> agent{};  // the agent's address, a.b.c.d in order
    int32_t generic = 0;
    int32_t specific = 0;
    uint32_t timeStamp = 0;
    std::vector<VarBind> bindings;
};

enum class TrapFault {
    kBadMessage,   // not an SNMP message (damaged or truncated), or too long
    kBadVersion,   // a version other than 1 and 2c
    kBadPdu,       // the message's PDU cannot be read
    kNotATrap,     // another kind of PDU (requests, responses, informs)
    kBadV2Trap,    // a version 2c trap without sysUpTime.0 and snmpTrapOID.0 first
};
inline constexpr size_t kTrapFaultKinds = 5;
const char* TrapFaultText(TrapFault fault);

// Decodes one datagram. source: the sender's IPv4 address in order (all 0
// when unknown). False, with the kind of fault, when it is no trap.
bool DecodeTrap(const uint8_t* data, size_t size, const std::array<uint8_t, 4>& source, Trap* trap,
                TrapFault* fault);

// A receiver on one local address; one thread receives, any thread may Wake.
class TrapReceiver {
public:
    TrapReceiver() = default;
    ~TrapReceiver();
    TrapReceiver(const TrapReceiver&) = delete;
    TrapReceiver& operator=(const TrapReceiver&) = delete;

    // Binds the transport: address as net-snmp writes it ("udp:162",
    // "udp:127.0.0.1:16162"; port 0 takes a free port). Needs Bind(). False
    // with why in *error (the port is taken or not allowed, a bad address).
    bool Open(const std::string& address, std::string* error);
    bool IsOpen() const { return transport_ != nullptr; }
    // The local UDP port, once open.
    int Port() const;
    void Close();

    // Waits up to timeoutMs for datagrams (a Wake ends the wait) and handles
    // every one that is waiting: onTrap is called for each trap, the others
    // are counted. False when the socket failed (the receiver is then
    // useless).
    bool Receive(int timeoutMs, const std::function<void(const Trap&)>& onTrap);
    // Ends a Receive that waits (or the next one) at once.
    void Wake();

    uint64_t Traps() const { return traps_.load(std::memory_order_relaxed); }
    uint64_t Faults(TrapFault fault) const { return faults_[static_cast<size_t>(fault)].load(std::memory_order_relaxed); }
    uint64_t AllFaults() const;

private:
    void Count(TrapFault fault);

    netsnmp_transport_s* transport_ = nullptr;
    int wake_ = -1;
    std::vector<uint8_t> buffer_;
    std::atomic<uint64_t> traps_{0};
    std::array<std::atomic<uint64_t>, kTrapFaultKinds> faults_{};
};

}  // namespace qv::snmp
