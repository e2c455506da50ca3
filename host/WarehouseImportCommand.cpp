// quorvane warehouse import: loads the logs of an analysis profile into a
// warehouse data set, log by log, through the web engine's forwarders.
//
//   warehouse import PROFILE --set NAME [--conn CONN] [--from T --to T]
//                    [--lock-wait SECONDS] [--use-bcp 0|1] [--app DIR]
//                    [--data DIR]
//
// For every log of the profile (as quorvane scan lists them): the times of
// its first and last records (as quorvane log-times finds them), the data
// set's lock (Warehouse_Lock, asked again while it answers 130 until
// --lock-wait seconds have passed), Warehouse_IsNewData with what identifies
// the log's records (its server and its first record; and with its file
// name, which older imports kept) and those times (140: the log is
// skipped), every record of the log (as quorvane parse reads them) handed
// to Warehouse_Import (140: a record an earlier import of the grown log
// holds, left out), then Warehouse_UpdateFileTimes, which commits the log
// with its range, and Warehouse_UnLock. No log is imported without the lock. With --from and
// --to only the records of that time span are imported and the range
// recorded is the log's part of it. Warehouse_Done closes the import;
// Ctrl-C rolls the open log back (Warehouse_Abort).
//
// The multi-row writer: --use-bcp, else the key UseBCP of section main of
// "quorvane.ini" in the application folder (--app), else the same key beside
// the warehouse library, else "0" (rows one by one).
//
// CONN is a full ODBC connection text, never printed; without it the data
// set lives in "warehouse.db" of the data folder (DIR, else
// ~/.quorvane/data/).
//
// Lines no parser can read are left out, counted per log and in all.
//
// Exit status: 0 every log imported or skipped as imported already; 1 a log
// could not be read or was not imported (locked), the profile has no log,
// the data set cannot be opened (the driver's own message says why), the
// import failed, or the engine or the library cannot be used; 2 usage
// error; 130 interrupted.
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/UrlCredentials.h"
#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/LogPath.h"
#include "host/RunProgress.h"
#include "host/ScanCommand.h"
#include "host/TimeText.h"
#include "host/WarehouseImport.h"
#include "host/WarehouseOptions.h"
#include "platform/ini/Ini.h"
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

// The longest log name a data set keeps.
constexpr size_t kMaxLogName = 300;

