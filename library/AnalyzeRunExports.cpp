// The exported counted run (include/zanthor/AnalyzeRun.h): a report run of
// a profile and a time range driven record by record by the host. The web
// engine only. No exception leaves an export. The paths' texts hold the
// titles of their pages, which the report's title fetcher gives.
#include "foundation/Flavor.h"

#if !ZAN_FLAVOR_STREAM

#include <cstring>
#include <memory>

#include "webanalysis/AnalysisContext.h"
#include "webanalysis/AnalyzeRunHandle.h"
#include "webanalysis/HitAnalysis.h"
#include "webanalysis/PathsAnalysis.h"
#include "analysis/AnalyzeRow.h"
#include "analysis/DayRecord.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/ReverseDNS.h"
#include "webanalysis/VisitClosing.h"
#include "logsource/CookieSettings.h"
#include "logsource/FileInfo.h"
#include "logsource/zanrec.h"
#include "pagetitles/PageTitles.h"
#include "qv/ExportGuard.h"
#include "zanthor/AnalyzeResult.h"
#include "zanthor/AnalyzeRun.h"
#include "zanthor/PathsAnalysis.h"

namespace {

// Lets a host drive a report run in steps through one handle. ZAN_AnalyzeRun_New opens the logs of
// a time range and builds the analysis, Step feeds records into it, Finish closes the counting,
// and the getters copy results into the caller's structs. ZAN_AnalyzeRun_OfReport makes a view
// instead: a handle on a run that belongs to someone else, which can be read but not stepped or
// finished. The flags owned, failed and finished decide which calls a handle still accepts.
// Readers of single tables go through TableOf, which turns a missing analysis or a table number
// out of range into null.
const zan::SummaryTable* TableOf(const ZanAnalyzeRun* handle, int32_t table) {
    if (!handle || !handle->run || !handle->run->analysis || table < 0 || table >= zan::kReportTableCount) return nullptr;
    const zan::TemplateTables& block = handle->run->analysis->templateTables;
    return block.tables ? &block.tables[table] : nullptr;
}

}  // namespace

// Gives null on failure. Status is cleared first and becomes ZAN_ANALYZE_NO_RECORDS when there is
// no log to read, so a null result with status 0 means another failure. Until the last line the
// handle belongs to a unique_ptr, so an early return or an exception destroys it together with its
// run.
ZanAnalyzeRun* ZAN_AnalyzeRun_New(AnalysisProfile* profile, const char* profileFile, uint32_t start, uint32_t end,
                                  const ContentListEntry* contentList, uint16_t contentCount, const char* language,
                                  uint16_t* status) {
    if (status) *status = 0;
    if (!profile) return nullptr;
    return qv::Guarded(static_cast<ZanAnalyzeRun*>(nullptr), [&]() -> ZanAnalyzeRun* {
        auto handle = std::make_unique<ZanAnalyzeRun>();
        handle->run.reset(zan::ReportRun_New(profile, profileFile, nullptr, 0, start, end, zan::kRunModeAnalyse,
                                             nullptr, language, contentList, contentCount));
        if (!handle->run) return nullptr;
        handle->run->overrideMultiHome = static_cast<uint32_t>(profile->OverrideMultiHome);
        handle->run->dnsLookup = 0;  // hosts are counted as logged
        zan::PrepareReportTables(contentList, contentList ? contentCount : 0);
        zan::LoadRunCookieSettings();
        char firstPath[zan::kLogFilePathSize] = "";
        // The entry count is tested first, so an empty log list never reaches the open call. An
        // open that finds nothing in the range ends the same way.
        if (profile->LogFiles.entryCount == 0 ||
            zan::FileInfo_OpenRange(&profile->LogFiles, profile, start, end, firstPath, nullptr, nullptr) == 0) {
            if (status) *status = ZAN_ANALYZE_NO_RECORDS;
            return nullptr;
        }
        handle->run->firstLogPath = firstPath;
        // The analysis is made after the logs have opened, so a range without records has already
        // left by now.
        if (!zan::CreateRunAnalysis(handle->run.get(), true)) return nullptr;
        zan::DNS_Open(handle->run.get());
        // Ownership passes to the host here, which gives the handle back through
        // ZAN_AnalyzeRun_Free.
        return handle.release();
    });
}

