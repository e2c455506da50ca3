// The web engine's merge of stored periods; the streaming-media engine
// merges its own tables.
#include "webanalysis/PeriodMerge.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "webanalysis/AnalysisContext.h"
#include "webanalysis/HitAnalysis.h"
#include "analysis/MaxTableSizes.h"
#include "analysis/MonthSlots.h"
#include "analysis/NameTableItem.h"
#include "webanalysis/PathsAnalysis.h"
#include "webanalysis/QueryStringHits.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportStrings.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/SearchEngines.h"
#include "analysis/SummaryTable.h"
#include "webanalysis/TableSorting.h"
#include "analysis/TemplateTables.h"
#include "analysis/TimeSlots.h"
#include "webanalysis/VisitClosing.h"
#include "foundation/EngineEnvironment.h"
#include "foundation/ProgressDispatch.h"
#include "platform/ini/Ini.h"

// Folds the results of one stored day into the results of a longer run. MergeIncrementContext
// drives it, one call per period in time order. It first settles the visits that are open at
// midnight, through a carry-over visitor table that the run's context holds from one call to the
// next, because closing or joining a visit changes the period's totals and tables that are added
// afterwards. Then it maps the period's hours to slots of the run and adds the totals, the tables
// and the attachments, matching table rows by name. Nothing is rolled back: a failed or cancelled
// merge leaves the run with whatever was added so far.
ZAN_NAMESPACE_BEGIN

namespace {

// A period's per-hour arrays are read at indexes 0 to 23, however long the slots of the run are.
constexpr uint32_t kPeriodHours = 24;

// Returns a reference into the shared descriptors without a range check, so the index must be
// below kReportTableCount; what is set through it holds for all later users of that table's
// descriptor.
ReportTableDescriptor& Descriptor(uint32_t table) { return TheReportTableDescriptors()[table]; }

// Only sets the two flags; the rows already merged stay in the table.
void SwitchOff(uint32_t table) {
    Descriptor(table).enabled = 0;
    Descriptor(table).empty = 1;
}

// The main slot of period hour h, or -1 when it lies beyond the main slots.
int64_t MainSlot(const AnalysisContext* main, const PeriodSlots& slots, uint32_t h) {
    // The hour is passed relative to startHour. With a slotOffset of 5, hour 7 of the first period
    // goes in as 2; later periods have a startHour of 0, so 7 stays 7 and MapPeriodSlot takes the
    // offset off itself.
    uint32_t m = MapPeriodSlot(main, slots.hoursPerSlot, slots.periodIndex, h - slots.startHour, slots.slotOffset,
                               slots.periodStart);
    // Both limits count: slotCount is how many slots this run has, kSlots how many a counter can
    // hold. Within one period the mapped slot does not fall as h rises, so callers leave their
    // hour loop at the first -1.
    return m < main->slotCount && m < SlotCounter::kSlots ? static_cast<int64_t>(m) : -1;
}

uint32_t KeyCount(const NameTableItem* row, uint32_t list) {
    const SubKeyList* lists = row->keyLists();
    return lists ? lists[list].count : 0;
}

// Adds the period row's per-log-source counters element by element.
bool MergeServerCounts(NameTableItem* mainRow, const NameTableItem* periodRow) {
    // Having nothing to add counts as success; false is kept for a failed allocation, here and in
    // the other sub-entry merges.
    if (periodRow->subKind != SubEntryKind::ServerCounts || !periodRow->subEntries || periodRow->subCount == 0)
        return true;
    if (!mainRow->subEntries) {
        // Zeroed memory lets the loop below add into a new array and an existing one alike. The
        // main row holds the array from here on, and its count and kind must be set along with the
        // pointer.
        auto* counts = static_cast<uint32_t*>(std::calloc(periodRow->subCount, sizeof(uint32_t)));
        if (!counts) return false;
        mainRow->subEntries = counts;
        mainRow->subCount = periodRow->subCount;
        mainRow->subKind = SubEntryKind::ServerCounts;
    }
    // Counters are matched by position alone, so arrays of another length or kind cannot be paired
    // up; the main row then keeps its own counts.
    if (mainRow->subKind != SubEntryKind::ServerCounts || mainRow->subCount != periodRow->subCount) return true;
    auto* to = static_cast<uint32_t*>(mainRow->subEntries);
    const auto* from = static_cast<const uint32_t*>(periodRow->subEntries);
    for (uint32_t i = 0; i < periodRow->subCount; ++i) to[i] += from[i];
    return true;
}

// Adds the period row's steps to the main row's, matched by name and not by position, since the
// two rows may list their steps in different orders.
bool MergePathSteps(NameTableItem* mainRow, const NameTableItem* periodRow) {
    SubEntry** steps = SubEntries(periodRow);
    if (!steps) return true;
    for (uint32_t i = 0; i < periodRow->subCount; ++i) {
        const SubEntry* step = steps[i];
        if (!step || !step->name) continue;
        // The result is a position counted from 1, with 0 for failure, hence the found - 1 below.
        // The main row's array is fetched after this call, so that it includes a step just added.
        uint32_t found = SubEntry_FindOrAdd(mainRow, step->name);
        if (!found) return false;
        SubEntry* into = SubEntries(mainRow)[found - 1];
        into->hits += step->hits;
        into->users += step->users;
        into->time += step->time;
        into->value += step->value;
    }
    return true;
}

// The keyword tables and the search engine tables share the SearchDetail layout but add entries
// through different functions; keywordRows chooses between them and must suit the table the row
// belongs to.
bool MergeSearchDetails(NameTableItem* mainRow, const NameTableItem* periodRow, bool keywordRows) {
    if (periodRow->subKind != SubEntryKind::SearchDetails || !periodRow->subEntries) return true;
    auto* const* details = static_cast<SearchDetail* const*>(periodRow->subEntries);
    for (uint32_t i = 0; i < periodRow->subCount; ++i) {
        const SearchDetail* detail = details[i];
        if (!detail || !detail->name) continue;
        SearchDetail* into = keywordRows ? SearchKeywordDetail_FindOrAdd(mainRow, detail->name)
                                         : SearchEngineDetail_FindOrAdd(mainRow, detail->name);
        if (!into) return false;
        into->hits += detail->hits;
        into->visits += detail->visits;
    }
    return true;
}

// Values are looked up by name and added when new. The number that the lookup hands back is not
// needed for the sums.
bool MergeQueryValues(NameTableItem* mainRow, const NameTableItem* periodRow) {
    if (periodRow->subKind != SubEntryKind::QueryValues || !periodRow->subEntries) return true;
    auto* const* values = static_cast<QueryValueEntry* const*>(periodRow->subEntries);
    for (uint32_t i = 0; i < periodRow->subCount; ++i) {
        const QueryValueEntry* value = values[i];
        if (!value || !value->name) continue;
        int32_t number = 0;
        QueryValueEntry* into = SortedNameList_FindOrAdd(mainRow, value->name, &number);
        if (!into) return false;
        into->hits += value->hits;
        into->users += value->users;
    }
    return true;
}

// The table number decides how the untyped subEntries are read, so a table whose rows gain
// sub-entries needs a case here; the default merges none and reports success.
bool MergeSubEntries(NameTableItem* mainRow, const NameTableItem* periodRow, uint32_t tableNumber) {
    switch (tableNumber) {
        case TopCountries:
        case TopServerErrors:
        case TopClientErrors:
        case Top404Errors: return MergeServerCounts(mainRow, periodRow);
        case TopPaths:
        case TopReversePaths: return MergePathSteps(mainRow, periodRow);
        case TopSearchKeywords:
        case TopSearchKeyPhrases: return MergeSearchDetails(mainRow, periodRow, true);
        case TopSearchEngines:
        case TopSearchEnginesKeyPhraseDetail: return MergeSearchDetails(mainRow, periodRow, false);
        case TopQueries: return MergeQueryValues(mainRow, periodRow);
        default: return true;
    }
}

// Checks the range before it touches the descriptors, so an error text can be built for any
// number.
const char* TableName(uint32_t table) {
    const char* name = table < kReportTableCount ? Descriptor(table).name : nullptr;
    return name ? name : "?";
}

void Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// Lowers a slot-0 value of a per-slot array in proportion to the visits
// that remain: each value becomes the new visit count times its old value
// per visit.
void ScaleSlotZero(uint32_t* values, uint32_t newVisits, uint32_t oldVisits) {
    // Guards the division; with no old visits there is no ratio, and the value stays as it is.
    if (oldVisits == 0) return;
    // The product is formed in 64 bits so that two large counts cannot overflow it, and the
    // quotient is rounded down: when 12 visits become 9, a value of 10 becomes 90 / 12 = 7.
    values[0] = static_cast<uint32_t>(static_cast<uint64_t>(newVisits) * values[0] / oldVisits);
}

}  // namespace


