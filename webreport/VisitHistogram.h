// How often the visitors of a run came back: a histogram of ten bins of
// visits per visitor, read from the run's VisitorTracking table (one row per
// visitor, its visit count in the row's visits), the visitor counts of the
// report header, and the labels of the histogram's bars.
//
// The histogram is the engine's (kept by the engine object) and keeps its
// counts between calls and between reports: only VisitHistogram_Refresh
// changes them, and the report and the graph drawer read the same bins.
// Like the report itself it serves one report at a time on the host's
// thread and is not locked.
//
// Web engine only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/TemplateTables.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

inline constexpr uint32_t kVisitHistogramBins = 10;

// Recounts the histogram: bin n (1 to 9) the visitors with exactly n visits,
// bin 10 those with 10 or more; visitors with no visit count in none. Null
// totals, or totals without their tables, leave every bin 0.
void VisitHistogram_Refresh(const TemplateTables* totals);
// Bin n + 1 for n 0 to 9; 0 for a larger n.
uint32_t VisitHistogram_Bin(uint32_t n);

// The label of bin n + 1 into out (at most size - 1 characters and a
// terminating zero): "1 visit", "2 visits" ... "9 visits", then
// "10 or more visits" (and "n + 1 or more visits" past the last bin).
void VisitCountLabel(char* out, size_t size, uint32_t n);

// The visitors of the VisitorTracking table: all of them, those with
// exactly one visit, those with more than one. 0 for null totals.
uint32_t VisitorCount(const TemplateTables* totals);
uint32_t OneTimeVisitorCount(const TemplateTables* totals);
uint32_t MultiTimeVisitorCount(const TemplateTables* totals);

ZAN_NAMESPACE_END
