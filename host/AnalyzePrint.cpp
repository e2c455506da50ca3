/*
 * Writes the results of an analysis run as plain text, reading them through the engine's exported
 * functions. A table's rows are copied out, filtered and sorted before they are printed. The
 * totals are printed as one line per time slot, followed by sums over the slots and the run's own
 * counters. They end with the error tables, which go through the same table printing.
 */
#include "host/AnalyzePrint.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

#include "host/AnalysisPrint.h"
#include "host/TimeText.h"

namespace quorvane {
namespace {

// Holds its own copy of the name, so sorting and printing work without the engine's row.
struct Row {
    std::string name;
    uint32_t hits;
    uint32_t visits;
    double bytes;
};

// The rows holding hits (live, top and the Others row), most hits first,
// then by name.
std::vector<Row> RowsWithHits(const EngineExports& fn, const ZanAnalyzeRun* run, int32_t table) {
    std::vector<Row> rows;
    uint32_t count = fn.ZAN_AnalyzeRun_RowCount(run, table);
    for (uint32_t i = 0; i < count; ++i) {
        ZanAnalyzeRow row{};
        // Skips a row the engine does not return as well as one without hits, so the result can be
        // shorter than RowCount.
        if (!fn.ZAN_AnalyzeRun_GetRow(run, table, i, &row) || row.Hits == 0) continue;
        // Free and closed rows are left out even when their hit count is not zero.
        if (row.State == ZAN_RUN_ROW_FREE || row.State == ZAN_RUN_ROW_CLOSED) continue;
        // The Others row gets a fixed label in place of its own name; a null name becomes an empty
        // string.
        std::string name = row.State == ZAN_RUN_ROW_OTHERS ? "(others)" : row.Name ? row.Name : "";
        rows.push_back({name, row.Hits, row.Visits, row.Bytes});
    }
    // Rows b with 5 hits, a with 5 and c with 9 come out as c, a, b. The Others row is sorted by
    // its hits like the rest, so it need not be last. Rows equal in both keep the engine's order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.hits != b.hits ? a.hits > b.hits : a.name < b.name;
    });
    return rows;
}

}  // namespace

// Writes the table's name first and then ends that line in one of three ways: not counted, no
// rows, or a line break followed by column heads and rows.
void PrintTableRows(const EngineExports& fn, const ZanAnalyzeRun* run, int32_t table, uint32_t maxRows,
                    std::FILE* out) {
    const char* name = fn.ZAN_GetReportTableName(table);
    std::fprintf(out, "%s:", name ? name : "?");
    if (!fn.ZAN_AnalyzeRun_TableEnabled(run, table)) {
        std::fprintf(out, " (not counted)\n");
        return;
    }
    std::vector<Row> rows = RowsWithHits(fn, run, table);
    if (rows.empty()) {
        std::fprintf(out, " (no rows)\n");
        return;
    }
    std::fprintf(out, "\n  %10s %8s %14s  %s\n", "hits", "visits", "bytes", "name");
    // A maxRows of 0 means no limit. With 8 rows and a maxRows of 5, five are printed and the last
    // line says 3 more.
    size_t shown = maxRows ? std::min<size_t>(maxRows, rows.size()) : rows.size();
    for (size_t i = 0; i < shown; ++i)
        std::fprintf(out, "  %10" PRIu32 " %8" PRIu32 " %14.0f  %s\n", rows[i].hits, rows[i].visits, rows[i].bytes,
                     OneLine(rows[i].name.c_str()).c_str());
    if (shown < rows.size()) std::fprintf(out, "  (%zu more rows)\n", rows.size() - shown);
}