// Finds how many hours of the period lie before the run's first slot. The result stays at 24 when
// the whole period ends by then, or when a context is null.
void Merge_SlotOffset(const AnalysisContext* main, const AnalysisContext* period, uint32_t* slotOffset) {
    if (!slotOffset) return;
    *slotOffset = kPeriodHours;
    if (!main || !period) return;
    for (uint32_t i = 1; i <= kPeriodHours; ++i) {
        // With hourly slots and a run that starts 5 hours into the period, i = 5 ends exactly at
        // the start and is passed over; i = 6 ends after it, so the offset is 5. The 64-bit sum
        // keeps a late start time from wrapping.
        uint64_t end = static_cast<uint64_t>(period->firstSlotStart) + uint64_t{i} * period->slotLength;
        // An hour that ends exactly at the run's first slot is before it.
        if (end > main->firstSlotStart) {
            *slotOffset = i - 1;
            return;
        }
    }
}

// Besides returning the hours, this may change the context: a slot length that is not a whole
// number of hours is rounded up and stored. The result is at least 1, so it can be divided by.
uint32_t HoursPerSlot(AnalysisContext* context) {
    if (!context || context->slotLength == 0) return 1;
    uint32_t hours = context->slotLength / 3600;
    // A length of 5400 seconds gives 1 hour and a remainder, so it becomes 2 hours and slotLength
    // 7200. Storing it keeps slotLength in step with the hours used for mapping.
    if (context->slotLength % 3600 != 0) {
        ++hours;
        context->slotLength = hours * 3600;
    }
    return hours;
}

