/*
 * Makes, steps, fails and frees a report run. CreateReportRun selects the logs, opens the
 * look-ups, builds the analysis context and writes the report definition; PeekReportRun then pulls
 * and classifies the records step by step, and CloseReportRun takes the run down in a fixed order.
 * The cookie settings, table descriptors, title cache and record pool lie outside the run object,
 * so a run that is made has to be closed before the next one is created. Once the cookie settings
 * are loaded, every null return of CreateReportRun frees them, and after DNS_Open it closes the
 * look-ups too.
 */
#include "webreport/ReportRunControl.h"

#include <algorithm>
#include <cstring>

#include "webanalysis/AnalysisContext.h"
#include "webanalysis/HitClassifier.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/ReverseDNS.h"
#include "analysis/RunRecordLoop.h"
#include "foundation/Engine.h"
#include "foundation/ProgressDispatch.h"
#include "logsource/CookieSettings.h"
#include "logsource/FileInfo.h"
#include "logsource/OdbcLogSource.h"
#include "logsource/SummaryError.h"
#include "remotelogs/UrlTransfer.h"
#include "logsource/zanrec.h"
#include "report/ActivityFiles.h"
#include "report/ReportRunSteps.h"
#include "pagetitles/RunTitles.h"
#include "zanthor/LogSource.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kRunFailedText = "The report run could not be made.";

bool IsRemoteProtocol(int32_t protocol) { return protocol == LOG_PROTOCOL_FTP || protocol == LOG_PROTOCOL_HTTP; }

// Whether the profile's logs come from an ftp:// or http:// source.
bool HasRemoteSource(const ServerList& servers) {
    // For a cluster only the protocols of its items count, and one remote item is enough; the
    // list's own protocol is not looked at.
    if (!servers.IsCluster) return IsRemoteProtocol(servers.Protocol);
    for (uint32_t i = 0; i < servers.Count; ++i)
        if (servers.Items && servers.Items[i] && IsRemoteProtocol(servers.Items[i]->Protocol)) return true;
    return false;
}

struct ReportRunState {
    ReportRun* hostRun = nullptr;
};

}  // namespace

// Answers a reference into the engine's state, so a caller can assign through it: the export
// stores the new run there and CloseReportRun sets it back to null.
ReportRun*& HostReportRun() { return TheEngine().State<ReportRunState>().hostRun; }

int PollRunCancel() {
    if (DispatchProgress(1, nullptr, "", 0, -1, 0) == kDispatchCancel) return 1;
    // Read after the dispatch, so a flag that the host sets during its progress callback counts in
    // the same poll.
    int32_t* flag = TheEngine().CancelFlag();
    return flag && *flag != 0 ? 1 : 0;
}

uint16_t ReportSetup_GatherLogFileInfo(AnalysisProfile* profile, const char*, uint32_t start, uint32_t end,
                                       std::string* firstLogPath, uint16_t* status, bool* cancelled) {
    if (status) *status = 0;
    if (cancelled) *cancelled = false;
    if (!profile) return kGatherFailed;
    if (HasRemoteSource(profile->Servers)) {
        if (TheTransferState().listReady != 1) return kGatherFailed;
        // This path stays when no file has records in the range; otherwise the path of the first
        // log found replaces it below.
        if (firstLogPath && profile->Servers.Count > 0 && profile->Servers.Items && profile->Servers.Items[0])
            *firstLogPath = profile->Servers.Items[0]->Path;
    }
    FileInfo* files = &profile->LogFiles;
    if (files->entryCount == 0) {
        if (status) *status = kNoRecordsInRange;
        // An empty selection is no failure: the answer is 0 and only the status tells it, so that
        // CreateReportRun can go on with stored data.
        return 0;
    }
    char first[kLogFilePathSize] = "";
    int cancel = 0;
    int opened = FileInfo_OpenRange(files, profile, start, end, first, &cancel, &PollRunCancel);
    // Tested before the count of opened files: a cancelled selection that opened none would
    // otherwise pass for a range without records.
    if (cancel) {
        if (cancelled) *cancelled = true;
        return kGatherFailed;
    }
    if (opened == 0) {
        if (status) *status = kNoRecordsInRange;
        FileInfo_CloseAll(files);
        FileInfo_Clear(files);
        return 0;
    }
    if (firstLogPath) *firstLogPath = first;
    return 0;
}

