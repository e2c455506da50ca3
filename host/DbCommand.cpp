// quorvane db: the results database of an analysis profile.
//
//   db show PROFILE [--app DIR] [--data DIR]
//       the period index (one record per UTC day: its period file, start,
//       end, last analysed second and whether the day is empty, partial or
//       closed) and the span the database holds. The profile is refreshed
//       the way a host shows it (LogFastRefresh), which makes the index of a
//       profile with a results database cover the days of its local logs.
//   db delete PROFILE [--app DIR] [--data DIR]
//       deletes the results database (ZAN_DeleteRealtimeDatabase); the
//       profile itself stays.
//   db store-day PROFILE DAY [--app DIR] [--data DIR]
//       analyses the one UTC day DAY ("YYYY-MM-DD", or any time of it) of
//       the profile's logs into a period of its own (24 hour slots; the
//       visits open at midnight stay open, to be resumed) and stores it in
//       the profile's results database in files: the period file
//       "%08x.dat" of the day with its companion, and the day's record of
//       master.dat. The report run is made over the day as analyze makes
//       it (host/ReportRunSession.h); the stored file is then dumped.
//   db dump FILE.dat
//       reads one period file (and the companion of its day beside it) as
//       an update would and prints its header offsets, the totals of its
//       TemplateTables record and the rows of each table; a damaged file
//       is named with the reader's result.
//   db dump FILE.dat --stream
//       the same for a period file of the streaming-media engine: its
//       header, the totals of its TemplateTables record, and each table's
//       rows, index entries, capacity and stored offsets.
//
// show and delete take --stream for a stream profile (".slp"; the
// streaming-media engine's database, whose periods the update stores).
//
// A profile with FleetbaseFlag 2 keeps its database in the ODBC data source
// its ODBCFleetbase text names: the index shown is its master rows (no
// period files), and delete drops its tables. The connection text is never
// printed (it may hold a password).
//
// PROFILE is a name in the profile folder (".wlp", or ".slp" with --stream,
// added when it has no extension) or the path of a profile file.
//
// Exit status: 0 success, 1 failure, 2 usage error.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/ReportRunSession.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/ScanCommand.h"
#include "host/TimeText.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

constexpr const char* kUsage =
    "show|delete PROFILE [--app DIR] [--data DIR] [--stream] | store-day PROFILE DAY [--app DIR] [--data DIR] | "
    "dump FILE.dat [--stream]";

// Reads the profile named on the command line; null with a message.
AnalysisProfile* ReadProfile(const EngineExports& zan, const std::string& arg, std::string* shown,
                             bool stream = false) {
    std::error_code error;
    AnalysisProfile* profile = nullptr;
    if (arg.find('/') != std::string::npos || std::filesystem::is_regular_file(arg, error)) {
        *shown = std::filesystem::absolute(arg, error).string();
        profile = ReadProfileAt(zan, shown->c_str());
    } else {
        *shown = arg.find('.') == std::string::npos ? arg + (stream ? ".slp" : ".wlp") : arg;
        profile = zan.ZAN_GetSet(shown->c_str());
    }
    if (!profile) std::fprintf(stderr, "quorvane db: cannot read the profile %s\n", arg.c_str());
    return profile;
}

std::string TimeOrDash(uint32_t time) { return time ? UtcTimeText(time) : std::string("-"); }

std::string MasterPathOf(const EngineExports& zan, const AnalysisProfile* profile) {
    char database[FLEETBASE_PATH_SIZE], daily[FLEETBASE_PATH_SIZE];
    zan.ConstructFleetbasePath(profile, database, daily, FLEETBASE_DAILY);
    return daily[0] ? std::string(daily) + "/master.dat" : std::string();
}

// The profile's FleetbaseFlag and description, from either engine's form of
// the profile.
uint16_t FleetbaseFlagOf(const AnalysisProfile* profile, bool stream) {
    if (stream) return reinterpret_cast<const StreamAnalysisProfile*>(profile)->FleetbaseFlag;
    return profile->FleetbaseFlag;
}
const char* DescriptionOf(const AnalysisProfile* profile, bool stream) {
    if (stream) return reinterpret_cast<const StreamAnalysisProfile*>(profile)->Description;
    return profile->Description;
}

