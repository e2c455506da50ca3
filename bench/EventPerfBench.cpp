// bench_eventperf: the event-log monitor on the stand-in journal and one poll
// of a performance counter.
//
//   bench_eventperf [--entries N] [--polls P] [--object INDEX]
//
// Event log: N entries (default 1,000,000) in the JSON-lines form of
// `journalctl -o json` (about 400 bytes each, the fields journald writes),
// one in 100 from a listed source; one poll of an NT Event profile with a
// source list reads them all. Reports entries examined per second (the
// file's reading included) and the events raised.
//
// Performance counters: P polls (default 2,000) of a performance-counter
// profile per object (Memory available bytes, System processes and load
// average, Processor
// _Total user time, LogicalDisk "/" free megabytes, Network Interface "lo"
// bytes received), each with a new reader that samples only its object, as
// the monitor does. Reports the mean and the best wall time per poll.
//
// Instructions per poll: run
//   valgrind --tool=callgrind --toggle-collect='qvm::PerfMonProbe*' bench_eventperf --entries 0 --polls 100
// and divide by the number of polls it prints (6 counters x polls; --object
// INDEX polls only that object).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cartridge/engine/EngineClock.h"
#include "cartridge/engine/EventLogProbe.h"
#include "cartridge/engine/MonitorPass.h"
#include "cartridge/engine/MonitorSettings.h"
#include "cartridge/engine/MonitorStatus.h"
#include "cartridge/engine/PerfMonProbe.h"
#include "platform/perfdata/PerfData.h"
#include "platform/services/EventJournal.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::string JournalLines(long entries, int32_t first) {
    std::string text;
    text.reserve(static_cast<size_t>(entries) * 420);
    char line[1024];
    for (long i = 0; i < entries; ++i) {
        const bool listed = i % 100 == 0;
        const int64_t usec = int64_t{first} * 1000000 + i * 997;
        std::snprintf(line, sizeof line,
                      "{\"__CURSOR\":\"s=0f0e;i=%lx;b=4c1d;m=%lx;t=%llx;x=9a\",\"__REALTIME_TIMESTAMP\":\"%lld\","
                      "\"__MONOTONIC_TIMESTAMP\":\"%ld\",\"_BOOT_ID\":\"4c1d0e5b7f2a4a51b1f6c1a3b7d9e2f0\","
                      "\"PRIORITY\":\"%d\",\"SYSLOG_FACILITY\":\"%d\",\"SYSLOG_IDENTIFIER\":\"%s\","
                      "\"_PID\":\"%ld\",\"_UID\":\"0\",\"_GID\":\"0\",\"_COMM\":\"%s\","
                      "\"_HOSTNAME\":\"box\",\"_TRANSPORT\":\"syslog\","
                      "\"MESSAGE\":\"request %ld handled in %ld ms \\\"ok\\\"\"}\n",
                      i, i * 3, static_cast<long long>(usec), static_cast<long long>(usec), i * 11, static_cast<int>(i % 8),
                      listed ? 1 : 3, listed ? "app" : "worker", 1000 + i % 5000, listed ? "app" : "worker", i,
                      i % 250);
        text += line;
    }
    return text;
}

void EventLog(long entries) {
    if (entries <= 0) return;
    char path[] = "/tmp/bench_eventperf_XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return;
    const int32_t first = 1700000000;
    const std::string text = JournalLines(entries, first);
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::perror("write");
    ::close(fd);
    ::setenv("QUORVANE_JOURNAL_FILE", path, 1);

    {
        // The stand-in's own share: reading the file, then walking its entries.
        auto start = Clock::now();
        std::string error;
        auto journal = qv::services::OpenJsonJournal(path, &error);
        const double read = Seconds(start);
        start = Clock::now();
        qv::services::JournalEntry entry;
        long n = 0;
        journal->SeekRealtime(0);
        while (journal->Next(&entry) == 1) ++n;
        std::printf("stand-in alone: read %.3f s, %ld entries walked in %.3f s\n", read, n, Seconds(start));
    }
    long events = 0;
    qvm::SetAlertsForTesting([&](qvm::MonitorStatus&, int, const char*) { ++events; });
    qvm::MonitorStatus record;
    qvm::EventBaseline baseline;
    baseline.LastEventTime = first - 1;
    qvm::ProbeTarget target;
    target.Type = qvm::kNtEvent;
    target.Port = 31;
    target.Record = &record;
    target.EventLog.Baseline = &baseline;
    target.EventLog.Sources[0] = {"app", "web", "db"};
    target.EventLog.Sources[2] = {"cron"};
    char message[128] = "0 OK";
    const auto start = Clock::now();
    const int up = qvm::RunProbe(target, message, sizeof message);
    const double seconds = Seconds(start);
    std::printf("event log (stand-in): %ld entries (%.0f MB) in %.3f s: %.0f entries examined per second; "
                "%ld events, result %d \"%s\"\n",
                entries, text.size() / 1e6, seconds, entries / seconds, events, up, message);
    qvm::SetAlertsForTesting(nullptr);
    ::unlink(path);
}

void PerfPolls(long polls, int32_t only) {
    struct Case {
        const char* name;
        int32_t object, counter;
        const char* instance;
    };
    const Case cases[] = {
        {"Memory / Available Bytes", qv::perfdata::kMemoryObject, 42, ""},
        {"System / Processes", qv::perfdata::kSystemObject, 4, ""},
        {"System / Load Average", qv::perfdata::kSystemObject, 10, ""},
        {"Processor _Total / User Time", qv::perfdata::kProcessorObject, 82, "_Total"},
        {"LogicalDisk / / Free Megabytes", qv::perfdata::kLogicalDiskObject, 122, "/"},
        {"Network Interface lo / Bytes Received", qv::perfdata::kNetworkObject, 162, "lo"},
    };
    long total = 0;
    for (const Case& c : cases) {
        if (only != 0 && c.object != only) continue;
        qvm::ProbeTarget target;
        target.Type = qvm::kNtPerfMon;
        target.HostDesc = c.instance;
        target.PerfMon.ObjectID = c.object;
        target.PerfMon.CounterID = c.counter;
        target.PerfMon.Compare = 1;
        target.PerfMon.Comparator = "0";
        target.PerfMon.State = 1;
        double best = 1e9;
        int ups = 0;
        char message[128];
        const auto start = Clock::now();
        for (long i = 0; i < polls; ++i) {
            std::snprintf(message, sizeof message, "0 OK");
            const auto one = Clock::now();
            ups += qvm::RunProbe(target, message, sizeof message);
            best = std::min(best, Seconds(one));
        }
        const double seconds = Seconds(start);
        total += polls;
        std::printf("perf poll %-40s mean %7.1f us, best %7.1f us (%d of %ld up; last \"%s\")\n", c.name,
                    seconds / static_cast<double>(polls) * 1e6, best * 1e6, ups, polls, message);
    }
    std::printf("perf polls: %ld\n", total);
}

}  // namespace

int main(int argc, char** argv) {
    long entries = 1000000;
    long polls = 2000;
    int32_t only = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--entries") == 0) entries = std::atol(argv[i + 1]);
        if (std::strcmp(argv[i], "--polls") == 0) polls = std::atol(argv[i + 1]);
        if (std::strcmp(argv[i], "--object") == 0) only = std::atoi(argv[i + 1]);
    }
    EventLog(entries);
    PerfPolls(polls, only);
    return 0;
}
