// The summary of a report run: the analysis is ended as a report needs it
// (the last day and the open visits closed, the tables sorted and cut), the
// report vocabulary is read again in the run's language, and the host's
// report engine is started with the run. During the summary the progress
// dispatcher calls the host's percent callback; afterwards the idle callback
// of the registration is back (ResetProgressSlots).
//
// Failures set the summary error text (ZAN_GetSummaryErrMsg): no run (host
// text 5595), a run that failed in its record loop (its own text), a report
// engine that did not start.
#pragma once

#include <cstdint>

#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"
#include "zanthor/Engine.h"
#include "zanthor/ReportRun.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;

// Host text of the summary error of a summary without a run.
inline constexpr uint16_t kNoRunTextId = 5595;

// ZAN_DoSummary: 1 when the report was produced, else 0. The end-of-run
// sequence runs once per run; a second summary only starts the report
// engine again.
int32_t DoSummary(ReportRun* run, ZAN_PercentFn percent, ZAN_StatusFn status, ZAN_ReportEngineFn reportEngine);

// Starts the host's report engine for the run: the graph settings (Debug,
// Full Path, Graph Type, by the INI files and then by the output's
// extension), the characterization page (which replaces the report),
// NoHTMLTitles read again, the report definition of a referrer or agent log
// given the fixed contents of referlog.wct or agentlog.wct, and the call of
// the engine with the script path, script folder, application folder, main
// folder, report definition path, the run and the three token callbacks.
// 1 when the characterization page replaced the report or the engine
// answered success; 0 without an engine (the summary error text is left as
// it is) or when it failed (the summary error text is "Reporting engine did
// not initialize." unless the script told its own).
int32_t StartReportEngine(ReportRun* run, AnalysisContext* context, ZAN_StatusFn status,
                          ZAN_ReportEngineFn reportEngine);

// Clears the realtime-progress and percent slots and puts the idle callback
// of the registration back into the idle slot.
void ResetProgressSlots();

ZAN_NAMESPACE_END
