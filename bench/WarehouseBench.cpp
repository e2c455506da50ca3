// bench_warehouse: hits imported into a warehouse data set through the
// warehouse library, as the import command hands them over, and read back
// record by record.
//
//   bench_warehouse [RECORDS] [USEBCP] [FOLDER]
//
// Makes RECORDS records (default 200,000) with the values of the benchmark
// log's lines (bench/BenchLog.h: one client host per line, six paths, 97
// referrers, four agents, one second apart) and imports them into data set
// "bench" of a fresh SQLite file in FOLDER (default: the temporary folder),
// reached through the SQLite ODBC driver by its path. USEBCP (default 1) is
// the UseBCP value of the library's settings file: 1 writes many rows per
// execution, 0 one row per execution. The import goes as the host makes
// it through the engine's forwarders, here called directly: Warehouse_Init,
// Warehouse_Lock, the range check of the log (Warehouse_IsNewData), one
// Warehouse_Import per record, the range recorded (Warehouse_UpdateFileTimes,
// which commits the log), Warehouse_UnLock, Warehouse_Done.
//
// Prints records per second of the import (from the lock to Warehouse_Done,
// each record made as it is handed over; the time of making them alone is
// printed too) with the CPU time this process spent on it, the hit rows and
// names stored, the file's size and the peak memory before and after the
// import.
//
// Then the sqlite3 shell (/usr/bin/sqlite3) exports the hit and dimension
// tables as CSV and loads them with .import into the same tables of a fresh
// file, timed; its rate and the import's share of it are printed.
//
// Then reads the data set back as a host reads a log: Warehouse_OpenLogfile
// through a data source of a private odbc.ini ("QVBenchLite", the same
// file), Warehouse_ReadRecord at position 0, 1, 2, ... until it answers 110,
// Warehouse_CloseLogfile. Prints records per second, the page statements
// and name look-ups the reader ran (a next position costs none but at a
// page's end) and the peak memory after reading; every record read is
// checked against the one imported at its position.
//
// PostgreSQL too: with BENCH_WAREHOUSE_PG set to the keys of a data source
// of the PostgreSQL driver ("Servername=127.0.0.1;Port=5432;Database=db;
// Username=u;Password=p"), the same records go into data set "bench" of
// that database (its tables replaced) and are read back the same way.
// Then psql (/usr/bin/psql) exports the hit and dimension tables as CSV and
// the server's own COPY loads them into empty copies, timed: COPY's rates
// and the import's share of them are printed, once for copies with the
// columns alone and once for copies with the same keys, indexes and id
// sequences as the import's tables (what an import has to keep up).
//
// Instructions per record: run under callgrind collecting only the
// library's entry points of the import,
//   valgrind --tool=callgrind --toggle-collect='Warehouse_Import'
//     --toggle-collect='Warehouse_CheckFileTimes' --toggle-collect='Warehouse_Done'
//     bench_warehouse 20000
// (one command line)
// and divide the total by the records printed. The count holds the
// library's work and the driver's and SQLite's below it (the flushes run
// inside those calls), not the making of the records. For the reading:
//   valgrind --tool=callgrind --toggle-collect='Warehouse_ReadRecord'
//     bench_warehouse 20000
// and divide by the records read.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "warehouse/DbConnection.h"
#include "warehouse/DriverDetection.h"
#include "warehouse/FilterPlugin.h"
#include "warehouse/RunStatement.h"
#include "warehouse/Schema.h"
#include "warehouse/WarehouseReader.h"
#include "zanthor/Warehouse.h"

// The library's range check, which the engine's Warehouse_IsNewData (check
// only: 1) and Warehouse_UpdateFileTimes (record: 0) forward to.
extern "C" int32_t Warehouse_CheckFileTimes(int32_t, const char*, uint32_t, uint32_t, int32_t);

