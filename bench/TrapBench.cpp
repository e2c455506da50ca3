// bench_traps: the SNMP trap listener with many SNMP Trap profiles.
//
//   bench_traps [PROFILES...] [--traps N] [--window W]
//
// For each PROFILES (default 1000, then 10000) a scratch suite gets that many
// SNMP Trap profiles, each with both filters on: its own enterprise-specific
// type ("6:I" and one more) and two agent addresses. The cartridge is
// attached, every profile gets its run-time record, and the listener is
// started on a free loopback port. Then:
//   - traps/s: a net-snmp sender (a thread of this process) sends N traps
//     (default 20000), each of them accepted by exactly one profile and
//     tested against every profile's filters, keeping at most W (default
//     128) traps in flight so that none is lost in the socket's buffer;
//     the rate is traps whose event was raised per second of the run;
//   - the delay from send to event: 200 traps sent one at a time, each
//     waited for (median and 99th percentile);
//   - the peak resident set of the process.
// Instructions per trap on the listener: run
//   valgrind --tool=callgrind --toggle-collect='*HandleTrap*' --toggle-collect='*DecodeTrap*'
//       bench_traps 1000 --traps 2000
// and divide the instructions by the traps it prints.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSuite.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorPass.h"
#include "cartridge/engine/MonitorSettings.h"
#include "cartridge/engine/MonitorStatus.h"
#include "cartridge/engine/SnmpTrapListener.h"
#include "platform/snmp/Snmp.h"
#include "qvm/Cartridge.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace {

using Clock = std::chrono::steady_clock;

long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

std::string ProfileText(int i, int count) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "[Profile]\r\nDescription=Trap %d\r\n[Monitor]\r\nMonitorType=SNMP Trap\r\nHostName=traps\r\n"
                  "PollTime=5\r\nPollTimeUnit=1\r\nFailTime=5\r\nFailTimeUnit=1\r\n"
                  "EnableSNMPTrapOIDFilter=1\r\nEnableSNMPTrapIPFilter=1\r\n"
                  "[Monitor_SNMP_Trap_OID]\r\nl0=6:%d\r\nl1=6:%d\r\n"
                  "[Monitor_SNMP_Trap_Addr]\r\nl0=10.%d.%d.1\r\nl1=127.0.0.1\r\n",
                  i, i, i + count, (i / 256) % 256, i % 256);
    return text;
}

// A version 1 sender of enterprise-specific traps.
class Sender {
public:
    explicit Sender(int port) {
        netsnmp_session settings;
        snmp_sess_init(&settings);
        settings.version = SNMP_VERSION_1;
        std::string peer = "udp:127.0.0.1:" + std::to_string(port);
        settings.peername = peer.data();
        static char community[] = "public";
        settings.community = reinterpret_cast<u_char*>(community);
        settings.community_len = 6;
        session_ = snmp_sess_open(&settings);
    }
    ~Sender() {
        if (session_) snmp_sess_close(session_);
    }
    bool ok() const { return session_ != nullptr; }
    void Send(int specific) {
        netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_TRAP);
        static const oid enterprise[] = {1, 3, 6, 1, 4, 1, 8072, 9};
        pdu->enterprise = static_cast<oid*>(std::malloc(sizeof enterprise));
        std::memcpy(pdu->enterprise, enterprise, sizeof enterprise);
        pdu->enterprise_length = sizeof enterprise / sizeof(oid);
        const unsigned char agent[4] = {127, 0, 0, 1};
        std::memcpy(pdu->agent_addr, agent, 4);
        pdu->trap_type = 6;
        pdu->specific_type = specific;
        pdu->time = 100;
        static const oid name[] = {1, 3, 6, 1, 4, 1, 8072, 9, 1};
        long value = specific;
        snmp_pdu_add_variable(pdu, name, sizeof name / sizeof(oid), ASN_INTEGER, &value, sizeof value);
        if (snmp_sess_send(session_, pdu) == 0) snmp_free_pdu(pdu);
    }

private:
    void* session_ = nullptr;
};

std::atomic<uint64_t> g_events{0};
std::atomic<int64_t> g_lastEventNs{0};

