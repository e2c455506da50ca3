// quorvane warehouse import: loads the logs of an analysis profile into a
// warehouse data set, log by log, through the web engine's forwarders.
//
//   warehouse import PROFILE --set NAME [--conn CONN] [--from T --to T]
//                    [--lock-wait SECONDS] [--app DIR] [--data DIR]
//
// For every log of the profile (as quorvane scan lists them): the times of
// its first and last records (as quorvane log-times finds them), the data
// set's lock (Warehouse_Lock, asked again while it answers 130 until
// --lock-wait seconds have passed), Warehouse_IsNewData with the log's name
// and those times (140: the log is skipped), every record of the log (as
// quorvane parse reads them) handed to Warehouse_Import, then
// Warehouse_UpdateFileTimes, which commits the log with its range, and
// Warehouse_UnLock. No log is imported without the lock. With --from and
// --to only the records of that time span are imported and the range
// recorded is the log's part of it. Warehouse_Done closes the import;
// Ctrl-C rolls the open log back (Warehouse_Abort).
//
// CONN is a full ODBC connection text, never printed; without it the data
// set lives in "warehouse.db" of the data folder (DIR, else
// ~/.quorvane/data/).
//
// Exit status: 0 every log imported or skipped as imported already; 1 a log
// could not be read or was not imported (locked), the import failed, or the
// engine or the library cannot be used; 2 usage error; 130 interrupted.
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/LogPath.h"
#include "host/RunProgress.h"
#include "host/ScanCommand.h"
#include "host/TimeText.h"
#include "host/WarehouseImport.h"
#include "host/WarehouseOptions.h"
#include "zanthor/LogFile.h"
#include "zanthor/Warehouse.h"