namespace {

constexpr const char* kDataSet = "bench";
constexpr const char* kLogName = "/var/log/bench/access.log";
constexpr long kFirstTime = 1431856800;  // 2015-05-17 10:00:00 UTC

template <size_t N>
void Put(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
}

// Record i: the fields of line i of the benchmark log, split as the import
// command splits a parsed record (the query apart from the path).
void MakeRecord(long i, WarehouseRecord* r) {
    static const char* kAgents[] = {
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36",
        "Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0",
        "curl/7.88.1",
        "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
    };
    static const char* kPaths[] = {"/index.html", "/images/logo.png", "/search", "/products/item%2042.html",
                                   "/css/site.css", "/blog/2015/05/17/post"};
    static const char* kQueries[] = {"", "", "q=widgets&page=2", "", "", ""};
    static const int kStatus[] = {200, 200, 200, 304, 404, 301, 200, 206};
    std::memset(r, 0, sizeof *r);
    r->time = static_cast<uint32_t>(kFirstTime + i);
    std::snprintf(r->host, sizeof r->host, "10.%ld.%ld.%ld", (i >> 16) & 255, (i >> 8) & 255, i & 255);
    Put(r->user, "-");
    Put(r->server, "www.example.com");
    Put(r->method, "GET");
    Put(r->url, kPaths[i % 6]);
    Put(r->query, kQueries[i % 6]);
    Put(r->protocol, "HTTP/1.1");
    std::snprintf(r->status, sizeof r->status, "%d", kStatus[i % 8]);
    std::snprintf(r->size, sizeof r->size, "%ld", (i * 7919) % 200000);
    std::snprintf(r->referer, sizeof r->referer, "http://www.example.com/page%ld.html", i % 97);
    Put(r->agent, kAgents[i % 4]);
    Put(r->machine, "web1");
}

// Making the records alone, timed apart from the import (the sum keeps the
// work from being optimised away).
__attribute__((noinline)) uint64_t MakePass(long count) {
    WarehouseRecord record;
    uint64_t sum = 0;
    for (long i = 0; i < count; ++i) {
        MakeRecord(i, &record);
        sum += static_cast<unsigned char>(record.host[5]) + static_cast<unsigned char>(record.size[0]);
    }
    return sum;
}

// The whole import of one log, each record made as it is handed over (one
// record reused, as the import command does); 0 when every call succeeded.
__attribute__((noinline)) int ImportPass(long count) {
    if (Warehouse_Lock(0) != 10) return 1;
    const uint32_t first = static_cast<uint32_t>(kFirstTime), last = static_cast<uint32_t>(kFirstTime + count - 1);
    if (Warehouse_CheckFileTimes(0, kLogName, first, last, 1) != 10) return 2;
    WarehouseRecord record;
    for (long i = 0; i < count; ++i) {
        MakeRecord(i, &record);
        if (Warehouse_Import(&record) != 0) return 3;
    }
    if (Warehouse_CheckFileTimes(0, kLogName, first, last, 0) != 10) return 4;
    if (Warehouse_UnLock(0) != 10) return 5;
    return 0;
}

// Reads the data set back from position 0 until there is no row; the
// records read, or -1 when it cannot be opened. Every record's host, time
// and size are compared with the record imported at its position.
__attribute__((noinline)) long ReadPass(const std::string& openText, unsigned* pageReads, unsigned* nameReads,
                                        long* mismatches) {
    WarehouseReader* reader = Warehouse_OpenLogfile(openText.c_str(), 0, 0);
    if (!reader) return -1;
    WarehouseRecord record, expected;
    long read = 0;
    for (uint64_t position = 0;; ++position) {
        if (Warehouse_ReadRecord(reader, static_cast<uint32_t>(position), static_cast<uint32_t>(position >> 32),
                                 &record) != 10)
            break;
        MakeRecord(static_cast<long>(position), &expected);
        if (record.time != expected.time || std::strcmp(record.host, expected.host) != 0 ||
            std::strcmp(record.size, expected.size) != 0)
            ++*mismatches;
        ++read;
    }
    *pageReads = reader->state.pages ? reader->state.pages->pageReads() : 0;
    *nameReads = reader->state.nameReads;
    Warehouse_CloseLogfile(reader);
    return read;
}

// Reads the data set of a data source back and prints the figures; false
// when it could not be read whole.
bool ReadBack(const char* dialect, const std::string& openText, long count) {
    unsigned pageReads = 0, nameReads = 0;
    long mismatches = 0;
    const auto start = std::chrono::steady_clock::now();
    const long read = ReadPass(openText, &pageReads, &nameReads, &mismatches);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    if (read < 0) {
        std::fprintf(stderr, "bench_warehouse: the %s data set cannot be opened for reading\n", dialect);
        return false;
    }
    std::printf("read %-10s %8.1f ms  %9.0f records/s  %6.2f us/record  peak %6.1f MB  (%u page statements, %u "
                "name look-ups, %ld of %ld read, %ld differ)\n",
                dialect, seconds * 1e3, read / seconds, seconds * 1e6 / (read ? read : 1), usage.ru_maxrss / 1024.0,
                pageReads, nameReads, read, count, mismatches);
    return read == count && mismatches == 0;
}

std::string SqliteDriver() {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                             "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/odbc/libsqlite3odbc.so"})
        if (std::filesystem::exists(path)) return path;
    return {};
}

