// quorvane analyze --by-day: the run's range analysed one UTC day at a time
// and the days merged into the run (zanthor/AnalyzeByDay.h), in place of the
// one pass over the range.
#pragma once

#include "host/EngineLibrary.h"
#include "zanthor/AnalyzeRun.h"

namespace quorvane {

// Analyses the run day by day. True when the days were merged; false with
// the reason on stderr ("quorvane analyze: ...") when the merge was
// cancelled or failed.
bool AnalyzeRunByDay(const EngineExports& fn, ZanAnalyzeRun* run);

}  // namespace quorvane
