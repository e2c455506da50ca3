// bench_monitor_run: the monitor run with many profiles and in-process probes.
//
//   bench_monitor_run [PROFILES] [--threads N] [--seconds S] [--keep DIR]
//
// Writes PROFILES (default 100000) PING profiles polled every 60 seconds
// (fail interval 120 seconds) into a scratch suite folder with [General]
// Thread=N (default 200), attaches the cartridge and runs the monitor for S
// seconds of real time (default 180). The probe is a fake in this process:
// it sleeps 1 to 50 ms, fails 1% of its polls, and 100 profiles hang until
// the probe's time-out (MaxConnectTime=20) or the stop, asleep on a condition
// variable. Reports:
//   - the lateness of each poll against its due time (p50, p99, max), for the
//     first poll of each profile (all due a second after the start) and for
//     the polls after it;
//   - the time from the end of a probe to the host's callback 14 for that
//     profile, for the polls that changed a state;
//   - the CPU time of the process over the run, less the CPU time spent
//     inside the fake probes (their sleeps and waits, each thread's own
//     clock), and its share of one core: the engine's own work (choosing,
//     the state machine, the status-log entries, the notifications);
//   - the resident set per profile (profile and record), its peak, and the
//     number of threads.
// Instructions outside the probes: run a shorter round under callgrind with
// --toggle-collect='*RunMonitorPass*' --toggle-collect='*MonitorSchedule*'
// (bench_monitor_run 20000 --seconds 60) and subtract the probe's own share
// (FakeProbe).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/BenchSuite.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/EngineClock.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorStatus.h"
#include "cartridge/engine/ProbeDispatch.h"
#include "qvm/Cartridge.h"

namespace {

using Clock = std::chrono::steady_clock;

long StatusValue(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(key);
    while (std::getline(status, line))
        if (line.compare(0, length, key) == 0) return std::atol(line.c_str() + length);
    return 0;
}

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string ProfileText(int n) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "[Profile]\r\nMajorVersion=1\r\nMinorVersion=2\r\nDescription=Ping %d\r\nProfileID=%u\r\n"
                  "[Monitor]\r\nMonitorType=PING\r\nHostName=10.%d.%d.%d\r\nPortID=4294967295\r\nUpAlarm=1\r\n"
                  "PollTime=60\r\nPollTimeUnit=0\r\nFailTime=120\r\nFailTimeUnit=0\r\n",
                  n, 100000000u + static_cast<unsigned>(n), (n >> 16) & 255, (n >> 8) & 255, n & 255);
    return text;
}

int IndexOf(const std::string& host) {
    int a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(host.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d) != 4) return -1;
    return (b << 16) | (c << 8) | d;
}

uint64_t Mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

struct Samples {
    std::mutex lock;
    std::vector<uint32_t> values;
    void Add(uint64_t value) {
        std::lock_guard<std::mutex> guard(lock);
        values.push_back(static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX)));
    }
    void Print(const char* what) {
        std::lock_guard<std::mutex> guard(lock);
        if (values.empty()) {
            std::printf("%s: none\n", what);
            return;
        }
        std::sort(values.begin(), values.end());
        auto at = [&](double q) { return values[std::min(values.size() - 1, static_cast<size_t>(q * values.size()))]; };
        std::printf("%s: %zu, p50 %u ms, p99 %u ms, max %u ms\n", what, values.size(), at(0.5), at(0.99),
                    values.back());
    }
};

int g_count = 0;
std::vector<std::shared_ptr<qvm::MonitorStatus>> g_records;
std::unique_ptr<std::atomic<uint32_t>[]> g_polls;
std::unique_ptr<std::atomic<uint64_t>[]> g_probeEnd;
std::unordered_map<const void*, int> g_byProfile;
std::atomic<bool> g_measuring{false};
Samples g_firstLateness, g_lateness, g_notifyDelay;
std::atomic<uint64_t> g_probes{0};

