// bench_analyze: the per-record road of a report run over a combined log.
//
//   bench_analyze [LINES] [both|direct|exports] [--dns] [--clients N] [--reversed]
//
// Writes a combined log of LINES lines (default 1,000,000; one a second from
// 1,000 client addresses, so that visitors come back within their visit; no
// DNS; --clients N takes them from N addresses, and --reversed writes the
// same lines last first, a log in reverse time order), makes a
// report run of a profile naming it (analysis context, all report tables
// wanted, no accumulators installed: the per-hit analysis alone), and reads
// the range twice:
//   1. records only: the log list's time-ordered stream (reading and
//      parsing);
//   2. the direct loop (left out with "exports"): ReadNextRunRecord
//      (reading, parsing, ClassifyHit, the reorder window), Filters_PassHit
//      and AnalyzeRunRecord;
//   3. the host's road (left out with "direct"): ZAN_Cre8Report, then
//      ZAN_PeekReport until it answers 0xFFFF (the same steps, each record
//      through the DNS FIFO with look-ups off), ZAN_DoSummary (timed apart)
//      and ZAN_CloseReport.
// With --dns the host's road is also run with reverse look-ups on (the
// profile's DNSLookup 1, 32 look-up threads): once to fill the cache in a
// data folder of its own (every client looked up: look-ups per second), then
// again with every name answered from the cache, as a second run of the
// same log would (its rate against the road without look-ups). Names come
// from the C library (getnameinfo) when NSS_WRAPPER_HOSTS is set (run under
// LD_PRELOAD=libnss_wrapper.so with a hosts file listing 10.1.x.y, see
// below), else from a table in the process that answers at once.
//
// The difference between 1 and 2 is the cost of classification, filters,
// visitor, visit and totals; between 2 and 3 the cost of the exports and the
// FIFO. Reports lines per second of each road, nanoseconds per hit of the
// analysis alone, the allocations of the second half of the direct loop
// (steady state) and the peak memory of the process.
//
// Instructions per hit: run one road under callgrind and collect only its
// loop, e.g.
//   valgrind --tool=callgrind --toggle-collect='*ReadNextRunRecord*'
//     --toggle-collect='*Filters_PassHit*' --toggle-collect='*AnalyzeRunRecord*'
//     bench_analyze 200000 direct
//   valgrind --tool=callgrind --toggle-collect=ZAN_PeekReport bench_analyze 200000 exports
// and divide the total by the records (with --dns the three runs of the
// host's road are all collected: subtract the run without it).
//
// A log in reverse time order costs what the same log in time order costs,
// up to a constant: compare, with a new visitor every eight lines,
//   valgrind --tool=callgrind --toggle-collect='*ReadNextRunRecord*'
//     --toggle-collect='*Filters_PassHit*' --toggle-collect='*AnalyzeRunRecord*'
//     bench_analyze 100000 direct --clients 12500 [--reversed]
//
// A hosts file for libnss_wrapper naming the 1,000 clients:
//   for i in $(seq 0 999); do echo "10.1.$((i/256)).$((i%256)) host$i.example.de"; done > hosts
//   LD_PRELOAD=libnss_wrapper.so NSS_WRAPPER_HOSTS=hosts bench_analyze 1000000 exports --dns
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <filesystem>
#include <string>

#if ZAN_FLAVOR_STREAM
#include "streamanalysis/StreamAnalysisContext.h"
#else
#include "webanalysis/AnalysisContext.h"
#endif
#include "webanalysis/HitAnalysis.h"
#include "analysis/HitFilters.h"
#include "analysis/ReportRun.h"
#include "analysis/DNSFifo.h"
#include "analysis/DNSLookupPool.h"
#include "analysis/ReverseDNS.h"
#include "analysis/ReportTableDescriptors.h"
#include "bench/CountingAllocator.h"
#include "foundation/ConfigCache.h"
#include "foundation/Engine.h"
#include "logsource/FileInfo.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/zanrec.h"
#include "platform/net/ReverseLookup.h"
#include "profile/AnalysisProfile.h"
#include "zanthor/ReportRun.h"
#include "zanthor/ServerList.h"

using namespace zan;

