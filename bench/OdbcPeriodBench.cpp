// bench_odbcperiod: one day of the benchmark log analysed into a period of
// its own, then stored in an SQLite data source through the ODBC driver and
// read back, each against the day's analysis.
//
//   bench_odbcperiod [LINES] [FOLDER]
//
// Writes LINES lines of the benchmark log (bench/BenchLog.h; default
// 86,400: one a second over 2015-05-17, every line a new client address)
// into FOLDER (default: the temporary folder), makes a report run of a
// profile naming it whose results database is an SQLite file reached
// through the SQLite ODBC driver (named by its path, no data source list
// needed), and then:
//   1. analyses the day (AnalyzeOneDay);
//   2. stores the period (WriteODBCPeriod: one transaction, every table's
//      INSERT prepared once and executed per row);
//   3. reads it back into the context (ReadODBCContextPeriod).
// Reports the time of each, the rows stored and rows per second, and the
// store and the read as a share of the analysis (the aim: each no slower
// than the analysis).
//
// Instructions per stored row: run under callgrind collecting only one pass,
//   valgrind --tool=callgrind --toggle-collect='*WritePass*' bench_odbcperiod 20000
//   valgrind --tool=callgrind --toggle-collect='*ReadPass*' bench_odbcperiod 20000
// and divide the total by the data-source rows printed.
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "analysis/AnalysisContext.h"
#include "analysis/DNSFifo.h"
#include "analysis/DayByDayAnalysis.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportTableDescriptors.h"
#include "bench/BenchLog.h"
#include "foundation/ConfigCache.h"
#include "foundation/Engine.h"
#include "logsource/FileInfo.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/zanrec.h"
#include "profile/AnalysisProfile.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/FleetbasePath.h"
#include "resultsdb/OdbcPeriod.h"
#include "resultsdb/OdbcResultsDatabase.h"
#include "resultsdb/PeriodContext.h"
#include "zanthor/ReportRun.h"
#include "zanthor/ServerList.h"

using namespace zan;

