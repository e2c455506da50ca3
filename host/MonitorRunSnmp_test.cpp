// quorvane monitor run with SNMP profiles against a throw-away snmpd (Get)
// and traps sent to the listener's loopback port (Trap).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/snmp/SnmpAgent.h"
#include "tests/snmp/TrapSender.h"
#include "tests/support/BackgroundProgram.h"
#include "tests/support/Ci.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

bool PortTaken(int port) {
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool taken = ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
    ::close(sock);
    return taken;
}

// Sends one v1 trap (enterprise .1.3.6.1.4.1.8072, specific 12) once the
// program's listener holds the port: the first poll of a trap profile starts
// it, which on a machine busy with other tests can take many seconds after
// the program was started. Gives up when the run ended first.
void SendTrapWhenListening(int port, const std::atomic<bool>& runEnded) {
    while (!PortTaken(port)) {
        if (runEnded.load()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    qvtest::TrapSender v1(port, 0);
    v1.SendV1(".1.3.6.1.4.1.8072", {127, 0, 0, 1}, 6, 12);
}

TEST(MonitorRunSnmp, GetProfilesCompareTheAgentsValueAndATrapRaisesOneEventPerAcceptingProfile) {
    qvtest::SnmpAgent agent("sysLocation lab\n");
    if (!agent.ok()) QVTEST_SKIP_OUTSIDE_CI(agent.error());
    const int trapPort = qvtest::FreeUdpPort();
    ASSERT_GT(trapPort, 0);
    qvtest::TempDir suite;
    ::mkdir((suite / "qvm_alrt").c_str(), 0755);
    ::mkdir((suite / "qvm_alrt/datfiles").c_str(), 0755);
    qvtest::WriteFile(suite / "qvm_alrt/rivid.ini", qvtest::ReadFile(qvtest::SourceDir() + "/examples/rivid.ini"));
    qvtest::WriteFile(suite / "qvm_alrt/qvm_alrt.ini",
                      "[SNMP]\r\nTrapListen=udp:127.0.0.1:" + std::to_string(trapPort) + "\r\n");
    const std::string timing = "PollTime=1\r\nPollTimeUnit=0\r\nFailTime=1\r\nFailTimeUnit=0\r\n";
    auto get = [&](const char* file, const char* name, int comparator, const char* value) {
        qvtest::WriteFile(suite / ("qvm_alrt/datfiles/" + std::string(file)),
                          std::string("[Profile]\r\nDescription=") + name +
                              "\r\n[Monitor]\r\nMonitorType=SNMP Get\r\nHostName=" + agent.Host() +
                              "\r\nHostDesc=hush-community\r\nHostPath=1.3.6.1.2.1.1.6.0\r\nSNMPCompareId=" +
                              std::to_string(comparator) + "\r\nSNMPComparator=" + value + "\r\n" + timing);
    };
    auto trap = [&](const char* file, const char* name, const char* type) {
        qvtest::WriteFile(suite / ("qvm_alrt/datfiles/" + std::string(file)),
                          std::string("[Profile]\r\nDescription=") + name +
                              "\r\n[Monitor]\r\nMonitorType=SNMP Trap\r\nHostName=traps\r\nEnableSNMPTrapOIDFilter=1\r\n" +
                              timing + "[Monitor_SNMP_Trap_OID]\r\nl0=" + type + "\r\n");
    };
    // The agent answers only the community "public": the first two use it,
    // the third a community that must show nowhere.
    get("lert0000.amp", "Lab", 5, "lab");
    get("lert0001.amp", "Kitchen", 1, "kitchen");
    get("lert0002.amp", "Wrong community", 5, "");
    for (const char* file : {"lert0000.amp", "lert0001.amp"}) {
        std::string text = qvtest::ReadFile(suite / ("qvm_alrt/datfiles/" + std::string(file)));
        text.replace(text.find("hush-community"), 14, "public");
        qvtest::WriteFile(suite / ("qvm_alrt/datfiles/" + std::string(file)), text);
    }
    trap("lert0003.amp", "Trap 6:12", "6:12");
    trap("lert0004.amp", "Trap 6", "6");

    std::atomic<bool> runEnded{false};
    std::thread sender([&] { SendTrapWhenListening(trapPort, runEnded); });
    const std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=0"};
    // The run goes on until every profile showed its state and the trap
    // came, then two seconds more for anything that must not come.
    const auto done = [&](const std::string& out) {
        for (const std::string& text :
             {"Lab | SNMP Get | " + agent.Host() + " | Up |", "Kitchen | SNMP Get | " + agent.Host() + " | Down |",
              std::string("Trap 6:12 | SNMP Trap | traps | Up |"), std::string("Trap 6 | SNMP Trap | traps | Up |"),
              std::string("| SNMP Trap Received | Trap Time:\\t")})
            if (out.find(text) == std::string::npos) return false;
        return true;
    };
    auto run = qvtest::RunQuorvaneUntil({"monitor", "run", "--app", suite.path(), "--events"}, env, done, 2000);
    runEnded = true;
    sender.join();
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = run.out.find(text); at != std::string::npos; at = run.out.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_GE(count("Lab | SNMP Get | " + agent.Host() + " | Up |"), 1u) << run.out;
    EXPECT_GE(count("Kitchen | SNMP Get | " + agent.Host() + " | Down |"), 1u) << run.out;
    EXPECT_EQ(count("Lab | SNMP Get | " + agent.Host() + " | Down"), 0u) << run.out;
    EXPECT_GE(count("Trap 6:12 | SNMP Trap | traps | Up |"), 1u) << run.out;
    EXPECT_GE(count("Trap 6 | SNMP Trap | traps | Up |"), 1u) << run.out;
    EXPECT_EQ(count("| SNMP Trap Received | Trap Time:\\t"), 1u) << run.out;
    EXPECT_EQ(count("From Host:\\t127.0.0.1\\r\\nEnterprise:\\t.1.3.6.1.4.1.8072\\r\\n"
                    "Trap Type:\\tEnterprise Specific\\r\\nSpecific:\\t12\\r\\n"),
              1u)
        << run.out;
    // The event is the 6:12 profile's: its row comes right before it.
    const size_t event = run.out.find("| SNMP Trap Received |");
    ASSERT_NE(event, std::string::npos);
    const size_t row = run.out.rfind('\n', run.out.rfind('\n', event) - 1);
    EXPECT_NE(run.out.substr(row, event - row).find("Trap 6:12 |"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("hush-community"), std::string::npos);
    EXPECT_EQ(run.err.find("hush-community"), std::string::npos);
}

// The filters as the SNMP Trap page stores them: the codes with their letter
// and the source in plain dotted form.
TEST(MonitorRunSnmp, ATrapPassesTheFiltersInTheFormTheProfilePageStores) {
    const int trapPort = qvtest::FreeUdpPort();
    ASSERT_GT(trapPort, 0);
    qvtest::TempDir suite;
    ::mkdir((suite / "qvm_alrt").c_str(), 0755);
    ::mkdir((suite / "qvm_alrt/datfiles").c_str(), 0755);
    qvtest::WriteFile(suite / "qvm_alrt/rivid.ini", qvtest::ReadFile(qvtest::SourceDir() + "/examples/rivid.ini"));
    qvtest::WriteFile(suite / "qvm_alrt/qvm_alrt.ini",
                      "[SNMP]\r\nTrapListen=udp:127.0.0.1:" + std::to_string(trapPort) + "\r\n");
    auto trap = [&](const char* file, const char* name, const char* type) {
        qvtest::WriteFile(suite / ("qvm_alrt/datfiles/" + std::string(file)),
                          std::string("[Profile]\r\nDescription=") + name +
                              "\r\n[Monitor]\r\nMonitorType=SNMP Trap\r\nHostName=SNMP Trap Monitor\r\n"
                              "HostPath=SNMP Trap Monitor\r\nEnableSNMPTrapOIDFilter=1\r\nEnableSNMPTrapIPFilter=1\r\n"
                              "PollTime=1\r\nPollTimeUnit=0\r\nFailTime=1\r\nFailTimeUnit=0\r\n"
                              "[Monitor_SNMP_Trap_OID]\r\nl0=" + type + "\r\n[Monitor_SNMP_Trap_Addr]\r\nl0=127.0.0.1\r\n");
    };
    trap("lert0000.amp", "Specific 12", "s6:12");
    trap("lert0001.amp", "Specific 13", "s6:13");
    std::atomic<bool> runEnded{false};
    std::thread sender([&] { SendTrapWhenListening(trapPort, runEnded); });
    // Until the trap came, then two seconds more for a second event that
    // must not come.
    auto run = qvtest::RunQuorvaneUntil(
        {"monitor", "run", "--app", suite.path(), "--events"}, {"ASAN_OPTIONS=detect_leaks=0"},
        [](const std::string& out) { return out.find("| SNMP Trap Received |") != std::string::npos; }, 2000);
    runEnded = true;
    sender.join();
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const size_t event = run.out.find("| SNMP Trap Received |");
    ASSERT_NE(event, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("| SNMP Trap Received |", event + 1), std::string::npos) << run.out;
    const size_t row = run.out.rfind('\n', run.out.rfind('\n', event) - 1);
    EXPECT_NE(run.out.substr(row, event - row).find("Specific 12 |"), std::string::npos) << run.out;
}

}  // namespace
