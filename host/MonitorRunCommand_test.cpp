#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <regex>
#include <string>

#include "tests/snmp/SnmpAgent.h"
#include "tests/support/BackgroundProgram.h"
#include "tests/support/Ci.h"
#include "tests/support/OwnNetwork.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace monitor_run_command_test {

// A scratch suite folder with the example protocol table.
void MakeSuite(const qvtest::TempDir& suite) {
    ::mkdir((suite / "qvm_alrt").c_str(), 0755);
    ::mkdir((suite / "qvm_alrt/datfiles").c_str(), 0755);
    qvtest::WriteFile(suite / "qvm_alrt/rivid.ini", qvtest::ReadFile(qvtest::SourceDir() + "/examples/rivid.ini"));
}

// A loopback port held bound but not listening: it refuses every
// connection while the object lives (port 0 when none could be had).
struct ClosedPort {
    ClosedPort() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~ClosedPort() {
        if (fd >= 0) ::close(fd);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int fd = -1;
    int port = 0;
};

std::string PingProfile(const char* host, const std::string& more = "") {
    return std::string("[Profile]\r\nDescription=") + host + "\r\n[Monitor]\r\nMonitorType=PING\r\nHostName=" + host +
           "\r\nPollTime=1\r\nPollTimeUnit=0\r\nFailTime=2\r\nFailTimeUnit=0\r\n" + more;
}

// The run in a network of its own: the loopback address answers, 10.255.255.1
// has no route, and the third profile depends on the second.
TEST(MonitorRunCommand, PollsPrintsTheChangesAndStopsCleanly) {
    qvtest::TempDir suite;
    MakeSuite(suite);
    qvtest::WriteFile(suite / "qvm_alrt/datfiles/lert0000.amp", PingProfile("127.0.0.1"));
    qvtest::WriteFile(suite / "qvm_alrt/datfiles/lert0001.amp", PingProfile("10.255.255.1"));
    qvtest::WriteFile(suite / "qvm_alrt/datfiles/lert0002.amp",
                      PingProfile("127.0.0.2", "[Up_Dependency_List]\r\nl0=lert0001.amp\r\n"));
    const std::string app = suite.path();
    std::string why;
    int result = qvtest::RunInOwnNetwork(
        [&] {
            const std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=0"};
            // Until every profile reached the state it is checked for.
            const bool icmp = qvtest::IcmpSocketAvailable();
            auto run = qvtest::RunQuorvaneUntil({"monitor", "run", "--app", app}, env, [icmp](const std::string& out) {
                for (const char* text : {"10.255.255.1 | PING | 10.255.255.1 | Down |",
                                         "127.0.0.2 | PING | 127.0.0.2 | Disabled: Failed Dependency Conditions |"})
                    if (out.find(text) == std::string::npos) return false;
                return !icmp || out.find("127.0.0.1 | PING | 127.0.0.1 | Up |") != std::string::npos;
            });
            qvtest::WriteFile(app + "/run.out", run.out);
            qvtest::WriteFile(app + "/run.err", run.err + "\nstatus " + std::to_string(run.status));
            auto log = qvtest::RunQuorvane({"monitor", "log", "--file", app + "/qvm_alrt/qvm_alrt.log"}, env);
            qvtest::WriteFile(app + "/log.out", log.out);
            qvtest::WriteFile(app + "/icmp", qvtest::IcmpSocketAvailable() ? "1" : "0");
            return run.status == 0 && log.status == 0 ? 0 : 1;
        },
        &why);
    if (result < 0) GTEST_SKIP() << why;
    const std::string out = qvtest::ReadFile(suite / "run.out");
    const std::string err = qvtest::ReadFile(suite / "run.err");
    ASSERT_EQ(result, 0) << out << err;
    EXPECT_NE(err.find("monitoring 3 profiles"), std::string::npos) << err;
    EXPECT_NE(err.find("stopped"), std::string::npos) << err;
    auto has = [&](const std::string& text) { return out.find(text) != std::string::npos; };
    if (qvtest::ReadFile(suite / "icmp") == "1") {
        EXPECT_TRUE(has("127.0.0.1 | PING | 127.0.0.1 | Up |")) << out;
    }
    EXPECT_TRUE(has("10.255.255.1 | PING | 10.255.255.1 | Down / Verifying |")) << out;
    EXPECT_TRUE(has("10.255.255.1 | PING | 10.255.255.1 | Down |")) << out;
    EXPECT_TRUE(has("127.0.0.2 | PING | 127.0.0.2 | Disabled: Failed Dependency Conditions |")) << out;
    EXPECT_LT(out.find("| Down / Verifying |"), out.find("10.255.255.1 | Down |")) << out;

    const std::string log = qvtest::ReadFile(suite / "log.out");
    for (const char* kind : {"4=HELLO", "4=INIT", "4=STATUS", "4=GOODBYE"})
        EXPECT_NE(log.find(kind), std::string::npos) << kind << "\n" << log;
    EXPECT_LT(log.find("4=HELLO"), log.find("4=INIT")) << log;
    EXPECT_LT(log.rfind("4=STATUS"), log.find("4=GOODBYE")) << log;
}

// File and Log File profiles need no network and the closed port only the
// loopback: the run prints the log file's events with --events, the file's
// change, and the refused connection's message with its failure event.
TEST(MonitorRunCommand, EventsOfALogFileAWatchedFileAndAClosedPort) {
    qvtest::TempDir suite;
    MakeSuite(suite);
    qvtest::WriteFile(suite / "app.log", "12:00 app ERROR before the start\n");
    qvtest::WriteFile(suite / "watch.txt", "x\n");
    const std::string timing = "PollTime=1\r\nPollTimeUnit=0\r\nFailTime=1\r\nFailTimeUnit=0\r\n";
    qvtest::WriteFile(suite / "qvm_alrt/datfiles/lert0000.amp",
                      "[Profile]\r\nDescription=App log\r\n[Monitor]\r\nMonitorType=Log File\r\nHostName=" +
                          suite / "app.log" + "\r\nFileMonitorFlags=2\r\nLogFileFilter=1\r\nLogFileFieldDelim=32\r\n"
                          "LogFileField=3\r\nLogFileComparison=4\r\nFileComparator=ERROR\r\n" + timing);
    qvtest::WriteFile(suite / "qvm_alrt/datfiles/lert0001.amp",
                      "[Profile]\r\nDescription=Watched\r\n[Monitor]\r\nMonitorType=File\r\nHostName=" +
                          suite / "watch.txt" + "\r\nFileMonitorFlags=3\r\n" + timing);
    const ClosedPort closed;
    ASSERT_GT(closed.port, 0);
    qvtest::WriteFile(suite / "qvm_alrt/datfiles/lert0002.amp",
                      "[Profile]\r\nDescription=Closed\r\n[Monitor]\r\nMonitorType=HTTP\r\nHostName=127.0.0.1\r\n"
                      "PortID=" + std::to_string(closed.port) + "\r\n" + timing);
    // The run is followed line by line: the log and the file change once
    // the first polls have taken their baselines, the log again once its
    // first new entry was reported; the run stops when all was seen.
    const std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=0"};
    auto run = qvtest::StartQuorvane({"monitor", "run", "--app", suite.path(), "--events"}, env);
    ASSERT_TRUE(run && run->started());
    std::string out;
    const auto seen = [&](const std::string& text) { return out.find(text) != std::string::npos; };
    const auto readUntil = [&](const std::vector<std::string>& texts) {
        for (;;) {
            if (std::all_of(texts.begin(), texts.end(), seen)) return true;
            auto line = run->ReadLine(qvtest::kStateWaitMs);
            if (!line) return false;
            out += *line + "\n";
        }
    };
    const std::string watched = "Watched | File | " + suite / "watch.txt";
    ASSERT_TRUE(readUntil({watched + " | Up |", "App log | Log File | " + suite / "app.log" + " | Up |"}))
        << out << run->Errors();
    std::ofstream(suite / "app.log", std::ios::app) << "12:01 app ERROR disk full\n";
    std::ofstream(suite / "app.log", std::ios::app) << "12:01 app INFO fine\n";
    std::ofstream(suite / "watch.txt", std::ios::app) << "x\n";
    ASSERT_TRUE(readUntil({"| New LogFile Entry | 12:01 app ERROR disk full"})) << out << run->Errors();
    std::ofstream(suite / "app.log", std::ios::app) << "12:02 app ERROR disk still full\n";
    ASSERT_TRUE(readUntil({"| New LogFile Entry | 12:02 app ERROR disk still full", watched + " | Down",
                           "Closed | HTTP | 127.0.0.1 | Down |", "| Device Failed | 4 Cannot connect to host"}))
        << out << run->Errors();
    ASSERT_EQ(run->Stop(SIGTERM), 0) << out << run->Errors();
    EXPECT_NE(run->Errors().find("stopped (terminated)"), std::string::npos) << run->Errors();
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("| New LogFile Entry | 12:01 app ERROR disk full\\n"), 1u) << out;
    EXPECT_EQ(count("| New LogFile Entry | 12:02 app ERROR disk still full\\n"), 1u) << out;
    EXPECT_EQ(count("before the start"), 0u) << out;
    EXPECT_EQ(count("INFO fine"), 0u) << out;
    // The change made the watched file down ("Down / Verifying", then "Down"
    // until the end of recovery takes a new baseline). The closed port is
    // down from its first poll: no result change, so the probe's message
    // comes with the failure event once the fail interval has run out.
    EXPECT_EQ(count("| Device Failed | 4 Cannot connect to host\n"), 1u) << out;
}

