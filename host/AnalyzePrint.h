// What quorvane analyze prints of a counted run. Each print form has its own
// function here, so that the command only drives the run and picks the forms.
#pragma once

#include <cstdio>

#include "host/EngineLibrary.h"
#include "zanthor/AnalyzeRun.h"

namespace quorvane {

// The run's totals: records read and analysed, then per time slot the hits,
// visits, bytes and page views with a total line, the cached, failed and
// other-method hits, the form submissions, the counters of the statuses
// 400 to 404 and 500 to 503, and the rows of TopClientErrors,
// TopServerErrors and Top404Errors (most hits first).
void PrintRunTotals(const EngineExports& fn, const ZanAnalyzeRun* run, std::FILE* out);

// The rows of one report table that hold hits (most hits first, then by
// name), each with its hits, visits and bytes, under the table's name; "(no
// rows)" for an empty table. At most maxRows rows (0: all).
void PrintTableRows(const EngineExports& fn, const ZanAnalyzeRun* run, int32_t table, uint32_t maxRows,
                    std::FILE* out);

}  // namespace quorvane