bool RunOne(int count, int traps, int window) {
    namespace fs = std::filesystem;
    const std::string suite = MakeBenchSuite("bench_traps", "", "PING=p;t;0;0;0\r\n");
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/qvm_alrt/datfiles/%s%d.amp", i < 10000 ? "lert" : "profile", i);
        if (i < 10000) std::snprintf(name, sizeof name, "/qvm_alrt/datfiles/lert%04d.amp", i);
        std::ofstream(suite + name, std::ios::binary) << ProfileText(i, count);
    }
    std::ofstream(suite + "/qvm_alrt/qvm_alrt.ini", std::ios::binary) << "[SNMP]\r\nTrapListen=udp:127.0.0.1:0\r\n";
    if (QVM_AttachLibrary(suite.c_str()) != 1) {
        std::fprintf(stderr, "bench_traps: the cartridge did not attach\n");
        return false;
    }
    std::vector<std::shared_ptr<qvm::MonitorStatus>> records;
    for (const auto& profile : qvm::TheCartridge()->Profiles) records.push_back(qvm::NewMonitorStatus(profile.get()));
    qvm::ProbeTarget target;
    target.Type = qvm::kSnmpTrap;
    char message[64] = "0 OK";
    if (qvm::SnmpTrapProbe(target, message, sizeof message) != 1) {
        std::fprintf(stderr, "bench_traps: the listener did not start: %s\n", message);
        return false;
    }
    const int port = qvm::TrapListenerPort();
    Sender sender(port);
    if (!sender.ok()) return false;
    g_events = 0;

    // Traps per second, at most `window` in flight.
    const auto start = Clock::now();
    for (int k = 0; k < traps; ++k) {
        while (static_cast<int64_t>(k) - static_cast<int64_t>(g_events.load()) >= window) std::this_thread::yield();
        sender.Send(k % count);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (g_events.load() < static_cast<uint64_t>(traps) && Clock::now() < deadline) std::this_thread::yield();
    const double seconds =
        std::chrono::duration<double>(std::chrono::nanoseconds(g_lastEventNs.load()) - start.time_since_epoch())
            .count();
    const uint64_t events = g_events.load();
    std::printf("%6d profiles: %llu of %d traps raised their event, %.0f traps/s (each tested against every profile)\n",
                count, static_cast<unsigned long long>(events), traps, events / seconds);

    // The delay of single traps.
    std::vector<double> delays;
    for (int k = 0; k < 200; ++k) {
        const uint64_t before = g_events.load();
        const auto sent = Clock::now();
        sender.Send(k % count);
        const auto limit = sent + std::chrono::seconds(2);
        while (g_events.load() == before && Clock::now() < limit) std::this_thread::yield();
        delays.push_back(std::chrono::duration<double, std::micro>(
                             std::chrono::nanoseconds(g_lastEventNs.load()) - sent.time_since_epoch())
                             .count());
    }
    std::sort(delays.begin(), delays.end());
    std::printf("%6d profiles: send to event %.0f us median, %.0f us at the 99th percentile\n", count,
                delays[delays.size() / 2], delays[delays.size() * 99 / 100]);
    const auto* receiver = qvm::TrapListenerReceiver();
    std::printf("%6d profiles: %llu traps received, %llu datagrams dropped; peak resident set %ld KB\n", count,
                static_cast<unsigned long long>(receiver ? receiver->Traps() : 0),
                static_cast<unsigned long long>(receiver ? receiver->AllFaults() : 0), PeakResidentKb());
    records.clear();
    QVM_DetachLibrary();
    fs::remove_all(suite);
    return events == static_cast<uint64_t>(traps);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    int traps = 20000;
    int window = 128;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--traps") && i + 1 < argc) {
            traps = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--window") && i + 1 < argc) {
            window = std::max(1, std::atoi(argv[++i]));
        } else {
            counts.push_back(std::atoi(argv[i]));
        }
    }
    if (counts.empty()) counts = {1000, 10000};
    qvm::SetAlertsForTesting([](qvm::MonitorStatus&, int, const char*) {
        g_lastEventNs = Clock::now().time_since_epoch().count();
        g_events.fetch_add(1, std::memory_order_release);
    });
    bool ok = true;
    for (int count : counts) ok = RunOne(std::max(1, count), traps, window) && ok;
    qvm::SetAlertsForTesting(nullptr);
    return ok ? 0 : 1;
}
