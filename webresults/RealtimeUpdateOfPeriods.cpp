// The web engine's update of the results database: its report run and its
// step on a period (the stored period loaded into the run, the new records
// analysed into it, the period stored again); the update call around them
// and the shared helpers are resultsdb/RealtimeUpdate.cpp's.
#include "resultsdb/RealtimeUpdate.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "webanalysis/AnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/HandedInVisits.h"
#include "analysis/ReverseDNS.h"
#include "analysis/SummaryTable.h"
#include "analysis/TemplateTables.h"
#include "analysis/TimeSlots.h"
#include "foundation/Engine.h"
#include "foundation/ProgressDispatch.h"
#include "logsource/FileInfo.h"
#include "logsource/HitQueue.h"
#include "logsource/SummaryError.h"
#include "logsource/zanrec.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/FleetbasePath.h"
#include "webresults/PeriodFile.h"
#include "resultsdb/PeriodStorage.h"
#include "webanalysis/DayByDayAnalysis.h"
#include "webanalysis/PeriodMerge.h"

ZAN_NAMESPACE_BEGIN

namespace {

void FreeRunTables(ReportRun* run) {
    if (!run || !run->analysis) return;
    AnalysisContext* context = run->analysis;
    TemplateTables_FreeTables(&context->templateTables, context->carryOverVisitorTable.get(), false);
    TemplateTables_Reset(&context->templateTables);
    AnalysisContext_RenewAttachments(context);
}

// A record of the update goes through the reverse-DNS queue.
int QueueRecord(ReportRun* run, ZanRecord* record) {
    if (!QueueRecordForDNS(run, record)) {
        ZanRecord_Free(record);
        return kAddRecordsFailed;
    }
    if (TheEngine().AbortRequested()) return kAddRecordsCancelled;
    if (CheckDNS(run) == kCheckDNSStepFailed) return kAddRecordsFailed;
    return 0;
}

void MarkContinued(SummaryTable* handed, const char* name) {
    if (!handed || !name) return;
    uint32_t flags = 0;
    if (uint32_t found = SummaryTable_Find(handed, name, nullptr, &flags))
        handed->items[found - 1]->flags |= kRowContinued;
}

// The visitors a day took over from the day before, kept apart while the
// day's records are analysed (a visitor is looked for in the carry-over
// table first) and stored as the day's carry-over table: one row per
// visitor, flagged kRowHandedOn, and kRowContinued once the visitor hit
// again in this day (its visit is then closed here). The merge of the day
// before reads it to learn which of its open visits this day closes.
class HandedVisitors final : public HandedInVisits {
public:
    using HandedInVisits::HandedInVisits;
    void Ended(const NameTableItem& visitor, bool continued) override {
        if (continued) MarkContinued(table.get(), visitor.name);
    }

    std::unique_ptr<SummaryTable, SummaryTableArrayDeleter> table;
};

// True when the carry-over table holds visitors of the older kind: the new
// visits of the day's first minutes, kept apart for the merge to join
// (periods stored before days took their visitors over).
bool HoldsEarlyVisits(const SummaryTable* carry) {
    if (!carry) return false;
    for (const NameTableItem* row : carry->items)
        if (row && !row->isOther && row->name && !(row->flags & kRowHandedOn)) return true;
    return false;
}

// A day read from its start takes over the visits of the stored day before
// that may go on into it (their last hit within the visit time-out of the
// midnight), as one pass over the logs would continue them. False when
// memory runs out; a day before without stored visitors hands nothing on.
bool TakeOverVisitsOfDayBefore(ReportRun* run, FleetbaseDatabase* database, const FleetbasePeriodEntry& entry,
                               const char* profilePath, HandedVisitors* handed) {
    FleetbasePeriodEntry before;
    if (!database || entry.Start < kDaySeconds || !FindPeriodEntry(database, entry.Start - kDaySeconds, &before) ||
        before.LastAnalysed == 0)
        return true;
    ReportRunPtr scratch(ReportRun_NewRealtime(run));
    if (!scratch || !CloneRunAnalysis(scratch.get(), run, false)) return false;
    int read = ReadPeriodData(before, database, scratch->analysis, profilePath, 1);
    if (read != kPeriodRead || !scratch->analysis->templateTables.visitorTable) {
        FleetbaseTrace("period %s: the day before cannot be read (%d); no visit is taken over",
                       PeriodLabel(entry.Start).c_str(), read);
        return true;
    }
    const uint64_t timeout = run->analysis->cachedTime;
    SummaryTable* list = handed->table.get();
    bool ok = true;
    bool done = HandOnOpenVisitors(
        scratch->analysis, run->analysis,
        [&](const NameTableItem* row) { return row->lastUse + timeout >= entry.Start; },
        [&](NameTableItem* row, NameTableItem* copy) {
            copy->flags |= kRowHandedIn;
            uint32_t flags = 0;
            uint32_t found = SummaryTable_Insert(list, row->name, nullptr, row->lastUse, false, &flags);
            if (!found) {
                ok = false;
                return;
            }
            NameTableItem* listed = list->items[found - 1];
            listed->flags = kRowHandedOn;
            listed->lastUse = row->lastUse;
            listed->viewSeconds = row->viewSeconds;
        });
    return done && ok;
}

}  // namespace

int AddToCurrentDatabase(void* hostObject, const FleetbasePeriodEntry& entry, FileInfo* list, ReportRun* run,
                         uint32_t count, uint32_t index, ZAN_StatusFn status, uint32_t* lastTime, int* more) {
    return AddPeriodRecords(hostObject, entry, list, run, count, index, status, lastTime, more,
                            {&ReadNextRunRecord, &QueueRecord, &SetPeriodSlots, nullptr});
}

