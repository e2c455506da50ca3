// The web engine's update of the results database: the current period
// analysed from its logs and stored, a closed period carried into the next
// (the shared helpers and the record count: resultsdb/RealtimeUpdate.cpp).
#include "resultsdb/RealtimeUpdate.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "webanalysis/AnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReverseDNS.h"
#include "analysis/SummaryTable.h"
#include "analysis/TemplateTables.h"
#include "analysis/TimeSlots.h"
#include "analysis/VisitCloserScope.h"
#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "foundation/ProgressDispatch.h"
#include "logsource/FileInfo.h"
#include "logsource/HitQueue.h"
#include "logsource/LogSourcePath.h"
#include "logsource/ProfileLogScan.h"
#include "logsource/SummaryError.h"
#include "logsource/zanrec.h"
#include "profile/AnalysisProfileFiles.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/FleetbasePath.h"
#include "resultsdb/MasterFileLock.h"
#include "webresults/PeriodFile.h"
#include "resultsdb/PeriodStorage.h"
#include "webanalysis/DayByDayAnalysis.h"
#include "webanalysis/PeriodMerge.h"
#include "zanthor/ConfigCache.h"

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

// Everything an update call holds, given back on every way out.
struct UpdateCall {
    AnalysisProfile* profile = nullptr;
    FleetbaseDatabase* database = nullptr;
    ReportRun* run = nullptr;
    void (*closeRun)(ReportRun* run) = nullptr;
    MasterFileLock lock;

    ~UpdateCall() {
        if (run && closeRun) closeRun(run);
        lock.Release();
        if (database) CloseFleetbaseDatabase(database);
        if (profile) {
            FileInfo_CloseAll(&profile->LogFiles);
            FileInfo_Clear(&profile->LogFiles);
        }
        ConfigCache_CloseAll();
    }
};

// The visitors a day took over from the day before, kept apart while the
// day's records are analysed (a visitor is looked for in the carry-over
// table first) and stored as the day's carry-over table: one row per
// visitor, flagged kRowHandedOn, and kRowContinued once the visitor hit
// again in this day. The merge of the day before reads it to learn which of
// its open visits this day closes.
struct HandedVisitors {
    AnalysisContext* context = nullptr;
    uint32_t dayStart = 0;
    std::unique_ptr<SummaryTable, SummaryTableArrayDeleter> table;
};

void MarkContinued(SummaryTable* handed, const char* name) {
    if (!handed || !name) return;
    uint32_t flags = 0;
    if (uint32_t found = SummaryTable_Find(handed, name, nullptr, &flags))
        handed->items[found - 1]->flags |= kRowContinued;
}

// What closes the visits of a day's context while the day is updated: a
// visitor taken over from the day before that never hit again here is the
// day before's to close; one that did is closed here and marked so. The
// context's own closer closes the visits.
class UpdateCloser final : public VisitCloser {
public:
    UpdateCloser(HandedVisitors* handed, const VisitCloser* own) : handed_(handed), own_(own) {}
    void Close(AnalysisContextBase* shared, NameTableItem* visitor) const override {
        AnalysisContext* context = static_cast<AnalysisContext*>(shared);
        if (context == handed_->context && visitor && (visitor->flags & kRowHandedIn)) {
            if (visitor->lastUse < handed_->dayStart) return;
            MarkContinued(handed_->table.get(), visitor->name);
        }
        if (own_) own_->Close(context, visitor);
    }

private:
    HandedVisitors* handed_;
    const VisitCloser* own_;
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

int32_t Failed(const std::string& why) {
    SetSummaryErrorText(why);
    FleetbaseTrace("%s", why.c_str());
    return REALTIME_UPDATE_FAILED;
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
        *state = why;
        if (why == kAddFailed || why == kAddCancelled) DNSFifo_CancelPending();
        if (error && !text.empty()) *error = text;
        FreeRunTables(run);
        return 0;
    };
    *state = kAddNothing;
    if (!run || !run->analysis || !run->profile || !entry) return fail(kAddFailed, "the period has no report run");
    const std::string label = PeriodLabel(entry->Start);

