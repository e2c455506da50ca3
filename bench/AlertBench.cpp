// bench_alerts: an alert storm, profiles going down at once, each with one
// named e-mail profile: GenerateAlerts from many threads (token expansion,
// status-log entry, durable queue file).
//
//   bench_alerts [THREADS] [ALERTS-PER-THREAD] [--dir DIR]   (100 and 50)
//   bench_alerts --expand N          N expansions of the default template
//   bench_alerts --crash ROUNDS      kill a storm at random, restart, count
//
// Reports alerts queued per second, fsync calls per alert, the time of one
// token expansion, the peak resident set, and how long the e-mail queue takes
// to drain at its pace (one delivery, then a pause of 1 second).
// Instructions: run "bench_alerts 10 20" under valgrind --tool=callgrind with
// --toggle-collect='qvm::GenerateAlerts(qvm::MonitorStatus*, int, char
// const*, qvm::AlertTargets const&)' for the road of 200 alerts, and
// "--expand 10000" with --toggle-collect='qvm::ExpandAlertTokens*'.
//
// --crash: a child runs the storm and reports each GenerateAlerts that
// returned; the parent kills it at a random moment, then checks that every
// returned alert has a complete queue file and that no incomplete file is
// left, and at the end drains the queue through a worker (a counting
// deliverer) to check that every file is delivered once.
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/alerts/AlertTokens.h"
#include "cartridge/alerts/EmailAlert.h"
#include "cartridge/alerts/GenerateAlerts.h"
#include "cartridge/alerts/MessageText.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorStatus.h"
#include "platform/sync/Mutex.h"

namespace {

std::atomic<long> g_fsyncs{0};

}  // namespace

// Counts the flushes of the queue files (the queue's objects are linked into
// this program, so their calls land here).
extern "C" int fsync(int fd) {
    g_fsyncs.fetch_add(1, std::memory_order_relaxed);
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

using namespace qvm;
using Clock = std::chrono::steady_clock;

struct Storm {
    std::string dir;
    std::vector<std::unique_ptr<AlertQueue>> queues;
    AlertTargets targets;
    std::string rap;

    explicit Storm(const std::string& folder) : dir(folder) {
        std::filesystem::create_directories(dir + "/queue");
        qv::sync::SetLockFolder(dir + "/run/");
        for (AlertKind kind : {AlertKind::kAudio, AlertKind::kEmail, AlertKind::kPager, AlertKind::kSnmp})
            queues.push_back(std::make_unique<AlertQueue>(kind, dir + "/queue"));
        targets.audio = queues[0].get();
        targets.email = queues[1].get();
        targets.pager = queues[2].get();
        targets.snmp = queues[3].get();
        targets.logPath = dir + "/qvm_alrt.log";
        rap = dir + "/lert0000.rap";
        EmailAlert mail;
        mail.SetAddress("ops@localhost; dev@localhost");
        mail.Write(rap);
        ServiceRunning = true;
    }

    std::unique_ptr<MonitorStatus> Record(int t) const {
        auto record = std::make_unique<MonitorStatus>();
        auto profile = std::make_shared<MonitorProfile>();
        profile->SetDescription(("Server " + std::to_string(t)).c_str());
        profile->AlertEmailList = {rap};
        record->Profile = profile;
        record->Host = "10.0." + std::to_string(t / 250) + "." + std::to_string(t % 250);
        record->EventText = "Device Failed";
        record->EventMessage = "2 Missing reply from Ping";
        record->StateSinceTime = static_cast<int32_t>(::time(nullptr));
        record->StatusText = "Down / Verifying";
        return record;
    }

    // Runs the storm; each returned call is reported through done.
    double Run(int threads, int perThread, const std::function<void()>& done) {
        std::vector<std::unique_ptr<MonitorStatus>> records;
        for (int t = 0; t < threads; ++t) records.push_back(Record(t));
        const auto start = Clock::now();
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                for (int i = 0; i < perThread; ++i) {
                    GenerateAlerts(records[t].get(), 0, "2 Missing reply from Ping", targets);
                    if (done) done();
                }
            });
        for (auto& thread : pool) thread.join();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
};

size_t CountFiles(const std::string& folder, size_t* incomplete) {
    size_t valid = 0;
    *incomplete = 0;
    for (const QueueFileInfo& f : ListQueueFiles(folder)) (f.valid ? valid : *incomplete)++;
    return valid;
}

