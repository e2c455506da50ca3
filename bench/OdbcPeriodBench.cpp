// bench_odbcperiod: one day of the benchmark log analysed into a period of
// its own, then stored in an SQLite data source through the ODBC driver and
// read back, each against the day's analysis.
//
//   bench_odbcperiod [LINES] [FOLDER] [--shop] [--postgres]
//
// Writes LINES lines of the benchmark log (default 86,400: one a second)
// into FOLDER (default: the temporary folder), with a report run of a
// profile naming it (bench/BenchDay.h) whose results database is an SQLite
// file reached through the SQLite ODBC driver (named by its path, no data
// source list needed), and then:
//   1. analyses the day (AnalyzeOneDay);
//   2. stores the period (WriteODBCPeriod: one transaction, every table's
//      INSERT prepared once and executed per row);
//   3. reads it back into the context (ReadODBCContextPeriod).
// Reports the time of each, the rows stored and rows per second, the store
// and the read as a share of the analysis (the aim: each no slower than the
// analysis), and the peak memory after each step.
//
// --postgres stores the period in a PostgreSQL database instead: a
// throw-away cluster on 127.0.0.1 and a free port (initdb and pg_ctl, as
// the ODBC tests start it: tests/support/OdbcDataSources.h), reached
// through the PostgreSQL ODBC driver; the server's own work is not in the
// figures of this process.
//
// --shop analyses the query log with a shop's commerce settings and query
// profiles (bench/BenchDay.h), so that the period carries the commerce and
// two-parameter blocks (rows) as well.
//
// The stream build (bench_odbcperiod_stream) does the same with the
// streaming-media engine over the benchmark stream log (bench/
// BenchStreamDay.h: the day analysed in a run of its own, the reference,
// and stored through the update road), storing the stored day's tables as
// rows of the thirteen stream tables. --shop is not taken there.
//
// Instructions per stored row: run under callgrind collecting only one pass,
//   valgrind --tool=callgrind --toggle-collect='*WritePass*' bench_odbcperiod 20000
//   valgrind --tool=callgrind --toggle-collect='*ReadPass*' bench_odbcperiod 20000
// and divide the total by the data-source rows printed.
#include <sys/resource.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#if ZAN_FLAVOR_STREAM
#include "bench/BenchStreamDay.h"
#include "streamresults/StreamOdbcPeriod.h"
#else
#include "bench/BenchDay.h"
#include "webresults/OdbcPeriod.h"
#endif
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/OdbcResultsDatabase.h"
#include "tests/support/OdbcDataSources.h"

using namespace zan;
using bench::SecondsSince;

namespace {

#if ZAN_FLAVOR_STREAM
constexpr const char* kProgram = "bench_odbcperiod_stream";
constexpr int kWritten = kStreamOdbcWritten;

__attribute__((noinline)) int WritePass(FleetbaseDatabase* db, const FleetbasePeriodEntry& entry,
                                        AnalysisContext* context) {
    return WriteODBCPeriod(db, context, entry);
}

__attribute__((noinline)) int ReadPass(FleetbaseDatabase* db, const FleetbasePeriodEntry& entry,
                                       AnalysisContext* context) {
    return ReadStreamODBCContextPeriod(entry, db, context, 1);
}
#else
constexpr const char* kProgram = "bench_odbcperiod";
constexpr int kWritten = kOdbcPeriodWritten;

__attribute__((noinline)) int WritePass(FleetbaseDatabase* db, const FleetbasePeriodEntry& entry,
                                        AnalysisContext* context) {
    return WriteODBCPeriod(db, context, nullptr, entry, 0);
}

__attribute__((noinline)) int ReadPass(FleetbaseDatabase* db, const FleetbasePeriodEntry& entry,
                                       AnalysisContext* context) {
    return ReadODBCContextPeriod(entry, db, context, 1);
}
#endif

// The rows of every result table; *perTable names those with rows.
uint64_t StoredRows(FleetbaseDatabase* db, std::string* perTable) {
    uint64_t total = 0;
    for (const OdbcTable& table : ODBCTableRegistry()) {
        OdbcStatement count(ODBCStateOf(db)->connection.handle);
        SQLBIGINT n = 0;
        SQLLEN indicator = 0;
        if (count.ExecDirect(std::string("SELECT COUNT(*) FROM ") + table.name, "count") &&
            count.BindIntegerColumn(1, &n, &indicator) && qv::odbc::OdbcSucceeded(count.Fetch("count"))) {
            total += static_cast<uint64_t>(n);
            if (n > 0)
                *perTable += std::string(perTable->empty() ? "" : ", ") + table.name + " " + std::to_string(n) + " (" +
                             std::to_string(table.columns.size()) + " columns)";
        }
    }
    return total;
}

std::string SqliteDriver() {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                             "/usr/lib/odbc/libsqlite3odbc.so"})
        if (std::filesystem::exists(path)) return path;
    return {};
}

