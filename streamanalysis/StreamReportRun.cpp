/*
 * Takes a streaming report run from choosing the logs, through pulling records, to releasing what
 * it holds. Creation opens the profile's log files, then prepares activity output, reverse DNS and
 * the analysis, undoing the earlier steps when a later one fails. Each peek moves the run on
 * through the shared record loop, and closing tears it down in a fixed order. The open files live
 * in the profile's own list, not in the run, so each way out has to close them explicitly. The
 * overlap check works on a private list and can be made without a run.
 */
#include "streamanalysis/StreamReportRun.h"

#include <algorithm>
#include <cstring>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/ReverseDNS.h"
#include "analysis/RunRecordLoop.h"
#include "foundation/Engine.h"
#include "foundation/ProgressDispatch.h"
#include "logsource/FileInfo.h"
#include "logsource/LogFile.h"
#include "logsource/SummaryError.h"
#include "logsource/zanrec.h"
#include "remotelogs/UrlTransfer.h"
#include "report/ActivityFiles.h"
#include "report/ReportRunSteps.h"
#include "streamanalysis/StreamRecordAnalysis.h"
#include "streamanalysis/StreamReportPage.h"
#include "streamanalysis/StreamRunAnalysis.h"
#include "zanthor/LogSource.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kRunFailedText = "The report run could not be made.";
constexpr size_t kOutputPathSize = 300;

struct StreamRunState {
    ReportRun* hostRun = nullptr;
    uint32_t hostValue = 0;  // argument 17 of ZAN_Cre8Report, kept and not read
};

bool IsRemoteProtocol(int32_t protocol) { return protocol == LOG_PROTOCOL_FTP || protocol == LOG_PROTOCOL_HTTP; }

bool HasDatabase(const AnalysisProfile* profile) { return profile->FleetbaseFlag != PROFILE_FLEETBASE_NONE; }

// The status of an opened list: overlap or not.
uint16_t OverlapStatus(const AnalysisProfile* profile, const FileInfo* list) {
    if (!LogsOverlap(list)) return kStreamStatusNone;
    return HasDatabase(profile) ? kStreamDatabaseOverlap : kStreamLogsOverlap;
}

// The files are closed while the entries that hold their readers still exist; clearing first would
// lose them.
void CloseAndEmpty(FileInfo* list) {
    FileInfo_CloseAll(list);
    FileInfo_Clear(list);
}

// Handed to the record loop as its failure handler. The reason goes both to the summary error and
// to the run, and the analysis is destroyed at once while the run itself stays for
// CloseStreamReportRun.
void FailRun(ReportRun* run, const char* why) {
    SetSummaryErrorText(why);
    MarkRunFailed(run, why);
    ReportRun_DestroyAnalysis(run);
}

}  // namespace

ReportRun*& StreamHostRun() { return TheEngine().State<StreamRunState>().hostRun; }

bool LogsOverlap(const FileInfo* list) {
    if (!list || !list->entries) return false;
    for (uint32_t i = 0; i < list->entryCount; ++i) {
        const FileInfoEntry* a = list->entries[i];
        if (!a || !LogFile_IsOpen(&a->reader)) continue;
        // Starting at i + 1 compares each pair once and never a log with itself.
        for (uint32_t j = i + 1; j < list->entryCount; ++j) {
            const FileInfoEntry* b = list->entries[j];
            if (!b || b->serverIndex != a->serverIndex || !LogFile_IsOpen(&b->reader)) continue;
            uint32_t from = std::max(a->firstRecordTime, b->firstRecordTime);
            uint32_t to = std::min(a->lastRecordTime, b->lastRecordTime);
            // The times are unsigned, so to > from must be tested before subtracting, or logs that
            // lie apart would wrap to a huge overlap. Logs of 10000-20000 and 15000-30000 share
            // 5000 seconds and overlap; if the second began at 15500 they would share exactly
            // 4500, which is still allowed.
            if (to > from && to - from > kLogOverlapTolerance) return true;
        }
    }
    return false;
}

uint16_t StreamGatherLogFileInfo(AnalysisProfile* profile, uint32_t start, uint32_t end, std::string* firstPath,
                                 uint16_t* status) {
    if (status) *status = kStreamStatusNone;
    if (!profile) return kStreamGatherFailed;
    // The list's protocol applies to every entry of a stream profile.
    if (IsRemoteProtocol(profile->Servers.Protocol)) {
        if (TheTransferState().listReady != 1) return kStreamGatherFailed;
        if (firstPath && profile->Servers.Count > 0 && profile->Servers.Items && profile->Servers.Items[0])
            *firstPath = profile->Servers.Items[0]->Path;
    }
    FileInfo* list = &profile->LogFiles;
    // This stands both for an empty list and for one in which no file opens for the range.
    uint16_t found = kStreamNoLogData;
    if (list->entryCount > 0) {
        char first[kLogFilePathSize] = "";
        if (FileInfo_OpenRange(list, profile, start, end, first, nullptr, nullptr) > 0) {
            found = OverlapStatus(profile, list);
            // A server path set above for a remote profile wins. The first opened file is used
            // only while the text is empty, so callers should pass an empty string.
            if (firstPath && firstPath->empty()) *firstPath = first;
        }
    }
    if (status) *status = found;
    // Only these two statuses leave the files open. The database overlap and the no-data case both
    // empty the list, but no data still answers 0, so a caller must read the status to tell it
    // from success.
    if (found == kStreamStatusNone || found == kStreamLogsOverlap) return 0;
    CloseAndEmpty(list);
    return found == kStreamNoLogData ? 0 : kStreamGatherFailed;
}