namespace {

constexpr uint32_t kDayStart = 1431820800;  // 2015-05-17 00:00:00 UTC

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

uint64_t RowsOf(const AnalysisContext& context) {
    const TemplateTables& t = context.templateTables;
    uint64_t rows = t.visitorTable ? t.visitorTable->items.size() : 0;
    if (context.carryOverVisitorTable) rows += context.carryOverVisitorTable->items.size();
    for (uint32_t n = 0; n < t.tableCount && t.tables; ++n) rows += t.tables[n].items.size();
    return rows;
}

__attribute__((noinline)) int WritePass(FleetbaseDatabase* db, const FleetbasePeriodEntry& entry,
                                        AnalysisContext* context) {
    return WriteODBCPeriod(db, context, nullptr, entry, 0);
}

__attribute__((noinline)) int ReadPass(FleetbaseDatabase* db, const FleetbasePeriodEntry& entry,
                                       AnalysisContext* context) {
    return ReadODBCContextPeriod(entry, db, context, 1);
}

// The rows of every result table.
uint64_t StoredRows(FleetbaseDatabase* db) {
    uint64_t total = 0;
    for (const OdbcTable& table : ODBCTableRegistry()) {
        OdbcStatement count(ODBCStateOf(db)->connection.handle);
        SQLBIGINT n = 0;
        SQLLEN indicator = 0;
        if (count.ExecDirect(std::string("SELECT COUNT(*) FROM ") + table.name, "count") &&
            count.BindIntegerColumn(1, &n, &indicator) && qv::odbc::OdbcSucceeded(count.Fetch("count")))
            total += static_cast<uint64_t>(n);
    }
    return total;
}

std::string SqliteDriver() {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                             "/usr/lib/odbc/libsqlite3odbc.so"})
        if (std::filesystem::exists(path)) return path;
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    long lines = argc > 1 ? std::atol(argv[1]) : 86400;
    namespace fs = std::filesystem;
    fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    if (lines <= 0 || lines > 86400) {
        std::fprintf(stderr, "usage: bench_odbcperiod [LINES (1 to 86400)] [FOLDER]\n");
        return 2;
    }
    fs::path folder = base / ("bench_odbcperiod_" + std::to_string(::getpid()));
    fs::create_directories(folder / "app" / Flavor::kModuleFolder);
    fs::create_directories(folder / "cache");
    ::setenv("TZ", "UTC", 1);
    SetSuccessReturnCodes("");
    Engine& engine = TheEngine();
    engine.ReplaceDefaultLabels("Unresolved", "Unknown", "Unknown");
    engine.InitApplicationPath((folder / "app").string().c_str());

    std::string log = (folder / "access.log").string();
    if (!WriteBenchLog(log, lines, kDayStart, 86400 / lines)) {
        std::fprintf(stderr, "bench_odbcperiod: cannot write %s\n", log.c_str());
        return 1;
    }
    AnalysisProfile* profile = AnalysisProfile_New();
    std::snprintf(profile->Name, sizeof profile->Name, "bench");
    ServerList_AddServer(&profile->Servers, "www", log.c_str(), "", "");
    FileInfo* list = &profile->LogFiles;
    if (!(FileInfo_Build(profile->Name, profile->ODBCDataSource, &profile->Servers, list, 0, nullptr) &
          kListFileTaken)) {
        std::fprintf(stderr, "bench_odbcperiod: no log listed\n");
        return 1;
    }
    std::string cache = (folder / "cache" / "bench.qvc").string();
    ConfigCache_Open(cache.c_str());
    uint32_t from = 0, to = 0;
    int32_t kb = 0;
    int bad = 0;
    FileInfo_ScanTimes(list, 0, 0, &from, &to, &kb, &bad, cache.c_str());
    ConfigCache_CloseAll();

    TheDNSFifo().Prepare(engine.Settings().DNSLookupQueueSize);
    for (ReportTableDescriptor& d : TheReportTableDescriptors()) d.enabled = 1;
    uint16_t status = 0;
    ZanReportRun* hostRun = ZAN_Cre8Report(nullptr, profile, nullptr, nullptr, nullptr, 0, 0, kDayStart,
                                           kDayStart + 86399, ZAN_REPORT_MODE_ANALYSE, 0, nullptr, nullptr, nullptr,
                                           nullptr, 0, 0, &status);
    if (!hostRun) {
        std::fprintf(stderr, "bench_odbcperiod: ZAN_Cre8Report made no run (status %u)\n", status);
        return 1;
    }
    for (ReportTableDescriptor& d : TheReportTableDescriptors()) d.enabled = 1;
    ReportRun* run = reinterpret_cast<ReportRun*>(hostRun);

    // 1. The day's analysis.
    auto start = std::chrono::steady_clock::now();
    ReportRunPtr period;
    OneDayCounts counts;
    std::string error;
    if (AnalyzeOneDay(run, kDayStart, &period, &counts, &error) != kMergeDone) {
        std::fprintf(stderr, "bench_odbcperiod: %s\n", error.c_str());
        return 1;
    }
    double analysis = SecondsSince(start);
    AnalysisContext* context = period->analysis;
    uint64_t rows = RowsOf(*context);

    FleetbasePeriodEntry entry = NewPeriodEntry(kDayStart);
    entry.LastAnalysed = entry.End + 1;

    // The results database: an SQLite file through the ODBC driver.
    std::string driver = SqliteDriver();
    if (driver.empty()) {
        std::fprintf(stderr, "bench_odbcperiod: the SQLite ODBC driver (libsqliteodbc) is not installed\n");
        return 1;
    }
    profile->FleetbaseFlag = kFleetbaseOdbc;
    std::snprintf(profile->ODBCFleetbase, sizeof profile->ODBCFleetbase, "Driver=%s;Database=%s", driver.c_str(),
                  (folder / "results.db").c_str());
    if (CreateODBCTablesFor(profile) != kTablesCreated) return 1;
    FleetbaseDatabase* db = OpenFleetbaseDatabase(profile, nullptr, entry.Start, entry.End, 1);
    if (!db) return 1;

    // 2. and 3.
    start = std::chrono::steady_clock::now();
    if (WritePass(db, entry, context) != kOdbcPeriodWritten) return 1;
    double write = SecondsSince(start);
    uint64_t stored = StoredRows(db);
    start = std::chrono::steady_clock::now();
    if (ReadPass(db, entry, context) != kPeriodRead) return 1;
    double read = SecondsSince(start);
    uint64_t readRows = RowsOf(*context);
    CloseFleetbaseDatabase(db);

    std::error_code ignored;
    uintmax_t size = fs::file_size(folder / "results.db", ignored);
    std::printf("%ld lines, %" PRIu64 " records, %" PRIu64 " table rows (%" PRIu64 " read back), %" PRIu64
                " data-source rows, %ju bytes\n",
                lines, counts.records, rows, readRows, stored, size);
    std::printf("day analysis  %8.1f ms  %6.2f us/record\n", analysis * 1e3, analysis * 1e6 / counts.records);
    std::printf("store         %8.1f ms  %8.0f rows/s  %5.1f%% of the analysis\n", write * 1e3, stored / write,
                write / analysis * 100);
    std::printf("read          %8.1f ms  %8.0f rows/s  %5.1f%% of the analysis\n", read * 1e3, stored / read,
                read / analysis * 100);

    period.reset();
    ZAN_CloseReport(hostRun, 0);
    FileInfo_CloseAll(list);
    AnalysisProfile_Free(profile);
    ZanRecord_FreePool();
    fs::remove_all(folder, ignored);
    return readRows == rows ? 0 : 2;
}
