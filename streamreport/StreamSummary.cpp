/*
 * Produces a stream report for the host in two ways. StreamDoSummary finishes the analysis of a
 * run the host already holds and writes its report; StreamDoRealtime creates a run of its own,
 * analyses, sorts, writes and closes it. Both renew the report strings and clear the table token
 * state before WriteReportFromTemplate, and both report trouble through the summary error text.
 * The slot behind StreamHostRun() allows one open run at a time.
 */
#include "streamreport/StreamSummary.h"

#include <unistd.h>

#include <memory>
#include <string>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportStrings.h"
#include "foundation/Engine.h"
#include "foundation/ProgressDispatch.h"
#include "logsource/SummaryError.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "profile/AnalysisProfileFiles.h"
#include "streamanalysis/StreamReportPage.h"
#include "streamanalysis/StreamReportRun.h"
#include "streamanalysis/StreamRunAnalysis.h"
#include "streamanalysis/StreamTableSorting.h"
#include "streamreport/StreamReportWriter.h"
#include "streamreport/TableTokens.h"
#include "streamresults/StreamRealtimeDatabase.h"
#include "zanthor/ReportRun.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr uint16_t kTextNoReportData = 5595;
constexpr int32_t kRealtimeRunMode = 0x2001;
// Counts the closing zero, so a path has at most 299 characters.
constexpr size_t kOutputPathRoom = 300;

// Loads the run's report strings afresh; the new record replaces the
// context's when it was built whole (the old one is handed to keep first).
template <typename Keep>
void ReloadReportStrings(ReportRun* run, AnalysisContext* context, Keep keep) {
    std::unique_ptr<ReportStrings> fresh;
    // When loading fails the context keeps its present strings and the report goes on with them.
    if (LoadReportStrings(run->mainFolder, run->language, &fresh) != 1 || !fresh) return;
    std::unique_ptr<ReportStrings> old = std::move(context->reportStrings);
    context->reportStrings = std::move(fresh);
    // The context already holds the fresh record here, so keep can compare old and new. The old
    // one is freed on return; keep must not hold on to it.
    if (old) keep(*old);
}

// Closes the run the export made (and forgets it as the host's open run).
void CloseOwnRun(ReportRun* run) {
    // Emptied before the run is closed, so the slot never points to a closed run; a different run
    // in it is left alone.
    if (StreamHostRun() == run) StreamHostRun() = nullptr;
    CloseStreamReportRun(run);
}

}  // namespace

int32_t StreamDoSummary(ReportRun* run, ZAN_PercentFn percent, void* statusCallback) {
    if (!run || !run->analysis) {
        // A run that failed earlier explains itself with its own text; otherwise the general text
        // is used.
        if (run && run->failed && !run->errorText.empty())
            SetSummaryErrorText(run->errorText);
        else
            SetSummaryErrorTextId(kTextNoReportData);
        return 0;
    }
    AnalysisContext* context = run->analysis;
    Engine& engine = TheEngine();
    const std::string styleIni = qv::fs::ResolvePath(engine.EnsureApplicationFolder() + "style.ini");
    context->sortBy = static_cast<uint32_t>(
        ::GetPrivateProfileInt(run->styleName.c_str(), "Sort By", 0, styleIni.c_str()));
    FinishRunAnalysis(run);
    PercentProgressScope slots(percent);
    ReloadReportStrings(run, context, [](const ReportStrings&) {});
    ClearTableTokenState();
    // Cleared just before writing, so a text left by the steps above is not taken for the
    // writer's.
    ClearSummaryError();
    return WriteReportFromTemplate(run, context, statusCallback) ? 1 : 0;
}

