// The exported report values (include/zanthor/ReportValues.h): the number
// formats, the rows of a finished report table, the time labels and the
// visit histogram of a run the host drives. Web engine only. No exception
// leaves an export.
#include "foundation/Flavor.h"

#include <cstring>

#include "webanalysis/AnalysisContext.h"
#include "webanalysis/AnalyzeRunHandle.h"
#include "analysis/ReportTableDescriptors.h"
#include "webanalysis/SummaryTableValues.h"
#include "foundation/ValueFormat.h"
#include "qv/ExportGuard.h"
#include "webreport/ReportLabels.h"
#include "webreport/VisitHistogram.h"
#include "zanthor/ReportValues.h"

namespace {

// A null handle, a handle without a run and a run without an analysis all end as null here, so the
// exports below have one pointer to test.
const zan::AnalysisContext* ContextOf(const ZanAnalyzeRun* handle) {
    return handle && handle->run ? handle->run->analysis : nullptr;
}

// An analysis can be there while its table array is not, so both are tested before the tables are
// handed on.
const zan::TemplateTables* TotalsOf(const ZanAnalyzeRun* handle) {
    const zan::AnalysisContext* context = ContextOf(handle);
    return context && context->templateTables.tables ? &context->templateTables : nullptr;
}

// The table number is signed and comes from the host, so negative values are refused as well as
// those from kReportTableCount up; only then is it used as an index.
const zan::SummaryTable* TableOf(const ZanAnalyzeRun* handle, int32_t table) {
    const zan::TemplateTables* totals = TotalsOf(handle);
    if (!totals || table < 0 || table >= zan::kReportTableCount) return nullptr;
    return &totals->tables[table];
}

// The exports call this before they enter the guard, so the caller's buffer already holds a valid
// empty string if the guarded part returns early or throws. A null buffer or size 0 is left alone.
void Empty(char* out, uint32_t size) {
    if (out && size > 0) out[0] = '\0';
}

}  // namespace

void ZAN_FormatPercent(char* out, uint32_t size, uint32_t part, uint32_t total) {
    qv::Guarded([&] { zan::FormatPercent(out, size, part, total); });
}

void ZAN_FormatThousands(char* out, uint32_t size, double value) {
    qv::Guarded([&] { zan::FormatThousands(out, size, value); });
}

// The first argument of Guarded is the result to return when the body throws, here a count of 0.
uint32_t ZAN_ReportValues_RowCount(const ZanAnalyzeRun* run, int32_t table) {
    return qv::Guarded(0u, [&] { return zan::SummaryTable_RowCount(TableOf(run, table)); });
}

// Returns 1 with the row's texts filled in, or 0 when there is no such row. Any nonzero reversed
// selects the reversed order, and the same flag goes to each lookup so that name, hits, users and
// bytes all describe one row.
int32_t ZAN_ReportValues_GetRow(const ZanAnalyzeRun* run, int32_t table, int32_t reversed, uint32_t row,
                                ZanReportRowValues* out) {
    if (!out) return 0;
    // Cleared outside the guard, so a missing table or row leaves empty texts and not those of an
    // earlier call.
    std::memset(out, 0, sizeof *out);
    return qv::Guarded(0, [&] {
        const zan::SummaryTable* t = TableOf(run, table);
        bool back = reversed != 0;
        // Used only to learn whether the row exists; it has to pass before the lookups below ask
        // for that row's name and numbers.
        if (!zan::SummaryTable_ValueRow(t, back, row)) return 0;
        zan::SummaryTable_RowName(t, back, row, out->Name, sizeof out->Name);
        // Kept in a variable because it is needed twice: as the Hits text and as the part in the
        // percentage.
        uint32_t hits = zan::SummaryTable_Hits(t, back, row);
        zan::FormatThousandsU64(out->Hits, sizeof out->Hits, hits);
        zan::FormatThousandsU64(out->Users, sizeof out->Users, zan::SummaryTable_Users(t, back, row));
        zan::FormatThousands(out->Bytes, sizeof out->Bytes, zan::SummaryTable_Bytes(t, back, row));
        // The share is taken of the table's hit sum: a row with 50 hits against a sum of 200 is 25
        // percent.
        zan::FormatPercent64(out->HitsPercent, sizeof out->HitsPercent, hits, zan::SummaryTable_SumHits(t, UINT32_MAX, 0));
        return 1;
    });
}

// The lambda states its return type so that it matches the 0u fallback whatever type slotCount
// has.
uint32_t ZAN_ReportLabels_SlotCount(const ZanAnalyzeRun* run) {
    return qv::Guarded(0u, [&]() -> uint32_t {
        const zan::AnalysisContext* context = ContextOf(run);
        return context ? context->slotCount : 0;
    });
}

// The two labels are independent: a null start or range is skipped and the other is still written.
// With a slotCount of 24, slots 0 to 23 give 1, and slot 24 gives 0 with both texts empty.
int32_t ZAN_ReportLabels_Slot(const ZanAnalyzeRun* run, uint32_t slot, char* start, uint32_t startSize, char* range,
                              uint32_t rangeSize) {
    Empty(start, startSize);
    Empty(range, rangeSize);
    return qv::Guarded(0, [&] {
        const zan::AnalysisContext* context = ContextOf(run);
        if (!context || slot >= context->slotCount) return 0;
        if (start) zan::SlotStartLabel(context, slot, start, startSize);
        if (range) zan::SlotRangeLabel(context, slot, range, rangeSize);
        return 1;
    });
}

int32_t ZAN_ReportLabels_Range(const ZanAnalyzeRun* run, char* out, uint32_t size) {
    Empty(out, size);
    return qv::Guarded(0, [&] { return zan::AnalysisRangeLabel(ContextOf(run), out, size); });
}

// The refresh is called even when the run has no tables, with a null pointer; the result tells the
// host which case it was.
int32_t ZAN_VisitHistogram_Refresh(const ZanAnalyzeRun* run) {
    return qv::Guarded(0, [&] {
        const zan::TemplateTables* totals = TotalsOf(run);
        zan::VisitHistogram_Refresh(totals);
        return totals ? 1 : 0;
    });
}

// No run handle comes in here, so nothing in this call selects a run; ZAN_VisitHistogram_Refresh
// is the one that takes it.
uint32_t ZAN_VisitHistogram_Bin(uint32_t n) {
    return qv::Guarded(0u, [&] { return zan::VisitHistogram_Bin(n); });
}

void ZAN_VisitCountLabel(char* out, uint32_t size, uint32_t n) {
    qv::Guarded([&] { zan::VisitCountLabel(out, size, n); });
}

// Returns 0 with all counts zero when the run has no tables, so only the return value tells that
// apart from a run without visitors.
int32_t ZAN_GetVisitorCounts(const ZanAnalyzeRun* run, ZanVisitorCounts* out) {
    if (!out) return 0;
    std::memset(out, 0, sizeof *out);
    return qv::Guarded(0, [&] {
        const zan::TemplateTables* totals = TotalsOf(run);
        if (!totals) return 0;
        out->Visitors = zan::VisitorCount(totals);
        out->OneTimeVisitors = zan::OneTimeVisitorCount(totals);
        out->MultiTimeVisitors = zan::MultiTimeVisitorCount(totals);
        return 1;
    });
}
