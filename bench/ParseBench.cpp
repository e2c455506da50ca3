// bench_parse: the line reader and the Common parser on one core.
//
//   bench_parse [LINES] [--keep FILE]
//
// Writes a combined log of LINES lines (default 1,000,000) to a temporary
// file (or FILE), reads it back record by record as the sequential log
// reader does, and reports lines per second, megabytes per second and the
// peak memory of the process. Each run also checks that every line became a
// record. For instructions per line:
//   valgrind --tool=callgrind bench_parse 100000
#include <sys/resource.h>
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

// A combined log with varied hosts, URLs, statuses, referrers and agents,
// one second per line.
bool WriteLog(const std::string& path, long lines) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) return false;
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* kAgents[] = {
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36",
        "Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0",
        "curl/7.88.1",
        "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
    };
    static const char* kPaths[] = {"/index.html", "/images/logo.png", "/search?q=widgets&page=2",
                                   "/products/item%2042.html", "/css/site.css", "/blog/2015/05/17/post"};
    static const int kStatus[] = {200, 200, 200, 304, 404, 301, 200, 206};
    long t = 1431856800;  // 2015-05-17 10:00:00
    for (long i = 0; i < lines; ++i, ++t) {
        time_t tt = t;
        struct tm f;
        gmtime_r(&tt, &f);
        std::fprintf(out,
                     "10.%ld.%ld.%ld - - [%02d/%s/%04d:%02d:%02d:%02d +0000] \"GET %s HTTP/1.1\" %d %ld "
                     "\"http://www.example.com/page%ld.html\" \"%s\"\n",
                     (i >> 16) & 255, (i >> 8) & 255, i & 255, f.tm_mday, kMonths[f.tm_mon], f.tm_year + 1900,
                     f.tm_hour, f.tm_min, f.tm_sec, kPaths[i % 6], kStatus[i % 8], (i * 7919) % 200000, i % 97,
                     kAgents[i % 4]);
    }
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    long lines = 1000000;
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
            keep = argv[++i];
        else
            lines = std::atol(argv[i]);
    }
    std::string path = keep.empty() ? "/tmp/bench_parse_" + std::to_string(::getpid()) + ".log" : keep;
    if (!WriteLog(path, lines)) {
        std::fprintf(stderr, "bench_parse: cannot write %s\n", path.c_str());
        return 1;
    }
    ::setenv("TZ", "UTC", 1);
    SetSuccessReturnCodes("");
    // As a registration leaves them.
    TheEngine().DefaultDomain = "Unresolved";
    TheEngine().DefaultOrgType = "Unknown";
    TheEngine().DefaultCountry = "Unknown";

    LogFile* log = LogFile_New();
    if (!log || !LogFile_Open(log, path.c_str(), 0, kLogAccessSequential)) {
        std::fprintf(stderr, "bench_parse: cannot open %s\n", path.c_str());
        return 1;
    }
    ZanRecord* record = ZanRecord_Alloc();
    uint64_t records = 0, offset = 0, checksum = 0;
    auto start = std::chrono::steady_clock::now();
    while (offset < log->size) {
        uint64_t next = offset;
        int result = ParseNextLogRecord(log, offset, record, &next, 32768, 0);
        if (result == kRecordReady) {
            ++records;
            checksum += record->tTime + record->dwBytes;
        }
        if (next <= offset) break;
        offset = next;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uint64_t bytes = log->size;
    ZanRecord_Free(record);
    LogFile_Free(log);
    ZanRecord_FreePool();
    if (keep.empty()) ::unlink(path.c_str());

    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("lines: %ld\nrecords: %" PRIu64 "\nseconds: %.3f\nlines per second: %.0f\nMB per second: %.1f\n"
                "peak memory: %ld KB\nchecksum: %" PRIu64 "\n",
                lines, records, seconds, static_cast<double>(records) / seconds,
                static_cast<double>(bytes) / seconds / 1e6, usage.ru_maxrss, checksum);
    return records == static_cast<uint64_t>(lines) ? 0 : 2;
}
