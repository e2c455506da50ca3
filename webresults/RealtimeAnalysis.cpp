#include "webresults/RealtimeAnalysis.h"

#include <algorithm>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "webanalysis/AnalysisContext.h"
#include "webanalysis/DayByDayAnalysis.h"
#include "webanalysis/PeriodMerge.h"
#include "analysis/HandedInVisits.h"
#include "analysis/ReverseDNS.h"
#include "analysis/SummaryTable.h"
#include "webanalysis/TableSorting.h"
#include "analysis/TemplateTables.h"
#include "analysis/TimeSlots.h"
#include "foundation/Engine.h"
#include "foundation/ProgressDispatch.h"
#include "resultsdb/PeriodStorage.h"
#include "resultsdb/RangeDatabase.h"
#include "resultsdb/RealtimeUpdate.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr uint32_t kHour = 3600;
constexpr uint32_t kDay = 86400;
constexpr uint32_t kWeek = 7 * kDay;
constexpr uint32_t kTwoWeeks = 14 * kDay;
constexpr uint16_t kHourSlotKind = 8;
constexpr uint16_t kDaySlotKind = 9;
constexpr uint16_t kTwoWeekDaySlotKind = 10;

// The slot layout of a context, saved over the update of the periods.
struct SlotLayout {
    uint16_t count = 0, kind = 0;
    uint32_t length = 0, rangeStart = 0, firstSlotStart = 0, rangeEnd = 0;
    static SlotLayout Of(const AnalysisContext* c) {
        return {c->slotCount, c->slotKind, c->slotLength, c->rangeStart, c->firstSlotStart, c->rangeEnd};
    }
    void RestoreInto(AnalysisContext* c) const {
        c->slotCount = count;
        c->slotKind = kind;
        c->slotLength = length;
        c->rangeStart = rangeStart;
        c->firstSlotStart = firstSlotStart;
        c->rangeEnd = rangeEnd;
    }
};

// "YYYY-MM-DD HH:MM:SS UTC" of a time.
std::string UtcText(uint32_t seconds) {
    time_t t = seconds;
    struct tm fields {};
    char text[40] = "?";
    if (gmtime_r(&t, &fields)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &fields);
    return text;
}

// A context of its own for one stored period.
ReportRunPtr NewIncrement(ReportRun* run) {
    ReportRunPtr increment(ReportRun_NewRealtime(run));
    if (!increment || !CloneRunAnalysis(increment.get(), run, false)) return nullptr;
    AnalysisContext* context = increment->analysis;
    if (!context->carryOverVisitorTable) {
        SummaryTable* carry = SummaryTable_NewArray(1);
        if (!carry) return nullptr;
        context->carryOverVisitorTable.reset(carry);
    }
    return increment;
}

// The first day of a report read from the logs as a run from its midnight
// reads it, with the visitors the next stored day took over from it; null
// when the logs hold none of its records any more or its next day's
// visitors cannot be read.
ReportRunPtr FirstDayFromTheLogs(ReportRun* run, const FleetbasePeriodEntry& entry, FleetbaseDatabase* database) {
    ReportRunPtr day;
    OneDayCounts counts;
    std::string why;
    if (AnalyzeOneDay(run, entry.Start, &day, &counts, &why) != kMergeDone || counts.records == 0 || !day) {
        FleetbaseTrace("period %s: the logs no longer hold the day (%s); the stored day is merged",
                       PeriodLabel(entry.Start).c_str(), why.c_str());
        return nullptr;
    }
    AnalysisContext* context = day->analysis;
    if (!context->carryOverVisitorTable) context->carryOverVisitorTable.reset(SummaryTable_NewArray(1));
    if (!context->carryOverVisitorTable) return nullptr;
    if (!ReadCarryOverOfDay(entry.End + 1, database, context->carryOverVisitorTable.get(), context)) return nullptr;
    SetPeriodSlots(context, entry.Start);
    FormatAnalysisRange(context);
    FormatReportCreationTime(context);
    return day;
}

// The period step of the range on the run's own context, its tables
// emptied before each period. The run's visits close as an update's from
// then on (with no step's visits on the context, as they did before).
class RunPeriodStep final : public RangePeriodStep {
public:
    RunPeriodStep(ReportRun* run, const char* profilePath, ZAN_StatusFn status)
        : run_(run), profilePath_(profilePath), status_(status) {
        CloseVisitsAsUpdate(run->analysis.shared());
    }
    int Update(FleetbasePeriodEntry* entry, FleetbaseDatabase* database, uint32_t count, uint32_t index,
               uint16_t* state, std::string* error) override {
        TemplateTables_Reset(&run_->analysis->templateTables);
        AnalysisContext_RenewAttachments(run_->analysis);
        return AddPeriod(run_, entry, database, nullptr, count, index, profilePath_, state, status_, error);
    }

private:
    ReportRun* run_;
    const char* profilePath_;
    ZAN_StatusFn status_;
};

}  // namespace

