// bench_realtime: the incremental update of a results database against a
// full analysis of the same logs, and a realtime report from the stored days.
//
//   bench_realtime [LINES] [DAYS] [all|update|direct] [--shop|--shop-log]
//
// Writes a combined log of LINES lines (default 1,000,000) spread evenly over
// DAYS UTC days (default 30) from 2015-05-01; clients come in runs of eight
// hits (a short visit) from 100,000 addresses. A profile names it, with a
// results database in files and its realtime analysis on. Then:
//   1. the days are stored one by one: ZAN_UpdateRealtime until it says
//      nothing more is to be added (each call stores or closes one day; the
//      last day stays partial);
//   2. one more day's lines (LINES / DAYS) are appended to the log and the
//      update is called again until it is done: this closes the day that was
//      partial and stores the new one — the cost of keeping the database
//      current for a day;
//   3. a realtime report over the DAYS + 1 stored days: ZAN_Cre8Report for
//      the range, then ZAN_DoRealtime (periods brought up to date, each
//      stored day read and merged, tables sorted) with a report engine that
//      only walks the tables;
//   4. a direct run over the same DAYS + 1 days of the log: ZAN_Cre8Report,
//      ZAN_PeekReport until done, then ZAN_DoSummary (timed apart).
// Prints the wall time of each (with the process's cpu time for the update
// and the direct run: on a busy machine it depends less on the other
// programs; the update's wall time also waits for its files to reach the
// disk), the appended day's update as a share of the direct run's analysis
// (the aim: at most 5%), and the peak memory after each step (the process's
// high-water mark, so a step shows only what it raised).
// "update" leaves out 4; "direct" does 4 alone, on the whole log written at
// once, so that its own peak memory shows.
//
// With QV_BENCH_KEEP=DIR in the environment the bench's folder (the log,
// the profile and its results database) is copied to DIR before it is
// removed, so that the stored files of two builds can be compared.
//
// --shop writes the query log of bench/BenchQueries.h instead (every URL
// with a query string) and sets up a shop's analyses: the commerce settings
// of bench/BenchCommerce.h (thirty products, two campaigns) and the twenty
// query profiles (ten of them two-parameter tables), all included by the
// profile; the stored days then carry the commerce and two-parameter
// blocks. --shop-log writes the same log without them, the run to compare
// with.
//
// The stream build (bench_realtime_stream) does the same with the
// streaming-media engine over the benchmark stream log of bench/
// BenchStreamLog.h (a media server's W3C log, clients in the same runs of
// eight hits): the realtime report is ZAN_StreamRun_Realtime on a run made
// for the range, the direct run is ended by ZAN_StreamRun_Finish (timed
// apart, as the summary). --shop and --shop-log are not taken there.
//
// Instructions: run under callgrind collecting one step, e.g. with 100,000
// lines,
//   valgrind --tool=callgrind --toggle-collect='*AppendedDayUpdate*' bench_realtime 100000 30 update
//   valgrind --tool=callgrind --toggle-collect='*FullReanalysis*' bench_realtime 100000 30 direct
//   valgrind --tool=callgrind --toggle-collect='*RealtimeReportPass*' bench_realtime 100000 30 update
// and divide by the records printed.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#if ZAN_FLAVOR_STREAM
#include "streamanalysis/StreamAnalysisContext.h"
#else
#include "webanalysis/AnalysisContext.h"
#endif
#include "analysis/ReportRun.h"
#include "analysis/ReportTableDescriptors.h"
#include "bench/BenchCommerce.h"
#include "bench/BenchLog.h"
#include "bench/BenchQueries.h"
#include "bench/BenchStreamLog.h"
#include "foundation/Engine.h"
#include "logsource/FileInfo.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/ProfileLogScan.h"
#include "logsource/SummaryError.h"
#include "logsource/zanrec.h"
#include "profile/AnalysisProfile.h"
#include "zanthor/Filters.h"
#include "zanthor/ProfileSet.h"
#include "zanthor/ReportRun.h"
#include "zanthor/ServerList.h"
#if ZAN_FLAVOR_STREAM
#include "streamanalysis/StreamRunAnalysis.h"
#include "zanthor/StreamAnalyzeRun.h"
#endif

using namespace zan;

// The measured steps stay functions of their own, never inlined or cloned:
// callgrind collects by their names.
#if defined(__clang__)
#define BENCH_STEP __attribute__((noinline))
#else
#define BENCH_STEP __attribute__((noipa))
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = Flavor::kStream ? "bench_realtime_stream" : "bench_realtime";
constexpr long kFirstDay = 1430438400;  // 2015-05-01 00:00:00 UTC
constexpr long kDay = 86400;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// User and system time of the process so far: on a busy machine the share
// of the CPU, unlike the wall time, does not depend on the other programs.
double CpuSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