int AddPeriod(ReportRun* run, FleetbasePeriodEntry* entry, FleetbaseDatabase* database, void* hostObject,
              uint32_t count, uint32_t index, const char* profilePath, uint16_t* state, ZAN_StatusFn status,
              std::string* error) {
    auto fail = [&](uint16_t why, const std::string& text) {
        StopPeriodStep(why, text, state, error);
        FreeRunTables(run);
        return 0;
    };
    *state = kAddNothing;
    if (!run || !run->analysis || !run->profile || !entry) return fail(kAddFailed, "the period has no report run");
    const std::string label = PeriodLabel(entry->Start);

    AnalysisContext* context = run->analysis;
    // The run's visits close as an update's (made so with the run).
    if (!ClosesVisitsAsUpdate(*run->analysis.shared()))
        return fail(kAddFailed, "the run of the period " + label + " does not close its visits as an update");
    // No visitor of another period stays in the carry-over table.
    if (SummaryTable* carry = context->carryOverVisitorTable.get())
        SummaryTable_Free(carry, kCarryOverVisitorTableNumber, false);
    bool missing = false;
    if (!LoadPeriodForAdd(*entry, database, run, profilePath, &missing))
        return fail(kAddFailed, "the stored period " + label + " cannot be read");
    const FleetbasePeriodEntry work = PeriodToWork(*entry, missing);

    // The visitors taken over from the day before are kept apart during the
    // analysis (a day stored with early visits of the older kind keeps them
    // where they are).
    HandedVisitors handed(work.Start);
    if (!HoldsEarlyVisits(context->carryOverVisitorTable.get())) {
        handed.table = std::move(context->carryOverVisitorTable);
        if (!handed.table) handed.table.reset(SummaryTable_NewArray(1));
        if (!handed.table) return fail(kAddFailed, "out of memory for the visitors of " + label);
        if (work.LastAnalysed == 0 &&
            !TakeOverVisitsOfDayBefore(run, database, work, profilePath, &handed)) {
            context->carryOverVisitorTable = std::move(handed.table);
            return fail(kAddFailed, "out of memory while taking over the visits of the day before " + label);
        }
    }

    uint32_t last = work.LastAnalysed;
    int more = 0;
    int added = kAddRecordsFailed;
    {
        HandedInScope during(context, handed.table ? &handed : nullptr);
        added = AddToCurrentDatabase(hostObject, work, &run->profile->LogFiles, run, count, index, status, &last,
                                     &more);
        // Every record queued leaves the FIFO before the period is stored.
        added = DrainPeriodRecords(run, added);
    }
    if (handed.table) {
        // The visitors taken over that hit again here and are still open.
        if (SummaryTable* visitors = context->templateTables.visitorTable)
            for (const NameTableItem* row : visitors->items)
                if (row && !row->isFree && (row->flags & kRowHandedIn) && row->lastUse >= work.Start)
                    MarkContinued(handed.table.get(), row->name);
        context->carryOverVisitorTable = std::move(handed.table);
    }
    FleetbasePeriodEntry advanced;
    std::string why;
    if (uint16_t ended = EndPeriodAnalysis(*run, work, missing, added, last, more, &advanced, &why);
        ended != kAddAdded)
        return fail(ended, why);

    if (added == kAddRecordsAdded) {
        if (SavePeriod(advanced, database, run, &why) != kPeriodWritten) {
            *state = kAddWriteFailed;
            if (error) *error = why;
            FreeRunTables(run);
            return 0;
        }
    } else {
        // Nothing new to store: what is stored stays as it is.
        FreeRunTables(run);
    }
    return CommitPeriodStep(added == kAddRecordsAdded, missing, more, advanced, state, entry);
}

namespace {

// The web engine's run of the update is the report layer's, made and ended
// through the hooks the caller names.
class WebPeriodUpdate final : public PeriodUpdateSteps {
public:
    explicit WebPeriodUpdate(const UpdateRunHooks& runs) : runs_(runs) {}

    ReportRun* MakeRun(AnalysisProfile* profile, const char* profileFile, uint32_t start, uint32_t end,
                       bool* noRecords) override {
        uint16_t status = 0;
        ReportRun* run = nullptr;
        if (runs_.create)
            run = runs_.create(profile, profileFile, profile->Description, profile->RealtimeRunMode, start, end,
                               &status);
        *noRecords = status == ZAN_REPORT_NO_RECORDS;
        if (run) CloseVisitsAsUpdate(run->analysis.shared());
        // The period step starts on empty tables.
        if (run && !*noRecords) FreeRunTables(run);
        return run;
    }

    void CloseRun(ReportRun* run) override {
        if (runs_.close) runs_.close(run);
    }

    int AddPeriod(ReportRun* run, FleetbasePeriodEntry* entry, FleetbaseDatabase* database, void* hostObject,
                  const char* profilePath, uint16_t* state, std::string* error) override {
        return zan::AddPeriod(run, entry, database, hostObject, 1, 0, profilePath, state, nullptr, error);
    }

private:
    const UpdateRunHooks& runs_;
};

}  // namespace

int32_t UpdateRealtimeDatabase(AnalysisProfile* profile, ZanRealtimeHost* host, int32_t* done,
                               const UpdateRunHooks& runs) {
    WebPeriodUpdate steps(runs);
    return UpdateCurrentPeriod(profile, host, done, steps);
}

ZAN_NAMESPACE_END
