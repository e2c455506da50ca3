// The exported report run (include/zanthor/ReportRun.h). The web engine
// only. No exception leaves an export.
#include "foundation/Flavor.h"

#include "logsource/SummaryError.h"
#include "qv/ExportGuard.h"
#include "webreport/ReportRunControl.h"
#include "webreport/Summary.h"
#include "zanthor/ReportRun.h"

namespace {

// The host's handle is the run's own address in another type. Nothing checks it here, so it must
// come from ZAN_Cre8Report and not have been closed.
zan::ReportRun* RunOf(ZanReportRun* run) { return reinterpret_cast<zan::ReportRun*>(run); }

}  // namespace

ZanReportRun* ZAN_Cre8Report(void*, AnalysisProfile* profile, const char* profileFile, const char* activityName,
                             char* outputPath, int32_t lineWidth, int16_t rangeKind, uint32_t start, uint32_t end,
                             int32_t mode, int32_t splitKind, const char* styleName, const char* language,
                             const char* title, const ContentListEntry* contentList, uint16_t contentCount,
                             int32_t helpCards, uint16_t* status) {
    if (status) *status = 0;
    return qv::Guarded(static_cast<ZanReportRun*>(nullptr), [&]() -> ZanReportRun* {
        // The descriptors, the DNS FIFO, the cookie settings and the record
        // pool belong to the one open run: a second one is refused.
        if (zan::HostReportRun()) {
            zan::SetSummaryErrorText("Another report run is open; close it first.");
            return nullptr;
        }
        // Cleared only after the check for an open run, so a run that is made leaves no older
        // error text behind.
        zan::ClearSummaryError();
        zan::ReportRunRequest request;
        request.profile = profile;
        request.profileFile = profileFile;
        request.activityName = activityName;
        request.outputPath = outputPath;
        request.lineWidth = lineWidth;
        request.rangeKind = rangeKind;
        request.start = start;
        request.end = end;
        request.mode = mode;
        request.splitKind = splitKind;
        request.styleName = styleName;
        request.language = language;
        request.title = title;
        request.contentList = contentList;
        request.contentCount = contentCount;
        request.helpCards = helpCards;
        zan::ReportRun* run = zan::CreateReportRun(request, status);
        // A null result is stored as well, so a creation that failed does not block the next one.
        zan::HostReportRun() = run;
        return reinterpret_cast<ZanReportRun*>(run);
    });
}

uint16_t ZAN_PeekReport(ZanReportRun* run, int32_t* progress, uint16_t* recordFlag) {
    // Zeroed up front, so a step that reads no record, or a run that is over, reports 0.
    if (recordFlag) *recordFlag = 0;
    return qv::Guarded(zan::kReportDone, [&] {
        zan::ReportRun* r = RunOf(run);
        // The guard alone would answer kReportDone but leave the run unmarked, with its context
        // half updated. The inner catch marks it failed first, so that the summary reports the
        // error. A null run is ignored by FailReportRun.
        try {
            return zan::PeekReportRun(r, progress, recordFlag);
        } catch (...) {
            // Out of memory inside a step ends the run as a failed one.
            zan::FailReportRun(r, "The report ran out of memory.");
            return zan::kReportDone;
        }
    });
}

int32_t ZAN_DoSummary(ZanReportRun* run, ZAN_PercentFn percent, ZAN_StatusFn status,
                      ZAN_ReportEngineFn reportEngine) {
    // A null run is passed on, since DoSummary sets the error text for it.
    return qv::Guarded(0, [&] { return zan::DoSummary(RunOf(run), percent, status, reportEngine); });
}

int32_t ZAN_CloseReport(ZanReportRun* run, int32_t) {
    // The answer is 0 whether or not the close threw, so the host learns of no failure here.
    qv::Guarded([&] { zan::CloseReportRun(RunOf(run)); });
    return 0;
}

uint32_t ADT_GetReportDonePercent(ZanReportRun* run) {
    // Null is answered with 0 before the handle is read. After a failed step the value is 100, so
    // 100 alone does not mean success.
    return qv::Guarded(0u, [&] { return run ? RunOf(run)->donePercent : 0u; });
}

uint32_t ADT_GetReportRecCount(ZanReportRun* run) {
    return qv::Guarded(0u, [&] { return run ? RunOf(run)->recordsRead : 0u; });
}
