/*
 * Runs the engine's by-day merge through its export table and reduces the result code to a bool.
 */
#include "host/AnalyzeDayByDay.h"

#include <cstdio>

#include "zanthor/AnalyzeByDay.h"

namespace quorvane {

bool AnalyzeRunByDay(const EngineExports& fn, ZanAnalyzeRun* run) {
    // Starts empty so that the failure message still prints a valid string if the call writes no
    // text.
    char error[256] = "";
    int32_t result = fn.ZAN_AnalyzeRun_ByDay(run, error, sizeof error);
    if (result == ZAN_ANALYZE_DONE) return true;
    if (result == ZAN_ANALYZE_CANCELLED)
        std::fprintf(stderr, "quorvane analyze: the merge of the days was cancelled\n");
    else
        std::fprintf(stderr, "quorvane analyze: the days could not be merged: %s\n", error);
    return false;
}

}  // namespace quorvane
