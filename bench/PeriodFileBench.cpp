// bench_periodfile: one day of the benchmark log analysed into a period of
// its own, then written to its period file and read back, each against the
// day's analysis.
//
//   bench_periodfile [LINES] [FOLDER] [--shop]
//
// Writes LINES lines of the benchmark log (default 86,400: one a second)
// into FOLDER (default: the temporary folder) and then (bench/BenchDay.h):
//   1. analyses the day (AnalyzeOneDay: a context cloned from the run's,
//      24 hour slots, every record read, classified, filtered and counted);
//   2. writes the context's period file (laid out, written to a temporary
//      file, flushed to disk and renamed), which consumes its tables;
//   3. reads it back into the context (one read of the whole file, every
//      row, sub-entry and index rebuilt).
// Reports the time of each, per row, and the write and the read as a share
// of the analysis (the aim: each under a tenth), with the process's peak
// memory after each step.
//
// --shop analyses the query log with a shop's commerce settings and query
// profiles (bench/BenchDay.h), so that the period carries the commerce and
// two-parameter blocks (rows) as well.
//
// The stream build (bench_periodfile_stream) does the same with the
// streaming-media engine over the benchmark stream log (bench/
// BenchStreamDay.h): the day analysed in a run of its own (the reference),
// stored through the update road, and the stored day's tables written to a
// period file of their own and read back. --shop is not taken there.
//
// Instructions per row: run under callgrind collecting only one pass,
//   valgrind --tool=callgrind --toggle-collect='*WritePass*' bench_periodfile 20000
//   valgrind --tool=callgrind --toggle-collect='*ReadPass*' bench_periodfile 20000
// and divide the total by the rows printed.
#include <sys/resource.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#if ZAN_FLAVOR_STREAM
#include "bench/BenchStreamDay.h"
#include "streamresults/StreamPeriodFile.h"
#else
#include "bench/BenchDay.h"
#include "webresults/PeriodContext.h"
#endif
#include "resultsdb/FleetbaseDatabase.h"

using namespace zan;
using bench::SecondsSince;

namespace {

#if ZAN_FLAVOR_STREAM
constexpr const char* kProgram = "bench_periodfile_stream";
constexpr int kWritten = kStreamPeriodWritten;

__attribute__((noinline)) int WritePass(const FleetbasePeriodEntry&, const std::string& path,
                                        AnalysisContext* context) {
    return WriteFleetbasePeriodFile(nullptr, path, context);
}

__attribute__((noinline)) int ReadPass(const FleetbasePeriodEntry&, const std::string& path,
                                       AnalysisContext* context) {
    return ReadFleetbasePeriodFile(nullptr, path, context);
}
#else
constexpr const char* kProgram = "bench_periodfile";
constexpr int kWritten = kPeriodWritten;

__attribute__((noinline)) int WritePass(const FleetbasePeriodEntry& entry, const std::string& path,
                                        AnalysisContext* context) {
    return WriteContextPeriod(entry, path, context);
}

__attribute__((noinline)) int ReadPass(const FleetbasePeriodEntry& entry, const std::string& path,
                                       AnalysisContext* context) {
    return ReadContextPeriod(entry, path, context, 1);
}
#endif

// The process's peak resident memory so far, in MB.
double PeakMB() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool shop = !Flavor::kStream && argc > 1 && std::string(argv[argc - 1]) == "--shop";
    if (shop) --argc;
    long lines = argc > 1 ? std::atol(argv[1]) : 86400;
    namespace fs = std::filesystem;
    fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    if (lines <= 0 || lines > 86400) {
        std::fprintf(stderr, "usage: %s [LINES (1 to 86400)] [FOLDER]%s\n", kProgram, Flavor::kStream ? "" : " [--shop]");
        return 2;
    }
    // 1. The day's analysis.
#if ZAN_FLAVOR_STREAM
    (void)shop;
    bench::StreamBenchDay day;
    if (!day.Make(kProgram, lines, base)) return 1;
    AnalysisContext* context = day.context;
#else
    bench::BenchDay day;
    if (!day.Make(kProgram, lines, base, shop)) return 1;
    AnalysisContext* context = day.period->analysis;
#endif
    std::string path = (day.folder / PeriodFileName(day.entry.Start)).string();
    const double analysisPeak = PeakMB();

    // 2. and 3.
    auto start = std::chrono::steady_clock::now();
    if (WritePass(day.entry, path, context) != kWritten) return 1;
    double write = SecondsSince(start);
    const double writePeak = PeakMB();
    start = std::chrono::steady_clock::now();
    if (ReadPass(day.entry, path, context) != kPeriodRead) return 1;
    double read = SecondsSince(start);
    const double readPeak = PeakMB();
    uint64_t readRows = bench::RowsOf(*context);

    std::error_code ignored;
    uintmax_t size = fs::file_size(path, ignored);
    uint64_t rows = day.rows;
    double analysis = day.analysisSeconds;
    std::printf("%ld lines, %" PRIu64 " records, %" PRIu64 " rows (%" PRIu64 " read back), period file %ju bytes\n",
                lines, day.counts.records, rows, readRows, size);
    std::printf("day analysis  %8.1f ms  %6.2f us/record                      peak %6.1f MB\n", analysis * 1e3,
                analysis * 1e6 / day.counts.records, analysisPeak);
#if ZAN_FLAVOR_STREAM
    std::printf("day stored    %8.1f ms  (the update road: analysed, merged into an empty period, written)\n",
                day.updateSeconds * 1e3);
#endif
    std::printf("write         %8.1f ms  %6.2f us/row  %5.1f%% of the analysis  peak %6.1f MB\n", write * 1e3,
                write * 1e6 / rows, write / analysis * 100, writePeak);
    std::printf("read          %8.1f ms  %6.2f us/row  %5.1f%% of the analysis  peak %6.1f MB\n", read * 1e3,
                read * 1e6 / rows, read / analysis * 100, readPeak);
    return readRows == rows ? 0 : 2;
}
