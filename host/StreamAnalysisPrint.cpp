/*
 * Writes a finished streaming-media run as text, pulling the data through the engine's exported
 * functions. The three printers are independent of one another: totals with their time slots, the
 * day record, and the tables. Each takes the run as it is, and the first two write nothing when
 * the engine does not deliver their data. Day lines, table headings and table rows come from
 * helpers shared through host/AnalysisPrint.h.
 */
#include "host/StreamAnalysisPrint.h"

#include <cinttypes>
#include <string>
#include <vector>

#include "host/AnalysisPrint.h"
#include "host/TimeText.h"

namespace quorvane {

void PrintStreamTotals(const EngineExports& fn, ZanReportRun* run, std::FILE* out) {
    ZanStreamTotals t{};
    if (!fn.ZAN_StreamRun_GetTotals(run, &t)) return;
    std::fprintf(out, "records: %" PRIu64 " read, %" PRIu64 " passed the filters\n", t.RecordsRead, t.RecordsPassed);
    // This line and the next one appear only when their counter is not zero, so the output of an
    // undamaged, ordered log has neither.
    if (t.LinesUnreadable)
        std::fprintf(out, "lines not read: %" PRIu64 " (skipped)\n", t.LinesUnreadable);
    if (t.RecordsOutOfOrder)
        std::fprintf(out, "out of order: %" PRIu64 " record%s more than 30 seconds out of line in %s log, counted\n",
                     t.RecordsOutOfOrder, t.RecordsOutOfOrder == 1 ? "" : "s",
                     t.RecordsOutOfOrder == 1 ? "its" : "their");
    std::fprintf(out, "slots: %" PRIu32 " x %" PRIu32 " seconds from %s\n", t.SlotCount, t.SlotLength,
                 UtcTimeText(t.FirstSlotStart).c_str());
    std::fprintf(out, "%4s  %-19s %10s %8s %14s %8s\n", "slot", "start", "hits", "visits", "bytes", "failed");
    // Wider than the 32-bit slot counters they add up, so that the sums over many slots do not
    // wrap.
    uint64_t hits = 0, visits = 0, failed = 0, domestic = 0, foreign = 0, unknown = 0;
    double bytes = 0;
    // The second bound keeps s inside the slot arrays even if SlotCount is larger. A slot's start
    // is computed, not stored: with slots of 3600 seconds, slot 3 starts 10800 seconds after the
    // first.
    for (uint32_t s = 0; s < t.SlotCount && s < ZAN_STREAM_SLOTS; ++s) {
        std::fprintf(out, "%4" PRIu32 "  %-19s %10" PRIu32 " %8" PRIu32 " %14.0f %8" PRIu32 "\n", s,
                     UtcTimeText(t.FirstSlotStart + s * t.SlotLength).c_str(), t.HitsBySlot[s], t.VisitsBySlot[s],
                     t.BytesBySlot[s], t.FailedHitsBySlot[s]);
        hits += t.HitsBySlot[s];
        visits += t.VisitsBySlot[s];
        bytes += t.BytesBySlot[s];
        failed += t.FailedHitsBySlot[s];
        domestic += t.DomesticHitsBySlot[s];
        foreign += t.ForeignHitsBySlot[s];
        unknown += t.UnknownCountryHitsBySlot[s];
    }
    std::fprintf(out, "%4s  %-19s %10" PRIu64 " %8" PRIu64 " %14.0f %8" PRIu64 "\n", "all", "", hits, visits, bytes,
                 failed);
    std::fprintf(out, "visits by country: %" PRIu64 " domestic, %" PRIu64 " foreign, %" PRIu64 " unknown\n", domestic,
                 foreign, unknown);
    std::fprintf(out, "page views: %" PRIu32 "\n", t.PageViews);
    std::fprintf(out, "played: %" PRIu32 " seconds (%" PRIu32 " of clips of unknown length)\n", t.PlayedSeconds,
                 t.PlayedSecondsWithoutLength);
    std::fprintf(out, "wait: %" PRIu32 " milliseconds\n", t.BufferTime);
    std::fprintf(out, "packets: %" PRIu32 " sent, %" PRIu32 " resent\n", t.PacketsSent, t.PacketsResent);
    // Printed as sum and count, not as an average: three records of quality 95 show as 285 over 3.
    std::fprintf(out, "quality: %" PRIu32 " over %" PRIu32 " records\n", t.QualitySum, t.QualityCount);
    std::fprintf(out, "most clients: %" PRIu32 "\n", t.MaxTotalClients);
    std::fprintf(out, "hits without client platform: %" PRIu32 "\n", t.HitsWithoutClientOs);
    std::fprintf(out, "status counters:");
    // The index is the offset from 400, so ClientErrors[4] prints as 404; the server errors run
    // from 500 to 503 in the same way.
    for (int i = 0; i < 5; ++i) std::fprintf(out, " %d=%" PRIu32, 400 + i, t.ClientErrors[i]);
    for (int i = 0; i < 4; ++i) std::fprintf(out, " %d=%" PRIu32, 500 + i, t.ServerErrors[i]);
    std::fprintf(out, "\n");
}

void PrintStreamDayRecord(const EngineExports& fn, ZanReportRun* run, std::FILE* out) {
    ZanDayRecord day{};
    if (fn.ZAN_StreamRun_GetDayRecord(run, &day)) PrintDayLines(out, day);
}

void PrintStreamTables(const EngineExports& fn, ZanReportRun* run, uint32_t maxRows, std::FILE* out) {
    // Table numbers run from 0 until the engine returns no name.
    for (int32_t table = 0; fn.ZAN_GetStreamTableName(table); ++table) {
        const char* name = fn.ZAN_GetStreamTableName(table);
        // An empty name is a number without a table to print; it is skipped and does not end the
        // loop as a null name does.
        if (!name[0] || !fn.ZAN_StreamRun_TableEnabled(run, table)) continue;
        // Rows are gathered before anything is printed, because the heading needs the number of
        // rows left after RowShown has dropped some.
        std::vector<ZanAnalyzeRow> rows;
        const uint32_t count = fn.ZAN_StreamRun_RowCount(run, table);
        for (uint32_t i = 0; i < count; ++i) {
            ZanAnalyzeRow row{};
            if (fn.ZAN_StreamRun_GetRow(run, table, i, &row) && RowShown(row)) rows.push_back(row);
        }
        // The heading gets the full row count, while the value returned limits the rows printed
        // below it; they are numbered from 1.
        const size_t shown = PrintTableHeading(out, name, rows.size(), maxRows);
        for (size_t i = 0; i < shown; ++i) PrintTableRow(out, i + 1, rows[i]);
    }
}

}  // namespace quorvane
