// The report token values of a streaming-media run as an export
// (include/zanthor/StreamReportTokens.h). No exception leaves an export.
#include <algorithm>
#include <cstring>
#include <vector>

#include "analysis/ReportRun.h"
#include "qv/ExportGuard.h"
#include "streamreport/TemplateTokens.h"
#include "zanthor/StreamReportTokens.h"

static_assert(ZAN_STREAM_TOKEN_VALUE_SIZE == zan::kTokenValueSize);

int32_t ZAN_StreamRun_GetTokenValue(ZanReportRun* handle, const char* token, char* value, uint32_t size,
                                    int32_t* markerFlag) {
    if (value && size) value[0] = '\0';
    if (markerFlag) *markerFlag = 0;
    auto* run = reinterpret_cast<zan::ReportRun*>(handle);
    if (!run || run->failed || !run->analysis || !token) return 0;
    return qv::Guarded(0, [&] {
        // The families write into a buffer of the writer's size; the
        // caller's may be smaller.
        std::vector<char> buffer(zan::kTokenValueSize, '\0');
        int flag = 0;
        int answered = zan::GetReportTokenValue(run, run->analysis, token, buffer.data(), zan::kTokenValueSize,
                                                &flag, run->statusCallback);
        buffer.back() = '\0';
        if (value && size) {
            size_t n = std::min<size_t>(std::strlen(buffer.data()), size - 1);
            std::memcpy(value, buffer.data(), n);
            value[n] = '\0';
        }
        if (markerFlag) *markerFlag = flag;
        return answered;
    });
}