// Reads up to maxRecords records, or to the end of the logs when it is 0. With 250 records and a
// limit of 100 the calls give MORE, MORE and DONE. With exactly 200 records a third call is still
// needed, since the end shows only when a read finds no record.
int32_t ZAN_AnalyzeRun_Step(ZanAnalyzeRun* handle, uint32_t maxRecords) {
    if (!handle || !handle->run || !handle->owned || handle->failed) return ZAN_ANALYZE_FAILED;
    return qv::Guarded(static_cast<int32_t>(ZAN_ANALYZE_FAILED), [&]() -> int32_t {
        zan::ReportRun* run = handle->run.get();
        AnalysisProfile* profile = run->profile;
        // Each record goes through the DNS FIFO, which names its host's
        // domain and hands it on, in order, to the filters and the analysis.
        auto fail = [&] {
            // The mark makes later calls of Step and Finish refuse at once, since the counts stop
            // partway through the logs.
            handle->failed = true;
            return static_cast<int32_t>(ZAN_ANALYZE_FAILED);
        };
        for (uint32_t n = 0; maxRecords == 0 || n < maxRecords; ++n) {
            ZanRecord* record = nullptr;
            int read = zan::ReadNextRunRecord(run, &profile->LogFiles, profile, &record);
            // A result of 3 is the one that brings a record. Apart from the read failure, any
            // other result is taken as the end of the logs.
            if (read != 3) {
                if (read == zan::kLogReadFailed) {
                    run->errorText = zan::kLogReadFailedText;
                    return fail();
                }
                // Records may still wait in the FIFO when the logs end. Without this drain they
                // would be missing from the counts although they were read.
                if (zan::DNSFifo_DrainAll(run) == zan::kCheckDNSStepFailed) return fail();
                return ZAN_ANALYZE_DONE;
            }
            ++run->recordsRead;
            // The FIFO takes the record over when it accepts it. When it refuses, the record still
            // belongs to this loop and has to be freed here.
            if (!zan::QueueRecordForDNS(run, record)) {
                zan::ZanRecord_Free(record);
                return fail();
            }
            if (zan::CheckDNS(run) == zan::kCheckDNSStepFailed) return fail();
        }
        return ZAN_ANALYZE_MORE;
    });
}