namespace {

// The lines of bench/BenchLog.h, their clients taken from `clients`
// addresses (line i from client i * 7 modulo their number); reversed writes
// them last first.
bool WriteVisitorLog(const std::string& path, long lines, long clients, bool reversed) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) return false;
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* kPaths[] = {"/index.html", "/images/logo.png", "/search?q=widgets&page=2",
                                   "/products/item%2042.html", "/css/site.css", "/blog/2015/05/17/post"};
    static const int kStatus[] = {200, 200, 200, 304, 404, 301, 200, 206};
    for (long n = 0; n < lines; ++n) {
        const long i = reversed ? lines - 1 - n : n;
        time_t tt = 1431856800 + i;  // 2015-05-17 10:00:00 on
        struct tm f;
        gmtime_r(&tt, &f);
        long client = (i * 7) % clients;
        std::fprintf(out,
                     "10.%ld.%ld.%ld - - [%02d/%s/%04d:%02d:%02d:%02d +0000] \"GET %s HTTP/1.1\" %d %ld "
                     "\"http://www.example.com/page%ld.html\" \"Mozilla/5.0 (X11; Linux x86_64; rv:109.0)\"\n",
                     1 + client / 65536, client / 256 % 256, client % 256, f.tm_mday, kMonths[f.tm_mon], f.tm_year + 1900, f.tm_hour, f.tm_min,
                     f.tm_sec, kPaths[i % 6], kStatus[i % 8], (i * 7919) % 200000, i % 97);
    }
    return std::fclose(out) == 0;
}

// One run of the host's road: ZAN_Cre8Report, ZAN_PeekReport until done,
// ZAN_DoSummary (timed apart), ZAN_CloseReport. False when no run was made.
struct HostRoad {
    uint64_t peeked = 0;
    uint32_t hits = 0;
    double seconds = 0, summarySeconds = 0;
};
bool RunHostRoad(AnalysisProfile* profile, uint32_t from, uint32_t to, HostRoad* road) {
    for (ReportTableDescriptor& d : TheReportTableDescriptors()) d.enabled = 1;
    auto start = std::chrono::steady_clock::now();
    uint16_t status = 0;
    ZanReportRun* hostRun = ZAN_Cre8Report(nullptr, profile, nullptr, nullptr, nullptr, 0, 0, from, to,
                                           ZAN_REPORT_MODE_ANALYSE, 0, nullptr, nullptr, nullptr, nullptr, 0, 0,
                                           &status);
    if (!hostRun) {
        std::fprintf(stderr, "bench_analyze: ZAN_Cre8Report made no run (status %u)\n", status);
        return false;
    }
    for (ReportTableDescriptor& d : TheReportTableDescriptors()) d.enabled = 1;
    uint16_t flag = 0;
    while (ZAN_PeekReport(hostRun, nullptr, &flag) != ZAN_REPORT_DONE) road->peeked += flag;
    road->seconds = SecondsSince(start);
    const ReportRun* inside = reinterpret_cast<const ReportRun*>(hostRun);
    if (inside->analysis)
        for (uint32_t n : inside->analysis->templateTables.hitsBySlot) road->hits += n;
    start = std::chrono::steady_clock::now();
    ZAN_DoSummary(hostRun, nullptr, nullptr, nullptr);
    road->summarySeconds = SecondsSince(start);
    ZAN_CloseReport(hostRun, 0);
    return true;
}

uint64_t gLookups = 0;
void CountLookup(void*, const char*, const char*, int32_t) { ++gLookups; }

}  // namespace

