// A throw-away SNMP agent for tests: Debian's snmpd, started in the
// foreground with a private configuration (read-only community "public" for
// 127.0.0.1 and the given lines) on 127.0.0.1 and a free UDP port, its state
// kept in a scratch folder. It is stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/TempDir.h"

namespace qvtest {

// A UDP port of 127.0.0.1 that was free a moment ago.
int FreeUdpPort();

class SnmpAgent {
public:
    // extraConfig: more lines of snmpd.conf ("sysLocation lab\n").
    explicit SnmpAgent(const std::string& extraConfig = "sysLocation lab\n");
    ~SnmpAgent();
    SnmpAgent(const SnmpAgent&) = delete;
    SnmpAgent& operator=(const SnmpAgent&) = delete;

    // True once the agent answers; error() says why it does not.
    bool ok() const { return port_ > 0; }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    // "127.0.0.1:PORT", as a profile's host names the agent.
    std::string Host() const;

private:
    bool Start(int port, const std::string& config);
    void Stop();

    TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string error_;
};

}  // namespace qvtest