uint32_t MapPeriodSlot(const AnalysisContext* main, uint32_t hoursPerSlot, uint32_t periodIndex, uint32_t hour,
                       uint32_t slotOffset, uint32_t periodStart) {
    // In the two month modes the period's start alone picks the slot, so all 24 hours land in the
    // same one and the hour arithmetic below is not reached.
    switch (RealtimeMonthMode()) {
        case MonthMode::kTwelve: return MonthSlotOfTime(periodStart);
        case MonthMode::kTwentyFour: return MonthSlotOfTime24(periodStart);
        case MonthMode::kNone: break;
    }
    // The hour of the run: the first period's hours from the range start
    // on, each later period a whole day further.
    uint32_t runHour = periodIndex == 0 ? hour : periodIndex * kPeriodHours + hour - slotOffset;
    // Hourly slots need no division. Period 2, hour 3 with an offset of 5 is run hour 48 + 3 - 5 =
    // 46, which is also its slot.
    if (main->slotLength == 3600) return runHour;
    // Slots of several hours, shorter than a day, take their hours; slots
    // of whole days take whole periods.
    uint32_t daysPerSlot = hoursPerSlot / kPeriodHours;
    // With slots of 6 hours, run hour 46 falls into slot 46 / 6 = 7.
    if (daysPerSlot == 0) return hoursPerSlot ? runHour / hoursPerSlot : runHour;
    // The hour and the offset play no part here: with slots of 48 hours, daysPerSlot is 2 and all
    // of period 5 goes into slot 2.
    return periodIndex / daysPerSlot;
}

// Counts a visit that crosses midnight once, in the totals of the earlier day. The row holds the
// part before midnight, the carry row the part after it; both are changed, so a pair must be
// joined only once.
void JoinVisit(AnalysisContext* context, NameTableItem* row, NameTableItem* carry) {
    if (!context || !row || !carry) return;
    TemplateTables& totals = context->templateTables;
    // View count and seconds are taken together or not at all, so a part with views but no
    // measured time does not distort the average length.
    if (carry->viewCount != 0 && carry->viewSeconds != 0) {
        row->viewCount += carry->viewCount;
        row->viewSeconds += carry->viewSeconds;
    }
    // Counted after the addition, so the two parts make one timed visit: 3 views in 120 seconds
    // and 2 views in 60 seconds add one visit of 180 seconds.
    if (row->viewCount != 0 && row->viewSeconds != 0) {
        ++totals.timedVisits;
        totals.visitSeconds += row->viewSeconds;
    }
    // The visit as a whole ends with the carry row: its length and page
    // views are the joined ones.
    carry->viewCount = row->viewCount;
    // Must come before the three counting calls below, which are given the carry row and would
    // otherwise see only the part after midnight.
    carry->viewSeconds = row->viewSeconds;
    // A single page: the visit's pages on both sides of midnight.
    uint32_t pages = 0;
    if (NameTableItem_EnsureSubKeyLists(row)) pages = KeyCount(row, kKeysDocuments) + KeyCount(row, kKeysForms);
    // The carry row matters only when the first part had exactly one page; any page it adds lifts
    // the sum above 1 and rules out a single-page visit.
    if (pages == 1 && NameTableItem_EnsureSubKeyLists(carry))
        pages += KeyCount(carry, kKeysDocuments) + KeyCount(carry, kKeysForms);
    // The row's single key is either a document or a form, so an empty document list means it is a
    // form, and 1 is passed for that.
    if (pages == 1 && totals.tables)
        CountSinglePageVisit(context, &totals.tables[TopSinglePage], KeyCount(row, kKeysDocuments) == 0 ? 1 : 0, row);
    if (totals.version >= kStoredFormVersion) {
        CountVisitDuration(context, carry);
        CountViewsPerVisit(context, carry);
        CountUserSessionStats(context, carry);
    }
    if (totals.tables && carry->name) {
        uint32_t flags = 0;
        SummaryTable* tracking = &totals.tables[VisitorTracking];
        // The tracking row is only looked up, not added. The visit is counted in the slot of the
        // carry row's last use, which is when the joined visit ended.
        if (uint32_t found = SummaryTable_Find(tracking, carry->name, nullptr, &flags))
            NameTableItem_CountVisit(tracking->items[found - 1], TimeSlotOfTime(context, carry->lastUse));
    }
    // The commerce state of the whole visit: the carry row's bits join the
    // row's, counted once; neither row counts it again.
    if (row->visitorState || carry->visitorState) {
        // With states on both rows, the carry row's is joined into the row's. With just one, that
        // one is the target and the source is null, so it is closed alone.
        VisitorState* target = row->visitorState ? row->visitorState : carry->visitorState;
        const VisitorState* source = row->visitorState ? carry->visitorState : nullptr;
        target->JoinAndClose(context, source);
        NameTableItem_FreeVisitorState(row);
        NameTableItem_FreeVisitorState(carry);
    }
}

