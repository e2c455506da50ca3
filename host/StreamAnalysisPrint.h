// The stable text form of a finished streaming-media run (quorvane analyze
// --stream), in the form docs/analysis-output.md describes for the web
// engine: the run's totals (per time slot, then the media totals and the
// error counters), the per-day record, and every table the run counted, in
// table-number order, with its rows in report order. Tests compare it with
// golden files, so a change of the form is a change of those files.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/EngineLibrary.h"

namespace quorvane {

void PrintStreamTotals(const EngineExports& fn, ZanReportRun* run, std::FILE* out);
void PrintStreamDayRecord(const EngineExports& fn, ZanReportRun* run, std::FILE* out);
// Each table the run counted with at most maxRows rows (0: every row).
void PrintStreamTables(const EngineExports& fn, ZanReportRun* run, uint32_t maxRows, std::FILE* out);

}  // namespace quorvane