long PeakKb() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int Expand(long n) {
    AlertFacts facts;
    facts.ProfileDesc = "Server 1";
    facts.Host = "10.0.0.1";
    facts.TypeName = "PING";
    facts.EventName = "Device Failed";
    facts.EventMessage = "2 Missing reply from Ping";
    const AlertTokenList list(facts);
    size_t bytes = 0;
    const auto start = Clock::now();
    for (long i = 0; i < n; ++i) bytes += ExpandAlertTokens(DefaultMessageTemplate(), list).size();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("token expansion: %.2f us each (%ld expansions, %zu bytes)\n", seconds * 1e6 / n, n, bytes);
    return 0;
}

int Crash(int rounds, const std::string& dir) {
    std::mt19937 random(static_cast<unsigned>(::getpid()));
    long returned = 0;
    for (int round = 0; round < rounds; ++round) {
        int pipeFd[2];
        if (::pipe(pipeFd) != 0) return 1;
        pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFd[0]);
            Storm storm(dir);
            storm.Run(20, 1000, [&] {
                char one = 1;
                (void)!::write(pipeFd[1], &one, 1);
            });
            ::_exit(0);
        }
        ::close(pipeFd[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 400));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipeFd[0], buffer, sizeof buffer)) > 0;) returned += n;
        ::close(pipeFd[0]);
        size_t incomplete = 0;
        const size_t files = CountFiles(dir + "/queue", &incomplete);
        std::printf("round %d: %ld alerts returned so far, %zu complete files, %zu incomplete\n", round + 1,
                    returned, files, incomplete);
        if (files < static_cast<size_t>(returned) || incomplete > 0) {
            std::printf("LOST OR BROKEN ALERTS\n");
            return 1;
        }
    }
    // The restart: a worker drains the queue.
    Storm storm(dir);
    size_t incomplete = 0;
    const size_t files = CountFiles(dir + "/queue", &incomplete);
    std::atomic<size_t> delivered{0};
    AlertQueue::Options options;
    options.pauseMs = 0;
    options.idleMs = 10;
    AlertQueue worker(AlertKind::kEmail, dir + "/queue", options);
    worker.StartThread([&](QueuedAlert&) {
        delivered++;
        return true;
    });
    const auto deadline = Clock::now() + std::chrono::minutes(10);
    while (!ListQueueFiles(dir + "/queue").empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    worker.StopThread();
    std::printf("restart: %zu files, %zu delivered%s\n", files, delivered.load(),
                delivered.load() == files ? "" : "  MISMATCH");
    return delivered.load() == files ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string dir = "/tmp/bench_alerts." + std::to_string(::getpid());
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--dir") {
            dir = args[i + 1];
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
            break;
        }
    if (!args.empty() && args[0] == "--expand") return Expand(args.size() > 1 ? std::atol(args[1].c_str()) : 100000);
    if (!args.empty() && args[0] == "--crash") {
        const int code = Crash(args.size() > 1 ? std::atoi(args[1].c_str()) : 5, dir);
        std::filesystem::remove_all(dir);
        return code;
    }
    const int threads = !args.empty() ? std::atoi(args[0].c_str()) : 100;
    const int perThread = args.size() > 1 ? std::atoi(args[1].c_str()) : 50;
    long alerts = 0;
    double seconds = 0;
    size_t files = 0, incomplete = 0;
    {
        Storm storm(dir);
        g_fsyncs = 0;
        seconds = storm.Run(threads, perThread, nullptr);
        alerts = static_cast<long>(threads) * perThread;
        files = CountFiles(dir + "/queue", &incomplete);
    }
    std::printf("alerts: %ld from %d threads in %.2f s: %.0f durable alerts/s\n", alerts, threads, seconds,
                alerts / seconds);
    std::printf("queue files: %zu complete, %zu incomplete\n", files, incomplete);
    std::printf("fsync calls per alert: %.2f\n", static_cast<double>(g_fsyncs.load()) / alerts);
    std::printf("peak resident set: %ld KB\n", PeakKb());
    std::printf("draining at one delivery and a 1-second pause each: about %ld s (%.1f h)\n", alerts,
                alerts / 3600.0);
    Expand(100000);
    std::filesystem::remove_all(dir);
    return files == static_cast<size_t>(alerts) && incomplete == 0 ? 0 : 1;
}