// Counts session statistics for a visit that the next day continues, as though it lasted until
// midnight. The row is altered only for the duration of the call.
void CountSessionStatsToDayEnd(AnalysisContext* context, NameTableItem* visitor) {
    if (!context || !visitor || context->templateTables.version < kStoredFormVersion) return;
    const uint32_t begin = visitor->lastUse - visitor->viewSeconds;
    const uint32_t dayEnd = context->firstSlotStart + kPeriodHours * 3600u;
    // A row that already reaches the day's end needs no lengthening and is counted as it stands.
    if (visitor->lastUse >= dayEnd || begin >= dayEnd) {
        CountUserSessionStats(context, visitor);
        return;
    }
    // A visit is measured from its first page view: one that saw no page
    // before midnight begins after it, and the day counts none of it (one
    // pass over the logs counts it in the next day's slots only).
    if (visitor->lastPageTime == 0) return;
    const uint32_t lastUse = visitor->lastUse, seconds = visitor->viewSeconds;
    // If the visit began 1200 seconds before the day's end and was last seen 600 seconds before
    // it, viewSeconds goes from 600 to 1200 for this count, so the hours up to midnight are
    // included.
    visitor->lastUse = dayEnd;
    visitor->viewSeconds = dayEnd - begin;
    CountUserSessionStats(context, visitor);
    // The real values go back, since later steps still read this row and must not see the
    // lengthened visit.
    visitor->lastUse = lastUse;
    visitor->viewSeconds = seconds;
}

// Decides for each visitor row of a day whether its visit ends there or goes on in the carry-over
// table. Without a carry-over table, as in the run's last period, there is nothing to join and the
// remaining visits are closed.
void JoinOrCloseVisits(AnalysisContext* context, SummaryTable* visitorTable, SummaryTable* carryOver) {
    if (!context || !visitorTable) return;
    for (size_t i = 0; i < visitorTable->items.size(); ++i) {
        NameTableItem* row = visitorTable->items[i];
        // Failed-filter rows are not visits of the report, and a row flagged kRowHandedOn is left
        // to the day that took it over.
        if (!row || row->isOther || row->isFree || (row->flags & (kRowFailedVisitFilters | kRowHandedOn))) continue;
        // Taken over from the day before and never hit again here: the day
        // before closes it.
        if ((row->flags & kRowHandedIn) && row->lastUse < context->firstSlotStart) continue;
        NameTableItem* carry = nullptr;
        if (carryOver && row->name) {
            uint32_t flags = 0;
            if (uint32_t found = SummaryTable_Find(carryOver, row->name, nullptr, &flags)) {
                NameTableItem* candidate = carryOver->items[found - 1];
                if (candidate->flags & kRowHandedOn) {
                    // The next day took the visit over: when it went on
                    // there, that day closes it and this one counts its own
                    // hours of it; otherwise it ended here.
                    if (candidate->flags & kRowContinued) {
                        CountSessionStatsToDayEnd(context, row);
                    } else {
                        CloseVisit(context, row);
                    }
                    continue;
                }
                uint32_t began = candidate->lastUse - candidate->viewSeconds;
                // The gap from the last use to the start of the carry visit must be below
                // cachedTime. With a limit of 1800 seconds, a visit last seen at 23:50 is joined
                // by one that began at 00:05, a gap of 900, but not by one at 00:20. The
                // subtraction is unsigned: a carry visit that began before the last use wraps to a
                // huge gap and is not joined.
                if (began - row->lastUse < context->cachedTime) carry = candidate;
            }
        }
        if (carry) {
            // CloseCarriedVisits relies on this mark in the next period: marked rows are taken off
            // that day's new visits and not closed again.
            carry->flags |= kRowContinued;
            JoinVisit(context, row, carry);
        } else {
            CloseVisit(context, row);
        }
    }
}

// Returns the period's own carry-over table, which the period still owns; a caller that outlives
// the period has to move the table out. It may be null, and then the open visits are all closed.
SummaryTable* CarryOpenVisits(AnalysisContext* period) {
    if (!period) return nullptr;
    SummaryTable* carry = period->carryOverVisitorTable.get();
    if (carry) {
        // Every row, closed ones too, can be joined: they are live again.
        SummaryTable_MakeAllRowsLive(carry);
        for (NameTableItem* row : carry->items)
            if (row) row->isFree = 0;
    }
    JoinOrCloseVisits(period, period->templateTables.visitorTable, carry);
    return carry;
}

// Works on the table left by the previous period, but counts into the present one. It has to run
// before this period's totals are added to the run, as it lowers some of them.
void CloseCarriedVisits(AnalysisContext* period, SummaryTable* carryOver) {
    if (!period || !carryOver) return;
    uint32_t continued = 0;
    for (NameTableItem* row : carryOver->items) {
        // A visitor this period took over from the one before: it is closed
        // as its own visitor row says.
        if (!row || (row->flags & kRowHandedOn)) continue;
        row->isFree = 0;
        if (row->isOther || (row->flags & kRowFailedVisitFilters)) continue;
        if (row->flags & kRowContinued) {
            ++continued;
            continue;
        }
        // The visit began after midnight as one of its own, so its closing counts belong to this
        // period.
        CloseVisit(period, row);
    }
    if (continued == 0) return;
    // The continued visits were counted as new visits in the period's first
    // hour: they are visits of the previous period.
    TemplateTables& t = period->templateTables;
    // The old count is kept because the scaling needs both numbers. With 10 visits of which 3 are
    // continued, 7 remain, and a domestic count of 5 becomes 7 * 5 / 10 = 3.
    uint32_t oldVisits = t.visitsBySlot[0];
    uint32_t newVisits = oldVisits > continued ? oldVisits - continued : 0;
    t.visitsBySlot[0] = newVisits;
    ScaleSlotZero(t.domesticHitsBySlot, newVisits, oldVisits);
    ScaleSlotZero(t.foreignHitsBySlot, newVisits, oldVisits);
    ScaleSlotZero(t.numericHitsBySlot, newVisits, oldVisits);
    // Reduced here as well, since MergeDayRecord compares and sums dayVisits afterwards.
    t.dayVisits = t.dayVisits > continued ? t.dayVisits - continued : 0;
    if (t.tables && !t.tables[TopHours].items.empty()) {
        NameTableItem* hour = t.tables[TopHours].items[0];
        // Read before the subtraction, so that the row's total falls by no more than the slot
        // really gives up: with 2 visits in the slot and 3 continued, both lose 2.
        uint32_t lower = std::min(continued, hour->visitSlots.Get(0));
        SlotCounter_SubtractFloor(&hour->visitSlots, 0, continued);
        hour->visits = hour->visits > lower ? hour->visits - lower : 0;
    }
}

