// bench_junk: a log with junk lines scattered through it, beside the same
// log clean. Junk must cost about what a record costs: searching and reading
// the junky log should stay within 10% of the clean one.
//
//   bench_junk [RECORDS] [--junk PERCENT] [--phase read|search|all] [--only clean|junky] [--keep DIR]
//
// Writes two combined logs of RECORDS records (default 1,000,000), one
// record per second: a clean one, and one with PERCENT junk lines (default
// 10: one junk line per ten records on average) scattered between the
// records at random. The junk is of four kinds in equal parts: a lone "x",
// printable garbage, a record cut short before its request, and a run of
// control and high-bit bytes. Then, for each log:
//   read    every record, as the sequential log reader of a report run
//           reads them (window 32768), checking that every record came;
//   search  the first and last records, then 200 time-range searches of an
//           hour each spread over the log, checking every answer.
// Prints wall times per log (each phase run once on the clean log to warm
// the page cache, then timed on both), the junky/clean ratio and
// nanoseconds per record or search. For instructions, run one phase on one
// log under callgrind, collecting inside the phase only, once per log:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*RunPhase*'
//       bench_junk 100000 --phase read --only junky
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "bench/BenchLog.h"
#include "foundation/Engine.h"
#include "logsource/LogFile.h"
#include "logsource/LogFormat.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/zanrec.h"

using namespace zan;

namespace {

constexpr long kStart = 1431856800;  // 2015-05-17 10:00:00 UTC
constexpr int kSearches = 200;

// Copies the clean log, adding after each record a junk line with the given
// chance. Answers the number of junk lines, or -1.
long WriteJunkyLog(const std::string& clean, const std::string& path, double chance) {
    FILE* in = std::fopen(clean.c_str(), "r");
    FILE* out = std::fopen(path.c_str(), "w");
    if (!in || !out) {
        if (in) std::fclose(in);
        if (out) std::fclose(out);
        return -1;
    }
    std::mt19937_64 rng(19);
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    long junk = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, in)) {
        std::fputs(line, out);
        if (coin(rng) >= chance) continue;
        ++junk;
        size_t length = std::strlen(line);
        switch (rng() % 4) {
            case 0:
                std::fputs("x\n", out);
                break;
            case 1: {  // printable garbage (none that makes a user agent or referrer line)
                static const char kGarbage[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .:=_\"";
                size_t n = 20 + rng() % 100;
                for (size_t i = 0; i < n; ++i) std::fputc(kGarbage[rng() % (sizeof kGarbage - 1)], out);
                std::fputc('\n', out);
                break;
            }
            case 2: {  // a record cut short before its request
                const char* quote = std::strchr(line, '"');
                size_t before = quote ? static_cast<size_t>(quote - line) : length / 3;
                std::fwrite(line, 1, 1 + rng() % before, out);
                std::fputc('\n', out);
                break;
            }
            default: {  // control and high-bit bytes
                size_t n = 10 + rng() % 60;
                for (size_t i = 0; i < n; ++i) {
                    int c = static_cast<int>(rng() % 64);
                    std::fputc(c < 32 ? (c == '\n' || c == '\r' ? 1 : c) : 128 + c, out);
                }
                std::fputc('\n', out);
                break;
            }
        }
    }
    bool ok = !std::ferror(in);
    std::fclose(in);
    return std::fclose(out) == 0 && ok ? junk : -1;
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads every record of the log; answers how many came.
long ReadAll(const std::string& path) {
    LogFile* log = LogFile_New();
    if (!log || !LogFile_Open(log, path.c_str(), 0, kLogAccessSequential)) {
        LogFile_Free(log);
        return -1;
    }
    ZanRecord* record = ZanRecord_Alloc();
    long records = 0;
    uint64_t offset = 0;
    while (offset < log->size) {
        uint64_t next = offset;
        if (ParseNextLogRecord(log, offset, record, &next, 32768, 0) == kRecordReady) ++records;
        if (next <= offset) break;
        offset = next;
    }
    ZanRecord_Free(record);
    LogFile_Free(log);
    return records;
}

// The first and last records and the searches; answers whether every answer
// was right.
bool SearchAll(const std::string& path, long records) {
    LogFile* log = LogFile_New();
    if (!log || !LogFile_Open(log, path.c_str(), 0, kLogAccessRandom)) {
        LogFile_Free(log);
        return false;
    }
    bool ok = true;
    ZanRecord* record = nullptr;
    uint64_t offset = 0;
    if (!LogFile_ReadFirstRecord(log, &record, &offset) || record->tTime != kStart) ok = false;
    if (record) ZanRecord_Free(record);
    record = nullptr;
    if (!LogFile_ReadLastRecord(log, &record, &offset) || record->tTime != kStart + records - 1) ok = false;
    if (record) ZanRecord_Free(record);
    for (int i = 0; i < kSearches; ++i) {
        uint32_t from = static_cast<uint32_t>(kStart + (records - 3600) / kSearches * i);
        uint32_t to = from + 3599;
        uint64_t rangeStart = 0, rangeEnd = 0;
        uint32_t firstTime = 0, lastTime = 0;
        if (!LogFile_FindTimeRange(log, from, to, &rangeStart, &rangeEnd, &firstTime, &lastTime, nullptr, nullptr) ||
            firstTime != from || lastTime != to)
            ok = false;
    }
    LogFile_Free(log);
    return ok;
}

// One phase over one log (the name callgrind's --toggle-collect matches).
__attribute__((noinline)) double RunPhase(const std::string& phase, const std::string& path, long records,
                                          bool* ok) {
    auto start = std::chrono::steady_clock::now();
    if (phase == "read")
        *ok = ReadAll(path) == records;
    else
        *ok = SearchAll(path, records);
    return Since(start);
}

}  // namespace

