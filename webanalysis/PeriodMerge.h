// The merge of stored periods into a run: a report over a range of days is
// made by analysing (or reading) each UTC day as a period of its own, counted
// in 24 hour slots from the day's start, and merging the periods one after
// another, in day order, into the run's analysis context, whose slots may be
// hours, days, weeks or months.
//
// MergeIncrementContext merges one period: it maps the period's hours onto
// the run's slots, adds the day record, the 32-slot arrays and the totals,
// adds every table row by row (rows the run lacks are made) with their
// sub-entries, re-bases the path steps, and joins the visits that run across
// midnight from one period into the next so that such a visit is counted
// once:
//   - a period's open visits at the end of its day are joined with the rows
//     of the carry-over visitor table the period holds: the visitors whose
//     visits began within the time-out after the next midnight (the stored
//     reader gives a period the carry-over table of the following day);
//   - between two merges the run's context owns that carry-over table; the
//     next merge closes its rows that continued nothing into the next
//     period, and takes the continued ones out of that period's visit
//     counts of its first hour;
//   - the merge of the last period closes every open visit.
// A period stored by the incremental update after it took over the open
// visitors of the day before holds, instead, in its carry-over table the
// visitors it took over (kRowHandedOn, with kRowContinued when the visit
// went on there): the day before closes only the others, and the visits
// that went on are that period's own, counted once as one pass over the
// logs counts them.
//
// A merge ends in one of three ways: done; cancelled, when the host answers
// cancel through the progress callback (after the current table); failed,
// when memory runs out for a row, with a text that says where. What was
// merged until then stays in the run's context. The commerce and the
// two-parameter query analyses merge through hooks that stay empty until
// those analyses install them; the path steps are re-based through the
// paths analysis's hook.
//
// Host thread only; uses the process-wide table descriptors and month mode.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/VisitHandOnFlags.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct NameTableItem;
struct ReportRun;
struct SummaryTable;
struct TemplateTables;

enum MergeResult : int {
    kMergeFailed = -1,    // a row could not be added; the error text says which
    kMergeCancelled = 0,  // the host asked to cancel
    kMergeDone = 1,
};

// Where a period's hours go in the run: the offset of the first period, its
// index and the hour the first period starts at.
struct PeriodSlots {
    uint32_t hoursPerSlot = 1;
    uint32_t periodIndex = 0;
    uint32_t startHour = 0;
    uint32_t slotOffset = 0;
    uint32_t periodStart = 0;
};

// Merges the period run's context into the main run's (see above). index
// counts the periods of the range from 0; from and to are the percents this
// period spans in the progress; first and last mark the first and the last
// period; slotOffset comes from Merge_SlotOffset of the first period.
// *error (may be null) receives the text of a failure.
MergeResult MergeIncrementContext(ReportRun* main, ReportRun* period, uint32_t index, uint32_t from, uint32_t to,
                                  bool first, bool last, uint32_t slotOffset, uint32_t periodStart,
                                  std::string* error);

// The whole hour slots of the period that end at or before the main
// context's first slot start (at most 24): 10 for a run from 10:30, 23 for
// a run from 23:00.
void Merge_SlotOffset(const AnalysisContext* main, const AnalysisContext* period, uint32_t* slotOffset);

// The hours of one main slot, rounded up; a slot length that is not a
// whole number of hours becomes one (5400 seconds become 7200).
uint32_t HoursPerSlot(AnalysisContext* context);

// The main slot of period hour h (counted from startHour): the month slot of
// the period start in a month mode; with hour slots the run's hour, h for
// the first period and index x 24 + h - slotOffset for later ones; with
// slots of several hours below a day the run's hour / hours per slot;
// otherwise the period's day within its slot (index / (hours per slot /
// 24)).
uint32_t MapPeriodSlot(const AnalysisContext* main, uint32_t hoursPerSlot, uint32_t periodIndex, uint32_t hour,
                       uint32_t slotOffset, uint32_t periodStart);

// The visit steps (see above). CloseCarriedVisits closes the rows of the
// carry-over table that continued nothing into the period context and takes
// the continued ones (flag kRowContinued) out of its first hour's visits.
void CloseCarriedVisits(AnalysisContext* period, SummaryTable* carryOver);
// Every open visit of the visitor table: joined with the carry row of the
// same visitor whose visit began within the time-out after the visit's last
// hit, else closed. No carry table: every open visit is closed. Two kinds of
// rows differ: a visitor the next period took over (its carry row flagged
// kRowHandedOn) is left to that period when it went on there (kRowContinued;
// this period counts its session statistics up to its end) and closed here
// otherwise; a visitor this period took over from the one before
// (kRowHandedIn) that never hit again here is left to the period before.
void JoinOrCloseVisits(AnalysisContext* context, SummaryTable* visitorTable, SummaryTable* carryOver);
// The period's share of the session statistics of an open visit that the
// next period took over and goes on with: the visit counted in the
// period's slots as if it lasted up to the period's end.
void CountSessionStatsToDayEnd(AnalysisContext* context, NameTableItem* visitor);
// Takes the period's carry-over table (every row live), joins the period's
// open visits with it and answers it (null when the period has none).
SummaryTable* CarryOpenVisits(AnalysisContext* period);
// The carry row continues the visit of row: its page views and length, its
// single page, and the counts a visit makes when it closes.
void JoinVisit(AnalysisContext* context, NameTableItem* row, NameTableItem* carry);

// The period's current day closed into the main day record as the end of a
// day closes it.
void MergeDayRecord(TemplateTables* main, const TemplateTables* period);

// One table: every named live row of the period added into the main row of
// the same name (made when missing), with its sub-entries. 0 when a row
// cannot be added.
int MergeTable(AnalysisContext* main, SummaryTable* mainTable, SummaryTable* periodTable, const PeriodSlots& slots,
               uint32_t tableNumber);
// TopCompanies: duplicates of the period table merged first; the Others
// rows merge into each other.
int MergeCompaniesTable(AnalysisContext* main, SummaryTable* mainTable, SummaryTable* periodTable,
                        const PeriodSlots& slots);
// The counts of one row: hit and visit slots mapped hour by hour (and the
// bytes of each hour for TopBandwidth), then the totals. 0 when memory runs
// out for the bytes.
int MergeRow(AnalysisContext* main, NameTableItem* mainRow, const NameTableItem* periodRow, const PeriodSlots& slots,
             uint32_t tableNumber);
// TopPaths or TopReversePaths: switched off when too big or disabled in
// the module INI ("DisableTopPathsThroughSite", "DisableTopRevPathsThroughSite"),
// else re-based and merged.
int MergePathTable(uint32_t tableNumber, AnalysisContext* main, AnalysisContext* period, uint32_t cutoff,
                   const PeriodSlots& slots);

// For each row of the period's TopReferingSites, the main row of the same
// name, or -1. 1, or 0 when memory runs out.
int BuildReferrerMap(const SummaryTable* mainSites, const SummaryTable* periodSites, int32_t** map, uint32_t* count);

// The visitor row flags of the merge (kRowContinued, kRowHandedOn,
// kRowHandedIn) are those of analysis/VisitHandOnFlags.h.

// The analyses that merge themselves are the run's attachments
// (RunAttachment::MergePeriod, after the tables and the paths merged); a
// visit joined across midnight joins its commerce state
// (VisitorState::JoinAndClose), the rows then free both states.

ZAN_NAMESPACE_END