int Show(const EngineExports& zan, AnalysisProfile* profile, bool stream) {
    zan.LogFastRefresh(profile, 0, 0, nullptr);
    bool odbc = FleetbaseFlagOf(profile, stream) == PROFILE_FLEETBASE_ODBC;
    std::string master = MasterPathOf(zan, profile);
    if (odbc)
        std::printf("database: tables in an ODBC data source\n");
    else
        std::printf("database: %s\n", master.empty() ? "(none)" : master.c_str());
    uint32_t total = 0;
    int32_t result = zan.ZAN_ResultsDatabase_ReadIndex(profile, nullptr, 0, &total);
    if (result == ZAN_RESULTSDB_NONE) {
        std::printf("periods: none (no results database yet)\n");
        return 0;
    }
    std::vector<ZanPeriodRecord> records(total);
    if (result == ZAN_RESULTSDB_READ)
        result = zan.ZAN_ResultsDatabase_ReadIndex(profile, records.data(), total, &total);
    if (result != ZAN_RESULTSDB_READ) {
        std::fprintf(stderr, "quorvane db: the results database cannot be opened\n");
        return 1;
    }
    records.resize(std::min<size_t>(records.size(), total));
    std::printf("periods: %zu\n", records.size());
    if (!records.empty())
        std::printf("  %-12s  %-19s  %-19s  %-19s  %s\n", "file", "start", "end", "last analysed", "state");
    for (const ZanPeriodRecord& r : records) {
        const char* state = r.State == ZAN_PERIOD_CLOSED    ? "closed"
                            : r.State == ZAN_PERIOD_PARTIAL ? "partial"
                                                            : "empty";
        std::printf("  %-12s  %-19s  %-19s  %-19s  %s\n", r.DataFile[0] ? r.DataFile : "-", UtcTimeText(r.Start).c_str(),
                    UtcTimeText(r.End).c_str(), TimeOrDash(r.LastAnalysed).c_str(), state);
    }
    // Copied out by value: the profile records are packed.
    uint32_t first = profile->FleetbaseFirstTime, last = profile->FleetbaseLastTime;
    if (stream) {
        const StreamAnalysisProfile* p = reinterpret_cast<const StreamAnalysisProfile*>(profile);
        first = p->FleetbaseFirstTime;
        last = p->FleetbaseLastTime;
    }
    if (first || last)
        std::printf("range: %s (%" PRIu32 ") - %s (%" PRIu32 ")\n", TimeOrDash(first).c_str(), first,
                    TimeOrDash(last).c_str(), last);
    else
        std::printf("range: nothing stored\n");
    return 0;
}

int Delete(const EngineExports& zan, AnalysisProfile* profile, bool stream) {
    if (FleetbaseFlagOf(profile, stream) == PROFILE_FLEETBASE_ODBC) {
        zan.ZAN_DeleteRealtimeDatabase(profile);
        if (zan.ZAN_DoODBCTablesExist(profile)) {
            std::fprintf(stderr, "quorvane db: the results tables were not dropped\n");
            return 1;
        }
        std::printf("no results tables are left in the data source\n");
        return 0;
    }
    std::string master = MasterPathOf(zan, profile);
    std::error_code error;
    bool existed = !master.empty() && std::filesystem::exists(master, error);
    zan.ZAN_DeleteRealtimeDatabase(profile);
    if (!master.empty() && std::filesystem::exists(master, error)) {
        std::fprintf(stderr, "quorvane db: the results database %s was not deleted\n", master.c_str());
        return 1;
    }
    if (existed)
        std::printf("deleted the results database %s\n", master.c_str());
    else
        std::printf("no results database to delete\n");
    return 0;
}

const char* ReadResultText(int32_t result) {
    switch (result) {
        case 23: return "read";
        case 21: return "cannot be opened";
        case 22: return "empty";
        default: return "damaged or from a newer version";
    }
}

std::string OffsetText(uint32_t offset) { return offset ? std::to_string(offset) : std::string("none"); }

