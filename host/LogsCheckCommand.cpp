// quorvane logs check: the check the streaming-media engine makes of a
// profile's logs before a report run, as the host sees it:
//
//   logs check [--app DIR] [--data DIR] PROFILE --stream --from TIME --to TIME
//
// The profile's logs are fetched and listed (ZAN_OpenURL, ZAN_PeekURL,
// ZAN_CloseURL), then ReportSetup_GatherLogFileInfo opens the logs holding
// records of the range and says what it found; the command prints that
// status and the logs it opened (with the times of their first and last
// records of the range), then RemoteADT_CloseReport closes them again.
// Before that, ZAN_CheckFileOverLap gives the same status from a list of
// its own, keeping no file open; the command prints it beside.
//
// Statuses: 0 the logs can be read; 0x8002 no log holds a record of the
// range; 0x8003 logs of one server overlap by more than 4500 seconds (a run
// goes on); 0x8005 the same in a profile with a results database (a run is
// refused). PROFILE is a profile file's path or a name in the profile
// folder ("slp" added when it has none); TIME is a date
// "YYYY-MM-DD[ HH:MM[:SS]]" (UTC) or seconds since 1970.
//
// Exit status: 0 checked (whatever the status); 1 when the engine or the
// profile cannot be used or the check failed (0xFFFF); 2 usage error.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/ScanCommand.h"
#include "host/SharedOptions.h"
#include "host/TableChoice.h"
#include "host/TimeText.h"

namespace quorvane {
namespace {

constexpr const char* kName = "logs";
constexpr const char* kUsage = "check [--app DIR] [--data DIR] PROFILE --stream --from TIME --to TIME";

const char* StatusText(uint16_t status) {
    switch (status) {
        case 0: return "the logs can be read";
        case ZAN_STREAM_NO_LOG_DATA: return "no log has records in the range";
        case ZAN_STREAM_LOGS_OVERLAP: return "logs of one server overlap by more than 4500 seconds; a run goes on";
        case ZAN_STREAM_DATABASE_OVERLAP:
            return "logs of one server overlap by more than 4500 seconds in a profile with a results database; a run "
                   "is refused";
        default: return "unknown";
    }
}

int RunLogs(const std::vector<std::string>& given) {
    if (given.empty() || given[0] != "check") return UsageError(kName);
    const std::vector<std::string> args(given.begin() + 1, given.end());
    RangeRunOptions options;
    options.session.network = false;
    CommandLine line;
    if (!ReadCheckedCommandLine(kName, args, &line) || !ReadRangeRunOptions(line, &options)) return UsageError(kName);
    if (!line.Has("--stream")) {
        std::fprintf(stderr, "quorvane logs check: the check is the streaming-media engine's; give --stream\n");
        return UsageError(kName);
    }
    uint32_t from = 0, to = 0;
    if (!ParseUtcRange(kName, options.from, options.to, &from, &to)) return UsageError(kName);

    EngineLibrary engine(kStreamEngine);
    if (!engine.ok()) {
        std::fprintf(stderr, "quorvane %s: cannot use the %s engine: %s\n", kName, kStreamEngine,
                     engine.error().c_str());
        return 1;
    }
    auto session = OpenSession(kName, engine, options.session);
    if (!session) return 1;
    const EngineExports& fn = engine.exports();
    ScannedProfile scanned(fn);
    scanned.SetProfileExtension("slp");
    if (!scanned.Open(kName, options.profile)) return 1;
    AnalysisProfile* profile = scanned.profile();

    uint16_t overlap = 0;
    fn.ZAN_CheckFileOverLap(profile, from, to, &overlap);
    uint16_t status = 0;
    char firstPath[260] = "";
    const uint16_t answer =
        fn.ReportSetup_GatherLogFileInfo(profile, scanned.path().c_str(), from, to, firstPath, nullptr, nullptr, &status);
    std::printf("profile: %s\n", scanned.path().c_str());
    std::printf("range: %s - %s\n", UtcTimeText(from).c_str(), UtcTimeText(to).c_str());
    std::printf("status: 0x%04X (%s)\n", static_cast<unsigned>(status), StatusText(status));
    std::printf("overlap check alone: 0x%04X\n", static_cast<unsigned>(overlap));
    if (answer == 0xFFFF && status != ZAN_STREAM_DATABASE_OVERLAP) {
        std::fprintf(stderr, "quorvane %s: the logs of %s could not be gathered (a remote profile whose logs are not "
                             "in place, or no log list)\n",
                     kName, scanned.path().c_str());
        fn.RemoteADT_CloseReport(&profile->LogFiles);
        return 1;
    }
    std::vector<ZanLogListFile> opened;
    for (uint32_t i = 0, n = fn.ZAN_LogList_Count(profile); i < n; ++i) {
        ZanLogListFile file{};
        if (fn.ZAN_LogList_GetFile(profile, i, &file) && file.open) opened.push_back(file);
    }
    std::printf("logs opened: %zu\n", opened.size());
    for (const ZanLogListFile& file : opened)
        std::printf("  %s (server %u, records %s - %s)\n", file.path, static_cast<unsigned>(file.serverIndex),
                    UtcTimeText(file.rangeFirstTime).c_str(), UtcTimeText(file.rangeLastTime).c_str());
    if (firstPath[0]) std::printf("first: %s\n", firstPath);
    fn.RemoteADT_CloseReport(&profile->LogFiles);
    std::printf("closed: %u logs open\n", static_cast<unsigned>(profile->LogFiles.openCount));
    return 0;
}

const std::vector<Option> kLogsOptions = {shared::kApp, shared::kData, shared::kStream, shared::kFrom, shared::kTo};

QUORVANE_COMMAND("logs", kUsage,
                 "check a streaming-media profile's logs for a time range before a run: the status of the log "
                 "selection (no data, overlapping logs) and the logs it opens",
                 RunLogs, kLogsOptions);

}  // namespace
}  // namespace quorvane