std::string PostgresDriver() {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so", "/usr/lib/aarch64-linux-gnu/odbc/psqlodbcw.so",
                             "/usr/lib/odbc/psqlodbcw.so"})
        if (std::filesystem::exists(path)) return path;
    return {};
}

bool CopyPass(const std::string& keys, const std::filesystem::path& folder, long count, double importSeconds);

// The CPU time of this process so far (user and system), in seconds.
double CpuSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The import and the reading on the PostgreSQL data source "QVBenchPg", then
// COPY of the same rows.
bool PostgresPass(long count, const std::string& keys, const std::filesystem::path& folder) {
    const std::string connection = "DSN=QVBenchPg;";
    if (Warehouse_ResetTables(kDataSet, connection.c_str()) != 0 ||
        Warehouse_Init(connection.c_str(), kDataSet) != 0) {
        std::fprintf(stderr, "bench_warehouse: the PostgreSQL data source cannot be used\n");
        return false;
    }
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const int failed = ImportPass(count);
    const int32_t done = Warehouse_Done();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuBefore;
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    if (failed || done != 0) {
        std::fprintf(stderr, "bench_warehouse: the PostgreSQL import failed (step %d, Warehouse_Done %d)\n", failed,
                     done);
        return false;
    }
    // The rest of the wall time is the wait for the server.
    std::printf("import PostgreSQL %8.1f ms  %9.0f records/s  %6.2f us/record  peak %6.1f MB  (this process's CPU "
                "%.1f ms)\n",
                seconds * 1e3, count / seconds, seconds * 1e6 / count, usage.ru_maxrss / 1024.0, cpu * 1e3);
    const bool readWhole = ReadBack("PostgreSQL", "QVBenchPg:bench::", count);
    return CopyPass(keys, folder, count, seconds) && readWhole;
}