int main(int argc, char** argv) {
    long records = 1000000;
    double percent = 10;
    std::string phase = "all", only, keep;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--junk") == 0 && i + 1 < argc)
            percent = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--phase") == 0 && i + 1 < argc)
            phase = argv[++i];
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
            keep = argv[++i];
        else
            records = std::atol(argv[i]);
    }
    if (records < 3600 || (phase != "read" && phase != "search" && phase != "all") ||
        (!only.empty() && only != "clean" && only != "junky")) {
        std::fprintf(stderr, "usage: bench_junk [RECORDS >= 3600] [--junk PERCENT] [--phase read|search|all] "
                             "[--only clean|junky] [--keep DIR]\n");
        return 2;
    }
    std::string folder = keep.empty() ? "/tmp/bench_junk_" + std::to_string(::getpid()) + "_" : keep + "/";
    std::string clean = folder + "clean.log", junky = folder + "junky.log";
    long junk = -1;
    if (WriteBenchLog(clean, records, kStart, 1)) junk = WriteJunkyLog(clean, junky, percent / 100);
    if (junk < 0) {
        std::fprintf(stderr, "bench_junk: cannot write the logs in %s\n", folder.c_str());
        return 1;
    }
    ::setenv("TZ", "UTC", 1);
    SetSuccessReturnCodes("");
    TheEngine().ReplaceDefaultLabels("Unresolved", "Unknown", "Unknown");

    std::printf("records: %ld; junk lines: %ld (%.1f%%)\n", records, junk, 100.0 * junk / records);
    int status = 0;
    for (const char* name : {"read", "search"}) {
        if (phase != "all" && phase != name) continue;
        bool cleanOk = false, junkyOk = false;
        double per = std::strcmp(name, "read") == 0 ? records : kSearches;
        const char* item = per == records ? "record" : "search";
        if (!only.empty()) {
            // One log alone, for callgrind.
            bool ok = false;
            double seconds = RunPhase(name, only == "clean" ? clean : junky, records, &ok);
            if (!ok) status = 3;
            std::printf("%-6s %s %8.3f s (%7.1f ns per %s)%s\n", name, only.c_str(), seconds, seconds * 1e9 / per,
                        item, ok ? "" : "  ANSWERS WRONG");
            continue;
        }
        // Warm the page cache and the record pool once, then time.
        RunPhase(name, clean, records, &cleanOk);
        double cleanSeconds = RunPhase(name, clean, records, &cleanOk);
        double junkySeconds = RunPhase(name, junky, records, &junkyOk);
        if (!cleanOk || !junkyOk) status = 3;
        std::printf("%-6s clean %8.3f s (%7.1f ns per %s)  junky %8.3f s (%7.1f ns per %s)  junky/clean %.3f%s\n",
                    name, cleanSeconds, cleanSeconds * 1e9 / per, item, junkySeconds, junkySeconds * 1e9 / per, item,
                    junkySeconds / cleanSeconds, cleanOk && junkyOk ? "" : "  ANSWERS WRONG");
    }
    ZanRecord_FreePool();
    if (keep.empty()) {
        ::unlink(clean.c_str());
        ::unlink(junky.c_str());
    }
    return status;
}
