#include "webreport/Summary.h"

#include <memory>
#include <string>

#include "webanalysis/AnalysisContext.h"
#include "analysis/ReportStrings.h"
#include "foundation/Engine.h"
#include "foundation/EngineEnvironment.h"
#include "foundation/ProgressDispatch.h"
#include "logsource/SummaryError.h"
#include "pagetitles/TitleCache.h"
#include "report/GraphSpec.h"
#include "report/ReportDefinition.h"
#include "report/ReportRunSteps.h"
#include "report/ReportStyle.h"
#include "webanalysis/VisitClosing.h"
#include "webreport/GraphDrawing.h"
#include "zanthor/ReportToken.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kEngineNotStartedText = "Reporting engine did not initialize.";
constexpr const char* kScriptFolderName = "qv_script";
constexpr const char* kScriptName = "/qv_runreport.pl";

// The vocabulary of the run's language, read again so that the language
// chosen at report time applies; the previous one stays when the new one
// cannot be read whole.
void ReloadReportStrings(ReportRun* run, AnalysisContext* context) {
    std::unique_ptr<ReportStrings> fresh;
    if (LoadReportStrings(run->mainFolder, run->language, &fresh) && fresh) context->reportStrings = std::move(fresh);
}

}  // namespace

void ResetProgressSlots() { TheEngine().EndReportStep(); }

int32_t StartReportEngine(ReportRun* run, AnalysisContext* context, ZAN_StatusFn status,
                          ZAN_ReportEngineFn reportEngine) {
    // The graph settings of this report (image type, full path) by the INI
    // files and the output's extension: "doc" and "xls" give document
    // images and full paths, "txt" no graphs (webreport/GraphDrawing.h).
    EnsureBaseIniPath();
    LoadGraphSettings(&context->reportKind, context->tempPaths[2]);
    if (WriteCharacterizationReport(run, context) != 0) return 1;
    run->fileCallback = reinterpret_cast<void*>(status);
    run->statusCallback = reinterpret_cast<void*>(status);
    // Page titles may be switched off for this report.
    RefreshTitlesSwitch();

    // Referrer and agent logs have fixed report contents.
    std::string definition = WctFilePath();
    if (context->runLogFormat == kReferrerLogFormat)
        SpliceWctContent(definition.c_str(), kReferrerLogDefinition);
    else if (context->runLogFormat == kAgentLogFormat)
        SpliceWctContent(definition.c_str(), kAgentLogDefinition);

    if (!reportEngine) return 0;
    std::string scriptFolder = run->applicationFolder + kScriptFolderName;
    std::string scriptPath = scriptFolder + kScriptName;
    SetSummaryErrorText(kEngineNotStartedText);
    // The script pulls every token through the three callbacks of the token
    // protocol (zanthor/ReportToken.h); its own error text, told through
    // NewTakeStatus, replaces the one above.
    int32_t answer = reportEngine(scriptPath.c_str(), scriptFolder.c_str(), run->applicationFolder.c_str(),
                                  run->mainFolder.c_str(), definition.c_str(), reinterpret_cast<ZanReportRun*>(run),
                                  reinterpret_cast<void*>(&NewGetSummaryCallback),
                                  reinterpret_cast<void*>(&NewTakeStatus), reinterpret_cast<void*>(&NewFileActions));
    return answer == 0 ? 1 : 0;
}

int32_t DoSummary(ReportRun* run, ZAN_PercentFn percent, ZAN_StatusFn status, ZAN_ReportEngineFn reportEngine) {
    if (!run) {
        SetSummaryErrorTextId(kNoRunTextId);
        return 0;
    }
    // A run that failed in its record loop has no context any more: it has
    // no report, only the reason.
    if (run->failed || !run->analysis) {
        SetSummaryErrorText(run->errorText.empty() ? "The report run has no analysis." : run->errorText);
        return 0;
    }
    TheEngine().EnsureApplicationFolder();
    AnalysisContext* context = run->analysis;
    context->sortBy = ReadReportStyleSortKey(run->styleName.c_str());
    if (!run->summaryDone) {
        FinishAnalysisForSummary(run);
        run->summaryDone = true;
    }
    // The host's percent callback for the duration; the idle callback of the
    // registration afterwards (ResetProgressSlots), also when this throws.
    PercentProgressScope progress(percent);
    ReloadReportStrings(run, context);
    ReportRun_ClearTokenState(run);
    return StartReportEngine(run, context, status, reportEngine);
}

ZAN_NAMESPACE_END