// What identifies a log's records, whatever its file is called: its server
// and its first record (the time and a fingerprint of the record's texts),
// "<server> <first record's time> <fingerprint>". A grown log keeps its first
// record; the next log of a rotation, even one beginning in the same
// second, has another one.
std::string LogKey(const char* machine, const ZanParsedRecord& first) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    auto add = [&](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    for (const char* text : {first.host, first.user, first.site, first.methodText, first.url, first.protocol,
                             first.referrer, first.agent, first.cookie}) {
        const char* t = text ? text : "";
        add(t, std::strlen(t) + 1);
    }
    add(&first.time, sizeof first.time);
    add(&first.status, sizeof first.status);
    add(&first.bytes, sizeof first.bytes);
    char fingerprint[17];
    std::snprintf(fingerprint, sizeof fingerprint, "%016" PRIx64, hash);
    const std::string server = machine && *machine ? machine : "-";
    return server.substr(0, 200) + " " + UtcTimeText(first.time) + " " + fingerprint;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Options {
    std::string profile, dataSet, connection, fromText, toText, useBcp;
    bool haveConnection = false, haveFrom = false, haveTo = false;
    long lockWait = 0;
    EngineSession::Options session;
};

bool ReadOptions(const std::vector<std::string>& args, Options* o) {
    CommandLine line;
    if (!ReadWarehouseOptions(args, {"--set", "--conn", "--from", "--to", "--lock-wait", "--app", "--data", "--use-bcp"},
                              &line))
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
    o->useBcp = line.Value("--use-bcp");
    if (line.Has("--use-bcp") && o->useBcp != "0" && o->useBcp != "1") return false;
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
    // Lines of the imported logs that no parser could read.
    uint64_t unreadable() const { return unreadable_; }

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
        // An interrupted log is rolled back by Warehouse_Abort, which then
        // gives the lock back: before the rollback the embedded database
        // would refuse to let the lock go. A failed log is rolled back
        // already.
        if (result != LogResult::kInterrupted) fn_.Warehouse_UnLock(0);
        return result;
    }

private:
    LogResult ImportLocked(const std::string& path, const char* machine, uint32_t starting, uint32_t ending) {
        const auto start = std::chrono::steady_clock::now();
        void* session = fn_.ZAN_ParseOpen(path.c_str());
        if (!session) {
            std::printf("not imported: %s: cannot open it\n", path.c_str());
            return LogResult::kNotImported;
        }
        struct Closer {
            const EngineExports& fn;
            void* session;
            ~Closer() { fn.ZAN_ParseClose(session); }
        } closer{fn_, session};
        ZanParsedRecord parsed{};
        if (fn_.ZAN_ParseNext(session, &parsed) != 3) {
            std::printf("skipped: %s: no records\n", path.c_str());
            return LogResult::kSkipped;
        }
        // The log's ranges are kept under what identifies its records, not
        // under its file name: renamed, packed or grown, it stays one log.
        const std::string key = LogKey(machine, parsed);
        // An older import kept them under the file name: what it recorded
        // there counts as well.
        int32_t answer = 10;
        if (path.size() <= kMaxLogName) answer = fn_.Warehouse_IsNewData(0, path.c_str(), starting, ending);
        if (answer == 10) answer = fn_.Warehouse_IsNewData(0, key.c_str(), starting, ending);
        if (answer == 140) {
            std::printf("skipped: %s: Hits exists between %s and %s\n", path.c_str(), UtcTimeText(starting).c_str(),
                        UtcTimeText(ending).c_str());
            return LogResult::kSkipped;
        }
        if (answer != 10) {
            std::printf("not imported: %s: its imported ranges cannot be read (%d)\n", path.c_str(), answer);
            return LogResult::kNotImported;
        }
        WarehouseRecord record;
        uint64_t count = 0, before = 0;
        bool failed = false;
        for (bool more = true; more && !Interrupted(); more = fn_.ZAN_ParseNext(session, &parsed) == 3) {
            // Only the asked time span is cut: a record out of order before
            // the log's first record or after its last still belongs to it.
            if (parsed.time < from_ || parsed.time > to_) continue;
            ToWarehouseRecord(parsed, machine, &record);
            const int32_t imported = fn_.Warehouse_Import(&record);
            if (imported == 140) {  // an earlier import of the log holds it
                ++before;
                continue;
            }
            if (imported != 0) {
                failed = true;
                break;
            }
            // Tests stand in for the user in the middle of a log.
            ++count;
            if (count == 1000) InterruptFlag::RaiseAtTestPoint("warehouse-record-1000");
            if (count == 51000) InterruptFlag::RaiseAtTestPoint("warehouse-record-51000");  // rows written
        }
        ZanParseStats stats{};
        fn_.ZAN_ParseGetStats(session, &stats);
        if (Interrupted()) return LogResult::kInterrupted;
        if (failed || fn_.Warehouse_UpdateFileTimes(0, key.c_str(), starting, ending) != 10) {
            std::printf("not imported: %s: the import failed and was rolled back\n", path.c_str());
            return LogResult::kFailed;
        }
        records_ += count;
        unreadable_ += stats.unparsable;
        std::printf("imported: %s (%" PRIu64 " records, %.1f seconds", path.c_str(), count, SecondsSince(start));
        if (before) std::printf("; %" PRIu64 " records imported before left out", before);
        if (stats.unparsable)
            std::printf("; %" PRIu64 " unreadable lines left out, the first at byte offset %" PRIu64, stats.unparsable,
                        stats.firstUnparsable[0]);
        std::printf(")\n");
        std::fflush(stdout);
        return LogResult::kImported;
    }

    const EngineExports& fn_;
    const Options& options_;
    uint32_t from_, to_;
    uint64_t records_ = 0;
    uint64_t unreadable_ = 0;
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
    const uint32_t files = fn.ZAN_LogList_Count(profile);
    if (files == 0 && !profile->Servers.CorruptFile[0]) {
        // Nothing to import is a failure: the profile names logs that are
        // not there.
        char source[SERVERLIST_DISPLAY_NAME_SIZE];
        fn.ServerList_GetDisplayName(&profile->Servers, source);
        std::fprintf(stderr, "quorvane warehouse: %s has no log to read: nothing matches %s\n",
                     scanned.path().c_str(), qv::HideUrlPasswords(source).c_str());
        return 1;
    }

    // The library reads UseBCP beside itself; the user's choice (the option,
    // else the application folder's settings) goes before that.
    std::string useBcp = options.useBcp;
    if (useBcp.empty() && !options.session.applicationFolder.empty())
        useBcp = qv::ini::Read(options.session.applicationFolder + "/quorvane.ini", "main", "UseBCP").value_or("");
    if (!useBcp.empty()) ::setenv("QUORVANE_WAREHOUSE_USEBCP", useBcp.c_str(), 1);
    int32_t answer = fn.Warehouse_Init(options.connection.c_str(), options.dataSet.c_str());
    if (answer != 0) {
        SayDataSetUnusable("import", answer, options.dataSet, options.connection, where);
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
    std::printf("done: %" PRIu64 " records in %.1f seconds; %" PRIu64 " unreadable lines left out\n",
                importer.records(), SecondsSince(start), importer.unreadable());
    return status;
}

}  // namespace quorvane
