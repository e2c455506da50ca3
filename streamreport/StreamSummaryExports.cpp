// The report exports of the streaming-media engine: ZAN_DoSummary and
// ZAN_DoRealtime in their stream form (include/zanthor/StreamReport.h).
// This file must not see the web engine's declarations of the same names
// (zanthor/ReportRun.h). No exception leaves an export.
#include <cstdint>

#include "qv/Export.h"
#include "qv/ExportGuard.h"
#include "streamreport/StreamSummary.h"
#include "zanthor/StreamReport.h"

// The handle is only a cast of the engine's own run, and the status callback travels as a plain
// pointer because StreamDoSummary takes it that way. An exception is answered as 0, the same
// answer as a summary that could not be written.
QV_API int32_t ZAN_DoSummary(ZanReportRun* run, ZAN_PercentFn percent, ZAN_StatusFn status) {
    return qv::Guarded(int32_t{0}, [&] {
        return zan::StreamDoSummary(reinterpret_cast<zan::ReportRun*>(run), percent, reinterpret_cast<void*>(status));
    });
}

QV_API uint16_t ZAN_DoRealtime(AnalysisProfile* profile, const char* outputPath, const char* style,
                               ZAN_PercentFn percent, ZAN_StatusFn status, uint16_t outputKind, uint32_t start,
                               uint32_t end, ZAN_DescriptionFn description, const char* language,
                               const StreamContentListEntry* contentList, uint16_t contentCount, const char* title,
                               int32_t updateOnly, void* gatherArgument) {
    // An exception comes back as ZAN_STREAM_REPORT_FAILED rather than 0, since 0 is how
    // StreamDoRealtime answers when no run was made. The typed braces give the fallback the
    // lambda's return type.
    return qv::Guarded(uint16_t{ZAN_STREAM_REPORT_FAILED}, [&] {
        // The request holds the caller's pointers, not copies of what they point to, so paths,
        // texts and content list must stay valid until StreamDoRealtime returns.
        zan::StreamRealtimeRequest request;
        request.profile = profile;
        request.outputPath = outputPath;
        request.style = style;
        request.percent = percent;
        request.statusCallback = reinterpret_cast<void*>(status);
        request.outputKind = outputKind;
        request.start = start;
        request.end = end;
        request.description = description;
        request.language = language;
        request.contentList = contentList;
        request.contentCount = contentCount;
        request.title = title;
        request.updateOnly = updateOnly;
        request.gatherArgument = gatherArgument;
        return zan::StreamDoRealtime(request);
    });
}