// The PostgreSQL server's own bulk load of the same rows, beside the import:
// the hit and dimension tables the import made are exported as CSV with
// psql's \copy, then loaded into empty tables of the same shape on the same
// server with COPY, timed together (one psql run, one transaction): once
// into tables with the columns alone, once into tables that also have the
// keys, indexes and id sequences of the import's tables. Prints
// hit rows per second and all rows per second of COPY, and the import's
// records per second as a share of COPY's hit rows per second. The keys of
// BENCH_WAREHOUSE_PG give psql its server (PGHOST, PGPORT, ...).
bool CopyPass(const std::string& keys, const std::filesystem::path& folder, long count, double importSeconds) {
    const char* psql = "/usr/bin/psql";
    if (::access(psql, X_OK) != 0) {
        std::fprintf(stderr, "bench_warehouse: no %s: COPY not timed\n", psql);
        return true;
    }
    for (size_t start = 0; start < keys.size();) {
        size_t end = keys.find(';', start);
        if (end == std::string::npos) end = keys.size();
        const std::string key = keys.substr(start, end - start);
        const size_t equals = key.find('=');
        start = end + 1;
        if (equals == std::string::npos) continue;
        const std::string name = key.substr(0, equals), value = key.substr(equals + 1);
        const char* variable = name == "Servername" ? "PGHOST"
                               : name == "Port"     ? "PGPORT"
                               : name == "Database" ? "PGDATABASE"
                               : name == "Username" ? "PGUSER"
                               : name == "Password" ? "PGPASSWORD"
                                                    : nullptr;
        if (variable) ::setenv(variable, value.c_str(), 1);
    }
    std::vector<std::string> tables{warehouse::TableName(kDataSet, "hit")};
    for (const auto& dimension : warehouse::Dimensions()) tables.push_back(warehouse::TableName(kDataSet, dimension.role));
    // Two kinds of empty copies: "copy_" tables have the columns alone (no
    // key, index or id sequence), "keyed_" tables also the keys, indexes and
    // id sequences of the import's tables, which an import keeps up to date
    // row by row.
    const char* kinds[] = {"copy_", "keyed_"};
    const std::filesystem::path exportScript = folder / "export.sql";
    {
        std::ofstream exporting(exportScript, std::ios::binary);
        exporting << "SET client_min_messages = warning;\n";
        for (const std::string& table : tables) {
            const std::string csv = (folder / (table + ".csv")).string();
            exporting << "DROP TABLE IF EXISTS \"copy_" << table << "\", \"keyed_" << table << "\";\n"
                      << "CREATE TABLE \"copy_" << table << "\" (LIKE \"" << table << "\");\n"
                      << "CREATE TABLE \"keyed_" << table << "\" (LIKE \"" << table << "\" INCLUDING ALL);\n"
                      << "\\copy \"" << table << "\" TO '" << csv << "' CSV\n";
        }
        for (const char* kind : kinds) {
            std::ofstream loading(folder / (std::string(kind) + "load.sql"), std::ios::binary);
            loading << "BEGIN;\n";
            for (const std::string& table : tables)
                loading << "\\copy \"" << kind << table << "\" FROM '" << (folder / (table + ".csv")).string()
                        << "' CSV\n";
            loading << "COMMIT;\n";
        }
    }
    const std::string quiet = std::string(psql) + " -q -X -v ON_ERROR_STOP=1 -f ";
    if (std::system((quiet + exportScript.string() + " >/dev/null").c_str()) != 0) {
        std::fprintf(stderr, "bench_warehouse: exporting the tables as CSV failed\n");
        return false;
    }
    long long rows = 0;
    for (const std::string& table : tables) {
        std::ifstream csv(folder / (table + ".csv"), std::ios::binary);
        rows += std::count(std::istreambuf_iterator<char>(csv), std::istreambuf_iterator<char>(), '\n');
    }
    const double importRate = count / importSeconds;
    bool ok = true;
    for (const char* kind : kinds) {
        const std::filesystem::path loadScript = folder / (std::string(kind) + "load.sql");
        const auto start = std::chrono::steady_clock::now();
        const int loaded = std::system((quiet + loadScript.string() + " >/dev/null").c_str());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (loaded != 0) {
            std::fprintf(stderr, "bench_warehouse: COPY of the exported rows failed\n");
            ok = false;
            continue;
        }
        const bool keyed = std::strcmp(kind, "keyed_") == 0;
        const double copyRate = count / seconds;
        std::printf("COPY PostgreSQL%s %8.1f ms  %9.0f hit rows/s  (%lld rows in all, %9.0f rows/s)\n",
                    keyed ? " keyed" : "      ", seconds * 1e3, copyRate, rows, rows / seconds);
        std::printf("import/COPY%s     %8.1f %%  (import %9.0f records/s, COPY %9.0f hit rows/s)\n",
                    keyed ? " keyed" : "      ", 100.0 * importRate / copyRate, importRate, copyRate);
    }
    std::string list;
    for (const char* kind : kinds)
        for (const std::string& table : tables) list += (list.empty() ? "\"" : ", \"") + (kind + table) + "\"";
    const std::string drop = std::string(psql) + " -q -X -c 'DROP TABLE IF EXISTS " + list + "' >/dev/null";
    return std::system(drop.c_str()) == 0 && ok;
}

double SecondsSince(std::chrono::steady_clock::time_point start);

