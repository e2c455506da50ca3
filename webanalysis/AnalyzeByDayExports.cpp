// The export of zanthor/AnalyzeByDay.h. Web engine only; no exception
// leaves it.
#include "foundation/Flavor.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "webanalysis/AnalyzeRunHandle.h"
#include "webanalysis/DayByDayAnalysis.h"
#include "qv/ExportGuard.h"
#include "zanthor/AnalyzeByDay.h"

int32_t ZAN_AnalyzeRun_ByDay(ZanAnalyzeRun* handle, char* error, uint32_t errorSize) {
    std::string text;
    auto report = [&](int32_t result) {
        if (error && errorSize) {
            size_t n = std::min<size_t>(text.size(), errorSize - 1);
            std::memcpy(error, text.data(), n);
            error[n] = '\0';
        }
        return result;
    };
    // A view of a report run reads its days before the host's record loop
    // and summary; an own run before it was stepped to its end.
    const bool done = handle && handle->run && (handle->owned ? handle->finished : handle->run->summaryDone);
    if (!handle || !handle->run || handle->failed || done) {
        text = "the run cannot be analysed (already analysed or failed)";
        return report(ZAN_ANALYZE_FAILED);
    }
    return qv::Guarded(static_cast<int32_t>(ZAN_ANALYZE_FAILED), [&]() -> int32_t {
        switch (zan::AnalyzeRangeByDay(handle->run.get(), &text)) {
            case zan::kMergeDone: return report(ZAN_ANALYZE_DONE);
            case zan::kMergeCancelled:
                text = "cancelled";
                return report(ZAN_ANALYZE_CANCELLED);
            case zan::kMergeFailed: break;
        }
        handle->failed = true;
        return report(ZAN_ANALYZE_FAILED);
    });
}
