// The export of zanthor/ReportRun.h for realtime reports.
#include "foundation/Flavor.h"

#include "qv/ExportGuard.h"
#include "webreport/RealtimeReport.h"
#include "webreport/ReportRunControl.h"
#include "zanthor/ReportRun.h"

// The handle is reinterpreted as a zan::ReportRun, so the caller must pass one that really is such
// a run, or null, which DoRealtime answers with kRealtimeReportFailed.
uint16_t ZAN_DoRealtime(ZanReportRun* run, int32_t updateOnly, ZAN_PercentFn percent, ZAN_StatusFn status,
                        ZAN_DescriptionFn description, ZAN_ReportEngineFn reportEngine) {
    return qv::Guarded(zan::kRealtimeReportFailed, [&] {
        return zan::DoRealtime(reinterpret_cast<zan::ReportRun*>(run), updateOnly, percent, status, description,
                               reportEngine);
    });
}
