// The streaming-media engine's realtime analysis of a range
// (streamresults/StreamRealtimeDatabase.h).
#include <algorithm>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/ReverseDNS.h"
#include "analysis/TemplateTables.h"
#include "foundation/Engine.h"
#include "foundation/ProgressDispatch.h"
#include "resultsdb/FleetbasePath.h"
#include "resultsdb/MasterFileLock.h"
#include "resultsdb/PeriodStorage.h"
#include "resultsdb/RealtimeUpdate.h"
#include "streamanalysis/StreamMerge.h"
#include "streamanalysis/StreamRunAnalysis.h"
#include "streamresults/StreamPeriodStorage.h"
#include "streamresults/StreamRealtimeDatabase.h"
#include "streamresults/StreamVisitHandOn.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr uint32_t kHour = 3600;
constexpr uint32_t kDay = 86400;

// The database use of one call, closed on every way out.
struct DatabaseUse {
    FleetbaseDatabase* database = nullptr;
    MasterFileLock lock;
    ~DatabaseUse() {
        lock.Release();
        if (database) CloseFleetbaseDatabase(database);
    }
};

bool Cancelled(int32_t percent) {
    if (TheEngine().AbortRequested()) return true;
    if (DispatchProgress(0, nullptr, "", 0, percent, 0) == kDispatchCancel) {
        TheEngine().RequestAbort();
        return true;
    }
    return false;
}

int Fail(std::string* error, int result, const std::string& why) {
    if (error) *error = why;
    return result;
}

void Say(ZAN_StatusFn status, const std::string& text) {
    if (status) status(0, text.c_str(), 0);
}

// A run of its own for one period, its context cloned from the run's
// (without tables) and slotted by the period's hours.
ReportRunPtr NewPeriodRun(ReportRun* run, uint32_t periodStart) {
    ReportRunPtr period(ReportRun_NewRealtime(run));
    if (!period || !CloneRunAnalysis(period.get(), run, false)) return nullptr;
    SetPeriodSlots(period->analysis, periodStart);
    return period;
}

// Brings the periods first..last of the index that overlap the logs and
// are not closed up to date, one increment each.
int UpdatePeriodsOfRange(FleetbaseDatabase* database, ReportRun* run, AnalysisProfile* profile,
                         const char* profilePath, uint32_t first, uint32_t last, uint32_t firstLog, uint32_t lastLog,
                         ZAN_StatusFn status, std::string* error) {
    RealtimeRecordCount() = 0;
    const uint32_t count = last - first + 1;
    for (uint32_t i = first; i <= last; ++i) {
        SetFleetbaseEntryPointer(database, i);
        FleetbasePeriodEntry entry;
        if (!ReadNextFleetbaseEntry(database, &entry))
            return Fail(error, kStreamRealtimeNoPeriods, "a period record of the results database cannot be read");
        if (entry.End < firstLog || entry.Start > lastLog || entry.LastAnalysed > entry.End) continue;
        const std::string label = PeriodLabel(entry.Start);
        Say(status, PeriodStatusText(kUpdatingPeriodTextId, label, RealtimeRecordCount()));
        ReportRunPtr increment = NewPeriodRun(run, entry.Start);
        if (!increment) return Fail(error, kStreamRealtimeLoadFailed, "out of memory for the records of " + label);
        increment->profile = profile;
        uint16_t state = kAddNothing;
        std::string why;
        if (!AddPeriod(increment.get(), &entry, database, nullptr, count, i - first, profilePath, &state, status,
                       &why)) {
            if (state == kAddCancelled) return Fail(error, kStreamRealtimeCancelled, "cancelled");
            return Fail(error, kStreamRealtimeLoadFailed,
                        why.empty() ? "the period " + label + " could not be updated" : why);
        }
        if (!RewriteFleetbaseEntryAt(database, i, entry)) {
            // Nothing touches the index after a record that would not write.
            DNSFifo_CancelPending();
            FleetbaseTrace("ERROR WRITING MASTER FILE!!!");
            return Fail(error, kStreamRealtimeIndexNotWritten, "the record of period " + label + " could not be written");
        }
        UpdateProfileDatabaseRange(profile, entry);
    }
    return kStreamRealtimeDone;
}

}  // namespace

