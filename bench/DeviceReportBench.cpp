// bench_device_report: the device report's reading of a long status log.
//
//   bench_device_report [ENTRIES] [PROFILES]   (default 5000000 and 100000)
//
// Writes a status log of ENTRIES entries (in the status-log library's stored
// form, as the monitor writes it: STATUS entries of PROFILES profiles in
// turn, a HELLO first and every 100000 entries a GOODBYE and HELLO), then
// makes the complete report's data of one profile over "All of log": reads
// the log, keeps the profile's entries, adds the closing entry and
// summarises. Reports the wall time, the entries read per second, the
// entries kept, and the peak memory.
//
// Instructions per entry: run it under callgrind collecting only the read
// and the summary,
//   valgrind --tool=callgrind --toggle-collect='*ReadReportEntries*'
//            --toggle-collect='*SummarizeReportWindow*' bench_device_report 500000 10000
// (one command line)
// and divide the instructions by the entries read (per entry read) and by
// the entries kept (per entry kept).
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cartridge/reports/DeviceReport.h"

int main(int argc, char** argv) {
    const long entries = argc > 1 ? std::atol(argv[1]) : 5000000;
    const long profiles = argc > 2 ? std::atol(argv[2]) : 100000;
    if (entries <= 0 || profiles <= 0) {
        std::fprintf(stderr, "usage: bench_device_report [ENTRIES] [PROFILES]\n");
        return 2;
    }
    const std::string path = "/tmp/bench_device_report." + std::to_string(::getpid()) + ".log";
    const long long t0 = 1700000000;
    {
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) return 1;
        for (long i = 0; i < entries; ++i) {
            const long long time = t0 + i / 50;
            if (i % 100000 == 0) {
                if (i) std::fprintf(out, "%lld\t1=monitor-host\t4=GOODBYE\t9=ops\r\n", time);
                std::fprintf(out, "%lld\t1=monitor-host\t4=HELLO\t9=ops\r\n", time);
            }
            const long profile = 1000 + i % profiles;
            std::fprintf(out,
                         "%lld\t1=monitor-host\t2=server%ld.example.net\t3=HTTP\t4=STATUS\t5=%s\t6=Testing...\t"
                         "8=%ld\t10=0 Testing...\t11=4 Cannot connect to host\r\n",
                         time, profile, (i / profiles) % 2 ? "DOWN" : "UP", profile);
        }
        std::fclose(out);
    }
    const int32_t wanted = 1000 + static_cast<int32_t>(profiles / 2);
    const auto start = std::chrono::steady_clock::now();
    qvm::DeviceReportState state;
    long lines = 0;
    const auto outcome = qvm::ReadReportEntries(
        state, path, wanted, qvm::kRangeAllOfLog, [&] { return static_cast<int64_t>(t0 + entries); },
        [&](int line) {
            lines = line;
            return true;
        });
    qvm::StoreClosingEvent(state, t0 + entries / 50 + 60, wanted);
    qvm::SetReportWindow(state, qvm::kRangeAllOfLog);
    qvm::SummarizeReportWindow(state);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const size_t kept = state.Events.size();
    const qvm::ReportTotals totals = state.Totals;
    qvm::FreeReportEvents(state);
    std::remove(path.c_str());
    if (outcome != qvm::ReadOutcome::kDone) {
        std::fprintf(stderr, "the log could not be read\n");
        return 1;
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("entries: %ld of %ld profiles; kept %zu (profile %d, %ld read calls)\n", entries, profiles, kept, wanted,
                lines);
    std::printf("up %lld s in %d periods, down %lld s in %d periods\n", static_cast<long long>(totals.UpTime),
                totals.UpCount, static_cast<long long>(totals.DownTime), totals.DownCount);
    std::printf("wall: %.3f s, %.0f entries read per second\n", seconds, entries / seconds);
    std::printf("peak memory: %ld KB\n", usage.ru_maxrss);
    return 0;
}
