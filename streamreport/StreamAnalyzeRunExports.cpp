// What a streaming-media report run counted, as exports
// (include/zanthor/StreamAnalyzeRun.h). No exception leaves an export.
#include <algorithm>
#include <cstring>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/AnalyzeRow.h"
#include "analysis/DayRecord.h"
#include "analysis/ReportRun.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "qv/ExportGuard.h"
#include "streamanalysis/StreamReportRun.h"
#include "streamanalysis/StreamRunAnalysis.h"
#include "streamreport/TableTokens.h"
#include "zanthor/StreamAnalyzeRun.h"

namespace {

// The context of a run that still has its counts (not failed), or null.
zan::AnalysisContext* CountsOf(ZanReportRun* handle) {
    // The handle is the run itself under an opaque type, so a null handle stays null through the
    // cast and is caught by the test below.
    auto* run = reinterpret_cast<zan::ReportRun*>(handle);
    if (!run || run->failed || !run->analysis) return nullptr;
    return run->analysis;
}

// Answers null for a run without counts, for a table number outside 0 to kCount - 1, and for a
// context whose block of tables is absent or of another size. Callers must expect null.
const zan::SummaryTable* TableOf(ZanReportRun* handle, int32_t table) {
    zan::AnalysisContext* context = CountsOf(handle);
    if (!context || table < 0 || table >= static_cast<int32_t>(zan::StreamTable::kCount)) return nullptr;
    const zan::TemplateTables& block = context->templateTables;
    // The number was checked against kCount, not against this block, so the block must hold
    // exactly kCount tables before the index is used on it.
    if (!block.tables || block.tableCount != zan::StreamTable::kCount) return nullptr;
    return &block.tables[table];
}

// N comes from the source array itself, so the copy ends at the shorter of the array and count.
// The destination needs room for that many values; those past them are left as they were.
template <size_t N>
void CopySlots(const uint32_t (&from)[N], uint32_t* to, uint32_t count) {
    std::copy(from, from + std::min<size_t>(N, count), to);
}

}  // namespace

// Finishes a run once. The call that does the work answers 1; a later call, or one for a failed
// run or a null handle, answers 0 and changes nothing.
int32_t ZAN_StreamRun_Finish(ZanReportRun* handle) {
    zan::AnalysisContext* context = CountsOf(handle);
    auto* run = reinterpret_cast<zan::ReportRun*>(handle);
    // A context implies a run that is not null, so testing it first is what makes reading
    // run->summaryDone valid.
    if (!context || run->summaryDone) return 0;
    return qv::Guarded(0, [&] {
        zan::FinishRunAnalysis(run);
        // The report's tokens start afresh: the joins' rows and texts.
        zan::ClearTableTokenState();
        // Set last: if a step above throws, the run does not count as finished and a later call
        // can try again.
        run->summaryDone = true;
        return 1;
    });
}

int32_t ZAN_StreamRun_GetTotals(ZanReportRun* handle, ZanStreamTotals* out) {
    zan::AnalysisContext* context = CountsOf(handle);
    if (!context || !out) return 0;
    return qv::Guarded(0, [&] {
        const auto* run = reinterpret_cast<const zan::ReportRun*>(handle);
        const zan::TemplateTables& t = context->templateTables;
        // Cleared first, so the slots past SlotCount read 0 instead of what the caller's memory
        // held.
        std::memset(out, 0, sizeof *out);
        out->RecordsRead = run->recordsRead;
        out->RecordsPassed = run->recordsPassed;
        out->RecordsOutOfOrder = run->recordsOutOfOrder;
        out->LinesUnreadable = run->linesUnreadable;
        out->DonePercent = run->donePercent;
        // The analysis may have more slots than the caller's arrays. SlotCount reports the number
        // after this cut, so it is also the number of entries filled in each slot array.
        const uint32_t slots = std::min<uint32_t>(context->slotCount, ZAN_STREAM_SLOTS);
        out->SlotCount = slots;
        out->SlotLength = context->slotLength;
        out->FirstSlotStart = context->startTime;
        CopySlots(t.hitsBySlot, out->HitsBySlot, slots);
        CopySlots(t.visitsBySlot, out->VisitsBySlot, slots);
        // Bounded by slots alone, unlike the CopySlots calls, which accept only uint32_t arrays
        // and also stop at the source's own length.
        std::copy(t.bytesBySlot, t.bytesBySlot + slots, out->BytesBySlot);
        CopySlots(t.failedHitsBySlot, out->FailedHitsBySlot, slots);
        CopySlots(t.domesticHitsBySlot, out->DomesticHitsBySlot, slots);
        CopySlots(t.foreignHitsBySlot, out->ForeignHitsBySlot, slots);
        CopySlots(t.unknownCountryHitsBySlot, out->UnknownCountryHitsBySlot, slots);
        out->PageViews = t.pageViews;
        out->PacketsSent = t.packetsSent;
        out->PacketsResent = t.packetsResent;
        out->BufferTime = t.bufferTime;
        out->HitsWithoutClientOs = t.hitsWithoutClientOs;
        out->MaxTotalClients = t.maxTotalClients;
        out->PlayedSeconds = t.playedSeconds;
        out->PlayedSecondsWithoutLength = t.playedSecondsWithoutLength;
        out->QualitySum = t.qualitySum;
        out->QualityCount = t.qualityCount;
        std::copy(t.serverErrors, t.serverErrors + 4, out->ServerErrors);
        std::copy(t.clientErrors, t.clientErrors + 5, out->ClientErrors);
        return 1;
    });
}

int32_t ZAN_StreamRun_GetDayRecord(ZanReportRun* handle, ZanDayRecord* out) {
    zan::AnalysisContext* context = CountsOf(handle);
    if (!context || !out) return 0;
    return qv::Guarded(0, [&] {
        zan::TemplateTables_CopyDayRecord(context->templateTables, out);
        return 1;
    });
}

// A table that TableOf refuses counts 0 rows, the same answer as for an empty table.
uint32_t ZAN_StreamRun_RowCount(ZanReportRun* handle, int32_t table) {
    return qv::Guarded(0u, [&] {
        const zan::SummaryTable* t = TableOf(handle, table);
        return t ? static_cast<uint32_t>(t->items.size()) : 0u;
    });
}

// Neither row nor the table is checked here: CopyAnalyzeRow receives the row as given and whatever
// TableOf answers, null included, and its answer is passed on.
int32_t ZAN_StreamRun_GetRow(ZanReportRun* handle, int32_t table, uint32_t row, ZanAnalyzeRow* out) {
    if (!out) return 0;
    return qv::Guarded(0, [&] { return zan::CopyAnalyzeRow(TableOf(handle, table), row, out); });
}

// The handle only has to belong to a run with counts. The flag itself is read from the shared
// table states, not from that run's context, so it is the same for each such run.
int32_t ZAN_StreamRun_TableEnabled(ZanReportRun* handle, int32_t table) {
    if (!CountsOf(handle) || table < 0 || table >= static_cast<int32_t>(zan::StreamTable::kCount)) return 0;
    return qv::Guarded(0, [&] { return zan::TheStreamTables()[table].enabled ? 1 : 0; });
}
