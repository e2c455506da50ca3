/*
 * Runs an snmpd child process for the life of one object. The constructor picks a free loopback
 * port, writes the configuration, forks, and polls with real SNMP gets until the daemon answers,
 * trying up to three ports. port_ stays 0 until an attempt succeeds, which is what ok() tests.
 * pid_ is positive only while there is a child to stop and reap, so Stop can be called in any
 * state.
 */
#include "tests/snmp/SnmpAgent.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/snmp/Snmp.h"

namespace qvtest {
namespace {

constexpr const char* kSnmpd = "/usr/sbin/snmpd";

}  // namespace

// Binds with port 0, which lets the kernel choose, and reads the choice back with getsockname. The
// socket is closed before the return, so another process may take the port; 0 means failure.
int FreeUdpPort() {
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(sock);
    return port;
}

SnmpAgent::SnmpAgent(const std::string& extraConfig) {
    if (::access(kSnmpd, X_OK) != 0) {
        error_ = std::string(kSnmpd) + " is missing (scripts/setup installs snmpd)";
        return;
    }
    if (!qv::snmp::Bind()) {
        error_ = "the SNMP library is not available";
        return;
    }
    const std::string config = "rocommunity public 127.0.0.1\n" + extraConfig;
    // A port taken between the choice and the start: another one.
    for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) {
        const int port = FreeUdpPort();
        if (port > 0 && Start(port, config)) port_ = port;
    }
    // A more exact error from Start, such as a failed fork, is kept.
    if (port_ == 0 && error_.empty()) error_ = "snmpd did not answer (see its log in the scratch folder)";
}

bool SnmpAgent::Start(int port, const std::string& config) {
    WriteFile(dir_ / "snmpd.conf", config);
    const std::string state = dir_ / "state";
    ::mkdir(state.c_str(), 0700);
    // With -f the daemon does not fork away, so pid_ is the daemon itself; -Lo logs to standard
    // output, which the child points at snmpd.log.
    std::vector<std::string> argv = {kSnmpd, "-f", "-Lo", "-C", "-c", dir_ / "snmpd.conf", "-p", dir_ / "snmpd.pid",
                                     "udp:127.0.0.1:" + std::to_string(port)};
    // The pointers lead into argv's strings, so argv must not change before execv, which also
    // needs the closing null.
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const std::string log = dir_ / "snmpd.log";
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setenv("SNMP_PERSISTENT_DIR", state.c_str(), 1);
        ::setenv("MIBS", "", 1);
        int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, 0);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (pid_ < 0) {
        error_ = "cannot start snmpd";
        return false;
    }
    // Ready once it answers a get of sysUpTime.0.
    qv::snmp::GetRequest request;
    request.peer = "udp:127.0.0.1:" + std::to_string(port);
    request.community = "public";
    qv::snmp::ParseOid(".1.3.6.1.2.1.1.3.0", &request.oid);
    // Short gets without retries bring the loop back often to see whether the child has ended.
    request.timeoutMs = 200;
    request.retries = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // The child ended by itself, for example with 127 when execv failed. It is reaped now, so
        // pid_ is cleared lest Stop signal a process that has since got the same number.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        if (qv::snmp::Get(request).status == qv::snmp::GetStatus::kOk) return true;
    }
    Stop();
    return false;
}

void SnmpAgent::Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

// The body runs before dir_ is destroyed, so the daemon has ended before its folder object goes.
SnmpAgent::~SnmpAgent() { Stop(); }

std::string SnmpAgent::Host() const { return "127.0.0.1:" + std::to_string(port_); }

}  // namespace qvtest
