// The streaming-media engine's report run and log check as exports
// (include/zanthor/ReportRun.h, include/zanthor/StreamReportSetup.h). No
// exception leaves an export.
#include <algorithm>
#include <cstring>
#include <string>

#include "logsource/SummaryError.h"
#include "qv/ExportGuard.h"
#include "streamanalysis/StreamReportRun.h"
#include "zanthor/ReportRun.h"
#include "zanthor/StreamReportSetup.h"

namespace {

// The handle a host holds is the run's address itself, cast here and back in ZAN_Cre8Report.
// Nothing is looked up, so a function that reads through it needs a run that is still open.
zan::ReportRun* RunOf(ZanReportRun* run) { return reinterpret_cast<zan::ReportRun*>(run); }

// The room an outPath must have, end byte included: at most 259 characters of a path are copied.
constexpr size_t kOutPathSize = 260;

}  // namespace

// The stream engine's host passes its content list in the stream form
// (StreamContentListEntry); rangeKind and helpCards are not read.
// helpCards' place holds the host's value that the run keeps.
ZanReportRun* ZAN_Cre8Report(void*, AnalysisProfile* profile, const char* profileFile, const char* activityName,
                             char* outputPath, int32_t lineWidth, int16_t, uint32_t start, uint32_t end, int32_t mode,
                             int32_t splitKind, const char* styleName, const char* language, const char* title,
                             const ContentListEntry* contentList, uint16_t contentCount, int32_t hostValue,
                             uint16_t* status) {
    // Set ahead of the guarded part: the refusal of a second run writes only the error text and
    // leaves this 0 as the status.
    if (status) *status = 0;
    return qv::Guarded(static_cast<ZanReportRun*>(nullptr), [&]() -> ZanReportRun* {
        // The table list, the DNS FIFO and the record pool belong to the one
        // open run: a second one is refused.
        if (zan::StreamHostRun()) {
            zan::SetSummaryErrorText("Another report run is open; close it first.");
            return nullptr;
        }
        zan::ClearSummaryError();
        zan::StreamRunRequest request;
        request.profile = profile;
        request.profileFile = profileFile;
        request.outputPath = outputPath;
        request.start = start;
        request.end = end;
        request.mode = mode;
        request.styleName = styleName;
        request.language = language;
        request.title = title;
        request.contentList = reinterpret_cast<const StreamContentListEntry*>(contentList);
        request.contentCount = contentCount;
        request.hostValue = static_cast<uint32_t>(hostValue);
        request.activityName = activityName;
        request.splitKind = splitKind;
        request.lineWidth = lineWidth;
        zan::ReportRun* run = zan::CreateStreamReportRun(request, status);
        // A creation that answers null leaves the place empty, so the next call is not refused.
        zan::StreamHostRun() = run;
        return reinterpret_cast<ZanReportRun*>(run);
    });
}

uint16_t ZAN_PeekReport(ZanReportRun* run, int32_t* progress, uint16_t* recordFlag) {
    if (recordFlag) *recordFlag = 0;
    // An exception counts as done, which ends a host's loop of peeking while there is more.
    return qv::Guarded(zan::kStreamReportDone, [&] {
        zan::ReportRun* r = RunOf(run);
        // The handle is compared before anything is read through it; null, or a handle other than
        // the open run's, answers done with recordFlag 0 and progress unwritten.
        if (!r || r != zan::StreamHostRun()) return zan::kStreamReportDone;
        return zan::PeekStreamReportRun(r, progress, recordFlag);
    });
}

int32_t ZAN_CloseReport(ZanReportRun* run, int32_t) {
    // The answer is 0 whether or not the close threw, so it carries no result.
    qv::Guarded([&] { zan::CloseStreamReportRun(RunOf(run)); });
    return 0;
}

uint32_t ADT_GetReportDonePercent(ZanReportRun* run) {
    return qv::Guarded(0u, [&] { return run ? RunOf(run)->donePercent : 0u; });
}

uint32_t ADT_GetReportRecCount(ZanReportRun* run) {
    return qv::Guarded(0u, [&] { return run ? RunOf(run)->recordsRead : 0u; });
}

uint16_t ReportSetup_GatherLogFileInfo(AnalysisProfile* profile, const char*, uint32_t start, uint32_t end,
                                       char* outPath, void*, void*, uint16_t* status) {
    if (status) *status = 0;
    return qv::Guarded(zan::kStreamGatherFailed, [&] {
        std::string first;
        uint16_t result = zan::StreamGatherLogFileInfo(profile, start, end, &first, status);
        // Done whatever the result: with no path set, first is empty, n is 0 and the caller gets
        // an empty string.
        if (outPath) {
            // A path of 300 characters gives n = 259, and the end byte lands at index 259, the
            // last of 260.
            size_t n = std::min(first.size(), kOutPathSize - 1);
            std::memcpy(outPath, first.data(), n);
            outPath[n] = '\0';
        }
        return result;
    });
}

uint16_t RemoteADT_CloseReport(FileInfo* list) {
    return qv::Guarded(uint16_t{0}, [&] { return zan::CloseGatheredLogs(list); });
}

void ZAN_CheckFileOverLap(AnalysisProfile* profile, uint32_t start, uint32_t end, uint16_t* status) {
    if (status) *status = 0;
    qv::Guarded([&] {
        uint16_t found = zan::CheckFileOverlap(profile, start, end);
        // The finding reaches the caller through status alone; if the check throws, the 0 set
        // above stays.
        if (status) *status = found;
    });
}