// The sqlite3 shell's own bulk load of the same rows, beside the import
// (for information): the hit and dimension tables the import made are
// exported as CSV by the shell, then loaded with .import into the same
// tables (same keys, indexes and id sequences) of a fresh file, timed (one
// shell run, one transaction). Prints hit rows per second of .import and
// the import's records per second as a share of them.
void ImportShellPass(const std::filesystem::path& database, const std::filesystem::path& folder, long count,
                     double importSeconds) {
    const char* shell = "/usr/bin/sqlite3";
    if (::access(shell, X_OK) != 0) {
        std::fprintf(stderr, "bench_warehouse: no %s: .import not timed\n", shell);
        return;
    }
    std::vector<std::string> tables{warehouse::TableName(kDataSet, "hit")};
    for (const auto& dimension : warehouse::Dimensions())
        tables.push_back(warehouse::TableName(kDataSet, dimension.role));
    const std::filesystem::path exportScript = folder / "shell-export.sql", loadScript = folder / "shell-load.sql",
                                schema = folder / "shell-schema.sql", fresh = folder / "shell-import.db";
    {
        std::ofstream exporting(exportScript, std::ios::binary);
        exporting << ".headers off\n.mode csv\n";
        for (const std::string& table : tables)
            exporting << ".output '" << (folder / (table + ".shell.csv")).string() << "'\nSELECT * FROM \"" << table
                      << "\";\n";
        exporting << ".output '" << schema.string() << "'\n.mode list\n"
                  << "SELECT sql || ';' FROM sqlite_master WHERE tbl_name LIKE 'QV\\_" << kDataSet
                  << "\\_%' ESCAPE '\\' AND sql IS NOT NULL ORDER BY type DESC;\n";
        std::ofstream loading(loadScript, std::ios::binary);
        loading << ".read '" << schema.string() << "'\nBEGIN;\n";
        for (const std::string& table : tables)
            loading << ".import --csv '" << (folder / (table + ".shell.csv")).string() << "' \"" << table << "\"\n";
        loading << "COMMIT;\n";
    }
    const std::string quoted = std::string(shell) + " -bail ";
    const std::string exportCommand =
        quoted + "'" + database.string() + "' < '" + exportScript.string() + "' >/dev/null";
    if (std::system(exportCommand.c_str()) != 0) {
        std::fprintf(stderr, "bench_warehouse: exporting the tables with the shell failed\n");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    const int loaded =
        std::system((quoted + "'" + fresh.string() + "' < '" + loadScript.string() + "' >/dev/null").c_str());
    const double seconds = SecondsSince(start);
    if (loaded != 0) {
        std::fprintf(stderr, "bench_warehouse: .import of the exported rows failed\n");
        return;
    }
    // Every hit row loaded.
    long long loadedRows = -1;
    const std::string countCommand =
        quoted + "'" + fresh.string() + "' 'SELECT count(*) FROM \"" + tables.front() + "\"'";
    if (FILE* pipe = ::popen(countCommand.c_str(), "r")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, pipe)) loadedRows = std::atoll(line);
        ::pclose(pipe);
    }
    if (loadedRows != count) {
        std::fprintf(stderr, "bench_warehouse: .import loaded %lld hit rows of %ld\n", loadedRows, count);
        return;
    }
    const double importRate = count / importSeconds, shellRate = count / seconds;
    std::printf(".import SQLite    %8.1f ms  %9.0f hit rows/s  (same keys, indexes and id sequences)\n", seconds * 1e3,
                shellRate);
    std::printf("import/.import        %8.1f %%  (import %9.0f records/s)\n", 100.0 * importRate / shellRate,
                importRate);
}

// The rows of a table of the data set (-1 when it cannot be counted).
long long RowsOf(const std::string& connection, const std::string& role) {
    warehouse::DbConnection db;
    if (!db.Open(connection.c_str(), 0)) return -1;
    warehouse::DbStatement statement(db);
    if (warehouse::RunStatement(db, statement.handle(), "SELECT COUNT(*) FROM \"%s\"",
                                warehouse::TableName(kDataSet, role).c_str()) != warehouse::kStatementDone)
        return -1;
    char value[32] = {};
    SQLLEN length = 0;
    if (!qv::odbc::OdbcSucceeded(db.api()->SQLFetch(statement.handle()))) return -1;
    db.api()->SQLGetData(statement.handle(), 1, SQL_C_CHAR, value, sizeof value, &length);
    return std::atoll(value);
}

