// A row of a run's report table as the counted-run exports of both engines
// hand it out (zanthor/AnalyzeRun.h).
#pragma once

#include <cstdint>

#include "analysis/SummaryTable.h"
#include "foundation/Flavor.h"

struct ZanAnalyzeRow;

ZAN_NAMESPACE_BEGIN

// The ZAN_RUN_ROW_* state of a row: others, top, free, closed or live.
int32_t AnalyzeRowState(const NameTableItem& row);
// Row number row of table (null: none) into out: its name, counts, flags
// and state. 1 done; 0 when the table has no such row (out untouched).
int32_t CopyAnalyzeRow(const SummaryTable* table, uint32_t row, ZanAnalyzeRow* out);

ZAN_NAMESPACE_END
