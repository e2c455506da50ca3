/*
 * Opens a results database for a range of time, finds the periods that overlap it and brings them
 * up to date through a step the caller supplies. Open gives the first and last index, which
 * ReadEntries and UpdateRangePeriods take with both ends included. For storage in files, a lock on
 * the index is held alongside the database, and the destructor lets go of both.
 */
#include "resultsdb/RangeDatabase.h"

#include "analysis/ReverseDNS.h"
#include "foundation/Engine.h"
#include "foundation/ProgressDispatch.h"
#include "resultsdb/FleetbasePath.h"
#include "resultsdb/FleetbasePeriod.h"
#include "resultsdb/RealtimeUpdate.h"

ZAN_NAMESPACE_BEGIN

RangeDatabase::~RangeDatabase() {
    // The lock was taken on the database's own MasterFile, so it goes before the database that
    // holds that file.
    lock.Release();
    if (database) CloseFleetbaseDatabase(database);
}

int RangeDatabase::Open(AnalysisProfile* profile, const char* profilePath, uint32_t logFirst, uint32_t logLast,
                        uint32_t start, uint32_t end, uint32_t* first, uint32_t* last, std::string* error) {
    database = OpenFleetbaseDatabase(profile, profilePath, logFirst, logLast, 1);
    if (!database) return FailRange(error, kRangeNoPeriods, "the results database cannot be opened");
    if (database->StorageKind == kFleetbaseFiles) {
        LockResult locked = lock.AcquireOn(&database->MasterFile, PathIn(database->DailyFolder, kMasterFileName));
        if (locked == LockResult::Busy)
            return FailRange(error, kRangeLoadFailed, "the results database is being updated by another program");
        if (locked == LockResult::Failed)
            return FailRange(error, kRangeLoadFailed, "the results database's index cannot be locked");
    }
    if (!FindRangePeriods(database, start, end, first, last)) {
        // Without this the destructor would close the database a second time.
        database = nullptr;  // closed by the search
        return FailRange(error, kRangeNoPeriods, "no period of the results database overlaps the range");
    }
    return kRangeDone;
}

int RangeDatabase::ReadEntries(uint32_t first, uint32_t last, std::vector<FleetbasePeriodEntry>* entries,
                               std::string* error) {
    SetFleetbaseEntryPointer(database, first);
    for (uint32_t i = first; i <= last; ++i) {
        FleetbasePeriodEntry entry;
        if (!ReadNextFleetbaseEntry(database, &entry))
            return FailRange(error, kRangeNoPeriods, "a period record of the results database cannot be read");
        // Entries read before a failure stay in the caller's vector.
        entries->push_back(entry);
    }
    return kRangeDone;
}

int UpdateRangePeriods(FleetbaseDatabase* database, AnalysisProfile* profile, uint32_t first, uint32_t last,
                       uint32_t firstLog, uint32_t lastLog, ZAN_StatusFn status, RangePeriodStep& step,
                       std::string* error) {
    RealtimeRecordCount() = 0;
    // Needs first <= last: indexes 3 to 5 give a count of 3, and the step is told 0, 1 and 2.
    const uint32_t count = last - first + 1;
    for (uint32_t i = first; i <= last; ++i) {
        SetFleetbaseEntryPointer(database, i);
        FleetbasePeriodEntry entry;
        if (!ReadNextFleetbaseEntry(database, &entry))
            return FailRange(error, kRangeNoPeriods, "a period record of the results database cannot be read");
        // Skips periods outside the logs and those already complete: a day from S to S + 86399 is
        // passed over once LastAnalysed is S + 86400, but is still updated at S + 3600.
        if (entry.End < firstLog || entry.Start > lastLog || entry.LastAnalysed > entry.End) continue;
        const std::string label = PeriodLabel(entry.Start);
        SayRangeStatus(status, PeriodStatusText(kUpdatingPeriodTextId, label, RealtimeRecordCount()));
        uint16_t state = kAddNothing;
        std::string why;
        // The step may change the entry, which is written to the index only after it succeeds. A
        // failure thus leaves this period's record unwritten, while earlier periods keep their
        // updates.
        if (!step.Update(&entry, database, count, i - first, &state, &why)) {
            if (state == kAddCancelled) return FailRange(error, kRangeCancelled, "cancelled");
            return FailRange(error, kRangeLoadFailed,
                             why.empty() ? "the period " + label + " could not be updated" : why);
        }
        if (!RewriteFleetbaseEntryAt(database, i, entry)) {
            // Nothing touches the index after a record that would not write.
            DNSFifo_CancelPending();
            FleetbaseTrace("ERROR WRITING MASTER FILE!!!");
            return FailRange(error, kRangeIndexNotWritten, "the record of period " + label + " could not be written");
        }
        UpdateProfileDatabaseRange(profile, entry);
    }
    return kRangeDone;
}

bool RangeCancelled(int32_t percent) {
    if (TheEngine().AbortRequested()) return true;
    // A cancel from the progress callback becomes an abort request, so later checks can see it
    // without asking again.
    if (DispatchProgress(0, nullptr, "", 0, percent, 0) == kDispatchCancel) {
        TheEngine().RequestAbort();
        return true;
    }
    return false;
}

int FailRange(std::string* error, int result, const std::string& why) {
    if (error) *error = why;
    return result;
}

void SayRangeStatus(ZAN_StatusFn status, const std::string& text) {
    if (status) status(0, text.c_str(), 0);
}

ZAN_NAMESPACE_END