    AnalysisContext* context = run->analysis;
    // No visitor of another period stays in the carry-over table.
    if (SummaryTable* carry = context->carryOverVisitorTable.get())
        SummaryTable_Free(carry, kCarryOverVisitorTableNumber, false);
    bool missing = false;
    if (!LoadPeriodForAdd(*entry, database, run, profilePath, &missing))
        return fail(kAddFailed, "the stored period " + label + " cannot be read");
    // The record says data are stored but none is found: the whole day is
    // read again rather than resumed over a hole.
    FleetbasePeriodEntry work = *entry;
    if (missing) {
        FleetbaseTrace("period %s: its stored data are missing; it is analysed again from its start", label.c_str());
        work.LastAnalysed = 0;
    }

    // The visitors taken over from the day before are kept apart during the
    // analysis (a day stored with early visits of the older kind keeps them
    // where they are).
    HandedVisitors handed;
    if (!HoldsEarlyVisits(context->carryOverVisitorTable.get())) {
        handed.context = context;
        handed.dayStart = work.Start;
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
        const UpdateCloser closer(&handed, context->visitCloser);
        VisitCloserScope closing(handed.table ? context : nullptr, &closer);
        added = AddToCurrentDatabase(hostObject, work, &run->profile->LogFiles, run, count, index, status, &last,
                                     &more);
        // Every record queued leaves the FIFO before the period is stored.
        if ((added == kAddRecordsAdded || added == kAddRecordsNone) && DNSFifo_DrainAll(run) == kCheckDNSStepFailed)
            added = kAddRecordsFailed;
    }
    if (handed.table) {
        // The visitors taken over that hit again here and are still open.
        if (SummaryTable* visitors = context->templateTables.visitorTable)
            for (const NameTableItem* row : visitors->items)
                if (row && !row->isFree && (row->flags & kRowHandedIn) && row->lastUse >= work.Start)
                    MarkContinued(handed.table.get(), row->name);
        context->carryOverVisitorTable = std::move(handed.table);
    }
    FleetbaseTrace("AddToCurrentDatabase returns: %d", added);
    FleetbaseTrace("period %s: resumed after %u (missing %d), now %u, more %d", label.c_str(), work.LastAnalysed,
                   missing ? 1 : 0, last, more);
    if (added == kAddRecordsCancelled) return fail(kAddCancelled, "");
    if (added == kAddRecordsFailed)
        return fail(kAddFailed, "the records of " + label + " could not be analysed" +
                                    (run->errorText.empty() ? std::string() : ": " + run->errorText));

    if (TheEngine().AbortRequested()) return fail(kAddCancelled, "");

    FleetbasePeriodEntry advanced = work;
    if (last >= work.End)
        advanced.LastAnalysed = work.End + 1;
    else if (last > advanced.LastAnalysed)
        advanced.LastAnalysed = last;

    if (added == kAddRecordsAdded) {
        std::string why;
        if (SavePeriod(advanced, database, run, &why) != kPeriodWritten) {
            *state = kAddWriteFailed;
            if (error) *error = why;
            FreeRunTables(run);
            return 0;
        }
        *state = kAddWritten;
    } else {
        // Nothing new to store: what is stored stays as it is.
        FreeRunTables(run);
        *state = kAddNothing;
        // A period with missing data is not closed over the hole.
        if (missing) advanced.LastAnalysed = 0;
    }
    if (more) *state = kAddMore;
    *entry = advanced;
    return 1;
}

