// The realtime analysis of a host's stream run as an export
// (ZAN_StreamRun_Realtime of zanthor/StreamAnalyzeRun.h).
#include <string>

#include "analysis/ReportRun.h"
#include "foundation/ProgressDispatch.h"
#include "logsource/SummaryError.h"
#include "profile/AnalysisProfileFiles.h"
#include "qv/ExportGuard.h"
#include "streamresults/StreamRealtimeDatabase.h"
#include "zanthor/StreamAnalyzeRun.h"

int32_t ZAN_StreamRun_Realtime(ZanReportRun* handle, int32_t updateOnly, ZAN_StatusFn status) {
    auto* run = reinterpret_cast<zan::ReportRun*>(handle);
    // A null handle, a run already marked failed, or one without an analysis or a profile is
    // turned away before ClearSummaryError, so this path leaves the summary error as it was.
    if (!run || run->failed || !run->analysis || !run->profile) return ZAN_STREAM_REALTIME_LOAD_FAILED;
    return qv::Guarded(ZAN_STREAM_REALTIME_LOAD_FAILED, [&] {
        zan::ClearSummaryError();
        zan::PercentProgressScope scope(nullptr);
        const std::string path = zan::ProfileFilePath(*run->profile);
        std::string error;
        int result = zan::RunStreamRealtimeAnalysis(run->profile, path.c_str(), run, status, updateOnly != 0, &error);
        // The analysis fills error through the pointer. Its text is passed on for each result
        // other than kStreamRealtimeDone, and the result itself is answered unchanged.
        if (result != zan::kStreamRealtimeDone) zan::SetSummaryErrorText(error);
        return static_cast<int32_t>(result);
    });
}