void PrintRunTotals(const EngineExports& fn, const ZanAnalyzeRun* run, std::FILE* out) {
    ZanAnalyzeTotals t{};
    // When the engine gives no totals, nothing is printed, not even the error tables.
    if (!fn.ZAN_AnalyzeRun_GetTotals(run, &t)) return;
    std::fprintf(out, "records: %" PRIu64 " read, %" PRIu64 " passed the filters\n", t.RecordsRead, t.RecordsPassed);
    if (t.RecordsOutOfOrder)
        std::fprintf(out, "out of order: %" PRIu64 " record%s more than 30 seconds out of line in %s log, counted\n",
                     t.RecordsOutOfOrder, t.RecordsOutOfOrder == 1 ? "" : "s",
                     t.RecordsOutOfOrder == 1 ? "its" : "their");
    std::fprintf(out, "slots: %u x %" PRIu32 " seconds from %s\n", static_cast<unsigned>(t.SlotCount), t.SlotLength,
                 UtcTimeText(t.FirstSlotStart).c_str());
    std::fprintf(out, "%4s  %-19s %10s %8s %14s %8s\n", "slot", "start", "hits", "visits", "bytes", "pages");
    // Hits, visits and pages are 32-bit counts in each slot; adding them up in 64 bits keeps the
    // sums from wrapping.
    uint64_t hits = 0, visits = 0, pages = 0, cached = 0, failed = 0, other = 0;
    double bytes = 0;
    // The second test keeps the index below ZAN_ANALYZE_SLOTS whatever SlotCount says.
    for (unsigned s = 0; s < t.SlotCount && s < ZAN_ANALYZE_SLOTS; ++s) {
        // A slot's start is worked out from its index: with a SlotLength of 3600, slot 2 starts
        // 7200 seconds after the first.
        std::fprintf(out, "%4u  %-19s %10" PRIu32 " %8" PRIu32 " %14.0f %8" PRIu32 "\n", s,
                     UtcTimeText(t.FirstSlotStart + s * t.SlotLength).c_str(), t.HitsBySlot[s], t.VisitsBySlot[s],
                     t.BytesBySlot[s], t.PagesBySlot[s]);
        hits += t.HitsBySlot[s];
        visits += t.VisitsBySlot[s];
        bytes += t.BytesBySlot[s];
        pages += t.PagesBySlot[s];
        cached += t.CachedHitsBySlot[s];
        failed += t.FailedHitsBySlot[s];
        other += t.OtherMethodBySlot[s];
    }
    std::fprintf(out, "%4s  %-19s %10" PRIu64 " %8" PRIu64 " %14.0f %8" PRIu64 "\n", "all", "", hits, visits, bytes,
                 pages);
    std::fprintf(out, "successful hits: %" PRIu32 "\n", t.SuccessfulHits);
    std::fprintf(out, "cached hits (304): %" PRIu64 "\n", cached);
    std::fprintf(out, "failed hits: %" PRIu64 "\n", failed);
    std::fprintf(out, "other methods: %" PRIu64 "\n", other);
    std::fprintf(out, "form submissions: %" PRIu32 " (failed: %" PRIu32 ")\n", t.FormSubmissions,
                 t.FailedFormSubmissions);
    // Pairs each status with its counter so that one loop prints them all, in this order, zeros
    // included.
    const struct {
        int status;
        uint32_t count;
    } statuses[] = {{400, t.Status400}, {401, t.Status401}, {402, t.Status402}, {403, t.Status403}, {404, t.Status404},
                    {500, t.Status500}, {501, t.Status501}, {502, t.Status502}, {503, t.Status503}};
    std::fprintf(out, "status counters:");
    for (const auto& s : statuses) std::fprintf(out, " %d=%" PRIu32, s.status, s.count);
    std::fprintf(out, "\n");
    // Table numbers are found by name, counting up from 0 until the engine has no name for a
    // number. The comparison is exact, and a name that matches no table prints nothing. The 0
    // passed as maxRows prints every row.
    for (const char* table : {"TopClientErrors", "TopServerErrors", "Top404Errors"}) {
        for (int32_t n = 0; fn.ZAN_GetReportTableName(n); ++n)
            if (std::strcmp(fn.ZAN_GetReportTableName(n), table) == 0) PrintTableRows(fn, run, n, 0, out);
    }
}

}  // namespace quorvane
