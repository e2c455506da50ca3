// quorvane update: the incremental update of a profile's results database,
// driven the way the host application drives it: the profile is read and
// its logs fetched and listed, then ZAN_UpdateRealtime is called again and
// again (one UTC day per call) until the profile's RealtimeNothingAdded says
// that the database is up to date. Each day is printed as its state moves
// (empty, partial up to a second, closed); a day without records between
// two that have some is closed without a run. After lines were appended to
// a log, the next update adds only the records newer than what is stored.
//
//   update [--app DIR] [--data DIR] PROFILE [--stream]
//   update --stream --all [--app DIR] [--data DIR]
//
// --stream updates a stream profile (".slp") with the streaming-media
// engine. --all (streaming-media engine) updates every profile of the
// profile folder that keeps a results database and wants incremental
// updates, pass by pass through OLD_UpdateRealtime, and prints the days of
// each profile as they moved.
//
// The profile must keep a results database (FleetbaseFlag 1 in files, 2 in
// an ODBC data source) and want incremental updates (RealtimeAnalysis 1).
// Ctrl-C cancels the update after the current record: the day being
// updated keeps what was stored before.
//
// Exit status: 0 up to date; 1 when the engine, the profile or its logs
// cannot be used, or the update failed (the reason on stderr); 2 usage
// error; 130 interrupted.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/RunProgress.h"
#include "host/ScanCommand.h"
#include "host/TimeText.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

constexpr const char* kName = "update";
constexpr const char* kUsage = "[--app DIR] [--data DIR] PROFILE [--stream] | --stream --all [--app DIR] [--data DIR]";
constexpr int kExitInterrupted = 130;
// The update's answers the command tells apart (zanthor/ProfileSet.h).
constexpr int32_t kNothingNew = REALTIME_UPDATE_NOTHING_NEW;

// What the progress callback needs: the Ctrl-C flag and the bar.
struct UpdateHost {
    InterruptFlag* interrupt = nullptr;
    RunProgressBar* bar = nullptr;
};

int Progress(void* hostObject, const char* text, uint32_t count, int32_t percent, int32_t) {
    auto* host = static_cast<ZanRealtimeHost*>(hostObject);
    auto* self = host ? static_cast<UpdateHost*>(host->HostData) : nullptr;
    if (!self) return 0;
    if (self->interrupt->raised()) return 7;
    (void)text;
    if (percent >= 0) self->bar->Show(static_cast<uint32_t>(percent), count);
    return 0;
}

std::vector<ZanPeriodRecord> ReadIndex(const EngineExports& zan, AnalysisProfile* profile) {
    std::vector<ZanPeriodRecord> records;
    uint32_t count = 0;
    if (zan.ZAN_ResultsDatabase_ReadIndex(profile, nullptr, 0, &count) != ZAN_RESULTSDB_READ || count == 0)
        return records;
    records.resize(count);
    if (zan.ZAN_ResultsDatabase_ReadIndex(profile, records.data(), count, &count) != ZAN_RESULTSDB_READ) return {};
    records.resize(count);
    return records;
}

std::string DayOf(uint32_t start) { return UtcTimeText(start).substr(0, 10); }

std::string StateText(const ZanPeriodRecord& r) {
    switch (r.State) {
        case ZAN_PERIOD_EMPTY: return "empty";
        case ZAN_PERIOD_PARTIAL: return "partial up to " + UtcTimeText(r.LastAnalysed).substr(11);
        default: return "closed";
    }
}

// Prints every day whose record changed between the two readings.
void PrintChanges(const std::vector<ZanPeriodRecord>& before, const std::vector<ZanPeriodRecord>& after,
                  const char* indent = "") {
    for (const ZanPeriodRecord& now : after) {
        const ZanPeriodRecord* was = nullptr;
        for (const ZanPeriodRecord& b : before)
            if (b.Start == now.Start) was = &b;
        if (was && was->LastAnalysed == now.LastAnalysed) continue;
        std::string from = was ? StateText(*was) : std::string("empty");
        if (!was && now.State == ZAN_PERIOD_EMPTY) continue;
        std::printf("%s%s: %s -> %s\n", indent, DayOf(now.Start).c_str(), from.c_str(), StateText(now).c_str());
    }
}

std::string SummaryError(const EngineExports& zan) {
    char text[ZAN_SUMMARY_ERROR_SIZE] = "";
    zan.ZAN_GetSummaryErrMsg(text);
    return text;
}

const char* ResultText(int32_t result) {
    switch (result) {
        case REALTIME_UPDATE_NO_PERIOD: return "no day of the results database is left to update";
        case REALTIME_UPDATE_SWITCHED_OFF: return "the update is switched off";
        case REALTIME_UPDATE_FAILED: return "the update failed";
        case REALTIME_UPDATE_COMPRESSED_LOGS:
            return "the profile's logs include ZIP or GZIP files, which are not updated incrementally";
        case REALTIME_UPDATE_ODBC_LOGS: return "an ODBC table is a log source of the profile; it is not updated incrementally";
        case REALTIME_UPDATE_INDEX_NOT_WRITTEN: return "a day's record of the results database could not be written";
        case REALTIME_UPDATE_IN_USE: return "another program is updating the results database";
        default: return "the update failed";
    }
}

// Every realtime profile of the profile folder through OLD_UpdateRealtime.
struct AllHost {
    InterruptFlag* interrupt = nullptr;
    uint32_t calls = 0;
};
AllHost* gAll = nullptr;

int AllProgress(void*, const char*, uint32_t, int32_t, int32_t) {
    if (!gAll) return 0;
    ++gAll->calls;
    return gAll->interrupt->raised() ? 7 : 0;
}