int Dump(const EngineExports& zan, const std::string& file) {
    ZanPeriodFileSummary s;
    int32_t result = zan.ZAN_ResultsDatabase_ReadPeriodFile(file.c_str(), &s);
    if (result != 23) {
        // A file that cannot be opened: the system says why.
        std::string why;
        if (result == 21) {
            errno = 0;
            if (FILE* f = std::fopen(file.c_str(), "rb"))
                std::fclose(f);
            else if (errno)
                why = std::string(": ") + std::strerror(errno);
        }
        std::fprintf(stderr, "quorvane db: %s: %s (%" PRId32 ")%s\n", file.c_str(), ReadResultText(result), result,
                     why.c_str());
        return 1;
    }
    std::printf("period file: %s (%" PRIu32 " bytes)\n", file.c_str(), s.FileSize);
    std::printf("header: record at %" PRIu32 ", commerce block %s, two-parameter block %s, version %" PRIu32 "\n",
                s.RecordOffset, OffsetText(s.CommerceOffset).c_str(), OffsetText(s.QueryPairOffset).c_str(),
                s.HeaderVersion);
    std::printf("record: version %" PRIu32 ", first hit %s\n", s.Version, TimeOrDash(s.DayStart).c_str());
    std::printf("totals: hits %" PRIu32 ", visits %" PRIu32 ", page views %" PRIu32 ", bytes %.0f\n", s.Hits,
                s.Visits, s.PageViews, s.Bytes);
    std::printf("        failed hits %" PRIu32 ", cached hits %" PRIu32 ", home-page hits %" PRIu32
                ", forms %" PRIu32 " (failed %" PRIu32 "), timed visits %" PRIu32 " (%" PRIu32 " s)\n",
                s.FailedHits, s.CachedHits, s.HomePageHits, s.FormSubmissions, s.FailedFormSubmissions,
                s.TimedVisits, s.VisitSeconds);
    std::printf("status: 400 %" PRIu32 ", 401 %" PRIu32 ", 402 %" PRIu32 ", 403 %" PRIu32 ", 404 %" PRIu32
                ", 500 %" PRIu32 ", 501 %" PRIu32 ", 502 %" PRIu32 ", 503 %" PRIu32 "\n",
                s.Status400, s.Status401, s.Status402, s.Status403, s.Status404, s.Status500, s.Status501,
                s.Status502, s.Status503);
    std::printf("  %2s  %-34s  %6s  %8s\n", "#", "table", "rows", "in index");
    for (int32_t n = 0; n < ZAN_PERIOD_REPORT_TABLES; ++n)
        std::printf("  %2" PRId32 "  %-34s  %6" PRIu32 "  %8" PRIu32 "\n", n, zan.ZAN_GetReportTableName(n),
                    s.TableRows[n], s.TableCount[n]);
    std::printf("      %-34s  %6" PRIu32 "  %8" PRIu32 "\n", "(visitors)", s.VisitorRows, s.VisitorCount);
    if (s.CompanionRead)
        std::printf("realtime visitors (companion): %" PRIu32 "\n", s.CompanionRows);
    else
        std::printf("realtime visitors (companion): none\n");
    // The blocks of the commerce and two-parameter analyses.
    int32_t length = zan.ZAN_ResultsDatabase_DescribePeriodBlocks(file.c_str(), nullptr, 0);
    if (length > 0) {
        std::string blocks(static_cast<size_t>(length) + 1, '\0');
        zan.ZAN_ResultsDatabase_DescribePeriodBlocks(file.c_str(), blocks.data(), static_cast<uint32_t>(blocks.size()));
        blocks.resize(static_cast<size_t>(length));
        std::fputs(blocks.c_str(), stdout);
    }
    return 0;
}