namespace quorvane {
namespace {

constexpr const char* kName = "warehouse";

// Set while the import runs: Ctrl-C asks it to stop.
const InterruptFlag* gInterrupt = nullptr;

bool Interrupted() { return gInterrupt && gInterrupt->raised(); }

// Copies text into a field of the record, cut to fit and terminated within
// it.
template <size_t N>
void Put(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text ? text : "");
}
template <size_t N>
void Put(char (&field)[N], const char* text, size_t length) {
    std::snprintf(field, N, "%.*s", static_cast<int>(length < N ? length : N - 1), text ? text : "");
}

void ToWarehouseRecord(const ZanParsedRecord& r, const char* machine, WarehouseRecord* out) {
    std::memset(out, 0, sizeof *out);
    out->time = r.time;
    Put(out->host, r.host);
    Put(out->user, r.user);
    Put(out->server, r.site);
    Put(out->method, r.methodText);
    const char* url = r.url ? r.url : "";
    const char* question = std::strchr(url, '?');
    if (question) {
        Put(out->url, url, static_cast<size_t>(question - url));
        Put(out->query, question + 1);
    } else {
        Put(out->url, url);
    }
    Put(out->protocol, r.protocol);
    std::snprintf(out->status, sizeof out->status, "%u", r.status);
    std::snprintf(out->size, sizeof out->size, "%u", r.bytes);
    Put(out->referer, r.referrer);
    Put(out->agent, r.agent);
    Put(out->cookie, r.cookie);
    Put(out->machine, machine);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Options {
    std::string profile, dataSet, connection, fromText, toText;
    bool haveConnection = false, haveFrom = false, haveTo = false;
    long lockWait = 0;
    EngineSession::Options session;
};

bool ReadOptions(const std::vector<std::string>& args, Options* o) {
    CommandLine line;
    if (!ReadWarehouseOptions(args, {"--set", "--conn", "--from", "--to", "--lock-wait", "--app", "--data"}, &line))
        return false;
    const bool haveProfile = line.arguments().size() == 1, haveSet = line.Has("--set");
    if (haveProfile) o->profile = line.arguments()[0];
    o->dataSet = line.Value("--set");
    o->haveConnection = line.Has("--conn");
    o->connection = line.Value("--conn");
    o->haveFrom = line.Has("--from");
    o->fromText = line.Value("--from");
    o->haveTo = line.Has("--to");
    o->toText = line.Value("--to");
    for (const std::string& v : line.Values("--lock-wait")) {
        char* end = nullptr;
        errno = 0;
        o->lockWait = std::strtol(v.c_str(), &end, 10);
        if (v.empty() || *end || errno || o->lockWait < 0 || o->lockWait > 86400) return false;
    }
    if (line.Has("--app")) o->session.applicationFolder = line.Value("--app");
    if (line.Has("--data")) o->session.dataFolder = line.Value("--data");
    return haveProfile && haveSet && !o->dataSet.empty() && (!o->haveConnection || !o->connection.empty()) &&
           o->haveFrom == o->haveTo;
}

enum class LogResult { kImported, kSkipped, kNotImported, kFailed, kInterrupted };

class Importer {
public:
    Importer(const EngineExports& fn, const Options& options, uint32_t from, uint32_t to)
        : fn_(fn), options_(options), from_(from), to_(to) {}

    uint64_t records() const { return records_; }

    // Takes the lock: true when taken; false when it is still someone
    // else's after the wait (or the session is gone).
    bool Lock() {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            int32_t answer = fn_.Warehouse_Lock(0);
            if (answer == 10) return true;
            if (answer != 130 || Interrupted() || SecondsSince(start) >= static_cast<double>(options_.lockWait))
                return false;
        }
    }

    LogResult ImportLog(const std::string& path, const char* machine) {
        if (std::string why = UnreadableLogReason(path); !why.empty()) {
            std::printf("not imported: %s: cannot read it: %s\n", path.c_str(), why.c_str());
            return LogResult::kNotImported;
        }
        uint32_t first = 0, last = 0;
        fn_.ZAN_LogFile_GetFirstAndLastTimes(path.c_str(), 0, &first, &last);
        if (!first && !last) {
            std::printf("skipped: %s: no records\n", path.c_str());
            return LogResult::kSkipped;
        }
        if (last < first) std::swap(first, last);
        if (last < from_ || first > to_) {
            std::printf("skipped: %s: no records between %s and %s\n", path.c_str(), UtcTimeText(from_).c_str(),
                        UtcTimeText(to_).c_str());
            return LogResult::kSkipped;
        }
        const uint32_t starting = first < from_ ? from_ : first;
        const uint32_t ending = last > to_ ? to_ : last;

        if (!Lock()) {
            if (Interrupted()) return LogResult::kInterrupted;
            std::printf("not imported: %s: the data set %s is locked by another importer\n", path.c_str(),
                        options_.dataSet.c_str());
            return LogResult::kNotImported;
        }
        LogResult result = ImportLocked(path, machine, starting, ending);
        // An interrupted or failed log is rolled back by the caller (Abort,
        // Done); the lock goes first, while the session is still open.
        fn_.Warehouse_UnLock(0);
        return result;
    }

private:
    LogResult ImportLocked(const std::string& path, const char* machine, uint32_t starting, uint32_t ending) {
        int32_t answer = fn_.Warehouse_IsNewData(0, path.c_str(), starting, ending);
        if (answer == 140) {
            std::printf("skipped: %s: Hits exists between %s and %s\n", path.c_str(), UtcTimeText(starting).c_str(),
                        UtcTimeText(ending).c_str());
            return LogResult::kSkipped;
        }
        if (answer != 10) {
            std::printf("not imported: %s: its imported ranges cannot be read, or its name is longer than 300 "
                        "characters (%d)\n",
                        path.c_str(), answer);
            return LogResult::kNotImported;
        }
        const auto start = std::chrono::steady_clock::now();
        void* session = fn_.ZAN_ParseOpen(path.c_str());
        if (!session) {
            std::printf("not imported: %s: cannot open it\n", path.c_str());
            return LogResult::kNotImported;
        }
        ZanParsedRecord parsed{};
        WarehouseRecord record;
        uint64_t count = 0;
        bool failed = false;
        while (!Interrupted() && fn_.ZAN_ParseNext(session, &parsed) == 3) {
            // Only the asked time span is cut: a record out of order before
            // the log's first record or after its last still belongs to it.
            if (parsed.time < from_ || parsed.time > to_) continue;
            ToWarehouseRecord(parsed, machine, &record);
            if (fn_.Warehouse_Import(&record) != 0) {
                failed = true;
                break;
            }
            // Tests stand in for the user in the middle of a log.
            if (++count == 1000) InterruptFlag::RaiseAtTestPoint("warehouse-record-1000");
        }
        fn_.ZAN_ParseClose(session);
        if (Interrupted()) return LogResult::kInterrupted;
        if (failed || fn_.Warehouse_UpdateFileTimes(0, path.c_str(), starting, ending) != 10) {
            std::printf("not imported: %s: the import failed and was rolled back\n", path.c_str());
            return LogResult::kFailed;
        }
        records_ += count;
        std::printf("imported: %s (%" PRIu64 " records, %.1f seconds)\n", path.c_str(), count, SecondsSince(start));
        std::fflush(stdout);
        return LogResult::kImported;
    }

    const EngineExports& fn_;
    const Options& options_;
    uint32_t from_, to_;
    uint64_t records_ = 0;
};

}  // namespace