// The process's peak resident memory so far, in MB.
double PeakMB() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const long count = argc > 1 ? std::atol(argv[1]) : 200000;
    const std::string useBcp = argc > 2 ? argv[2] : "1";
    const fs::path base = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path();
    if (count <= 0 || count > 100000000 || (useBcp != "0" && useBcp != "1")) {
        std::fprintf(stderr, "usage: bench_warehouse [RECORDS] [USEBCP (0 or 1)] [FOLDER]\n");
        return 2;
    }
    const std::string driver = SqliteDriver();
    if (driver.empty()) {
        std::fprintf(stderr, "bench_warehouse: the SQLite ODBC driver (libsqliteodbc) is not installed\n");
        return 1;
    }
    const fs::path folder = base / ("bench_warehouse." + std::to_string(::getpid()));
    std::error_code error;
    fs::remove_all(folder, error);
    if (!fs::create_directories(folder, error)) {
        std::fprintf(stderr, "bench_warehouse: cannot make %s\n", folder.c_str());
        return 1;
    }
    {
        std::ofstream ini(folder / "quorvane.ini", std::ios::binary);
        ini << "[main]\r\nUseBCP=" << useBcp << "\r\n";
    }
    warehouse::SetSuiteIniPath((folder / "quorvane.ini").string());
    // The reader opens a data source by name: a private list of them, in
    // place before ODBC is first bound (the driver manager reads it once).
    const char* pg = std::getenv("BENCH_WAREHOUSE_PG");
    {
        std::ofstream sources(folder / "odbc.ini", std::ios::binary);
        sources << "[QVBenchLite]\nDriver=" << driver << "\nDatabase=" << (folder / "warehouse.db").string() << "\n";
        if (pg && *pg) {
            sources << "[QVBenchPg]\nDriver=" << PostgresDriver() << "\n";
            std::string keys = pg;
            for (size_t start = 0; start < keys.size();) {
                size_t end = keys.find(';', start);
                if (end == std::string::npos) end = keys.size();
                sources << keys.substr(start, end - start) << "\n";
                start = end + 1;
            }
        }
        std::ofstream(folder / "odbcinst.ini", std::ios::binary) << "";
    }
    ::setenv("ODBCSYSINI", folder.c_str(), 1);
    ::setenv("ODBCINI", (folder / "odbc.ini").c_str(), 1);
    // No record filter: the folder holds none.
    warehouse::SetFilterPluginFolder(folder.string());
    const fs::path database = folder / "warehouse.db";
    const std::string connection = "Driver=" + driver + ";Database=" + database.string();

    auto start = std::chrono::steady_clock::now();
    const uint64_t sum = MakePass(count);
    const double making = SecondsSince(start);

    if (int32_t answer = Warehouse_Init(connection.c_str(), kDataSet); answer != 0) {
        std::fprintf(stderr, "bench_warehouse: Warehouse_Init answered %d\n", answer);
        return 1;
    }
    const double initPeak = PeakMB();
    const double cpuBefore = CpuSeconds();
    start = std::chrono::steady_clock::now();
    const int failed = ImportPass(count);
    const int32_t done = Warehouse_Done();
    const double seconds = SecondsSince(start);
    const double cpu = CpuSeconds() - cpuBefore;
    const double importPeak = PeakMB();
    if (failed || done != 0) {
        std::fprintf(stderr, "bench_warehouse: the import failed (step %d, Warehouse_Done %d)\n", failed, done);
        return 1;
    }

    const long long hits = RowsOf(connection, "hit");
    bool readWhole = ReadBack("SQLite", "QVBenchLite:bench::", count);
    std::string names;
    for (const char* role : {"host", "referer", "agent", "url"})
        names += std::string(names.empty() ? "" : ", ") + role + " " + std::to_string(RowsOf(connection, role));
    const uintmax_t size = fs::file_size(database, error);
    std::printf("%ld records, UseBCP %s: %lld hit rows; names: %s; %ju bytes\n", count, useBcp.c_str(), hits,
                names.c_str(), size);
    std::printf("making the records alone  %8.1f ms  %6.3f us/record (check %" PRIu64 ")\n", making * 1e3,
                making * 1e6 / count, sum);
    std::printf("after Warehouse_Init                                          peak %6.1f MB\n", initPeak);
    // On a busy machine the wall time holds the waits for a processor; the
    // CPU time (the import runs inside this process) shows the work alone.
    std::printf("import   %8.1f ms  %9.0f records/s  %6.2f us/record  peak %6.1f MB  (this process's CPU %.1f ms, "
                "%.0f records per CPU second)\n",
                seconds * 1e3, count / seconds, seconds * 1e6 / count, importPeak, cpu * 1e3, count / cpu);
    ImportShellPass(database, folder, count, seconds);
    if (pg && *pg) readWhole = PostgresPass(count, pg, folder) && readWhole;
    fs::remove_all(folder, error);
    return hits == count && readWhole ? 0 : 2;
}