int DumpStream(const EngineExports& zan, const std::string& file) {
    uint32_t length = 0;
    int32_t result = zan.ZAN_StreamPeriodFile_Describe(file.c_str(), nullptr, 0, &length);
    if (result != 23) {
        std::fprintf(stderr, "quorvane db: %s: %s (%" PRId32 ")\n", file.c_str(), ReadResultText(result), result);
        return 1;
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    result = zan.ZAN_StreamPeriodFile_Describe(file.c_str(), text.data(), static_cast<uint32_t>(text.size()), &length);
    if (result != 23) {
        std::fprintf(stderr, "quorvane db: %s: %s (%" PRId32 ")\n", file.c_str(), ReadResultText(result), result);
        return 1;
    }
    text.resize(std::min<size_t>(length, text.size() - 1));
    std::printf("%s: ", file.c_str());
    std::fputs(text.c_str(), stdout);
    return 0;
}

int StoreDay(const EngineSession::Options& sessionOptions, const std::string& profile, const std::string& dayText) {
    uint32_t time = 0;
    if (!ParseUtcTime(dayText, &time)) {
        std::fprintf(stderr, "quorvane db: not a day: %s\n", dayText.c_str());
        return UsageError("db");
    }
    const uint32_t day = time - time % 86400;
    RangeRunOptions options;
    options.session = sessionOptions;
    options.session.installAppData = true;
    options.session.network = EngineSession::Options{}.network;  // remote logs are fetched as analyze does
    options.profile = profile;
    options.from = std::to_string(day);
    options.to = std::to_string(day + 86399);
    ReportRunSession report("db", options);
    if (int status = report.Open()) return status;
    const EngineExports& zan = report.fn();
    ZanAnalyzeRun* run = report.Counts();
    if (!run) return report.FailedRun();
    std::printf("profile: %s (%s)\n", report.profilePath().c_str(), report.profile()->Description);
    ZanStoredDay stored;
    char error[512] = "";
    if (!zan.ZAN_ResultsDatabase_StoreDay(run, day, &stored, error, sizeof error)) {
        std::fprintf(stderr, "quorvane db: the day %s was not stored: %s\n", UtcTimeText(day).substr(0, 10).c_str(),
                     error);
        return 1;
    }
    std::printf("stored: %s - %s, %" PRIu64 " records, last analysed %s (%s)\n", UtcTimeText(stored.Start).c_str(),
                UtcTimeText(stored.End).c_str(), stored.Records, UtcTimeText(stored.LastAnalysed).c_str(),
                stored.LastAnalysed > stored.End ? "closed" : "partial");
    // A day stored in a data source has no period file to show.
    if (!stored.Path[0]) {
        std::printf("stored in the profile's data source (FleetbaseFlag 2)\n");
        return 0;
    }
    return Dump(zan, stored.Path);
}

int RunDb(const std::vector<std::string>& args) {
    EngineSession::Options options;
    options.network = false;
    CommandLine line;
    if (!ReadCheckedCommandLine("db", args, &line)) return UsageError("db");
    ReadProfileOptions(line, &options);
    const std::vector<std::string>& positional = line.arguments();
    if (positional.size() == 3 && positional[0] == "store-day") return StoreDay(options, positional[1], positional[2]);
    if (positional.size() != 2 ||
        (positional[0] != "show" && positional[0] != "delete" && positional[0] != "dump"))
        return UsageError("db");
    const bool stream = line.Has("--stream");
    EngineLibrary engine(stream ? kStreamEngine : kWebEngine);
    auto session = OpenSession("db", engine, options);
    if (!session) return 1;
    if (positional[0] == "dump")
        return stream ? DumpStream(engine.exports(), positional[1]) : Dump(engine.exports(), positional[1]);
    const EngineExports& zan = engine.exports();
    std::string shown;
    AnalysisProfile* profile = ReadProfile(zan, positional[1], &shown, stream);
    if (!profile) return 1;
    std::printf("profile: %s (%s)\n", shown.c_str(), DescriptionOf(profile, stream));
    int status;
    if (FleetbaseFlagOf(profile, stream) == 0) {
        std::printf("the profile keeps no results database (FleetbaseFlag 0)\n");
        status = 0;
    } else {
        status = positional[0] == "show" ? Show(zan, profile, stream) : Delete(zan, profile, stream);
    }
    zan.AnalysisProfile_Free(profile);
    return status;
}

const std::vector<Option> kDbOptions = {
    shared::kApp,
    shared::kData,
    shared::kStream};

QUORVANE_COMMAND("db", kUsage,
                 "show a profile's results database (its period index and the span it holds), delete it, store "
                 "one analysed day in it, or dump one of its period files",
                 RunDb, kDbOptions);

}  // namespace
}  // namespace quorvane
