// bench_merge: a profile's log list read as one time-ordered stream.
//
//   bench_merge [LINES] [FILES]
//
// Writes FILES combined logs (default 4) of LINES lines in all (default
// 1,000,000) whose records interleave in time, builds the log list of a
// profile naming them, scans their times twice (the second scan is answered
// by the time cache) and reads the merged stream of the whole span. Reports
// records per second of the stream, the time of both scans and the peak
// memory of the process; checks that every record came out, in time order.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchLog.h"
#include "foundation/ConfigCache.h"
#include "foundation/Engine.h"
#include "logsource/FileInfo.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/zanrec.h"
#include "profile/AnalysisProfile.h"
#include "zanthor/ServerList.h"

using namespace zan;

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    long files = argc > 2 ? std::atol(argv[2]) : 4;
    if (lines < 1 || files < 1 || files > 64) {
        std::fprintf(stderr, "usage: bench_merge [LINES] [FILES (1-64)]\n");
        return 1;
    }
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / ("bench_merge_" + std::to_string(::getpid()));
    fs::create_directories(folder / "cache");
    ::setenv("TZ", "UTC", 1);
    SetSuccessReturnCodes("");
    TheEngine().ReplaceDefaultLabels("Unresolved", "Unknown", "Unknown");

    // File k holds the seconds k, k + FILES, k + 2 FILES, ...
    const long first = 1431856800;
    AnalysisProfile* profile = AnalysisProfile_New();
    std::snprintf(profile->Name, sizeof profile->Name, "bench");
    for (long k = 0; k < files; ++k) {
        std::string path = (folder / ("server" + std::to_string(k) + ".log")).string();
        long count = lines / files + (k < lines % files ? 1 : 0);
        if (!WriteBenchLog(path, count, first + k, files)) {
            std::fprintf(stderr, "bench_merge: cannot write %s\n", path.c_str());
            return 1;
        }
        ServerList_AddServer(&profile->Servers, ("s" + std::to_string(k)).c_str(), path.c_str(), "", "");
    }

    FileInfo* list = &profile->LogFiles;
    if (!(FileInfo_Build(profile->Name, profile->ODBCDataSource, &profile->Servers, list, 0, nullptr) &
          kListFileTaken)) {
        std::fprintf(stderr, "bench_merge: no log listed\n");
        return 1;
    }
    std::string cache = (folder / "cache" / "bench.qvc").string();
    double scanSeconds[2];
    uint32_t from = 0, to = 0;
    for (double& seconds : scanSeconds) {
        ConfigCache_Open(cache.c_str());
        uint32_t firstTime = 0, lastTime = 0;
        int32_t kb = 0;
        int bad = 0;
        auto start = std::chrono::steady_clock::now();
        FileInfo_ScanTimes(list, 0, 0, &firstTime, &lastTime, &kb, &bad, cache.c_str());
        seconds = SecondsSince(start);
        ConfigCache_CloseAll();
        from = firstTime, to = lastTime;
    }

    auto start = std::chrono::steady_clock::now();
    int opened = FileInfo_OpenRange(list, profile, from, to, nullptr, nullptr, nullptr);
    uint64_t records = 0, outOfOrder = 0;
    uint32_t previous = 0;
    ZanRecord* record = nullptr;
    while (FileInfo_ReadNextRecord(list, profile, &record) == kRecordReady) {
        ++records;
        if (record->tTime < previous) ++outOfOrder;
        previous = record->tTime;
        ZanRecord_Free(record);
    }
    double seconds = SecondsSince(start);
    AnalysisProfile_Free(profile);
    ZanRecord_FreePool();
    fs::remove_all(folder);

    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("lines: %ld in %d files\nrecords: %" PRIu64 "\nfirst scan: %.3f s\ncached scan: %.3f s\n"
                "stream: %.3f s\nrecords per second: %.0f\npeak memory: %ld KB\nout of order: %" PRIu64 "\n",
                lines, opened, records, scanSeconds[0], scanSeconds[1], seconds,
                static_cast<double>(records) / seconds, usage.ru_maxrss, outOfOrder);
    return records == static_cast<uint64_t>(lines) && outOfOrder == 0 ? 0 : 2;
}