// Updates the busiest and quietest days and the weekday and weekend sums. Called once per period,
// after the carried visits have been taken out of dayVisits.
void MergeDayRecord(TemplateTables* main, const TemplateTables* period) {
    if (!main || !period) return;
    // The copy always ends in a terminator, even when the source text fills the whole array.
    auto copy = [](char (&to)[kDayTextSize], const char (&from)[kDayTextSize]) {
        std::memcpy(to, from, kDayTextSize);
        to[kDayTextSize - 1] = '\0';
    };
    // Strict comparisons here and below keep the earlier day when two are equal.
    if (period->dayHits > main->maxValue1) {
        main->maxValue1 = period->dayHits;
        copy(main->label1, period->dayText);
    }
    // A day without hits is not a candidate for the quietest day. The stored minimum can only
    // fall, so it must start above any real day's count.
    if (period->dayHits != 0 && period->dayHits < main->minValue1) {
        main->minValue1 = period->dayHits;
        copy(main->label2, period->dayText);
    }
    if (period->dayVisits > main->maxValue2) {
        main->maxValue2 = period->dayVisits;
        copy(main->label3, period->dayText);
    }
    if (period->dayVisits != 0 && period->dayVisits < main->minValue2) {
        main->minValue2 = period->dayVisits;
        copy(main->label4, period->dayText);
    }
    // A period without a start time can still set the extremes above, but it is left out of the
    // day counts and sums.
    if (period->dayStart == 0) return;
    ++main->dayCount;
    time_t t = period->dayStart;
    struct tm fields {};
    // The weekday is read in UTC, without a time zone shift; tm_wday is 0 for Sunday and 6 for
    // Saturday. If the conversion fails, the day counts as a weekday.
    bool weekend = gmtime_r(&t, &fields) && (fields.tm_wday == 0 || fields.tm_wday == 6);
    if (weekend) {
        ++main->weekendCount;
        main->weekendHits += period->dayHits;
        main->weekendVisits += period->dayVisits;
    } else {
        ++main->weekdayCount;
        main->weekdayHits += period->dayHits;
        main->weekdayVisits += period->dayVisits;
    }
}

// Adds one period row to its main row: hour by hour into the mapped slots, then the totals.
// Sub-entries are left to MergeSubEntries; returns 0 only when the main row's byte slots cannot be
// had.
int MergeRow(AnalysisContext* main, NameTableItem* mainRow, const NameTableItem* periodRow, const PeriodSlots& slots,
             uint32_t tableNumber) {
    // subEntries is untyped, so the kind is checked before it is read as 24 doubles.
    const double* periodBytes = tableNumber == TopBandwidth && periodRow->subKind == SubEntryKind::SlotBytes
                                    ? static_cast<const double*>(periodRow->subEntries)
                                    : nullptr;
    double* mainBytes = nullptr;
    if (tableNumber == TopBandwidth) {
        mainBytes = NameTableItem_SlotBytes(mainRow);
        if (!mainBytes) return 0;
    }
    // Hours before startHour lie ahead of the run's range and have no slot.
    for (uint32_t h = slots.startHour; h < kPeriodHours; ++h) {
        int64_t m = MainSlot(main, slots, h);
        if (m < 0) break;
        auto slot = static_cast<uint32_t>(m);
        SlotCounter_Add(&mainRow->hitSlots, slot, periodRow->hitSlots.Get(h));
        SlotCounter_Add(&mainRow->visitSlots, slot, periodRow->visitSlots.Get(h));
        if (periodBytes && mainBytes) mainBytes[slot] += periodBytes[h];
    }
    mainRow->hits += periodRow->hits;
    mainRow->visits += periodRow->visits;
    // A short row (a table of a row per visitor) has none of the extra
    // counts, nor has a row of its table in the period.
    if (NameTableItem_HasExtras(mainRow)) {
        mainRow->viewSeconds += NameTableItem_ViewSeconds(periodRow);
        mainRow->viewCount += NameTableItem_ViewCount(periodRow);
        mainRow->transfers += NameTableItem_Transfers(periodRow);
    }
    mainRow->bytes += periodRow->bytes;
    return 1;
}