// The probe in this process; a function of its own for callgrind.
std::mutex g_hangLock;
std::condition_variable g_hangWake;
bool g_hangStop = false;
// CPU time spent inside the fake probes (their own cost, not the engine's).
std::atomic<uint64_t> g_probeCpuNs{0};

uint64_t ThreadCpuNs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000ULL + static_cast<uint64_t>(t.tv_nsec);
}

int FakeProbeBody(const qvm::ProbeTarget& target, char* message, size_t size);

__attribute__((noinline)) int FakeProbe(const qvm::ProbeTarget& target, char* message, size_t size) {
    const uint64_t cpu = ThreadCpuNs();
    const int result = FakeProbeBody(target, message, size);
    g_probeCpuNs += ThreadCpuNs() - cpu;
    return result;
}

int FakeProbeBody(const qvm::ProbeTarget& target, char* message, size_t size) {
    const int n = IndexOf(target.Host);
    if (n < 0 || n >= g_count) return 0;
    const uint64_t start = qvm::TheClock().TickMs();
    if (g_measuring) {
        uint64_t due;
        {
            std::lock_guard<std::mutex> fields(g_records[n]->Lock);
            due = g_records[n]->NextPollTick;
        }
        (g_polls[n].load() == 0 ? g_firstLateness : g_lateness).Add(start > due ? start - due : 0);
    }
    const uint32_t poll = g_polls[n]++;
    ++g_probes;
    int result = 1;
    if (n % 1000 == 7) {
        // Hangs until its time-out or the stop, asleep (a probe blocked in
        // the network costs no CPU either).
        std::unique_lock<std::mutex> lock(g_hangLock);
        g_hangWake.wait_for(lock, std::chrono::milliseconds(target.MaxConnectMs),
                            [&] { return g_hangStop || target.Stopping(); });
        std::snprintf(message, size, "2 Missing reply from Ping");
        result = 0;
    } else {
        const uint64_t h = Mix(static_cast<uint64_t>(n) * 1000003 + poll);
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + h % 50));
        if ((h >> 8) % 100 == 0) {
            std::snprintf(message, size, "2 Missing reply from Ping");
            result = 0;
        }
    }
    g_probeEnd[n] = qvm::TheClock().TickMs();
    return result;
}

