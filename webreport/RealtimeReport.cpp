#include "webreport/RealtimeReport.h"

#include <memory>
#include <string>

#include "webanalysis/AnalysisContext.h"
#include "analysis/ReportStrings.h"
#include "webanalysis/RunTexts.h"
#include "webanalysis/TableSorting.h"
#include "webanalysis/VisitClosing.h"
#include "foundation/Engine.h"
#include "foundation/ProgressDispatch.h"
#include "logsource/SummaryError.h"
#include "profile/AnalysisProfileFiles.h"
#include "webreport/ReportRunControl.h"
#include "report/ReportRunSteps.h"
#include "report/ReportStyle.h"
#include "webreport/Summary.h"
#include "webresults/RealtimeAnalysis.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The vocabulary of the run's language read again; the names the stored
// periods brought in the vocabulary they were stored with are put into the
// new one. The previous vocabulary stays when the new one cannot be read.
void ReloadStringsTranslating(ReportRun* run, AnalysisContext* context) {
    std::unique_ptr<ReportStrings> fresh;
    if (!LoadReportStrings(run->mainFolder, run->language, &fresh) || !fresh) return;
    std::unique_ptr<ReportStrings> previous = std::move(context->reportStrings);
    context->reportStrings = std::move(fresh);
    if (previous) TranslateStoredNames(context, *previous);
}

}  // namespace

uint16_t DoRealtime(ReportRun* run, int32_t updateOnly, ZAN_PercentFn percent, ZAN_StatusFn status,
                    ZAN_DescriptionFn description, ZAN_ReportEngineFn reportEngine) {
    if (!run) {
        SetSummaryErrorTextId(kNoRunTextId);
        return kRealtimeReportFailed;
    }
    // The host's percent callback for the duration, the idle callback of the
    // registration back on every way out.
    PercentProgressScope progress(percent);
    TheEngine().ClearAbort();
    ClearSummaryError();
    // The run is closed on every way out but a period that did not load.
    struct Closer {
        ReportRun* run;
        ~Closer() {
            if (run) CloseReportRun(run);
        }
    } closer{run};

    AnalysisProfile* profile = run->profile;
    if (!profile || !run->analysis) {
        SetSummaryErrorText(run->errorText.empty() ? "The report run has no analysis." : run->errorText);
        return kRealtimeReportFailed;
    }
    std::string path = ProfileFilePath(*profile);
    std::string error;
    int result = RunRealtimeAnalysis(profile, path.c_str(), run, &profile->Servers, status, updateOnly != 0, &error);
    if (result == kRealtimeLoadFailed) {
        SetSummaryErrorText(error);
        closer.run = nullptr;
        return kRealtimeReportNotLoaded;
    }
    if (result == kRealtimeCancelled) {
        EndRealtimeAnalysis(run);
        SetSummaryErrorText("The realtime report was cancelled.");
        return kRealtimeReportCancelled;
    }
    if (result != kRealtimeDone) {
        SetSummaryErrorText(error.empty() ? "The realtime analysis failed." : error);
        return kRealtimeReportFailed;
    }
    if (updateOnly) {
        EndRealtimeAnalysis(run);
        return kRealtimeReportDone;
    }

    TheEngine().EnsureApplicationFolder();
    AnalysisContext* context = run->analysis;
    context->sortBy = ReadReportStyleSortKey(run->styleName.c_str());
    FillUserSessionStats(context);
    SortAllTables(run, false);
    // The commerce and two-parameter results merged from the stored days
    // are completed as a direct run completes its own.
    AnalysisContext_FinishAttachments(context);
    run->summaryDone = true;
    if (description) description(profile->Description);
    ReloadStringsTranslating(run, context);
    ReportRun_ClearTokenState(run);
    if (!reportEngine) {
        // Only a characterization page can stand in for the report.
        int32_t produced = StartReportEngine(run, context, status, nullptr);
        EndRealtimeAnalysis(run);
        if (produced) return kRealtimeReportDone;
        SetSummaryErrorText("No report engine was given for the realtime report.");
        return kRealtimeReportFailed;
    }
    if (!StartReportEngine(run, context, status, reportEngine)) return kRealtimeReportFailed;
    return kRealtimeReportDone;
}

ZAN_NAMESPACE_END