long PeakKilobytes() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Lines first..first+count-1 of the benchmark log, `perDay` lines a day,
// appended to path.
// With queries the lines are those of the query log.
bool AppendLines(const std::string& path, long first, long count, long perDay, bool queries) {
    FILE* out = std::fopen(path.c_str(), "a");
    if (!out) return false;
    if (Flavor::kStream && first == 0) std::fputs(kBenchStreamHeader, out);
    for (long i = first; i < first + count; ++i) {
        time_t t = kFirstDay + (i / perDay) * kDay + (i % perDay) * kDay / perDay;
        // Clients come in runs of 8 hits from 100,000 addresses.
        if (Flavor::kStream)
            PutBenchStreamLine(out, i, t, ((i / 8) * 7919) % 100000, i / 8);
        else if (queries)
            PutBenchQueryLine(out, i, t, ((i / 8) * 7919) % 100000, i / 8);
        else
            PutBenchLine(out, i, t, ((i / 8) * 7919) % 100000, i / 8);
    }
    return std::fclose(out) == 0;
}

// The update called until it says it is done; false on a failure.
struct UpdateCalls {
    int calls = 0;
    double seconds = 0, cpu = 0;
};
bool UpdateUntilDone(AnalysisProfile* profile, UpdateCalls* calls) {
    ZanRealtimeHost host{};
    host.UpdateEnabled = 1;
    auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    for (;;) {
        int32_t result = ZAN_UpdateRealtime(&host, profile, nullptr);
        ++calls->calls;
        if (result != REALTIME_UPDATE_ADDED && result != REALTIME_UPDATE_NOTHING_NEW) {
            std::fprintf(stderr, "%s: update answered %d: %s\n", kProgram, result, LastSummaryError().c_str());
            return false;
        }
        if (result == REALTIME_UPDATE_NOTHING_NEW || profile->RealtimeNothingAdded) break;
    }
    calls->seconds = SecondsSince(start);
    calls->cpu = CpuSeconds() - cpu;
    return true;
}

BENCH_STEP bool StoreDayByDay(AnalysisProfile* profile, UpdateCalls* calls) {
    return UpdateUntilDone(profile, calls);
}

BENCH_STEP bool AppendedDayUpdate(AnalysisProfile* profile, UpdateCalls* calls) {
    return UpdateUntilDone(profile, calls);
}

// Every report table wanted.
void EnableEveryTable() {
#if ZAN_FLAVOR_STREAM
    EnableAllTables();
#else
    for (ReportTableDescriptor& d : TheReportTableDescriptors()) d.enabled = 1;
#endif
}

ZanReportRun* MakeRun(AnalysisProfile* profile, uint32_t from, uint32_t to) {
    AnalysisProfile_ScanLogFiles(nullptr, profile, &profile->Servers);
    EnableEveryTable();
    uint16_t status = 0;
    ZanReportRun* run = ZAN_Cre8Report(nullptr, profile, nullptr, nullptr, nullptr, 0, 0, from, to,
                                       ZAN_REPORT_MODE_ANALYSE, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, &status);
    if (!run) std::fprintf(stderr, "%s: ZAN_Cre8Report made no run (status %u)\n", kProgram, status);
    EnableEveryTable();
    return run;
}

// The report engine of the realtime report: walks the tables' rows.
uint64_t gReportRows = 0;
uint32_t gReportHits = 0;
int32_t WalkTables(const char*, const char*, const char*, const char*, const char*, ZanReportRun* hostRun, void*,
                   void*, void*) {
    const ReportRun* run = reinterpret_cast<const ReportRun*>(hostRun);
    if (!run || !run->analysis) return 1;
    const TemplateTables& t = run->analysis->templateTables;
    for (uint32_t n = 0; n < t.tableCount && t.tables; ++n) gReportRows += t.tables[n].items.size();
    for (uint32_t hits : t.hitsBySlot) gReportHits += hits;
    return 0;
}

#if ZAN_FLAVOR_STREAM
// The stored days merged into the run, then its tables walked as the
// report engine would.
BENCH_STEP uint16_t RealtimeReportPass(ZanReportRun* run) {
    const int32_t result = ZAN_StreamRun_Realtime(run, 0, nullptr);
    if (result != ZAN_STREAM_REALTIME_DONE) return static_cast<uint16_t>(result);
    return static_cast<uint16_t>(WalkTables(nullptr, nullptr, nullptr, nullptr, nullptr, run, nullptr, nullptr, nullptr));
}
constexpr uint16_t kRealtimeDone = ZAN_STREAM_REALTIME_DONE;
#else
BENCH_STEP uint16_t RealtimeReportPass(ZanReportRun* run) {
    return ZAN_DoRealtime(run, 0, nullptr, nullptr, nullptr, &WalkTables);
}
constexpr uint16_t kRealtimeDone = ZAN_REALTIME_DONE;
#endif