namespace {

// Such rows hold, per hour, the visits that went on from the hour before. They are input for
// SettleSessionHours and not lines of the report, so MergeTable leaves them out.
bool IsGoingOnRow(const char* name) {
    return std::strcmp(name, kVisitorsGoingOnRow) == 0 || std::strcmp(name, kFirstTimeGoingOnRow) == 0;
}

// A visit that went on from one hour into the next counts once in a run's
// slot that holds both hours: the period's rows of such visits are taken
// off the session rows where the two hours fall into one slot of the run.
int SettleSessionHours(AnalysisContext* main, SummaryTable* mainTable, SummaryTable* periodTable,
                       const PeriodSlots& slots, bool first) {
    // Describes the previous period, so that hour 0 can be compared with hour 23 of the day
    // before. With an offset of 5 and slots of 6 hours, those are run hours 19 and 18 for period
    // 1, and both fall into slot 3.
    PeriodSlots before = slots;
    if (!first && slots.periodIndex > 0) {
        before.periodIndex = slots.periodIndex - 1;
        before.startHour = before.periodIndex == 0 ? std::min(slots.slotOffset, kPeriodHours) : 0;
        // The month modes map by start time, so this must go back a day too; at a month's end the
        // two hours then fall into different slots.
        before.periodStart = slots.periodStart - kPeriodHours * 3600u;
    }
    static const std::pair<const char*, size_t> kRows[] = {{kVisitorsGoingOnRow, kGenericVisitors},
                                                           {kFirstTimeGoingOnRow, kGenericFirstTimeVisitors}};
    for (const auto& [goingOnName, sessionRow] : kRows) {
        uint32_t flags = 0;
        uint32_t found = SummaryTable_Find(periodTable, goingOnName, nullptr, &flags);
        if (!found) continue;
        const NameTableItem* goingOn = periodTable->items[found - 1];
        // The name is the key by which the session row is found, so it must be the text that row
        // carries: the report's own wording, or the default when that is empty.
        const char* rowName = main->reportStrings && !main->reportStrings->generic[sessionRow].empty()
                                  ? main->reportStrings->generic[sessionRow].c_str()
                                  : DefaultGenericText(sessionRow);
        uint32_t at = SummaryTable_FindOrAddName(mainTable, rowName);
        if (!at) return 0;
        NameTableItem* row = mainTable->items[at - 1];
        for (uint32_t h = slots.startHour; h < kPeriodHours; ++h) {
            uint32_t n = goingOn->hitSlots.Get(h);
            if (n == 0) continue;
            int64_t slot = MainSlot(main, slots, h);
            if (slot < 0) break;
            int64_t previous = -1;
            if (h > slots.startHour)
                previous = MainSlot(main, slots, h - 1);
            else if (h == 0 && !first && slots.periodIndex > 0)
                previous = MainSlot(main, before, kPeriodHours - 1);
            // Different slots each rightly show the visit. With slots of 2 hours and no offset,
            // visits going on from hour 8 into 9 are taken off slot 4, but those from 9 into 10
            // stay in both slots 4 and 5. Hourly slots never coincide.
            if (previous != slot) continue;
            // Taken before the slot is lowered, so that the total drops by just what the slot
            // loses.
            uint32_t lower = std::min(n, row->hitSlots.Get(static_cast<uint32_t>(slot)));
            SlotCounter_SubtractFloor(&row->hitSlots, static_cast<uint32_t>(slot), n);
            row->hits = row->hits > lower ? row->hits - lower : 0;
        }
    }
    return 1;
}

}  // namespace

// Merges a table's rows by name, adding those the run lacks. A missing table is not an error; 0
// means a row or sub-entry could not be added, with the earlier rows already merged.
int MergeTable(AnalysisContext* main, SummaryTable* mainTable, SummaryTable* periodTable, const PeriodSlots& slots,
               uint32_t tableNumber) {
    if (!main || !mainTable || !periodTable) return 1;
    for (size_t i = 0; i < periodTable->items.size(); ++i) {
        const NameTableItem* row = periodTable->items[i];
        if (!row || row->isFree || !row->name) continue;
        if (tableNumber == UserSessionStats && IsGoingOnRow(row->name)) continue;
        uint32_t found = SummaryTable_FindOrAddName(mainTable, row->name);
        if (!found) return 0;
        NameTableItem* into = mainTable->items[found - 1];
        if (!MergeRow(main, into, row, slots, tableNumber)) return 0;
        if (!MergeSubEntries(into, row, tableNumber)) return 0;
    }
    return 1;
}

// Differs from MergeTable in that row 0 is kept for the Others row and is paired by position, not
// by name; no sub-entries are merged.
int MergeCompaniesTable(AnalysisContext* main, SummaryTable* mainTable, SummaryTable* periodTable,
                        const PeriodSlots& slots) {
    if (!main || !mainTable || !periodTable || periodTable->items.empty()) return 1;
    // An empty main table is set up first, before row 0 is used and before a named row could take
    // its place.
    if (mainTable->items.empty() && !SummaryTable_Init(main, mainTable, true)) return 0;
    MergeDuplicateItems(periodTable);
    // The period's Others row holds the rows its cache gave up: they stay
    // counted in the run's Others row.
    const NameTableItem* periodOthers = periodTable->items[0];
    NameTableItem* mainOthers = mainTable->items[0];
    if (periodOthers && periodOthers->isOther && mainOthers && mainOthers->isOther &&
        !MergeRow(main, mainOthers, periodOthers, slots, TopCompanies))
        return 0;
    // Starts at 1 because row 0 was dealt with above; a further row marked as Others is skipped,
    // so it cannot be added under a name.
    for (size_t i = 1; i < periodTable->items.size(); ++i) {
        const NameTableItem* row = periodTable->items[i];
        if (!row || row->isFree || row->isOther || !row->name) continue;
        uint32_t found = SummaryTable_FindOrAddName(mainTable, row->name);
        if (!found) return 0;
        if (!MergeRow(main, mainTable->items[found - 1], row, slots, TopCompanies)) return 0;
    }
    return 1;
}