uint16_t CloseGatheredLogs(FileInfo* list) {
    if (list) CloseAndEmpty(list);
    TransferState& transfers = TheTransferState();
    // The flag is cleared even when list is null, after which a remote profile cannot be gathered
    // until it is 1 again.
    if (transfers.listReady == 1) transfers.listReady = 0;
    return 0;
}

uint16_t CheckFileOverlap(AnalysisProfile* profile, uint32_t start, uint32_t end) {
    if (!profile) return kStreamNoLogData;
    FileInfo list;
    FileInfo_Init(&list);
    FileInfo_SetProfile(&list, profile);
    // No ODBC log source is loaded for a check.
    FileInfo_Build(profile->Name, nullptr, &profile->Servers, &list, 1, nullptr);
    uint16_t status = kStreamNoLogData;
    if (list.entryCount > 0 && FileInfo_OpenRange(&list, profile, start, end, nullptr, nullptr, nullptr) > 0)
        status = OverlapStatus(profile, &list);
    // The list is local, so its files must be closed here whatever the status.
    CloseAndEmpty(&list);
    return status;
}

int ReadNextRunRecord(ReportRun* run, FileInfo* fileInfo, AnalysisProfile* profile, ZanRecord** record) {
    return PullRunRecord(run, fileInfo, profile, record, [](ReportRun* r, ZanRecord* read) { ClassifyHit(r, read); });
}

ReportRun* CreateStreamReportRun(const StreamRunRequest& request, uint16_t* status) {
    if (status) *status = kStreamStatusNone;
    AnalysisProfile* profile = request.profile;
    if (!profile) {
        SetSummaryErrorText(kRunFailedText);
        return nullptr;
    }
    // The smart pointer frees the run on each early return below; only the release at the end
    // hands it to the caller.
    ReportRunPtr run(ReportRun_New(profile, request.profileFile, request.outputPath, 0, request.start, request.end,
                                   request.mode, request.styleName, request.language, nullptr, 0));
    if (!run) {
        SetSummaryErrorText(kRunFailedText);
        return nullptr;
    }
    if (request.outputPath) {
        // At most 299 characters are copied, leaving room for the closing zero; a longer path is
        // cut.
        size_t n = std::min(run->outputPath.size(), kOutputPathSize - 1);
        std::memcpy(request.outputPath, run->outputPath.data(), n);
        request.outputPath[n] = '\0';
    }
    run->streamContentList = request.contentList;
    // Without a list the count is forced to 0, so the pair stays consistent whatever the request
    // says.
    run->contentCount = request.contentList ? request.contentCount : 0;
    run->overrideMultiHome = static_cast<uint32_t>(profile->OverrideMultiHome);
    TheEngine().State<StreamRunState>().hostValue = request.hostValue;

    uint16_t found = kStreamStatusNone;
    if (StreamGatherLogFileInfo(profile, request.start, request.end, &run->firstLogPath, &found) != 0) {
        if (status) *status = found;
        SetSummaryErrorText(found == kStreamDatabaseOverlap
                                ? "Log files of one server overlap in time; the results database refuses them."
                                : "The logs of the profile were not fetched.");
        return nullptr;
    }
    if (status) *status = found;
    if (found == kStreamNoLogData) {
        // The run goes on only when the profile's known log range meets the
        // requested one.
        bool meets = profile->FleetbaseFirstTime < request.end && profile->FleetbaseLastTime > request.start;
        if (!meets) {
            SetSummaryErrorText("No log of the profile holds records of the range.");
            return nullptr;
        }
    }
    // Activity detail: the run's own folder, its first file and the header,
    // which names the first log the selection found.
    if ((request.mode & kRunModeActivity) &&
        ReportRun_StartActivity(run.get(), request.activityName, request.splitKind, request.lineWidth) != 0) {
        SetSummaryErrorText(kActivityFailedText);
        // Freeing the run is not enough, because the open files belong to the profile's list,
        // which outlives it.
        FileInfo_CloseAll(&profile->LogFiles);
        return nullptr;
    }
    // The switch has to be off before DNS_Open is given the run.
    if (TheEngine().NetLibLoaded() == 0) run->dnsLookup = 0;
    DNS_Open(run.get());
    if (!CreateRunAnalysis(run.get(), true)) {
        SetSummaryErrorText(kRunFailedText);
        DNS_Close(run.get());
        FileInfo_CloseAll(&profile->LogFiles);
        return nullptr;
    }
    StartReportPage(request.title);
    ReportRun_ClearTokenState(run.get());
    SaveTitleCache();
    LoadTitleCache();
    return run.release();
}

uint16_t PeekStreamReportRun(ReportRun* run, int32_t* progress, uint16_t* recordFlag) {
    // Both options apply only to how the record loop treats the end of the logs; its yes or no
    // becomes the host's 0 or 0xFFFF.
    RunLogsEnd logsEnd;
    logsEnd.countsUnreadableLines = true;
    logsEnd.fullPercent = true;
    return StepRunRecords(run, progress, recordFlag, FailRun, logsEnd) ? kStreamReportMore : kStreamReportDone;
}

void CloseStreamReportRun(ReportRun* run) {
    if (!run) return;
    SaveTitleCache();
    // Queued records are dropped and the look-ups joined before the record
    // pool goes, so that no record returns to a freed pool.
    DNSFifo_CancelPending();
    DNS_Close(run);
    // A run that failed in its records has already been through FailRun, hence the test.
    if (run->analysis) ReportRun_DestroyAnalysis(run);
    if (run->profile) FileInfo_CloseAll(&run->profile->LogFiles);
    // The host's pointer is cleared before the run is freed, so it never dangles, and only if it
    // names this run.
    if (StreamHostRun() == run) StreamHostRun() = nullptr;
    ReportRun_Free(run);
    ZanRecord_FreePool();
}

ZAN_NAMESPACE_END
