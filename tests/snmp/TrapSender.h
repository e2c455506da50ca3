// Sends SNMP traps for tests with net-snmp (version 1 and 2c, community
// "public"), and raw datagrams for damaged ones, to 127.0.0.1 and a port.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/snmp/Snmp.h"

namespace qvtest {

// A binding of a trap to send.
qv::snmp::VarBind IntegerBinding(const std::string& name, int32_t value);
qv::snmp::VarBind StringBinding(const std::string& name, const std::string& value);
qv::snmp::VarBind AddressBinding(const std::string& name, std::array<uint8_t, 4> value);
qv::snmp::VarBind OidBinding(const std::string& name, const std::string& value);
qv::snmp::VarBind UnsignedBinding(const std::string& name, uint8_t type, uint32_t value);

class TrapSender {
public:
    // version: 0 version 1, 1 version 2c. Needs qv::snmp::Bind().
    TrapSender(int port, int version, const std::string& community = "public");
    ~TrapSender();
    TrapSender(const TrapSender&) = delete;
    TrapSender& operator=(const TrapSender&) = delete;
    bool ok() const { return session_ != nullptr; }

    // A version 1 trap.
    bool SendV1(const std::string& enterprise, std::array<uint8_t, 4> agent, int generic, int specific,
                uint32_t timeStamp = 1234, const std::vector<qv::snmp::VarBind>& bindings = {});
    // A version 2c trap with snmpTrapOID.0 = trapOid, then the bindings.
    bool SendV2(const std::string& trapOid, uint32_t upTime = 1234,
                const std::vector<qv::snmp::VarBind>& bindings = {});

private:
    void* session_ = nullptr;
    int version_;
};

// One UDP datagram of any bytes to 127.0.0.1:port.
bool SendDatagram(int port, const std::string& bytes);

}  // namespace qvtest