// Merges one of the two path tables, or switches it off. Switching off returns 1, so the rest of
// the merge goes on.
int MergePathTable(uint32_t tableNumber, AnalysisContext* main, AnalysisContext* period, uint32_t cutoff,
                   const PeriodSlots& slots) {
    SummaryTable* mainTable = &main->templateTables.tables[tableNumber];
    const char* key = tableNumber == TopPaths ? "DisableTopPathsThroughSite" : "DisableTopRevPathsThroughSite";
    // The size is checked before this period's rows are added, so the table can exceed the cutoff
    // by one period's worth before it is switched off. A key absent from the ini file reads as 0
    // and leaves the table on.
    if (mainTable->count > cutoff ||
        GetPrivateProfileInt("Defaults", key, 0, ModuleIniPath().c_str()) == 1) {
        SwitchOff(tableNumber);
        return 1;
    }
    // The period's path steps are re-based onto the run's pages first.
    if (!PathsAnalysis_RebasePathSteps(main, period, &period->templateTables.tables[tableNumber])) return 0;
    return MergeTable(main, mainTable, &period->templateTables.tables[tableNumber], slots, tableNumber);
}

// Builds an array that gives, for each row index of the period's sites, the index of the main row
// of the same name, or -1. It is allocated with malloc and passes to the caller; with no period
// rows, or a null table, the result is 1 with a null map and a count of 0.
int BuildReferrerMap(const SummaryTable* mainSites, const SummaryTable* periodSites, int32_t** map, uint32_t* count) {
    if (!map || !count) return 0;
    *map = nullptr;
    *count = 0;
    if (!mainSites || !periodSites) return 1;
    size_t n = periodSites->items.size();
    if (n == 0) return 1;
    auto* entries = static_cast<int32_t*>(std::malloc(n * sizeof(int32_t)));
    if (!entries) return 0;
    // The search yields a position in sorted order, not a row index, and this list turns one into
    // the other: found at position 2 with order[2] = 7, the entry is 7. Without the list all
    // entries stay -1.
    const std::vector<int32_t>* order = SummaryTable_SortedIndex(mainSites);
    for (size_t i = 0; i < n; ++i) {
        entries[i] = -1;
        const NameTableItem* row = periodSites->items[i];
        uint32_t position = 0;
        if (row && row->name && order && SummaryTable_Search(row->name, mainSites, 0, &position) &&
            position < order->size())
            entries[i] = (*order)[position];
    }
    *map = entries;
    *count = static_cast<uint32_t>(n);
    return 1;
}