int RunStreamRealtimeAnalysis(AnalysisProfile* profile, const char* profilePath, ReportRun* run,
                              ZAN_StatusFn status, bool updateOnly, std::string* error) {
    if (!profile || profile->FleetbaseFlag == kFleetbaseNone)
        return Fail(error, kStreamRealtimeNoDatabase, "the profile keeps no results database");
    if (!run || !run->analysis) return Fail(error, kStreamRealtimeLoadFailed, "the report run has no analysis");
    AnalysisContext* context = run->analysis;
    try {
        // The range, narrowed to the logs and the stored span; a range that
        // ends at a UTC midnight covers the day before it.
        uint32_t start = run->startTime, end = std::max(run->endTime, run->startTime);
        if (end % kDay == 0 && end > start) --end;
        const uint32_t logFirst = profile->FirstRecordTime.Seconds, logLast = profile->LastRecordTime.Seconds;
        const uint32_t dbFirst = profile->FleetbaseFirstTime, dbLast = profile->FleetbaseLastTime;
        const uint32_t low = logFirst == 0 ? dbFirst : dbFirst == 0 ? logFirst : std::min(logFirst, dbFirst);
        const uint32_t high = logLast == 0 ? dbLast : dbLast == 0 ? logLast : std::max(logLast, dbLast);
        start = std::max(start, low);
        if (high != 0) end = std::min(end, high);
        if (end < start) return Fail(error, kStreamRealtimeNoPeriods, "the range holds none of the profile's data");

        DatabaseUse use;
        use.database = OpenFleetbaseDatabase(profile, profilePath, logFirst, logLast, 1);
        if (!use.database) return Fail(error, kStreamRealtimeNoPeriods, "the results database cannot be opened");
        if (use.database->StorageKind == kFleetbaseFiles) {
            LockResult locked =
                use.lock.AcquireOn(&use.database->MasterFile, PathIn(use.database->DailyFolder, kMasterFileName));
            if (locked == LockResult::Busy)
                return Fail(error, kStreamRealtimeLoadFailed, "the results database is being updated by another program");
            if (locked == LockResult::Failed)
                return Fail(error, kStreamRealtimeLoadFailed, "the results database's index cannot be locked");
        }
        uint32_t first = 0, last = 0;
        if (!FindRangePeriods(use.database, start, end, &first, &last)) {
            use.database = nullptr;  // closed by the search
            return Fail(error, kStreamRealtimeNoPeriods, "no period of the results database overlaps the range");
        }

        int updated = UpdatePeriodsOfRange(use.database, run, profile, profilePath, first, last, logFirst, logLast,
                                           status, error);
        if (updated != kStreamRealtimeDone) return updated;
        if (!StreamFreshTables(context))
            return Fail(error, kStreamRealtimeMergeFailed, "out of memory for the report's tables");
        if (updateOnly) return kStreamRealtimeDone;
        if (Cancelled(0)) {
            DNSFifo_CancelPending();
            return Fail(error, kStreamRealtimeCancelled, "cancelled");
        }

        std::vector<FleetbasePeriodEntry> entries;
        SetFleetbaseEntryPointer(use.database, first);
        for (uint32_t i = first; i <= last; ++i) {
            FleetbasePeriodEntry entry;
            if (!ReadNextFleetbaseEntry(use.database, &entry))
                return Fail(error, kStreamRealtimeNoPeriods, "a period record of the results database cannot be read");
            entries.push_back(entry);
        }

        // Where the periods go in the run's slots: a period's hours count
        // from the day of the first slot; the hours of that day before the
        // first slot are left out.
        const uint32_t baseDay = context->startTime - context->startTime % kDay;
        const uint32_t slotOffset = context->calendarSlots ? 0 : (context->startTime - baseDay) / kHour;
        const uint32_t n = static_cast<uint32_t>(entries.size());
        int result = kStreamRealtimeNoData;
        // The visits open at the end of the period merged last, and its
        // start: the next day closes those it went on with, the others
        // end where they ended, in the run's slots.
        std::vector<OpenVisitExit> open;
        uint32_t openDay = 0;
        auto closeOpen = [&](const std::unordered_set<std::string>& continued) {
            for (const OpenVisitExit& visit : open)
                if (!continued.count(visit.name) && !CountExitPage(context, visit.lastPage, visit.lastPageTime))
                    return false;
            open.clear();
            return true;
        };
        for (uint32_t k = 0; k < n; ++k) {
            const FleetbasePeriodEntry& entry = entries[k];
            if (Cancelled(static_cast<int32_t>(k * 100 / n))) {
                DNSFifo_CancelPending();
                return Fail(error, kStreamRealtimeCancelled, "cancelled");
            }
            if (entry.LastAnalysed == 0 || entry.Start < baseDay) continue;
            const std::string label = PeriodLabel(entry.Start);
            Say(status, PeriodStatusText(kMergingPeriodTextId, label, 0));
            ReportRunPtr period = NewPeriodRun(run, entry.Start);
            if (!period) return Fail(error, kStreamRealtimeMergeFailed, "out of memory for the period " + label);
            int read = ReadPeriodData(entry, use.database, period->analysis, profilePath, 0);
            if (read == kPeriodEmpty || read == kPeriodCannotOpen) {
                FleetbaseTrace("period %s: nothing stored is found (%d); it adds nothing", label.c_str(), read);
                continue;
            }
            if (read != kPeriodRead)
                return Fail(error, kStreamRealtimeLoadFailed, "the stored period " + label + " cannot be read");
            SetPeriodSlots(period->analysis, entry.Start);
            // The first period merged went on with visits of the day before,
            // which the range leaves out: one pass from its midnight counts
            // them as new visits there, so the day is read again from the
            // logs while they still hold it.
            if (result == kStreamRealtimeNoData && open.empty() &&
                !ContinuedVisitors(period->analysis, entry.Start).empty()) {
                ReportRunPtr fresh;
                switch (ReadStoredDayFromTheLogs(run, entry, period->analysis, &fresh)) {
                    case DayFromTheLogs::kRead: period = std::move(fresh); break;
                    case DayFromTheLogs::kCancelled: return Fail(error, kStreamRealtimeCancelled, "cancelled");
                    case DayFromTheLogs::kNotHeld: break;
                }
            }
            const bool nextDay = !open.empty() && openDay + kDay == entry.Start;
            if (!closeOpen(nextDay ? ContinuedVisitors(period->analysis, entry.Start)
                                   : std::unordered_set<std::string>()))
                return Fail(error, kStreamRealtimeMergeFailed, "out of memory for the visits ending before " + label);
            open = TakeOpenVisits(period->analysis, entry.Start);
            openDay = entry.Start;
            const uint32_t offset = (entry.Start - baseDay) / kDay;
            const uint32_t from = k * 100 / n;
            const uint32_t to = std::max(from, (k + 1) * 100 / n - 1);
            std::string why;
            MergeResult merged = MergeIncrementContext(run, period.get(), offset, from, to, offset == 0, slotOffset,
                                                       entry.Start, &why);
            if (merged == kMergeCancelled) {
                TheEngine().RequestAbort();
                return Fail(error, kStreamRealtimeCancelled, "cancelled");
            }
            if (merged != kMergeDone)
                return Fail(error, kStreamRealtimeMergeFailed, "the period " + label + " could not be merged: " + why);
            result = kStreamRealtimeDone;
        }
        // The visits still open at the end of the range end there.
        if (!closeOpen({})) return Fail(error, kStreamRealtimeMergeFailed, "out of memory for the last visits");
        use.lock.Release();
        ApplyBigTableCutoff(run);
        DispatchProgress(0, nullptr, "", 0, 100, 0);
        if (result == kStreamRealtimeNoData) Fail(error, result, "no period of the range holds data");
        return result;
    } catch (const std::bad_alloc&) {
        return Fail(error, kStreamRealtimeMergeFailed, "out of memory while merging the range");
    }
}

ZAN_NAMESPACE_END