// A profile that goes down with its SNMP trap alert on: without a trap
// destination the host cannot send the trap, so the delivery fails and each
// attempt's error row of the Alert Errors window is printed; with a private
// snmptrapd as the destination the trap arrives with the alert text.
TEST(MonitorRunCommand, AnSnmpTrapAlertIsSentOrItsFailureIsAnAlertErrorsRow) {
    qvtest::TempDir suite;
    MakeSuite(suite);
    const ClosedPort closed;
    ASSERT_GT(closed.port, 0);
    qvtest::WriteFile(suite / "qvm_alrt/datfiles/lert0000.amp",
                      "[Profile]\r\nDescription=Closed\r\n[Monitor]\r\nMonitorType=HTTP\r\nHostName=127.0.0.1\r\n"
                      "PortID=" + std::to_string(closed.port) +
                          "\r\nPollTime=1\r\nPollTimeUnit=0\r\nFailTime=1\r\nFailTimeUnit=0\r\n[AlertConfig]\r\nsnmp=1\r\n"
                          "[SNMP]\r\nMessage=<mt>\r\nMessageFormat=<mt>\r\nAddress=<mt>\r\nProfileName=<mt>\r\n"
                          "Community=<mt>\r\nTestMode=0\r\n");
    const std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=0"};
    const std::regex failed("\\[Alert Errors\\] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] \\| Closed "
                            "\\| SNMP \\| SNMP alert generation failed\n");
    auto failing = qvtest::RunQuorvaneUntil({"monitor", "run", "--app", suite.path()}, env,
                                            [&](const std::string& out) { return std::regex_search(out, failed); });
    ASSERT_EQ(failing.status, 0) << failing.out << failing.err;
    EXPECT_TRUE(std::regex_search(failing.out, failed)) << failing.out;

    const int port = qvtest::FreeUdpPort();
    ASSERT_GT(port, 0);
    qvtest::WriteFile(suite / "snmptrapd.conf", "disableAuthorization yes\n");
    ::mkdir((suite / "trapstate").c_str(), 0700);
    qvtest::BackgroundProgram trapd({"/usr/sbin/snmptrapd", "-f", "-Lo", "-C", "-c", suite / "snmptrapd.conf",
                                     "udp:127.0.0.1:" + std::to_string(port)},
                                    {"SNMP_PERSISTENT_DIR=" + (suite / "trapstate"), "MIBS=", "MIBDIRS=" + (suite / "trapstate")});
    ASSERT_TRUE(trapd.started());
    bool ready = false;
    while (auto line = trapd.ReadLine(qvtest::kStateWaitMs))
        if ((ready = line->find("NET-SNMP version") != std::string::npos)) break;
    ASSERT_TRUE(ready) << trapd.Errors();
    qvtest::WriteFile(suite / "quorvane.ini", "[SNMP]\r\nTrapSink=udp:127.0.0.1:" + std::to_string(port) + "\r\n");
    // Until the trap arrived.
    std::string seen;
    auto sent = qvtest::RunQuorvaneUntil({"monitor", "run", "--app", suite.path()}, env, [&](const std::string&) {
        while (auto line = trapd.ReadLine(10)) seen += *line + "\n";
        return seen.find("Alert: An alert has been generated for profile") != std::string::npos;
    });
    ASSERT_EQ(sent.status, 0) << sent.out << sent.err;
    EXPECT_EQ(sent.out.find("[Alert Errors]"), std::string::npos) << sent.out;
    EXPECT_NE(seen.find("STRING: \"Alert: An alert has been generated for profile"), std::string::npos) << seen;
    trapd.Stop(SIGTERM);
}

}  // namespace monitor_run_command_test
}  // namespace