// Can be called between steps for running figures, which may lag behind the records read while
// some wait in the FIFO.
int32_t ZAN_AnalyzeRun_GetTotals(const ZanAnalyzeRun* handle, ZanAnalyzeTotals* out) {
    if (!handle || !handle->run || !out) return 0;
    return qv::Guarded(0, [&] {
        // The page views per slot are added up in place further down, so they must start from
        // zero, and the early return leaves the other fields at zero.
        std::memset(out, 0, sizeof *out);
        const zan::ReportRun& run = *handle->run;
        out->RecordsRead = zan::FileInfo_GetRecordsRead(&run.profile->LogFiles);
        out->RecordsPassed = run.recordsPassed;
        out->RecordsOutOfOrder = run.recordsOutOfOrder;
        out->DonePercent = zan::FileInfo_GetDonePercent(&run.profile->LogFiles);
        const zan::AnalysisContext* c = run.analysis;
        // Without an analysis the figures about reading alone still count as an answer.
        if (!c) return 1;
        const zan::TemplateTables& t = c->templateTables;
        out->SlotCount = c->slotCount;
        out->SlotLength = c->slotLength;
        out->FirstSlotStart = c->firstSlotStart;
        for (size_t s = 0; s < ZAN_ANALYZE_SLOTS; ++s) {
            out->HitsBySlot[s] = t.hitsBySlot[s];
            out->VisitsBySlot[s] = t.visitsBySlot[s];
            out->BytesBySlot[s] = t.bytesBySlot[s];
            out->CachedHitsBySlot[s] = t.cachedHitsBySlot[s];
            out->FailedHitsBySlot[s] = t.failedHitsBySlot[s];
            out->OtherMethodBySlot[s] = t.otherMethodBySlot[s];
        }
        // Page views per slot: the slots of every TopDocuments row.
        if (t.tables) {
            // Entries of the row array can be null. Two rows with 3 and 5 hits in slot 9 give 8
            // page views for that slot.
            for (const zan::NameTableItem* row : t.tables[zan::TopDocuments].items)
                if (row)
                    for (uint32_t s = 0; s < ZAN_ANALYZE_SLOTS; ++s)
                        out->PagesBySlot[s] += zan::SlotCounter_Get(&row->hitSlots, s);
        }
        // The current day's counts and those of the days the day record
        // closed.
        out->SuccessfulHits = t.dayHits + t.weekdayHits + t.weekendHits;
        out->Visits = t.dayVisits + t.weekdayVisits + t.weekendVisits;
        out->PageViews = t.pageViews;
        out->FormSubmissions = t.formSubmissions;
        out->FailedFormSubmissions = t.failedFormSubmissions;
        out->Status400 = t.status400Count;
        out->Status401 = t.status401Count;
        out->Status402 = t.status402Count;
        out->Status403 = t.status403Count;
        out->Status404 = t.status404Count;
        out->Status500 = t.status500Count;
        out->Status501 = t.status501Count;
        out->Status502 = t.status502Count;
        out->Status503 = t.status503Count;
        uint32_t visitors = 0;
        // Rows that are null, unnamed or marked isOther don't stand for one visitor. A table of
        // five entries with one null and one isOther row adds 3.
        for (const zan::SummaryTable* table : {t.visitorTable, c->carryOverVisitorTable.get()})
            if (table)
                for (const zan::NameTableItem* row : table->items)
                    if (row && row->name && !row->isOther) ++visitors;
        out->Visitors = visitors;
        return 1;
    });
}

// Gives the length of the row array with its null entries, so it is a bound for row numbers and
// not a count of filled rows.
uint32_t ZAN_AnalyzeRun_RowCount(const ZanAnalyzeRun* handle, int32_t table) {
    return qv::Guarded(0u, [&] {
        const zan::SummaryTable* t = TableOf(handle, table);
        return t ? static_cast<uint32_t>(t->items.size()) : 0u;
    });
}

// A bad table number reaches CopyAnalyzeRow as a null table, and its answer is returned as it is.
int32_t ZAN_AnalyzeRun_GetRow(const ZanAnalyzeRun* handle, int32_t table, uint32_t row, ZanAnalyzeRow* out) {
    if (!out) return 0;
    return qv::Guarded(0, [&] { return zan::CopyAnalyzeRow(TableOf(handle, table), row, out); });
}

// The answer comes from the shared table descriptors, not from the tables of this run. The handle
// is merely tested for null.
int32_t ZAN_AnalyzeRun_TableEnabled(const ZanAnalyzeRun* handle, int32_t table) {
    if (!handle || table < 0 || table >= zan::kReportTableCount) return 0;
    return qv::Guarded(0, [&] { return zan::TheReportTableDescriptors()[table].enabled ? 1 : 0; });
}

// Works once per handle. The flag is set after the call, so an exception inside it leaves the
// handle unfinished. A view is born finished and gets 0.
int32_t ZAN_AnalyzeRun_Finish(ZanAnalyzeRun* handle) {
    if (!handle || !handle->run || !handle->run->analysis || handle->failed || handle->finished) return 0;
    return qv::Guarded(0, [&] {
        zan::FinishAnalysisForSummary(handle->run.get());
        handle->finished = true;
        return 1;
    });
}