ReportRun* CreateReportRun(const ReportRunRequest& request, uint16_t* status) {
    if (status) *status = 0;
    AnalysisProfile* profile = request.profile;
    if (!profile) {
        SetSummaryErrorText(kRunFailedText);
        return nullptr;
    }
    // The smart pointer owns the run up to the release at the end, so each early return frees it.
    ReportRunPtr run(ReportRun_New(profile, request.profileFile, request.outputPath, request.rangeKind, request.start,
                                   request.end, request.mode, request.styleName, request.language,
                                   request.contentList, request.contentCount));
    if (!run) {
        SetSummaryErrorText(kRunFailedText);
        return nullptr;
    }
    // The normalised output path goes back to the caller.
    if (request.outputPath) {
        // At most 299 characters and the zero are written, so the caller's buffer must have the
        // full kReportPathSize bytes.
        size_t n = std::min(run->outputPath.size(), kReportPathSize - 1);
        std::memcpy(request.outputPath, run->outputPath.data(), n);
        request.outputPath[n] = '\0';
    }
    Characterize_ParseOptions(run.get());
    run->overrideMultiHome = static_cast<uint32_t>(profile->OverrideMultiHome);
    PrepareReportTables(request.contentList, request.contentList ? request.contentCount : 0);
    LoadRunCookieSettings();

    // Kept apart from the caller's status, which stays 0 when the selection fails or is cancelled.
    uint16_t rangeStatus = 0;
    bool cancelled = false;
    if (ReportSetup_GatherLogFileInfo(profile, request.profileFile, request.start, request.end, &run->firstLogPath,
                                      &rangeStatus, &cancelled) != 0) {
        SetSummaryErrorText(cancelled ? "The report was cancelled." : "The logs of the profile were not fetched.");
        // The incremental update stops on the host's cancel as well.
        if (cancelled && request.mode == kRunModeDatabaseUpdate) TheEngine().RequestAbort();
        Cookie_FreeGlobalSettings();
        return nullptr;
    }
    if (status) *status = rangeStatus;
    if (rangeStatus == kNoRecordsInRange) {
        // The run goes on only when the results database holds data of the
        // range (the profile's stored-data times, as the log scan set them).
        bool stored = profile->FleetbaseFirstTime != 0 && profile->FleetbaseFirstTime < request.end &&
                      profile->FleetbaseLastTime > request.start;
        // The overlap test is strict on both sides: data from 100 to 200 counts for a range from
        // 150 to 300, but not for one that starts at 200. A first time of 0 stands for no stored
        // data.
        if (!stored) {
            Cookie_FreeGlobalSettings();
            return nullptr;
        }
    }
    // Activity detail: its private folder, first file and header, named after
    // the first log the selection found.
    if ((request.mode & kRunModeActivity) &&
        ReportRun_StartActivity(run.get(), request.activityName, request.splitKind, request.lineWidth) != 0) {
        SetSummaryErrorText(kActivityFailedText);
        Cookie_FreeGlobalSettings();
        return nullptr;
    }
    // Has to come before DNS_Open, which opens no cache for a run without look-ups.
    if (TheEngine().NetLibLoaded() == 0) run->dnsLookup = 0;
    DNS_Open(run.get());
    if (!CreateRunAnalysis(run.get(), true)) {
        SetSummaryErrorText(kRunFailedText);
        DNS_Close(run.get());
        Cookie_FreeGlobalSettings();
        return nullptr;
    }
    if (request.title) run->analysis->title = request.title;
    ReportRun_ClearTokenState(run.get());
    // The database update is compared as a whole value, activity as a bit that can be joined with
    // others. CloseReportRun uses the same condition to remove the definition; change both
    // together.
    bool writesDefinition = run->mode != kRunModeDatabaseUpdate && !(run->mode & kRunModeActivity);
    if (writesDefinition && !WriteWctFile(run.get(), request.title, request.helpCards)) {
        SetSummaryErrorText(kRunFailedText);
        DNS_Close(run.get());
        Cookie_FreeGlobalSettings();
        return nullptr;
    }
    SaveTitleCache();
    LoadTitleCache();
    PrepareRunTitles(run.get());
    // From here the caller owns the run and must hand it to CloseReportRun, which also gives back
    // what lies outside the run.
    return run.release();
}

// The run object itself stays alive, so its error text and percent can still be read; it must
// still be closed.
void FailReportRun(ReportRun* run, const char* why) {
    if (!run) return;
    MarkRunFailed(run, why);
    ReportRun_DestroyAnalysis(run);
}

uint16_t PeekReportRun(ReportRun* run, int32_t* progress, uint16_t* recordFlag) {
    // The records are pulled and classified here, not through
    // ReadNextRunRecord: the loop runs once per record.
    auto pull = [](ReportRun* r, FileInfo* files, AnalysisProfile* profile, ZanRecord** record) {
        return PullRunRecord(r, files, profile, record, [](ReportRun* owner, ZanRecord* read) { ClassifyHit(owner, read); });
    };
    // FailReportRun goes in as the callback for a step that fails, so the context is already gone
    // when such a step answers kReportDone.
    return StepRunRecords(run, progress, recordFlag, FailReportRun, RunLogsEnd{}, pull) ? kReportMore : kReportDone;
}

void CloseReportRun(ReportRun* run) {
    // Returns before the shared settings and the pool are touched, so closing null does not
    // disturb an open run.
    if (!run) return;
    SaveTitleCache();
    Cookie_FreeGlobalSettings();
    // Queued records are dropped and the look-ups joined before the record
    // pool goes, so that no record returns to a freed pool.
    DNSFifo_CancelPending();
    DNS_Close(run);
    // A failed run has lost its context already.
    if (run->analysis) ReportRun_DestroyAnalysis(run);
    if (run->mode != kRunModeDatabaseUpdate && !(run->mode & kRunModeActivity)) RemoveWctFile(run);
    // A log table loaded for the run is released with it; the list's files
    // are closed first so that none reads through the released connection.
    if (run->profile) {
        FileInfo_CloseAll(&run->profile->LogFiles);
        CloseODBCLogSource(nullptr);
    }
    ReportRun_ReleaseTokenState(run);
    // Compared first because the engine's own runs also end here and must leave the host's entry
    // alone. It is cleared before the run is freed, so that it does not point to freed memory.
    if (HostReportRun() == run) HostReportRun() = nullptr;
    ReportRun_Free(run);
    ZanRecord_FreePool();
}

ZAN_NAMESPACE_END