int UpdateAll(const EngineExports& zan) {
    struct Entry {
        AnalysisProfile* profile;
        std::string name;
        std::vector<ZanPeriodRecord> before;
    };
    std::vector<Entry> entries;
    while (AnalysisProfile* p = zan.LogGetNextProfile(nullptr, nullptr, nullptr)) {
        char path[ANALYSISPROFILE_PATH_SIZE] = "";
        std::string name = zan.ConstructAnalysisProfilePath(path, p);
        name = name.substr(name.find_last_of("/\\") + 1);
        entries.push_back({p, name, {}});
    }
    std::vector<AnalysisProfile*> profiles;
    size_t realtime = 0;
    for (Entry& e : entries) {
        profiles.push_back(e.profile);
        if (e.profile->FleetbaseFlag && e.profile->RealtimeAnalysis) {
            ++realtime;
            e.before = ReadIndex(zan, e.profile);
        }
    }
    InterruptFlag interrupt;
    AllHost self{&interrupt, 0};
    gAll = &self;
    int32_t result = profiles.empty() ? 0
                                      : zan.OLD_UpdateRealtime(static_cast<uint16_t>(profiles.size()),
                                                               profiles.data(), &AllProgress);
    gAll = nullptr;
    for (Entry& e : entries) {
        if (e.profile->FleetbaseFlag && e.profile->RealtimeAnalysis) {
            std::vector<ZanPeriodRecord> after = ReadIndex(zan, e.profile);
            std::printf("%s:\n", e.name.c_str());
            PrintChanges(e.before, after, "  ");
        }
        zan.AnalysisProfile_Free(e.profile);
    }
    if (interrupt.raised()) {
        std::fprintf(stderr, "quorvane %s: interrupted; the day being updated keeps what was stored before\n",
                     kName);
        return kExitInterrupted;
    }
    if (result != 0) {
        std::string why = SummaryError(zan);
        std::fprintf(stderr, "quorvane %s: %s%s%s\n", kName, ResultText(result), why.empty() ? "" : ": ",
                     why.c_str());
        return 1;
    }
    std::printf("%zu profile%s, %zu with a results database kept up to date\n", entries.size(),
                entries.size() == 1 ? "" : "s", realtime);
    return 0;
}

int RunUpdate(const std::vector<std::string>& args) {
    EngineSession::Options options;
    std::vector<std::string> positional;
    CommandLine line;
    if (!ReadProfileCommandLine(kName, args, &options, &positional, &line)) return UsageError(kName);
    const bool stream = line.Has("--stream");
    const bool all = line.Has("--all");
    if (all ? (!stream || !positional.empty()) : positional.size() != 1) return UsageError(kName);
    options.installAppData = true;  // the runs of the days read the report vocabulary
    EngineLibrary engine(stream ? kStreamEngine : kWebEngine);
    auto session = OpenSession(kName, engine, options);
    if (!session) return 1;
    const EngineExports& zan = engine.exports();
    if (all) return UpdateAll(zan);
    ScannedProfile scanned(zan);
    if (stream) scanned.SetProfileExtension("slp");
    if (!scanned.Open(kName, positional[0])) return 1;
    AnalysisProfile* profile = scanned.profile();
    if (!profile->FleetbaseFlag) {
        std::fprintf(stderr, "quorvane %s: the profile %s keeps no results database (FleetbaseFlag 0)\n", kName,
                     scanned.path().c_str());
        return 1;
    }
    if (!profile->RealtimeAnalysis) {
        std::fprintf(stderr, "quorvane %s: the profile %s wants no incremental updates (RealtimeAnalysis 0)\n",
                     kName, scanned.path().c_str());
        return 1;
    }

    InterruptFlag interrupt;
    RunProgressBar bar;
    UpdateHost self{&interrupt, &bar};
    ZanRealtimeHost host{};
    host.UpdateEnabled = 1;
    host.HostData = &self;
    int calls = 0;
    for (;;) {
        std::vector<ZanPeriodRecord> before = ReadIndex(zan, profile);
        int32_t result = zan.ZAN_UpdateRealtime(&host, profile, &Progress);
        bar.Finish();
        ++calls;
        PrintChanges(before, ReadIndex(zan, profile));
        if (result == REALTIME_UPDATE_CANCELLED) {
            std::fprintf(stderr, "quorvane %s: interrupted; the day being updated keeps what was stored before\n",
                         kName);
            return kExitInterrupted;
        }
        if (result == kNothingNew) break;
        if (result != REALTIME_UPDATE_ADDED) {
            std::string why = SummaryError(zan);
            std::fprintf(stderr, "quorvane %s: %s%s%s\n", kName, ResultText(result), why.empty() ? "" : ": ",
                         why.c_str());
            return 1;
        }
        if (profile->RealtimeNothingAdded) break;
    }
    std::vector<ZanPeriodRecord> index = ReadIndex(zan, profile);
    size_t closed = 0, partial = 0;
    for (const ZanPeriodRecord& r : index) {
        closed += r.State == ZAN_PERIOD_CLOSED;
        partial += r.State == ZAN_PERIOD_PARTIAL;
    }
    std::printf("up to date after %d call%s: %zu day%s closed, %zu partial\n", calls, calls == 1 ? "" : "s", closed,
                closed == 1 ? "" : "s", partial);
    return 0;
}

const std::vector<Option> kUpdateOptions = {
    shared::kApp,
    shared::kData,
    shared::kStream,
    {"--all", nullptr, "with --stream, update every profile of the profile folder that keeps a results database and wants incremental updates, pass by pass (OLD_UpdateRealtime)"}};

QUORVANE_COMMAND("update", kUsage,
                 "bring a profile's results database up to date with its logs, one UTC day per engine call, and print "
                 "each day as it goes from empty to partial to closed",
                 RunUpdate, kUpdateOptions);

}  // namespace
}  // namespace quorvane