int32_t ZAN_AnalyzeRun_GetDayRecord(const ZanAnalyzeRun* handle, ZanDayRecord* out) {
    if (!handle || !handle->run || !handle->run->analysis || !out) return 0;
    return qv::Guarded(0, [&] {
        const zan::TemplateTables& day = handle->run->analysis->templateTables;
        zan::TemplateTables_CopyDayRecord(day, out);
        // Set after the copy, so these two values stand whatever the copy wrote.
        out->TimedVisits = day.timedVisits;
        out->VisitSeconds = day.visitSeconds;
        return 1;
    });
}

ZanAnalyzeRun* ZAN_AnalyzeRun_OfReport(ZanReportRun* reportRun) {
    // A run without a context (it failed) has nothing to read.
    if (!reportRun || !reinterpret_cast<zan::ReportRun*>(reportRun)->analysis) return nullptr;
    return qv::Guarded(static_cast<ZanAnalyzeRun*>(nullptr), [&]() -> ZanAnalyzeRun* {
        auto handle = std::make_unique<ZanAnalyzeRun>();
        handle->owned = false;
        handle->finished = true;  // the report run's summary ends the counting
        // The borrowed pointer goes in last. An allocation that fails earlier leaves the report
        // run untouched, and nothing after this line can throw and destroy it.
        handle->run.reset(reinterpret_cast<zan::ReportRun*>(reportRun));
        return handle.release();
    });
}

void ZAN_AnalyzeRun_Free(ZanAnalyzeRun* handle) {
    qv::Guarded([&] {
        // A view lets go of the report run without ending it.
        if (handle && !handle->owned) (void)handle->run.release();
        // A view has released its run by now, otherwise this delete would destroy a report run its
        // owner still uses. A null handle is harmless here.
        delete handle;
    });
}

// The paths of a TopPaths or TopReversePaths row (zanthor/PathsAnalysis.h).
int32_t ZAN_AnalyzeRun_PathCount(const ZanAnalyzeRun* handle, int32_t table, uint32_t row) {
    // Rows of other tables can carry sub-entries of another kind, so those tables are refused
    // before a row is looked at.
    if (table != zan::TopPaths && table != zan::TopReversePaths) return 0;
    return qv::Guarded(0, [&] {
        const zan::SummaryTable* t = TableOf(handle, table);
        const zan::NameTableItem* item = t ? zan::SummaryTable_Row(t, row) : nullptr;
        return item && zan::SubEntries(item) ? static_cast<int32_t>(item->subCount) : 0;
    });
}

// Takes indexes from 0 to one below ZAN_AnalyzeRun_PathCount. With 3 paths, index 3 gives 0 and
// leaves out and text as they were.
int32_t ZAN_AnalyzeRun_GetPath(const ZanAnalyzeRun* handle, int32_t table, uint32_t row, uint32_t index,
                               ZanAnalyzePath* out, char* text, int32_t size) {
    if (!out || (table != zan::TopPaths && table != zan::TopReversePaths)) return 0;
    return qv::Guarded(0, [&] {
        const zan::SummaryTable* t = TableOf(handle, table);
        const zan::NameTableItem* item = t ? zan::SummaryTable_Row(t, row) : nullptr;
        zan::SubEntry** paths = item ? zan::SubEntries(item) : nullptr;
        if (!paths || index >= item->subCount) return 0;
        out->Codes = paths[index]->name;
        out->Users = paths[index]->users;
        out->Steps = static_cast<uint32_t>(zan::PathText_StepCount(paths[index]->name));
        // The text is optional. The size must be positive before the cast, because a negative one
        // would become a huge length.
        if (text && size > 0)
            zan::PathText_Build(handle->run->analysis, paths[index]->name, text, static_cast<size_t>(size),
                                &zan::FetchTitleOfRow, nullptr);
        return 1;
    });
}

#endif  // !ZAN_FLAVOR_STREAM
