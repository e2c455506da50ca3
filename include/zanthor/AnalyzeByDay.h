/* The counted run of zanthor/AnalyzeRun.h analysed one UTC day at a time:
 * instead of reading the whole range in one pass (ZAN_AnalyzeRun_Step), the
 * engine reads each day of the range into a period of its own, counted in
 * 24 hour slots, and merges the days into the run, as a report over stored
 * days is made. The tables are those of one pass over the range; a visit
 * that crosses midnight is counted once. Web engine only. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/AnalyzeRun.h"

/* Result of ZAN_AnalyzeRun_ByDay besides ZAN_ANALYZE_DONE and
 * ZAN_ANALYZE_FAILED: the host asked to cancel through its progress
 * callback; what was merged until then stays in the run. */
#define ZAN_ANALYZE_CANCELLED 2

#ifdef __cplusplus
extern "C" {
#endif

/* Analyses the range of a run fresh from ZAN_AnalyzeRun_New (no record read
 * yet) day by day and merges the days into it. ZAN_ANALYZE_DONE,
 * ZAN_ANALYZE_CANCELLED, or ZAN_ANALYZE_FAILED with the reason in error (up
 * to errorSize bytes with its zero; may be null). The run is then read as
 * after its last step (totals, rows, ZAN_AnalyzeRun_Finish). */
QV_API int32_t ZAN_AnalyzeRun_ByDay(ZanAnalyzeRun* run, char* error, uint32_t errorSize);

#ifdef __cplusplus
}
#endif