int32_t UpdateRealtimeDatabase(AnalysisProfile* profile, ZanRealtimeHost* host, int32_t* done,
                               const UpdateRunHooks& runs) {
    *done = 1;
    if (!host || !host->UpdateEnabled) return REALTIME_UPDATE_SWITCHED_OFF;
    ClearSummaryError();

    UpdateCall call;
    call.profile = profile;
    call.closeRun = runs.close;
    FileInfo* list = &profile->LogFiles;
    FileInfo_CloseAll(list);
    FileInfo_Clear(list);
    FileInfo_Init(list);
    FileInfo_SetProfile(list, profile);
    FileInfo_Build(profile->Name, profile->ODBCDataSource, &profile->Servers, list, 0, &NormalizeLogPathCallback);
    uint16_t sources = FileInfo_GetFlags(list) | profile->LogSourceFlags;
    if (profile->RealtimeAnalysis && (sources & (FILEINFO_SOURCE_ZIP | FILEINFO_SOURCE_GZIP)))
        return REALTIME_UPDATE_COMPRESSED_LOGS;
    if (profile->FleetbaseFlag && (sources & FILEINFO_SOURCE_ODBC)) return REALTIME_UPDATE_ODBC_LOGS;
    if (list->entryCount == 0) return Failed("the profile has no log file");
    AnalysisProfile_ScanLogFiles(nullptr, profile, &profile->Servers);
    const uint32_t firstLog = profile->FirstRecordTime.Seconds;
    const uint32_t lastLog = profile->LastRecordTime.Seconds;
    if (firstLog == 0 || lastLog == 0) {
        FleetbaseTrace("LOST ACCESS TO LOG FILE!!!");
        return Failed("the profile's logs cannot be read");
    }

    std::string path = ProfileFilePath(*profile);
    std::string fileName = path.substr(path.find_last_of("/\\") + 1);
    call.database = OpenFleetbaseDatabase(profile, path.c_str(), firstLog, lastLog, 1);
    if (!call.database) return Failed("the results database cannot be opened");
    if (call.database->StorageKind == kFleetbaseFiles) {
        switch (call.lock.AcquireOn(&call.database->MasterFile, PathIn(call.database->DailyFolder, kMasterFileName))) {
            case LockResult::Locked: break;
            case LockResult::Busy: {
                char message[512];
                std::snprintf(message, sizeof message,
                              "The results database of profile %s is being updated by another program. This "
                              "update did not run; try again when that one has ended.",
                              call.database->ProfileName.c_str());
                ShowReportError(" Quorvane Error ", message);
                SetSummaryErrorText(message);
                return REALTIME_UPDATE_IN_USE;
            }
            case LockResult::Failed: return Failed("the results database's index cannot be locked");
        }
    }
    FleetbasePeriodEntry period;
    uint32_t index = 0;
    if (!FindCurrentPeriod(call.database, profile, &period, &index)) return REALTIME_UPDATE_NO_PERIOD;
    const std::string label = PeriodLabel(period.Start);

    uint16_t status = 0;
    if (runs.create)
        call.run = runs.create(profile, fileName.c_str(), profile->Description, profile->RealtimeRunMode,
                               period.Start, period.End, &status);
    if (status == ZAN_REPORT_NO_RECORDS) {
        // No log has records of the day: closed when the logs go on after it.
        if (period.End >= lastLog) return REALTIME_UPDATE_NOTHING_NEW;
        FleetbasePeriodEntry closed = period;
        closed.LastAnalysed = period.End + 1;
        if (!RewriteFleetbaseEntryAt(call.database, index, closed)) {
            FleetbaseTrace("ERROR WRITING MASTER FILE!!!");
            SetSummaryErrorText("the record of period " + label + " could not be written");
            return REALTIME_UPDATE_INDEX_NOT_WRITTEN;
        }
        UpdateProfileDatabaseRange(profile, closed);
        *done = 0;
        return REALTIME_UPDATE_ADDED;
    }
    if (!call.run) {
        if (TheEngine().AbortRequested()) return REALTIME_UPDATE_ADDED;  // the caller answers the cancel
        std::string why = LastSummaryError();
        return Failed("the analysis of period " + label + " could not be started" +
                      (why.empty() ? std::string() : ": " + why));
    }

    FreeRunTables(call.run);
    uint16_t state = kAddNothing;
    std::string error;
    if (!AddPeriod(call.run, &period, call.database, host, 1, 0, path.c_str(), &state, nullptr, &error)) {
        if (state == kAddCancelled) return REALTIME_UPDATE_ADDED;  // the caller answers the cancel
        FleetbaseTrace("ERROR DURING ADD!!!");
        return Failed(error.empty() ? "the period " + label + " could not be updated" : error);
    }
    if (!RewriteFleetbaseEntryAt(call.database, index, period)) {
        FleetbaseTrace("ERROR WRITING MASTER FILE!!!");
        SetSummaryErrorText("the record of period " + label + " could not be written");
        return REALTIME_UPDATE_INDEX_NOT_WRITTEN;
    }
    UpdateProfileDatabaseRange(profile, period);
    *done = state == kAddMore ? 0 : 1;
    return REALTIME_UPDATE_ADDED;
}


ZAN_NAMESPACE_END