struct DirectRun {
    uint64_t records = 0;
    uint32_t hits = 0;
    double seconds = 0, cpu = 0, summarySeconds = 0;
};
BENCH_STEP bool FullReanalysis(AnalysisProfile* profile, uint32_t from, uint32_t to, DirectRun* out) {
    auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    ZanReportRun* run = MakeRun(profile, from, to);
    if (!run) return false;
    uint16_t flag = 0;
    while (ZAN_PeekReport(run, nullptr, &flag) != ZAN_REPORT_DONE) out->records += flag;
    out->seconds = SecondsSince(start);
    out->cpu = CpuSeconds() - cpu;
    const ReportRun* inside = reinterpret_cast<const ReportRun*>(run);
    if (inside->analysis)
        for (uint32_t n : inside->analysis->templateTables.hitsBySlot) out->hits += n;
    start = std::chrono::steady_clock::now();
#if ZAN_FLAVOR_STREAM
    ZAN_StreamRun_Finish(run);
#else
    ZAN_DoSummary(run, nullptr, nullptr, nullptr);
#endif
    out->summarySeconds = SecondsSince(start);
    ZAN_CloseReport(run, 0);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    long days = argc > 2 ? std::atol(argv[2]) : 30;
    std::string which = argc > 3 ? argv[3] : "all";
    const std::string shopArg = argc > 4 ? argv[4] : "";
    const bool shop = shopArg == "--shop", queryLog = shop || shopArg == "--shop-log";
    if (lines < 1000 || days < 2 || days > 300 || lines / days < 10 ||
        (which != "all" && which != "update" && which != "direct") || argc > 5 ||
        (!shopArg.empty() && (!queryLog || Flavor::kStream))) {
        std::fprintf(stderr, "usage: %s [LINES (1000 or more)] [DAYS (2 to 300)] [all|update|direct]%s\n", kProgram,
                     Flavor::kStream ? "" : " [--shop|--shop-log]");
        return 1;
    }
    const bool stored = which != "direct", direct = which != "update";
    const long perDay = lines / days;
    lines = perDay * days;

    fs::path folder = fs::temp_directory_path() / (std::string(kProgram) + "_" + std::to_string(::getpid()));
    fs::create_directories(folder / "app" / Flavor::kModuleFolder / "datfiles");
    fs::create_directories(folder / "data");
    // The report definition groups its sections by the chapters of
    // chapters.txt; the bench names none.
    if (FILE* chapters = std::fopen((folder / "app" / Flavor::kModuleFolder / "datfiles" / "chapters.txt").c_str(), "wb"))
        std::fclose(chapters);
    std::string strings = (folder / "strings.txt").string();
    if (FILE* text = std::fopen(strings.c_str(), "w")) {
        std::fputs("5614=No Domain\n5615=No Type\n5616=No Country\n5628=Jan\n5629=Feb\n5630=Mar\n5631=Apr\n5632=May\n"
                   "5633=Jun\n5634=Jul\n5635=Aug\n5636=Sep\n5637=Oct\n5638=Nov\n5639=Dec\n",
                   text);
        std::fclose(text);
    }
    if (shop && (!WriteBenchCommerceSettings((folder / "app").string(), false) ||
                 !WriteBenchQueryProfiles((folder / "app").string()))) {
        std::fprintf(stderr, "%s: cannot write the shop's settings\n", kProgram);
        return 1;
    }
    ::setenv("TZ", "UTC", 1);
    SetSuccessReturnCodes("");
    Engine& engine = TheEngine();
    engine.ReplaceDefaultLabels("Unresolved", "Unknown", "Unknown");
    engine.InitApplicationPath((folder / "app").string().c_str());
    std::string data = (folder / "data").string() + "/";
    Registration registration;
    registration.dataFolder = data.c_str();
    registration.stringFile = strings.c_str();
    uint16_t slot = engine.Register(registration);

    AnalysisProfile* profile = AnalysisProfile_New();
    std::snprintf(profile->Name, sizeof profile->Name, "00000001");
    if (Flavor::kStream) std::snprintf(profile->Description, sizeof profile->Description, "Realtime bench");
    profile->FleetbaseFlag = 1;
    profile->RealtimeAnalysis = 1;
    std::string log = (folder / "access.log").string();
    ServerList_AddServer(&profile->Servers, "www", log.c_str(), "", "");
#if !ZAN_FLAVOR_STREAM
    if (shop) {
        FilterStringToStruct("*", &profile->IncludeQueries, 1);
        FilterStringToStruct("*", &profile->IncludeAdCampaigns, 1);
        FilterStringToStruct("*", &profile->IncludeProducts, 1);
        FilterStringToStruct("*", &profile->IncludeProductCategories, 1);
    }
#endif
    const uint32_t from = static_cast<uint32_t>(kFirstDay);
    const uint32_t to = static_cast<uint32_t>(kFirstDay + (days + 1) * kDay - 1);

    UpdateCalls storing, appended;
    uint16_t realtimeStatus = 0xFFFF;
    double realtimeSeconds = 0;
    long storedPeak = 0, appendedPeak = 0, realtimePeak = 0, directPeak = 0;
    bool ok = true;
    if (stored) {
        if (!AppendLines(log, 0, lines, perDay, queryLog)) {
            std::fprintf(stderr, "%s: cannot write %s\n", kProgram, log.c_str());
            return 1;
        }
        // 1. Day by day.
        ok = StoreDayByDay(profile, &storing);
        storedPeak = PeakKilobytes();
        // 2. One more day appended; written later than the log was, as an
        // append some time after is.
        auto written = fs::last_write_time(log);
        ok = ok && AppendLines(log, lines, perDay, perDay, queryLog);
        fs::last_write_time(log, written + std::chrono::seconds(5));
        ok = ok && AppendedDayUpdate(profile, &appended);
        appendedPeak = PeakKilobytes();
        // 3. The realtime report over every stored day.
        if (ok) {
            auto start = std::chrono::steady_clock::now();
            ZanReportRun* run = MakeRun(profile, from, to);
            if (run) realtimeStatus = RealtimeReportPass(run);
            // The stream engine's realtime run stays the host's run until
            // it is closed.
            if (Flavor::kStream && run) ZAN_CloseReport(run, 0);
            realtimeSeconds = SecondsSince(start);
            if (realtimeStatus != kRealtimeDone) {
                std::fprintf(stderr, "%s: the realtime report answered %u: %s\n", kProgram, realtimeStatus,
                             LastSummaryError().c_str());
                ok = false;
            }
        }
        realtimePeak = PeakKilobytes();
    } else if (!AppendLines(log, 0, lines + perDay, perDay, queryLog)) {
        std::fprintf(stderr, "%s: cannot write %s\n", kProgram, log.c_str());
        return 1;
    }
    // 4. The direct run over the same days.
    DirectRun full;
    if (direct && ok) {
        ok = FullReanalysis(profile, from, to, &full);
        directPeak = PeakKilobytes();
    }

    FileInfo_CloseAll(&profile->LogFiles);
    AnalysisProfile_Free(profile);
    ZanRecord_FreePool();
    if (slot != 0xFFFF) engine.DeRegister(slot);
    std::error_code ignored;
    if (const char* keep = std::getenv("QV_BENCH_KEEP"); keep && *keep) {
        fs::copy(folder, keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ignored);
        if (ignored) std::fprintf(stderr, "%s: cannot copy its folder to %s\n", kProgram, keep);
    }
    fs::remove_all(folder, ignored);

    const long total = lines + perDay;
    std::printf("log: %ld lines over %ld days (%ld a day), then %ld more for day %ld\n", lines, days, perDay, perDay,
                days + 1);
    if (stored) {
        std::printf("stored day by day:      %3d calls  %8.3f s (cpu %7.3f s, %.1f ms a day)  peak %ld KB\n", storing.calls,
                    storing.seconds, storing.cpu, storing.seconds * 1e3 / static_cast<double>(days), storedPeak);
        std::printf("appended day's update:  %3d calls  %8.3f s (cpu %7.3f s)  peak %ld KB\n", appended.calls,
                    appended.seconds, appended.cpu, appendedPeak);
        std::printf("realtime report, %ld days:   %8.3f s (%" PRIu64 " rows, %u hits)  peak %ld KB\n", days + 1,
                    realtimeSeconds, gReportRows, gReportHits, realtimePeak);
    }
    if (direct && ok)
        std::printf("direct run, %ld days:        %8.3f s (cpu %7.3f s; %" PRIu64 " records, %u counted; summary %.3f s)  "
                    "peak %ld KB\n",
                    days + 1, full.seconds, full.cpu, full.records, full.hits, full.summarySeconds, directPeak);
    if (stored && direct && ok)
        std::printf("appended day's update against the direct run: %.2f%% of the wall time, %.2f%% of the cpu time "
                    "(aim: at most 5%%)\n",
                    appended.seconds / full.seconds * 100.0, appended.cpu / full.cpu * 100.0);
    // The last day stays partial: its records up to a second before the
    // log's last one are stored.
    bool counted = (!stored || (gReportHits <= static_cast<uint32_t>(total) &&
                                gReportHits + 8 >= static_cast<uint32_t>(total))) &&
                   (!direct || full.hits == static_cast<uint32_t>(total));
    if (ok && !counted) std::fprintf(stderr, "%s: the hits counted are not the %ld lines\n", kProgram, total);
    return ok && counted ? 0 : 2;
}
