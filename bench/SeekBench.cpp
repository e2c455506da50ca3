// bench_seek: time searches in a large log.
//
//   bench_seek [MEGABYTES] [--keep FILE]
//
// Writes a common log of about MEGABYTES megabytes (default 1024), one
// record per second, to a temporary file (or FILE), then times the first-
// and last-record reads and a series of time-range searches spread over
// the log, checking each answer against the record times it must give.
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/Engine.h"
#include "logsource/LogFile.h"
#include "logsource/LogFormat.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/zanrec.h"

using namespace zan;

namespace {

constexpr long kStart = 1431856800;  // 2015-05-17 10:00:00 UTC

// Lines of the log until it holds `bytes`; answers the number of lines.
long WriteLog(const std::string& path, uint64_t bytes) {
    // Opening with "w" empties any file already at the path, so a file named with --keep is
    // replaced.
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) return -1;
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* kPaths[] = {"/index.html", "/images/logo.png", "/search?q=widgets&page=2",
                                   "/products/item%2042.html", "/css/site.css", "/blog/2015/05/17/post"};
    uint64_t written = 0;
    long i = 0;
    // The size is tested before each line, so the log ends with a whole record and can pass the
    // target by part of one line.
    for (; written < bytes; ++i) {
        time_t tt = kStart + i;
        struct tm f;
        gmtime_r(&tt, &f);
        int n = std::fprintf(out, "10.%ld.%ld.%ld - - [%02d/%s/%04d:%02d:%02d:%02d +0000] \"GET %s HTTP/1.1\" 200 %ld\n",
                             (i >> 16) & 255, (i >> 8) & 255, i & 255, f.tm_mday, kMonths[f.tm_mon], f.tm_year + 1900,
                             f.tm_hour, f.tm_min, f.tm_sec, kPaths[i % 6], (i * 7919) % 200000);
        if (n < 0) break;
        written += static_cast<uint64_t>(n);
    }
    // Output is buffered, so a full disk may show only when fclose flushes the rest; the count is
    // answered only if that succeeds.
    return std::fclose(out) == 0 ? i : -1;
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Exits with 0 when the answers match, 1 when the log cannot be written or opened, and 2 when an
// answer is wrong.
int main(int argc, char** argv) {
    uint64_t megabytes = 1024;
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
            keep = argv[++i];
        else
            megabytes = std::strtoull(argv[i], nullptr, 10);
    }
    // The process id keeps runs at the same time from sharing a temporary file.
    std::string path = keep.empty() ? "/tmp/bench_seek_" + std::to_string(::getpid()) + ".log" : keep;
    auto writeStart = std::chrono::steady_clock::now();
    long lines = WriteLog(path, megabytes << 20);
    // Zero lines also ends here, as when MEGABYTES is 0 or not a number.
    if (lines <= 0) {
        std::fprintf(stderr, "bench_seek: cannot write %s\n", path.c_str());
        if (keep.empty()) ::unlink(path.c_str());
        return 1;
    }
    double writeSeconds = Since(writeStart);
    ::setenv("TZ", "UTC", 1);
    SetSuccessReturnCodes("");
    TheEngine().ReplaceDefaultLabels("Unresolved", "Unknown", "Unknown");

    int status = 0;
    LogFilePtr owner(LogFile_New());
    LogFile* log = owner.get();
    if (!log || !LogFile_Open(log, path.c_str(), 0, kLogAccessRandom)) {
        std::fprintf(stderr, "bench_seek: cannot open %s\n", path.c_str());
        if (keep.empty()) ::unlink(path.c_str());
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    ZanRecord* record = nullptr;
    uint64_t offset = 0;
    // Both start at 0, so a failed read cannot match the expected times and is counted as a wrong
    // answer.
    uint32_t first = 0, last = 0;
    if (LogFile_ReadFirstRecord(log, &record, &offset)) {
        first = record->tTime;
        ZanRecord_Free(record);
    }
    if (LogFile_ReadLastRecord(log, &record, &offset)) {
        last = record->tTime;
        ZanRecord_Free(record);
    }
    double endsSeconds = Since(start);
    // With one record per second, line i has time kStart + i, so the last of 3 lines is at kStart
    // + 2.
    if (first != kStart || last != kStart + lines - 1) status = 2;

    const int kSearches = 200;
    start = std::chrono::steady_clock::now();
    // Leaving out 3600 lines keeps the last window inside the log: 1003600 lines give steps of
    // 5000, and search 199 covers seconds 995000 to 998599.
    for (int i = 0; i < kSearches; ++i) {
        // An hour somewhere inside the log.
        uint32_t from = static_cast<uint32_t>(kStart + (lines - 3600) / kSearches * i);
        uint32_t to = from + 3599;
        uint64_t rangeStart = 0, rangeEnd = 0;
        uint32_t firstTime = 0, lastTime = 0;
        // A record exists for each second, so the times found must equal both bounds exactly. A
        // mismatch does not stop the loop, so the average still covers 200 searches.
        if (!LogFile_FindTimeRange(log, from, to, &rangeStart, &rangeEnd, &firstTime, &lastTime, nullptr, nullptr) ||
            firstTime != from || lastTime != to)
            status = 2;
    }
    double searchSeconds = Since(start);
    uint64_t size = log->size;
    ZanRecord_FreePool();
    // The log is still open here; unlink removes only the name, and the system frees the data once
    // the file is closed.
    if (keep.empty()) ::unlink(path.c_str());

    std::printf("log: %" PRIu64 " bytes, %ld lines (written in %.1f s)\nfirst and last record: %.3f ms\n"
                "time-range searches: %d, %.3f ms each\n%s\n",
                size, lines, writeSeconds, endsSeconds * 1e3, kSearches, searchSeconds * 1e3 / kSearches,
                status == 0 ? "answers checked: ok" : "answers checked: WRONG");
    return status;
}