// Merges one period into the run. index numbers the periods from 0, from and to bound the progress
// shown, and first and last mark the ends of the run; the run's carry-over table links successive
// calls, so they must come in time order.
MergeResult MergeIncrementContext(ReportRun* mainRun, ReportRun* periodRun, uint32_t index, uint32_t from,
                                  uint32_t to, bool first, bool last, uint32_t slotOffset, uint32_t periodStart,
                                  std::string* error) {
    AnalysisContext* main = mainRun ? mainRun->analysis : nullptr;
    AnalysisContext* period = periodRun ? periodRun->analysis : nullptr;
    if (!main || !period || !main->templateTables.tables || !period->templateTables.tables) {
        Fail(error, "the run or the period has no tables to merge");
        return kMergeFailed;
    }
    try {
        PeriodSlots slots;
        slots.periodIndex = index;
        slots.startHour = first ? std::min(slotOffset, kPeriodHours) : 0;
        slots.slotOffset = slotOffset;
        slots.periodStart = periodStart;
        // Has to precede the first slot mapping, as it may round up the run's slot length.
        slots.hoursPerSlot = HoursPerSlot(main);

        // The visits: the previous period's carried rows close into this
        // period, this period's open visits are joined or closed.
        CloseCarriedVisits(period, main->carryOverVisitorTable.get());
        // The old carry-over table has served its purpose once its visits are closed, and must be
        // gone before this period's table takes its place below.
        if (SummaryTable* carried = main->carryOverVisitorTable.get())
            SummaryTable_Free(carried, kCarryOverVisitorTableNumber, false);
        main->carryOverVisitorTable.reset();
        // No later period will pick up open visits, so they all end here; otherwise the table
        // moves to the run, where the next call finds it after this period is gone.
        if (last) {
            JoinOrCloseVisits(period, period->templateTables.visitorTable, nullptr);
        } else {
            CarryOpenVisits(period);
            main->carryOverVisitorTable = std::move(period->carryOverVisitorTable);
        }

        TemplateTables& m = main->templateTables;
        const TemplateTables& p = period->templateTables;
        MergeDayRecord(&m, &p);

        int32_t slotMap[kPeriodHours];
        // Hours before the start or past the run's last slot keep -1, which tells the attachments
        // that they have no slot.
        std::fill(std::begin(slotMap), std::end(slotMap), -1);
        for (uint32_t h = slots.startHour; h < kPeriodHours; ++h) {
            int64_t slot = MainSlot(main, slots, h);
            if (slot < 0) break;
            auto s = static_cast<size_t>(slot);
            slotMap[h] = static_cast<int32_t>(slot);
            m.visitsBySlot[s] += p.visitsBySlot[h];
            m.domesticHitsBySlot[s] += p.domesticHitsBySlot[h];
            m.foreignHitsBySlot[s] += p.foreignHitsBySlot[h];
            m.numericHitsBySlot[s] += p.numericHitsBySlot[h];
            m.hitsBySlot[s] += p.hitsBySlot[h];
            m.homePageHitsBySlot[s] += p.homePageHitsBySlot[h];
            m.cachedHitsBySlot[s] += p.cachedHitsBySlot[h];
            m.bytesBySlot[s] += p.bytesBySlot[h];
            m.failedHitsBySlot[s] += p.failedHitsBySlot[h];
            m.otherMethodBySlot[s] += p.otherMethodBySlot[h];
        }
        // Status counts belong to the error tables and are added only while those are enabled.
        if (Descriptor(TopServerErrors).enabled) {
            m.status500Count += p.status500Count;
            m.status501Count += p.status501Count;
            m.status502Count += p.status502Count;
            m.status503Count += p.status503Count;
        }
        if (Descriptor(TopClientErrors).enabled) {
            m.status400Count += p.status400Count;
            m.status401Count += p.status401Count;
            m.status402Count += p.status402Count;
            m.status403Count += p.status403Count;
            m.status404Count += p.status404Count;
        }
        m.formSubmissions += p.formSubmissions;
        m.failedFormSubmissions += p.failedFormSubmissions;
        m.pageViews += p.pageViews;
        m.visitSeconds += p.visitSeconds;
        m.timedVisits += p.timedVisits;

        uint32_t cutoff = GetBigTableCutoff();
        ApplyMaxTableSizes(mainRun->tableLimits.get(), [&](uint16_t n) { return m.tables[n].count; });

        // The period may hold fewer tables than there are descriptors, or more; the smaller number
        // keeps both arrays in range.
        uint32_t tables = std::min<uint32_t>(p.tableCount, kReportTableCount);
        for (uint32_t t = 0; t < tables; ++t) {
            if (Descriptor(t).full) continue;
            if (t == TopCompanies) {
                if (m.tables[t].count > cutoff) {
                    SwitchOff(t);
                } else {
                    if (!MergeCompaniesTable(main, &m.tables[t], &p.tables[t], slots)) {
                        Fail(error, std::string("out of memory while merging the rows of ") + TableName(t));
                        return kMergeFailed;
                    }
                    m.tables[t].topCount = m.tables[t].count;
                }
            } else if (t != TopPaths && t != TopReversePaths) {
                // The session rows are settled right after their merge, because the visits going
                // on can only be taken off once this period's hours have been added.
                if (!MergeTable(main, &m.tables[t], &p.tables[t], slots, t) ||
                    (t == UserSessionStats && !SettleSessionHours(main, &m.tables[t], &p.tables[t], slots, first))) {
                    Fail(error, std::string("out of memory while merging the rows of ") + TableName(t));
                    return kMergeFailed;
                }
            }
            // The tables share the span evenly: from 20 to 60 with 40 tables, table 10 reports 20
            // + 10 * 40 / 40 = 30. A span that is empty or reversed stays at from.
            int32_t percent = static_cast<int32_t>(from + t * (to > from ? to - from : 0) / tables);
            if (DispatchProgress(0, nullptr, "", 0, percent, 0) == kDispatchCancel) return kMergeCancelled;
        }
        // The path tables come after the loop, so that re-basing their steps finds the run's other
        // tables already holding this period's rows.
        for (uint32_t t : {uint32_t{TopPaths}, uint32_t{TopReversePaths}}) {
            if (t >= tables || Descriptor(t).full) continue;
            if (!MergePathTable(t, main, period, cutoff, slots)) {
                Fail(error, std::string("out of memory while merging the paths of ") + TableName(t));
                return kMergeFailed;
            }
        }

        // The analyses that merge themselves (the commerce analysis, the
        // two-parameter query tables).
        for (auto& attachment : main->attachments) {
            std::string what;
            // Attachments get the finished hour-to-slot map instead of working it out again, and
            // name in what the part that failed.
            if (attachment && !attachment->MergePeriod(*main, *period, slotMap, slots.startHour, &what)) {
                Fail(error, "out of memory while merging " + what);
                return kMergeFailed;
            }
        }
        // Allocation failures reach this function in two ways, as return values from the row
        // functions and as bad_alloc from containers and strings; both end as kMergeFailed, so no
        // bad_alloc from the merge leaves it.
        return kMergeDone;
    } catch (const std::bad_alloc&) {
        Fail(error, "out of memory while merging a period");
        return kMergeFailed;
    }
}

ZAN_NAMESPACE_END
