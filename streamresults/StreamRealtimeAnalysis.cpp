// The streaming-media engine's realtime analysis of a range
// (streamresults/StreamRealtimeDatabase.h).
#include <algorithm>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/HandedInVisits.h"
#include "analysis/ReverseDNS.h"
#include "analysis/TemplateTables.h"
#include "foundation/Engine.h"
#include "foundation/ProgressDispatch.h"
#include "resultsdb/PeriodStorage.h"
#include "resultsdb/RangeDatabase.h"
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

// A run of its own for one period, its context cloned from the run's
// (without tables), slotted by the period's hours and closing its visits as
// an update's.
ReportRunPtr NewPeriodRun(ReportRun* run, uint32_t periodStart) {
    ReportRunPtr period(ReportRun_NewRealtime(run));
    if (!period || !CloneRunAnalysis(period.get(), run, false)) return nullptr;
    CloseVisitsAsUpdate(period->analysis.shared());
    SetPeriodSlots(period->analysis, periodStart);
    return period;
}

// The period step of the range on a run of its own for each period.
class OwnRunPeriodStep final : public RangePeriodStep {
public:
    OwnRunPeriodStep(ReportRun* run, AnalysisProfile* profile, const char* profilePath, ZAN_StatusFn status)
        : run_(run), profile_(profile), profilePath_(profilePath), status_(status) {}
    int Update(FleetbasePeriodEntry* entry, FleetbaseDatabase* database, uint32_t count, uint32_t index,
               uint16_t* state, std::string* error) override {
        ReportRunPtr increment = NewPeriodRun(run_, entry->Start);
        if (!increment) {
            *state = kAddFailed;
            if (error) *error = "out of memory for the records of " + PeriodLabel(entry->Start);
            return 0;
        }
        increment->profile = profile_;
        return AddPeriod(increment.get(), entry, database, nullptr, count, index, profilePath_, state, status_,
                         error);
    }

private:
    ReportRun* run_;
    AnalysisProfile* profile_;
    const char* profilePath_;
    ZAN_StatusFn status_;
};

}  // namespace

int RunStreamRealtimeAnalysis(AnalysisProfile* profile, const char* profilePath, ReportRun* run,
                              ZAN_StatusFn status, bool updateOnly, std::string* error) {
    if (!profile || profile->FleetbaseFlag == kFleetbaseNone)
        return FailRange(error, kStreamRealtimeNoDatabase, "the profile keeps no results database");
    if (!run || !run->analysis) return FailRange(error, kStreamRealtimeLoadFailed, "the report run has no analysis");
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
        if (end < start)
            return FailRange(error, kStreamRealtimeNoPeriods, "the range holds none of the profile's data");

        RangeDatabase use;
        uint32_t first = 0, last = 0;
        if (int opened = use.Open(profile, profilePath, logFirst, logLast, start, end, &first, &last, error);
            opened != kRangeDone)
            return opened;

        OwnRunPeriodStep step(run, profile, profilePath, status);
        int updated = UpdateRangePeriods(use.database, profile, first, last, logFirst, logLast, status, step, error);
        if (updated != kStreamRealtimeDone) return updated;
        if (!StreamFreshTables(context))
            return FailRange(error, kStreamRealtimeMergeFailed, "out of memory for the report's tables");
        if (updateOnly) return kStreamRealtimeDone;
        if (RangeCancelled(0)) {
            DNSFifo_CancelPending();
            return FailRange(error, kStreamRealtimeCancelled, "cancelled");
        }

        std::vector<FleetbasePeriodEntry> entries;
        if (int read = use.ReadEntries(first, last, &entries, error); read != kRangeDone) return read;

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
            if (RangeCancelled(static_cast<int32_t>(k * 100 / n))) {
                DNSFifo_CancelPending();
                return FailRange(error, kStreamRealtimeCancelled, "cancelled");
            }
            if (entry.LastAnalysed == 0 || entry.Start < baseDay) continue;
            const std::string label = PeriodLabel(entry.Start);
            SayRangeStatus(status, PeriodStatusText(kMergingPeriodTextId, label, 0));
            ReportRunPtr period = NewPeriodRun(run, entry.Start);
            if (!period) return FailRange(error, kStreamRealtimeMergeFailed, "out of memory for the period " + label);
            int read = ReadPeriodData(entry, use.database, period->analysis, profilePath, 0);
            if (read == kPeriodEmpty || read == kPeriodCannotOpen) {
                FleetbaseTrace("period %s: nothing stored is found (%d); it adds nothing", label.c_str(), read);
                continue;
            }
            if (read != kPeriodRead)
                return FailRange(error, kStreamRealtimeLoadFailed, "the stored period " + label + " cannot be read");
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
                    case DayFromTheLogs::kCancelled: return FailRange(error, kStreamRealtimeCancelled, "cancelled");
                    case DayFromTheLogs::kNotHeld: break;
                }
            }
            const bool nextDay = !open.empty() && openDay + kDay == entry.Start;
            if (!closeOpen(nextDay ? ContinuedVisitors(period->analysis, entry.Start)
                                   : std::unordered_set<std::string>()))
                return FailRange(error, kStreamRealtimeMergeFailed,
                                 "out of memory for the visits ending before " + label);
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
                return FailRange(error, kStreamRealtimeCancelled, "cancelled");
            }
            if (merged != kMergeDone)
                return FailRange(error, kStreamRealtimeMergeFailed,
                                 "the period " + label + " could not be merged: " + why);
            result = kStreamRealtimeDone;
        }
        // The visits still open at the end of the range end there.
        if (!closeOpen({})) return FailRange(error, kStreamRealtimeMergeFailed, "out of memory for the last visits");
        use.lock.Release();
        ApplyBigTableCutoff(run);
        DispatchProgress(0, nullptr, "", 0, 100, 0);
        if (result == kStreamRealtimeNoData) FailRange(error, result, "no period of the range holds data");
        return result;
    } catch (const std::bad_alloc&) {
        return FailRange(error, kStreamRealtimeMergeFailed, "out of memory while merging the range");
    }
}

ZAN_NAMESPACE_END