void EndRealtimeAnalysis(ReportRun*) {}

void SetRangeSlots(ReportRun* run) {
    if (!run || !run->analysis) return;
    AnalysisContext* context = run->analysis;
    uint32_t start = run->startTime, end = std::max(run->endTime, run->startTime);
    uint64_t span = uint64_t{end} - start + 1;
    // The slots cover the range once its ends are moved to their boundaries:
    // a range that ends within an hour or a day has a slot for it too, so
    // that every record of the range counts in a slot.
    auto slotsOver = [](uint32_t first, uint32_t last, uint32_t length) {
        return static_cast<uint16_t>((uint64_t{last} - first + length - 1) / length);
    };
    if (span <= kDay) {
        start -= start % kHour;
        if ((uint64_t{end} + 1) % kHour != 0) end = end - end % kHour + (kHour - 1);
        context->slotLength = kHour;
        context->slotKind = kHourSlotKind;
        context->slotCount = slotsOver(start, end, kHour);
    } else {
        start -= start % kDay;
        if ((uint64_t{end} + 1) % kDay != 0) end = end - end % kDay + kDay;
        const uint16_t days = slotsOver(start, end, kDay);
        if (days > kTwoWeeks / kDay) {
            run->startTime = start;
            run->endTime = end;
            ChooseTimeSlots(run);
        } else {
            context->slotLength = kDay;
            context->slotKind = days <= kWeek / kDay ? kDaySlotKind : kTwoWeekDaySlotKind;
            context->slotCount = days;
        }
    }
    run->startTime = start;
    run->endTime = end;
    context->rangeStart = start;
    context->firstSlotStart = start;
    context->rangeEnd = end;
}

int UpdatePeriodsOfRange(FleetbaseDatabase* database, ReportRun* run, AnalysisProfile* profile, ServerList* servers,
                         const char* profilePath, uint32_t first, uint32_t last, uint32_t firstLog, uint32_t lastLog,
                         ZAN_StatusFn status, std::string* error) {
    (void)servers;
    RealtimeRecordCount() = 0;
    if (!run || !run->analysis || !profile)
        return FailRange(error, kRealtimeLoadFailed, "the report run has no analysis");
    RunPeriodStep step(run, profilePath, status);
    return UpdateRangePeriods(database, profile, first, last, firstLog, lastLog, status, step, error);
}