uint16_t StreamDoRealtime(const StreamRealtimeRequest& request) {
    AnalysisProfile* profile = request.profile;
    if (!profile) {
        SetSummaryErrorText("No profile was given.");
        return 0;
    }
    if (StreamHostRun()) {
        SetSummaryErrorText("Another report run is open; close it first.");
        return 0;
    }
    ClearSummaryError();
    const std::string profilePath = ProfileFilePath(*profile);
    size_t separator = profilePath.find_last_of("/\\");
    const std::string profileFile =
        separator == std::string::npos ? profilePath : profilePath.substr(separator + 1);

    // The engine resolves its own copy of the output path: the host's text
    // stays as it was given.
    std::string output = request.outputPath ? request.outputPath : "";
    if (output.size() >= kOutputPathRoom) output.resize(kOutputPathRoom - 1);
    std::string resolved = output;
    // Filled with zeros to the full 300 bytes because the path is resolved in place, through the
    // pointer put into create.outputPath. The string must not be resized again until the run is
    // created.
    resolved.resize(kOutputPathRoom, '\0');

    StreamRunRequest create;
    create.profile = profile;
    create.profileFile = profileFile.c_str();
    create.outputPath = resolved.data();
    create.start = request.start;
    create.end = request.end;
    create.mode = kRealtimeRunMode;
    create.styleName = request.style;
    create.language = request.language;
    create.title = request.title;
    create.contentList = static_cast<const StreamContentListEntry*>(request.contentList);
    create.contentCount = request.contentCount;
    create.hostValue = 1;
    uint16_t status = 0;
    ReportRun* run = CreateStreamReportRun(create, &status);
    if (!run) return 0;
    // From here on each way out goes through CloseOwnRun; a return without it would leave the slot
    // taken and block the next export.
    StreamHostRun() = run;
    // Cuts the buffer back to the text before its first zero, as it is used as an ordinary string
    // below.
    resolved.resize(std::char_traits<char>::length(resolved.c_str()));

    PercentProgressScope slots(request.percent);
    // An abort asked for during an earlier report must not stop this one.
    TheEngine().ClearAbort();
    ClearTableTokenState();

    if (profile->FleetbaseFlag == PROFILE_FLEETBASE_NONE) {
        CloseOwnRun(run);
        return status;
    }
    std::string error;
    int result = RunStreamRealtimeAnalysis(profile, profilePath.c_str(), run,
                                           reinterpret_cast<ZAN_StatusFn>(request.statusCallback),
                                           request.updateOnly != 0, &error);
    status = static_cast<uint16_t>(result);
    AnalysisContext* context = run->analysis;
    if (context && request.title) TheReportPage().title = request.title;
    // An update ends here with the analysis' own status; nothing is sorted or written.
    if (request.updateOnly) {
        if (status != 0 && !error.empty()) SetSummaryErrorText(error);
        CloseOwnRun(run);
        return status;
    }
    if (status != 0 || !context) {
        if (!error.empty()) SetSummaryErrorText(error);
        // Cancelling stays distinguishable for the caller; any other status, and a missing
        // context, becomes the general failure.
        status = status == ZAN_STREAM_REPORT_CANCELLED ? ZAN_STREAM_REPORT_CANCELLED : ZAN_STREAM_REPORT_FAILED;
        CloseOwnRun(run);
        return status;
    }
    SortAllTables(context, false);
    if (request.outputKind == 3) context->tempPaths[2] = resolved;
    if (request.description) request.description(profile->Description);
    if (request.language && *request.language) {
        // The working template made for the former language is deleted first. The new language
        // must be in the run before the template is prepared and the strings are reloaded, as the
        // reload reads it from there.
        if (!context->tempPaths[1].empty()) ::unlink(context->tempPaths[1].c_str());
        run->language = request.language;
        PrepareReportTemplate(run, context);
    }
    // Names stored during the analysis came from the old strings, so they are translated while
    // both records exist.
    ReloadReportStrings(run, context,
                        [context](const ReportStrings& stored) { TranslateStoredNames(context, stored); });
    // The status is 0 at this point, so it stays 0 unless the writer fails.
    if (!WriteReportFromTemplate(run, context, request.statusCallback)) status = ZAN_STREAM_REPORT_FAILED;
    CloseOwnRun(run);
    return status;
}

ZAN_NAMESPACE_END
