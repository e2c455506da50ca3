// bench_summary_report: the summary of all monitored devices with many
// profiles, made by a second process over the monitoring process's status
// exchange and written by quorvane's report script.
//
//   bench_summary_report [PROFILES] [--keep DIR]
//
// Writes PROFILES (default 100000) monitor profiles into a scratch suite (or
// DIR, kept for another run). The first process attaches the cartridge, gives
// every profile its run-time record and serves them (as a monitoring process
// does); a second process attaches the cartridge to the same suite and
// measures:
//   - GetMonitorData alone: the records fetched over the socket;
//   - the whole report: RunBackgroundReport (control file, records, every
//     token answered by the value callback, the page written) through the
//     host's script;
// then both print their peak resident set. Aims: the report below 5 seconds,
// GetMonitorData below 1 second, each process's peak below twice the
// records' size (count x 1040 bytes) above its start.
// Instructions per profile: valgrind --tool=callgrind --trace-children=yes
// --toggle-collect='*RunBackgroundReport*' bench_summary_report 5000.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchSuite.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorData.h"
#include "cartridge/engine/MonitorDataExchange.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/reports/BackgroundReport.h"
#include "host/MonitorReportScript.h"
#include "qvm/Cartridge.h"

namespace {

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long PeakKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

void WriteProfiles(const std::string& suite, int count) {
    for (int n = 0; n < count; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "%s/qvm_alrt/datfiles/lert%04d.amp", suite.c_str(), n % 10000);
        std::string path = name;
        if (n >= 10000) path = suite + "/qvm_alrt/datfiles/bench" + std::to_string(n) + ".amp";
        if (std::filesystem::exists(path)) continue;
        std::ofstream out(path, std::ios::binary);
        // In the current file form with its profile id, so the load rewrites none.
        out << "[Profile]\r\nMajorVersion=1\r\nMinorVersion=2\r\nProfileID=" << 100000000 + n
            << "\r\nDescription=Device <" << n << "> & co\r\n[Monitor]\r\nMonitorType=PING\r\nHostName=10."
            << (n >> 16) << '.' << ((n >> 8) & 255) << '.' << (n & 255)
            << "\r\nPortID=4294967295\r\nPollTime=30\r\nPollTimeUnit=0\r\nFailTime=60\r\nFailTimeUnit=0\r\n";
    }
}

// The second process: the report over the socket.
int Report(const std::string& suite, int count) {
    const long startKb = ResidentKb();
    qvm::TheCartridge()->IsMonitorProcess = false;
    SupplyCallback(HOST_CALLBACK_RUN_REPORT, reinterpret_cast<void*>(&quorvane::RunMonitorReportScript));
    // The first request after the fork makes the monitoring process copy
    // every page it shares with this one (copy on write, as it takes each
    // record's lock): a cost of the fork, not of the exchange. It is timed
    // apart.
    auto t = std::chrono::steady_clock::now();
    qvm::MonitorDataRecord* data = nullptr;
    qvm::GetMonitorData(&data);
    const double first = Since(t);
    qvm::FreeMonitorData(data);
    data = nullptr;
    t = std::chrono::steady_clock::now();
    const int fetched = qvm::GetMonitorData(&data);
    const double fetch = Since(t);
    qvm::FreeMonitorData(data);
    std::printf("GetMonitorData, first request after the fork: %.3f s\n", first);
    t = std::chrono::steady_clock::now();
    const int ok = qvm::RunBackgroundReport(1, nullptr);
    const double report = Since(t);
    const auto page = std::filesystem::file_size(suite + "/reports/summary.htm");
    std::printf("GetMonitorData: %d records in %.3f s\n", fetched, fetch);
    std::printf("report: %s in %.3f s (%.2f us per profile), page %ju bytes\n", ok ? "written" : "FAILED", report,
                report * 1e6 / count, static_cast<uintmax_t>(page));
    std::printf("reporting process: peak %ld KB, %ld KB above its start (records %zu KB)\n", PeakKb(),
                PeakKb() - startKb, static_cast<size_t>(count) * sizeof(qvm::MonitorDataRecord) / 1024);
    std::fflush(stdout);
    return ok && fetched == count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 100000;
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
            keep = argv[++i];
        else
            count = std::atoi(argv[i]);
    }
    const std::string suite = MakeBenchSuite("bench_summary_report", keep, "PING=p;t;0;0;0\r\n");
    std::filesystem::create_directories(suite + "/reports");
    std::filesystem::create_directories(suite + "/qvm_alrt/template");
    for (const char* file : {"SUMMARY.VAR", "ENGLISH.RPL"})
        std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/appdata/qvm_alrt/template/" + file,
                                   suite + "/qvm_alrt/template/" + file,
                                   std::filesystem::copy_options::overwrite_existing);
    std::ofstream(suite + "/qvm_alrt/datfiles/summary.amr", std::ios::binary)
        << "[Content]\r\nReportType=3\r\nReportTitle=All devices\r\n";
    std::ofstream(suite + "/qvm_alrt/qvm_alrt.ini", std::ios::binary)
        << "[AutoReport]\r\nMemRptFilename=summary.amr\r\nSaveAs=file://" << suite << "/reports/summary.htm\r\n";
    WriteProfiles(suite, count);

    auto t = std::chrono::steady_clock::now();
    if (QVM_AttachLibrary(suite.c_str()) != 1) {
        std::fprintf(stderr, "cannot attach to %s\n", suite.c_str());
        return 1;
    }
    qvm::AlertCartridge* cartridge = qvm::TheCartridge();
    for (const auto& profile : cartridge->Profiles) {
        auto record = cartridge->StatusList.New(profile);
        std::lock_guard<std::mutex> fields(record->Lock);
        record->Host = profile->GetSettings()->GetHostName();
        record->StateSinceTime = 1700000000;
        record->SetStatus("Up", 0);
    }
    cartridge->IsMonitorProcess = true;
    std::printf("%zu profiles loaded with their records in %.2f s\n", cartridge->Profiles.size(), Since(t));
    const long startKb = ResidentKb();
    t = std::chrono::steady_clock::now();
    qvm::MonitorDataRecord* own = nullptr;
    const int built = qvm::BuildMonitorData(&own);
    std::printf("BuildMonitorData in the monitoring process: %d records in %.3f s\n", built, Since(t));
    qvm::FreeMonitorData(own);
    if (!qvm::StartMonitorDataServer()) return 1;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(Report(suite, static_cast<int>(cartridge->Profiles.size())));
    int status = 0;
    ::waitpid(child, &status, 0);
    std::printf("monitoring process: peak %ld KB, %ld KB above its start\n", PeakKb(), PeakKb() - startKb);
    qvm::StopMonitorDataServer();
    QVM_DetachLibrary();
    if (keep.empty()) std::filesystem::remove_all(suite);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