void ProfileChanged(void* profile) {
    auto it = g_byProfile.find(profile);
    if (it == g_byProfile.end()) return;
    const uint64_t end = g_probeEnd[it->second].exchange(0);
    if (end && g_measuring) {
        const uint64_t now = qvm::TheClock().TickMs();
        g_notifyDelay.Add(now > end ? now - end : 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int count = 100000, threads = 200, seconds = 180;
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--keep") && i + 1 < argc) {
            keep = argv[++i];
        } else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) {
            threads = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else {
            count = std::atoi(argv[i]);
        }
    }
    if (count <= 0 || count > (1 << 24)) return 2;
    namespace fs = std::filesystem;
    std::string suite = MakeBenchSuite("bench_monitor_run", keep, "PING=p;t;0;0;0\r\n");
    std::string dat = suite + "/qvm_alrt/datfiles";
    {
        std::ofstream ini(suite + "/qvm_alrt/qvm_alrt.ini", std::ios::binary);
        ini << "[General]\r\nThread=" << threads << "\r\nMaxConnectTime=20\r\nGenerateStartupAlerts=1\r\n";
    }
    for (int n = 0; n < count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/lert%04d.amp", n);
        std::string path = dat + (n < 10000 ? std::string(name) : "/profile" + std::to_string(n) + ".amp");
        if (fs::exists(path)) continue;
        std::ofstream out(path, std::ios::binary);
        out << ProfileText(n);
    }

    g_count = count;
    g_polls.reset(new std::atomic<uint32_t>[count]());
    g_probeEnd.reset(new std::atomic<uint64_t>[count]());
    qvm::SetProbeForTesting(&FakeProbe);

    const long rssBefore = StatusValue("VmRSS:");
    if (QVM_AttachLibrary(suite.c_str()) != 1) return 1;
    const long rssLoaded = StatusValue("VmRSS:");
    qvm::AlertCartridge* cartridge = qvm::TheCartridge();
    for (size_t i = 0; i < cartridge->Profiles.size(); ++i) {
        int n = IndexOf(cartridge->Profiles[i]->GetSettings()->HostName);
        if (n >= 0) g_byProfile[cartridge->Profiles[i].get()] = n;
    }
    g_records.resize(count);
    SupplyCallback(HOST_CALLBACK_PROFILE_CHANGED, reinterpret_cast<void*>(&ProfileChanged));

    // The records are made by the monitor thread: look them up once made.
    if (QVM_StartService() != 1) return 1;
    const auto started = Clock::now();
    while (cartridge->StatusList.size() < static_cast<size_t>(count))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const auto& profile : cartridge->Profiles) {
        auto it = g_byProfile.find(profile.get());
        if (it != g_byProfile.end()) g_records[it->second] = cartridge->StatusList.Find(profile.get());
    }
    const long rssRecords = StatusValue("VmRSS:");
    g_measuring = true;
    const double cpuStart = CpuSeconds();
    const uint64_t probeCpuStart = g_probeCpuNs.load();
    const auto measured = Clock::now();
    // The first polls are all due a second after the start; the share of
    // the steady run is measured apart, from the first minute on.
    const auto steadyFrom = started + std::chrono::seconds(std::min(60, seconds / 2));
    std::this_thread::sleep_until(steadyFrom);
    const double cpuSteady = CpuSeconds();
    const uint64_t probeCpuSteady = g_probeCpuNs.load();
    std::this_thread::sleep_until(started + std::chrono::seconds(seconds));
    const double steadyWall = std::chrono::duration<double>(Clock::now() - steadyFrom).count();
    const double cpuSteadyUsed = CpuSeconds() - cpuSteady - (g_probeCpuNs.load() - probeCpuSteady) / 1e9;
    const double wall = std::chrono::duration<double>(Clock::now() - measured).count();
    const double probeCpu = (g_probeCpuNs.load() - probeCpuStart) / 1e9;
    const double cpu = CpuSeconds() - cpuStart - probeCpu;
    const long threadCount = StatusValue("Threads:");
    g_measuring = false;

    const auto stopping = Clock::now();
    {
        std::lock_guard<std::mutex> lock(g_hangLock);
        g_hangStop = true;
    }
    g_hangWake.notify_all();
    QVM_ShutDown();
    const double stop = std::chrono::duration<double>(Clock::now() - stopping).count();

    std::printf("profiles: %d, workers: %d, run: %.0f s, probes: %llu (%.0f a second)\n", count, threads, wall,
                static_cast<unsigned long long>(g_probes.load()), g_probes.load() / wall);
    g_firstLateness.Print("lateness of the first polls");
    g_lateness.Print("lateness of the later polls");
    g_notifyDelay.Print("probe end to callback 14 (changed profiles)");
    std::printf("cpu outside the probes: %.1f s over %.0f s, %.2f%% of one core; after the first round: %.1f s over "
                "%.0f s, %.2f%% (inside the fake probes: %.1f s)\n",
                cpu, wall, 100.0 * cpu / wall, cpuSteadyUsed, steadyWall, 100.0 * cpuSteadyUsed / steadyWall, probeCpu);
    std::printf("resident set: %.0f bytes per loaded profile, %.0f per profile with its record; peak %ld kB\n",
                (rssLoaded - rssBefore) * 1024.0 / count, (rssRecords - rssBefore) * 1024.0 / count,
                StatusValue("VmHWM:"));
    std::printf("threads while running: %ld; shut down in %.2f s, threads after: %ld\n", threadCount, stop,
                StatusValue("Threads:"));
    g_records.clear();
    QVM_DetachLibrary();
    qvm::SetProbeForTesting(nullptr);
    if (keep.empty()) fs::remove_all(suite);
    return 0;
}
