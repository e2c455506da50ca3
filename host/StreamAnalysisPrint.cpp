#include "host/StreamAnalysisPrint.h"

#include <algorithm>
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
    if (t.RecordsOutOfOrder)
        std::fprintf(out, "out of order: %" PRIu64 " record%s more than 30 seconds out of line in %s log, counted\n",
                     t.RecordsOutOfOrder, t.RecordsOutOfOrder == 1 ? "" : "s",
                     t.RecordsOutOfOrder == 1 ? "its" : "their");
    std::fprintf(out, "slots: %" PRIu32 " x %" PRIu32 " seconds from %s\n", t.SlotCount, t.SlotLength,
                 UtcTimeText(t.FirstSlotStart).c_str());
    std::fprintf(out, "%4s  %-19s %10s %8s %14s %8s\n", "slot", "start", "hits", "visits", "bytes", "failed");
    uint64_t hits = 0, visits = 0, failed = 0, domestic = 0, foreign = 0, unknown = 0;
    double bytes = 0;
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
    std::fprintf(out, "hits by country: %" PRIu64 " domestic, %" PRIu64 " foreign, %" PRIu64 " unknown\n", domestic,
                 foreign, unknown);
    std::fprintf(out, "page views: %" PRIu32 "\n", t.PageViews);
    std::fprintf(out, "played: %" PRIu32 " seconds (%" PRIu32 " of clips of unknown length)\n", t.PlayedSeconds,
                 t.PlayedSecondsWithoutLength);
    std::fprintf(out, "wait: %" PRIu32 " seconds\n", t.BufferTime);
    std::fprintf(out, "packets: %" PRIu32 " sent, %" PRIu32 " resent\n", t.PacketsSent, t.PacketsResent);
    std::fprintf(out, "quality: %" PRIu32 " over %" PRIu32 " records\n", t.QualitySum, t.QualityCount);
    std::fprintf(out, "most clients: %" PRIu32 "\n", t.MaxTotalClients);
    std::fprintf(out, "hits without client platform: %" PRIu32 "\n", t.HitsWithoutClientOs);
    std::fprintf(out, "status counters:");
    for (int i = 0; i < 5; ++i) std::fprintf(out, " %d=%" PRIu32, 400 + i, t.ClientErrors[i]);
    for (int i = 0; i < 4; ++i) std::fprintf(out, " %d=%" PRIu32, 500 + i, t.ServerErrors[i]);
    std::fprintf(out, "\n");
}

void PrintStreamDayRecord(const EngineExports& fn, ZanReportRun* run, std::FILE* out) {
    ZanDayRecord day{};
    if (!fn.ZAN_StreamRun_GetDayRecord(run, &day)) return;
    std::fprintf(out, "day record:\n");
    std::fprintf(out, "  %-14s %" PRIu32 " (weekdays %" PRIu32 ", weekend days %" PRIu32 ")\n", "days:", day.DayCount,
                 day.WeekdayCount, day.WeekendCount);
    PrintDay(out, "most hits:", day.MostHitsDay, day.MostHits, day.MostHits == 0);
    PrintDay(out, "fewest hits:", day.FewestHitsDay, day.FewestHits, day.FewestHits == ZAN_DAY_NONE);
    PrintDay(out, "most visits:", day.MostVisitsDay, day.MostVisits, day.MostVisits == 0);
    PrintDay(out, "fewest visits:", day.FewestVisitsDay, day.FewestVisits, day.FewestVisits == ZAN_DAY_NONE);
    std::fprintf(out, "  %-14s %" PRIu32 " hits, %" PRIu32 " visits\n", "weekdays:", day.WeekdayHits,
                 day.WeekdayVisits);
    std::fprintf(out, "  %-14s %" PRIu32 " hits, %" PRIu32 " visits\n", "weekend days:", day.WeekendHits,
                 day.WeekendVisits);
}

void PrintStreamTables(const EngineExports& fn, ZanReportRun* run, uint32_t maxRows, std::FILE* out) {
    for (int32_t table = 0; fn.ZAN_GetStreamTableName(table); ++table) {
        const char* name = fn.ZAN_GetStreamTableName(table);
        if (!name[0] || !fn.ZAN_StreamRun_TableEnabled(run, table)) continue;
        std::vector<ZanAnalyzeRow> rows;
        const uint32_t count = fn.ZAN_StreamRun_RowCount(run, table);
        for (uint32_t i = 0; i < count; ++i) {
            ZanAnalyzeRow row{};
            if (fn.ZAN_StreamRun_GetRow(run, table, i, &row) && row.Name && row.State != ZAN_RUN_ROW_FREE &&
                row.State != ZAN_RUN_ROW_CLOSED)
                rows.push_back(row);
        }
        std::fprintf(out, "\n== %s: %zu row%s", name, rows.size(), rows.size() == 1 ? "" : "s");
        const size_t shown = maxRows ? std::min<size_t>(maxRows, rows.size()) : rows.size();
        if (shown < rows.size()) std::fprintf(out, ", the first %zu", shown);
        std::fprintf(out, "\n");
        if (shown == 0) continue;
        std::fprintf(out, "  %4s %10s %8s %14s  %s\n", "#", "hits", "visits", "bytes", "name");
        for (size_t i = 0; i < shown; ++i)
            std::fprintf(out, "  %4zu %10" PRIu32 " %8" PRIu32 " %14.0f  %s\n", i + 1, rows[i].Hits, rows[i].Visits,
                         rows[i].Bytes, OneLine(rows[i].Name).c_str());
    }
}

}  // namespace quorvane