int RunWarehouseImport(const std::vector<std::string>& args) {
    Options options;
    if (!ReadOptions(args, &options)) return UsageError(kName);
    uint32_t from = 0, to = UINT32_MAX;
    if (options.haveFrom && !ParseUtcRange("warehouse", options.fromText, options.toText, &from, &to)) return 2;

    std::string where;
    if (int status = ReadWarehouseConnection(options.haveConnection, options.session.dataFolder,
                                             &options.connection, &where))
        return status;

    EngineLibrary engine(kWebEngine);
    const EngineExports& fn = engine.exports();
    options.session.network = false;
    auto session = OpenSession("warehouse", engine, options.session);
    if (!session) return 1;
    if (!WarehouseLibraryBeside(fn)) return 1;
    ScannedProfile scanned(fn);
    if (!scanned.Open("warehouse", options.profile)) return 1;
    AnalysisProfile* profile = scanned.profile();

    int32_t answer = fn.Warehouse_Init(options.connection.c_str(), options.dataSet.c_str());
    if (answer != 0) {
        std::fprintf(stderr,
                     "quorvane warehouse: cannot open data set %s (%d; names are letters and digits; "
                     "QUORVANE_TRACE=stderr tells more)\n",
                     options.dataSet.c_str(), answer);
        return 1;
    }
    std::printf("warehouse import: %s into data set %s in %s\n", scanned.path().c_str(), options.dataSet.c_str(),
                where.c_str());
    std::fflush(stdout);

    // A log the scan could not read (a damaged archive) is not in the list:
    // say so, and the other logs are imported.
    int status = 0;
    if (profile->Servers.CorruptFile[0]) {
        std::printf("not imported: %s: it cannot be read\n", profile->Servers.CorruptFile);
        status = 1;
    }
    InterruptFlag interruptFlag;
    gInterrupt = &interruptFlag;
    Importer importer(fn, options, from, to);
    const auto start = std::chrono::steady_clock::now();
    bool failed = false, stopped = false;
    const uint32_t files = fn.ZAN_LogList_Count(profile);
    for (uint32_t i = 0; i < files && !failed && !stopped; ++i) {
        ZanLogListFile file;
        if (!fn.ZAN_LogList_GetFile(profile, i, &file)) continue;
        char machine[SERVERINFO_NAME_SIZE] = "";
        fn.ServerList_GetServerName(&profile->Servers, file.serverIndex, machine);
        switch (importer.ImportLog(file.path, machine)) {
            case LogResult::kImported:
            case LogResult::kSkipped:
                break;
            case LogResult::kNotImported:
                status = 1;
                break;
            case LogResult::kFailed:
                failed = true;
                break;
            case LogResult::kInterrupted:
                stopped = true;
                break;
        }
        if (Interrupted()) stopped = true;
        std::fflush(stdout);
    }
    gInterrupt = nullptr;
    if (stopped) {
        fn.Warehouse_Abort();
        std::printf("interrupted: the open log was rolled back; %" PRIu64 " records of the logs before it kept\n",
                    importer.records());
        return 130;
    }
    if (fn.Warehouse_Done() != 0 || failed) {
        std::fprintf(stderr,
                     "quorvane warehouse: the import into data set %s failed; the logs committed before it are kept "
                     "(QUORVANE_TRACE=stderr tells why)\n",
                     options.dataSet.c_str());
        return 1;
    }
    std::printf("done: %" PRIu64 " records in %.1f seconds\n", importer.records(), SecondsSince(start));
    return status;
}

}  // namespace quorvane
