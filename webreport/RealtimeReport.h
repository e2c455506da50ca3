// A realtime report: the report of a range made from the profile's results
// database (webresults/RealtimeAnalysis.h) instead of from its logs. The run
// the host made for the range has its periods brought up to date and
// merged, the analysis is ended as a report needs it, the report vocabulary
// is read again (the stored names of the merged periods put into it), and
// the host's report engine is started with the run, as the summary does.
// The run is closed at the end, except when a stored period could not be
// loaded (status 5), when the host may still look at it.
//
// During the call the progress dispatcher calls the host's percent
// callback; on every way out the idle callback of the registration is back.
#pragma once

#include <cstdint>

#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"
#include "zanthor/ReportRun.h"

ZAN_NAMESPACE_BEGIN

// Statuses of ZAN_DoRealtime.
inline constexpr uint16_t kRealtimeReportDone = 0;
inline constexpr uint16_t kRealtimeReportFailed = 1;
inline constexpr uint16_t kRealtimeReportNotLoaded = 5;
inline constexpr uint16_t kRealtimeReportCancelled = 7;

// ZAN_DoRealtime (see zanthor/ReportRun.h). Failures set the summary error
// text.
uint16_t DoRealtime(ReportRun* run, int32_t updateOnly, ZAN_PercentFn percent, ZAN_StatusFn status,
                    ZAN_DescriptionFn description, ZAN_ReportEngineFn reportEngine);

ZAN_NAMESPACE_END
