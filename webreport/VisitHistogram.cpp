/*
 * Sorts visitors into ten counters by visit count and keeps them in the engine's state. A refresh
 * walks the tracking table and rewrites the counters; bin reads then answer from them without
 * looking at the table. The visitor counts go to the table at every call, so they can run ahead of
 * the bins.
 */
#include "webreport/VisitHistogram.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "analysis/ReportTableDescriptors.h"
#include "foundation/Engine.h"
#include "webanalysis/SummaryTableValues.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The bins of the engine's latest refresh, kept by the engine object.
struct VisitHistogramBins {
    std::array<uint32_t, kVisitHistogramBins> bins{};
};
std::array<uint32_t, kVisitHistogramBins>& Bins() { return TheEngine().State<VisitHistogramBins>().bins; }

const SummaryTable* TrackingTable(const TemplateTables* totals) {
    if (!totals || !totals->tables || totals->tableCount <= VisitorTracking) return nullptr;
    return &totals->tables[VisitorTracking];
}

// The number of visitors whose visit count passes the test.
template <typename Test>
uint32_t CountVisitors(const TemplateTables* totals, Test test) {
    // The table may be null here; SummaryTable_RowCount answers 0 for that and the loop never
    // runs.
    const SummaryTable* table = TrackingTable(totals);
    uint32_t rows = SummaryTable_RowCount(table);
    uint32_t count = 0;
    for (uint32_t i = 0; i < rows; ++i)
        if (test(SummaryTable_Users(table, false, i))) ++count;
    return count;
}

}  // namespace

void VisitHistogram_Refresh(const TemplateTables* totals) {
    std::array<uint32_t, kVisitHistogramBins>& bins = Bins();
    bins.fill(0);
    const SummaryTable* table = TrackingTable(totals);
    uint32_t rows = SummaryTable_RowCount(table);
    for (uint32_t i = 0; i < rows; ++i) {
        uint32_t visits = SummaryTable_Users(table, false, i);
        // A zero must not reach the next line, where 0 - 1 would wrap and index far outside the
        // array. 12 visits give min(12, 10) - 1 = 9, the last bin.
        if (visits == 0) continue;
        ++bins[std::min(visits, kVisitHistogramBins) - 1];
    }
}

uint32_t VisitHistogram_Bin(uint32_t n) { return n < kVisitHistogramBins ? Bins()[n] : 0; }

void VisitCountLabel(char* out, size_t size, uint32_t n) {
    if (!out || size == 0) return;
    unsigned long visits = static_cast<unsigned long>(n) + 1;
    if (n == 0)
        std::snprintf(out, size, "1 visit");
    else if (n <= 8)
        std::snprintf(out, size, "%lu visits", visits);
    else
        std::snprintf(out, size, "%lu or more visits", visits);
}

uint32_t VisitorCount(const TemplateTables* totals) { return SummaryTable_RowCount(TrackingTable(totals)); }

// Visitors with no visits are in neither this count nor the multi-time one, so the two can add up
// to less than VisitorCount.
uint32_t OneTimeVisitorCount(const TemplateTables* totals) {
    return CountVisitors(totals, [](uint32_t visits) { return visits == 1; });
}

uint32_t MultiTimeVisitorCount(const TemplateTables* totals) {
    return CountVisitors(totals, [](uint32_t visits) { return visits > 1; });
}

ZAN_NAMESPACE_END