int main(int argc, char** argv) {
    long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::string which = argc > 2 ? argv[2] : "both";
    bool dns = false, reversed = false, badOption = false;
    long clients = 1000;
    for (int a = 3; a < argc; ++a) {
        const std::string option = argv[a];
        if (option == "--dns")
            dns = true;
        else if (option == "--reversed")
            reversed = true;
        else if (option == "--clients" && a + 1 < argc)
            clients = std::atol(argv[++a]);
        else
            badOption = true;
    }
    if (lines < 2 || clients < 1 || clients > 65536L * 200 ||
        (which != "both" && which != "direct" && which != "exports") || badOption) {
        std::fprintf(stderr,
                     "usage: bench_analyze [LINES (2 or more)] [both|direct|exports] [--dns] [--clients N] "
                     "[--reversed]\n");
        return 1;
    }
    bool direct = which != "exports", exports = which != "direct";
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / ("bench_analyze_" + std::to_string(::getpid()));
    fs::create_directories(folder / "app" / Flavor::kModuleFolder);
    fs::create_directories(folder / "cache");
    // The report definition the host's road writes groups its sections by
    // the chapters of chapters.txt; the bench names none.
    fs::create_directories(folder / "app" / Flavor::kModuleFolder / "datfiles");
    if (FILE* chapters = std::fopen((folder / "app" / Flavor::kModuleFolder / "datfiles" / "chapters.txt").c_str(), "wb"))
        std::fclose(chapters);
    ::setenv("TZ", "UTC", 1);
    SetSuccessReturnCodes("");
    Engine& engine = TheEngine();
    engine.ReplaceDefaultLabels("Unresolved", "Unknown", "Unknown");
    engine.InitApplicationPath((folder / "app").string().c_str());

    std::string log = (folder / "access.log").string();
    if (!WriteVisitorLog(log, lines, clients, reversed)) {
        std::fprintf(stderr, "bench_analyze: cannot write %s\n", log.c_str());
        return 1;
    }
    AnalysisProfile* profile = AnalysisProfile_New();
    std::snprintf(profile->Name, sizeof profile->Name, "bench");
    ServerList_AddServer(&profile->Servers, "www", log.c_str(), "", "");
    FileInfo* list = &profile->LogFiles;
    if (!(FileInfo_Build(profile->Name, profile->ODBCDataSource, &profile->Servers, list, 0, nullptr) &
          kListFileTaken)) {
        std::fprintf(stderr, "bench_analyze: no log listed\n");
        return 1;
    }
    std::string cache = (folder / "cache" / "bench.qvc").string();
    ConfigCache_Open(cache.c_str());
    uint32_t from = 0, to = 0;
    int32_t kb = 0;
    int bad = 0;
    FileInfo_ScanTimes(list, 0, 0, &from, &to, &kb, &bad, cache.c_str());
    ConfigCache_CloseAll();

    // 1. The records alone.
    auto start = std::chrono::steady_clock::now();
    FileInfo_OpenRange(list, profile, from, to, nullptr, nullptr, nullptr);
    uint64_t records = 0;
    ZanRecord* record = nullptr;
    while (FileInfo_ReadNextRecord(list, profile, &record) == kRecordReady) {
        ++records;
        ZanRecord_Free(record);
    }
    double readSeconds = SecondsSince(start);

    // 2. The direct loop into a run's context.
    uint64_t analysed = 0, failed = 0, allocationsAtHalf = 0, steadyAllocations = 0;
    uint32_t hits = 0, visits = 0;
    double roadSeconds = 0;
    ReportRunPtr run;
    if (direct) {
        run.reset(ReportRun_New(profile, nullptr, nullptr, 0, from, to, kRunModeAnalyse, nullptr, nullptr, nullptr,
                                0));
        MarkWantedTables(nullptr, 0);
        for (ReportTableDescriptor& d : TheReportTableDescriptors()) d.enabled = 1;
        if (!run || !CreateRunAnalysis(run.get(), true)) {
            std::fprintf(stderr, "bench_analyze: no analysis context\n");
            return 1;
        }
        for (ReportTableDescriptor& d : TheReportTableDescriptors()) d.enabled = 1;
        start = std::chrono::steady_clock::now();
        FileInfo_OpenRange(list, profile, from, to, nullptr, nullptr, nullptr);
        while (ReadNextRunRecord(run.get(), list, profile, &record) == 3) {
            if (Filters_PassHit(run.get(), record) && !AnalyzeRunRecord(run.get(), record)) ++failed;
            ZanRecord_Free(record);
            if (++analysed == records / 2) allocationsAtHalf = AllocationCount();
        }
        roadSeconds = SecondsSince(start);
        steadyAllocations = AllocationCount() - allocationsAtHalf;
        const TemplateTables& totals = run->analysis->templateTables;
        for (uint32_t n : totals.hitsBySlot) hits += n;
        visits = totals.dayVisits;
        run.reset();
        FileInfo_CloseAll(list);
    }

    // 3. The host's road through the exports and the DNS FIFO (look-ups
    // off, as the profile has them).
    HostRoad plain;
    if (exports) {
        TheDNSFifo().Prepare(engine.Settings().DNSLookupQueueSize);
        if (!RunHostRoad(profile, from, to, &plain)) return 1;
    }

    // 4. The same with look-ups: the first run fills the cache, the second
    // answers every name from it.
    HostRoad filling, cached;
    uint64_t firstLookups = 0, secondLookups = 0;
    bool system = std::getenv("NSS_WRAPPER_HOSTS") != nullptr;
    if (dns) {
        fs::create_directories(folder / "data");
        engine.ReplaceDataFolder((folder / "data").string() + "/");
        int32_t net = 0;
        engine.AcpRegister(nullptr, &net);
        if (net != 1) {
            std::fprintf(stderr, "bench_analyze: the network libraries are not loaded\n");
            return 1;
        }
        DNSFifo& fifo = TheDNSFifo();
        fifo.Prepare(engine.Settings().DNSLookupQueueSize);
        fifo.threaded = true;
        fifo.maxDNSThreads = 32;
        if (!system)
            TheDNSLookupPool().SetBackEnd([](uint32_t address) -> std::optional<std::string> {
                std::string name = "host-" + qv::net::DottedAddress(address) + ".example.de";
                for (char& c : name)
                    if (c == '.' && &c < name.data() + name.size() - 11) c = '-';
                return name;
            });
        SetDNSLookupTrace(&CountLookup, nullptr);
        profile->DNSLookup = 1;
        if (!RunHostRoad(profile, from, to, &filling)) return 1;
        firstLookups = gLookups;
        gLookups = 0;
        if (!RunHostRoad(profile, from, to, &cached)) return 1;
        secondLookups = gLookups;
        SetDNSLookupTrace(nullptr, nullptr);
        TheDNSLookupPool().SetBackEnd(nullptr);
        engine.AcpDeRegister();
    }

    FileInfo_CloseAll(list);
    AnalysisProfile_Free(profile);
    ZanRecord_FreePool();
    fs::remove_all(folder);

    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("log: %s, %ld client addresses\n", reversed ? "reverse time order" : "time order", clients);
    std::printf("lines: %ld\nrecords only: %" PRIu64 " read in %.3f s (%.0f records per second)\n", lines, records,
                readSeconds, static_cast<double>(records) / readSeconds);
    if (direct)
        std::printf("direct loop: %" PRIu64 " records, %u counted, %u visits, %.3f s (%.0f lines per second)\n"
                    "analysis alone: %.1f ns per hit (classification, filters, visitor, visit, totals)\n"
                    "allocations in the second half of the direct loop: %" PRIu64 "\n",
                    analysed, hits, visits, roadSeconds, static_cast<double>(analysed) / roadSeconds,
                    (roadSeconds - readSeconds) * 1e9 / static_cast<double>(analysed ? analysed : 1),
                    steadyAllocations);
    if (exports)
        std::printf("exports and FIFO: %" PRIu64 " records, %u counted, %.3f s (%.0f lines per second)\n"
                    "summary: %.3f s\n",
                    plain.peeked, plain.hits, plain.seconds, static_cast<double>(plain.peeked) / plain.seconds,
                    plain.summarySeconds);
    if (direct && exports)
        std::printf("exports against the direct loop: %+.1f%%\n", (plain.seconds / roadSeconds - 1.0) * 100.0);
    if (dns) {
        std::printf("resolver: %s, 32 look-up threads\n"
                    "first run with look-ups: %" PRIu64 " records, %" PRIu64 " look-ups, %.3f s (%.0f lines per second)\n"
                    "second run, names from the cache: %" PRIu64 " records, %u counted, %" PRIu64
                    " look-ups, %.3f s (%.0f lines per second)\n",
                    system ? "C library (NSS_WRAPPER_HOSTS)" : "table in the process", filling.peeked, firstLookups,
                    filling.seconds, static_cast<double>(filling.peeked) / filling.seconds, cached.peeked,
                    cached.hits, secondLookups, cached.seconds, static_cast<double>(cached.peeked) / cached.seconds);
        if (exports)
            std::printf("names from the cache against no look-ups: %.2f of the rate\n", plain.seconds / cached.seconds);
    }
    std::printf("peak memory: %ld KB\n", usage.ru_maxrss);
    bool directOk = !direct || (analysed == records && failed == 0 && hits == records);
    bool exportsOk = !exports || (plain.peeked == records && plain.hits == records);
    bool dnsOk = !dns || (cached.peeked == records && cached.hits == records && secondLookups == 0);
    return directOk && exportsOk && dnsOk ? 0 : 2;
}