// The process's peak resident memory so far, in MB.
double PeakMB() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    bool shop = false, postgres = false;
    while (argc > 1 && (std::string(argv[argc - 1]) == "--shop" || std::string(argv[argc - 1]) == "--postgres")) {
        (std::string(argv[argc - 1]) == "--shop" ? shop : postgres) = true;
        --argc;
    }
    if (shop && Flavor::kStream) {
        std::fprintf(stderr, "%s: --shop is not taken here\n", kProgram);
        return 2;
    }
    long lines = argc > 1 ? std::atol(argv[1]) : 86400;
    namespace fs = std::filesystem;
    fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    if (lines <= 0 || lines > 86400) {
        std::fprintf(stderr, "usage: %s [LINES (1 to 86400)] [FOLDER]%s [--postgres]\n", kProgram,
                     Flavor::kStream ? "" : " [--shop]");
        return 2;
    }
    std::string driver = SqliteDriver();
    if (driver.empty()) {
        std::fprintf(stderr, "%s: the SQLite ODBC driver (libsqliteodbc) is not installed\n", kProgram);
        return 1;
    }
    std::unique_ptr<qvtest::PostgresCluster> cluster;
    if (postgres) {
        if (!qvtest::UsePrivateOdbcIni()) {
            std::fprintf(stderr, "%s: no private ODBC driver list\n", kProgram);
            return 1;
        }
        cluster = std::make_unique<qvtest::PostgresCluster>();
        if (!cluster->ok()) {
            std::fprintf(stderr, "%s: %s\n", kProgram, cluster->error().c_str());
            return 1;
        }
    }

    // 1. The day's analysis.
#if ZAN_FLAVOR_STREAM
    (void)shop;
    bench::StreamBenchDay day;
    if (!day.Make(kProgram, lines, base)) return 1;
    double analysisPeak = PeakMB();
    AnalysisContext* context = day.context;
#else
    bench::BenchDay day;
    if (!day.Make(kProgram, lines, base, shop)) return 1;
    double analysisPeak = PeakMB();
    AnalysisContext* context = day.period->analysis;
#endif
    const FleetbasePeriodEntry& entry = day.entry;

    // The results database: an SQLite file through the ODBC driver, or the
    // cluster's database.
    AnalysisProfile* profile = day.profile;
    profile->FleetbaseFlag = kFleetbaseOdbc;
    if (cluster)
        std::snprintf(profile->ODBCFleetbase, sizeof profile->ODBCFleetbase, "%s", cluster->Connection().c_str());
    else
        std::snprintf(profile->ODBCFleetbase, sizeof profile->ODBCFleetbase, "Driver=%s;Database=%s", driver.c_str(),
                      (day.folder / "results.db").c_str());
    if (CreateODBCTablesFor(profile) != kTablesCreated) return 1;
    FleetbaseDatabase* db = OpenFleetbaseDatabase(profile, nullptr, entry.Start, entry.End, 1);
    if (!db) return 1;

    // 2. and 3.
    auto start = std::chrono::steady_clock::now();
    if (WritePass(db, entry, context) != kWritten) return 1;
    double write = SecondsSince(start);
    double writePeak = PeakMB();
    std::string perTable;
    uint64_t stored = StoredRows(db, &perTable);
    start = std::chrono::steady_clock::now();
    if (ReadPass(db, entry, context) != kPeriodRead) return 1;
    double read = SecondsSince(start);
    double readPeak = PeakMB();
    uint64_t readRows = bench::RowsOf(*context);
    CloseFleetbaseDatabase(db);

    std::error_code ignored;
    uintmax_t size = fs::file_size(day.folder / "results.db", ignored);
    double analysis = day.analysisSeconds;
    std::printf("%ld lines, %" PRIu64 " records, %" PRIu64 " table rows (%" PRIu64 " read back), %" PRIu64
                " data-source rows",
                lines, day.counts.records, day.rows, readRows, stored);
    if (cluster)
        std::printf(" in PostgreSQL\n");
    else
        std::printf(", %ju bytes\n", size);
    std::printf("  %s\n", perTable.c_str());
    std::printf("day analysis  %8.1f ms  %6.2f us/record            peak %6.1f MB\n", analysis * 1e3,
                analysis * 1e6 / day.counts.records, analysisPeak);
    std::printf("store         %8.1f ms  %8.0f rows/s  %5.1f%% of the analysis  peak %6.1f MB\n", write * 1e3,
                stored / write, write / analysis * 100, writePeak);
    std::printf("read          %8.1f ms  %8.0f rows/s  %5.1f%% of the analysis  peak %6.1f MB\n", read * 1e3,
                stored / read, read / analysis * 100, readPeak);
    return readRows == day.rows ? 0 : 2;
}