int RunRealtimeAnalysis(AnalysisProfile* profile, const char* profilePath, ReportRun* run, ServerList* servers,
                        ZAN_StatusFn status, bool updateOnly, std::string* error) {
    if (!profile || profile->FleetbaseFlag == kFleetbaseNone)
        return FailRange(error, kRealtimeNoDatabase, "the profile keeps no results database");
    if (!run || !run->analysis) return FailRange(error, kRealtimeLoadFailed, "the report run has no analysis");
    AnalysisContext* context = run->analysis;
    try {
        // A range that ends at a UTC midnight covers the day before it.
        if (run->endTime % kDay == 0 && run->endTime > run->startTime) --run->endTime;
        // The range is clamped to the data there are.
        const uint32_t logFirst = profile->FirstRecordTime.Seconds, logLast = profile->LastRecordTime.Seconds;
        const uint32_t dbFirst = profile->FleetbaseFirstTime, dbLast = profile->FleetbaseLastTime;
        uint32_t low = logFirst == 0 ? dbFirst : dbFirst == 0 ? logFirst : std::min(logFirst, dbFirst);
        if (low > run->startTime) run->startTime = low;
        uint32_t high = logLast == 0 ? dbLast : dbFirst == 0 ? logLast : std::max(logLast, dbLast);
        if (high != 0 && high < run->endTime) run->endTime = high;

        RangeDatabase use;
        uint32_t first = 0, last = 0;
        if (int opened = use.Open(profile, profilePath, logFirst, logLast, run->startTime, run->endTime, &first,
                                  &last, error);
            opened != kRangeDone)
            return opened;

        const uint32_t start = run->startTime, end = run->endTime;
        const SlotLayout saved = SlotLayout::Of(context);
        TemplateTables_FreeTables(&context->templateTables, context->carryOverVisitorTable.get(), false);

        int updated = UpdatePeriodsOfRange(use.database, run, profile, servers, profilePath, first, last, logFirst,
                                           logLast, status, error);
        if (updated != kRealtimeDone) return updated;
        if (updateOnly) {
            TemplateTables_Reset(&context->templateTables);
            AnalysisContext_RenewAttachments(context);
            return kRealtimeDone;
        }
        if (RangeCancelled(0)) {
            DNSFifo_CancelPending();
            return FailRange(error, kRealtimeCancelled, "cancelled");
        }

        // The records of the range, to know the last one that holds data:
        // that one's merge closes the visits still open.
        std::vector<FleetbasePeriodEntry> entries;
        if (int read = use.ReadEntries(first, last, &entries, error); read != kRangeDone) return read;
        size_t firstWithData = entries.size(), lastWithData = entries.size();
        for (size_t k = 0; k < entries.size(); ++k) {
            if (entries[k].LastAnalysed == 0) continue;
            if (firstWithData == entries.size()) firstWithData = k;
            lastWithData = k;
        }
        // The report counts the records stored: up to the last second the
        // last day with data holds (the logs' last second waits for them to
        // be complete or for a later update). Its range says so.
        uint32_t reportEnd = end;
        if (lastWithData < entries.size()) {
            const FleetbasePeriodEntry& newest = entries[lastWithData];
            const uint32_t stored = std::min(newest.LastAnalysed, newest.End);
            if (stored >= start && stored < reportEnd) reportEnd = stored;
            SayRangeStatus(status, "Records counted up to " + UtcText(std::min(stored, end)));
        }

        // The run's context takes the merge: fresh tables, the range and
        // slots of the report.
        TemplateTables_FreeTables(&context->templateTables, context->carryOverVisitorTable.get(), false);
        TemplateTables_Reset(&context->templateTables);
        AnalysisContext_RenewAttachments(context);
        if (!TemplateTables_AllocTables(&context->templateTables))
            return FailRange(error, kRealtimeMergeFailed, "out of memory for the report's tables");
        context->tempPaths[2] = run->outputPath;
        run->startTime = start;
        run->endTime = reportEnd;
        saved.RestoreInto(context);
        if (reportEnd < end) context->rangeEnd = std::min(context->rangeEnd, reportEnd);
        ChooseTimeSlots(run);
        if (run->rangeKind == 1) SetRangeSlots(run);
        AnalysisContext_TakeRange(context);
        if (run->rangeKind == 1 || reportEnd < end) FormatAnalysisRange(context);
        // The visits that began just after the first period's midnight are
        // kept apart by that period (no day before it is merged to join
        // them): they are closed in it like visits carried into it.
        bool firstTookOverVisits = false;
        if (firstWithData < entries.size()) {
            if (!context->carryOverVisitorTable) context->carryOverVisitorTable.reset(SummaryTable_NewArray(1));
            if (SummaryTable* own = context->carryOverVisitorTable.get()) {
                ReadPeriodOwnCarryOver(entries[firstWithData], use.database, own, context);
                for (const NameTableItem* row : own->items)
                    if (row && (row->flags & kRowHandedOn) && (row->flags & kRowContinued)) firstTookOverVisits = true;
            }
        }

        const uint32_t n = last - first + 1;
        int result = kRealtimeNoData;
        uint32_t slotOffset = 0;
        for (uint32_t k = 0; k < n; ++k) {
            const FleetbasePeriodEntry& entry = entries[k];
            ReportRunPtr increment = NewIncrement(run);
            if (!increment) return FailRange(error, kRealtimeMergeFailed, "out of memory for a period of the range");
            if (RangeCancelled(static_cast<int32_t>(k * 100 / n))) {
                DNSFifo_CancelPending();
                return FailRange(error, kRealtimeCancelled, "cancelled");
            }
            AnalysisContext* period = increment->analysis;
            SetPeriodSlots(period, entry.Start);
            const std::string label = PeriodLabel(entry.Start);
            SayRangeStatus(status, PeriodStatusText(kMergingPeriodTextId, label, 0));
            if (k == 0) Merge_SlotOffset(context, period, &slotOffset);
            if (entry.LastAnalysed == 0) continue;
            // The first day went on with visits of the day before, which the
            // report leaves out: a run from that midnight counts them as new
            // visits there. The day is read again from the logs for that,
            // while they still hold it; else the stored day stands.
            ReportRunPtr fresh;
            if (k == firstWithData && firstTookOverVisits && (fresh = FirstDayFromTheLogs(run, entry, use.database)))
                increment = std::move(fresh);
            else if (LoadPeriodIntoContext(use.database, entry, period, profilePath) != 0)
                return FailRange(error, kRealtimeLoadFailed, "the stored period " + label + " cannot be read");
            uint32_t from = k * 100 / n;
            uint32_t to = std::max(from, (k + 1) * 100 / n - 1);
            std::string why;
            MergeResult merged = MergeIncrementContext(run, increment.get(), k, from, to, k == 0, k == lastWithData,
                                                       slotOffset, entry.Start, &why);
            if (merged == kMergeCancelled) {
                DNSFifo_CancelPending();
                return FailRange(error, kRealtimeCancelled, "cancelled");
            }
            if (merged == kMergeFailed)
                return FailRange(error, kRealtimeMergeFailed, "the period " + label + " could not be merged: " + why);
            result = kRealtimeDone;
        }
        use.lock.Release();
        ApplyBigTableCutoff(run);
        DispatchProgress(0, nullptr, "", 0, 100, 0);
        if (result == kRealtimeNoData) FailRange(error, result, "no period of the range holds data");
        return result;
    } catch (const std::bad_alloc&) {
        return FailRange(error, kRealtimeMergeFailed, "out of memory while merging the range");
    }
}

ZAN_NAMESPACE_END
