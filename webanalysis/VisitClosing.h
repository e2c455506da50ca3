// The end of a visit and the end of a run's analysis.
//
// A visit stays open in the visitor table while its visitor keeps sending
// hits. What a visit gives as a whole is counted when it closes: its exit
// page, whether it saw a single page, whether its visitor is new or
// returning, its length in time and in pages, and its share of each time
// slot in UserSessionStats. A visit closes when its visitor expires from the
// visitor table (the table's close hook, installed by the library), or at
// the end of the run (CloseAllVisits).
//
// The per-day record at the head of TemplateTables (the current day, the
// busiest and quietest days, the weekday and weekend sums) advances with
// the time of every analysed hit and is closed at the end of the run.
//
// FinishAnalysisForSummary is the end-of-run sequence before a summary
// report: the last day closed, the open visits closed, the unique visitors
// per slot filled in, every table sorted and cut (TableSorting.h), and the
// run's attachments finished (their totals and orders completed).
//
// Row names come from the run's report vocabulary (the English defaults when
// the context has none). Everything here runs on the host's thread, on the
// one report run of the process.
#pragma once

#include <cstdint>

#include "analysis/HitSteps.h"
#include "analysis/TimeSlots.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct NameTableItem;
struct ReportRun;
struct SummaryTable;

// Advances the per-day record with the time of a hit; 0 closes the current
// day (the end of a run). The day of a time is its text in the vocabulary's
// "ReportActivityTimeFmt" (GMT); a hit of an earlier day than the current
// one changes nothing. Closing a day updates the busiest and quietest days
// (ties keep the earlier day; days without hits or visits are never the
// quietest) and the weekday or weekend sums, then zeroes the day's counts.
void AdvanceDayRecord(AnalysisContext* context, uint32_t time);
// The step of the per-hit analysis: AdvanceDayRecord with the record's time.
int AdvanceDayRecordStep(HitAnalysis& hit);

// Closes one visit of the visitor row (what a context closes an expiring
// visitor with, unless its run closes visits its own way):
// the visit counts in VisitorTracking, then, unless the row is the Others
// row, free, or excluded by the visit filters, in NewVsReturningUsers, in
// TopExit and TopSinglePage when it saw pages, in the day record's timed
// visits, and in the three visit-length tables.
void CloseVisit(AnalysisContext* context, NameTableItem* visitor);
// CloseVisit of every row of the visitor table, in row order.
void CloseAllVisits(AnalysisContext* context);

// The steps of a close, also used one by one by the merge of stored periods.
// The visit's last page counts a hit and a visit in the exit table.
void CountExitPage(AnalysisContext* context, SummaryTable* exitTable, NameTableItem* visitor);
// The visit's one page (its last form with isForm, else its last document)
// counts a hit and a visit in the single-page table.
void CountSinglePageVisit(AnalysisContext* context, SummaryTable* singlePageTable, int isForm, NameTableItem* visitor);
// The visit counts in the NewVsReturningUsers row its visitor flags name;
// 1 when counted, 0 when the row could not be added.
int CountNewVsReturning(SummaryTable* tables, uint32_t slot, uint32_t visitorFlags, AnalysisContext* context);
// TopVisitsByDuration: the row of the visit's whole minutes gets a visit
// and the visit's page views as hits.
void CountVisitDuration(AnalysisContext* context, NameTableItem* visitor);
// TopViewsPerVisit: the row of the visit's page views gets a visit.
void CountViewsPerVisit(AnalysisContext* context, NameTableItem* visitor);
// UserSessionStats: the rows are made on the first visit, then
// CountSessionSlots.
void CountUserSessionStats(AnalysisContext* context, NameTableItem* visitor);
// For each time slot the visit overlaps: a hit on "Visitors", on
// "First-Time Visitors" for a visitor whose cookie is new, and the visit's
// seconds in that slot on "Visitor Minutes".
void CountSessionSlots(AnalysisContext* context, NameTableItem* visitor, SummaryTable* sessionTable);
// A day counted in 24 hour slots (a stored day, kStoredDaySlotKind) keeps two more
// UserSessionStats rows: per hour, the visits (and the first-time visitors'
// visits) that went on into it from the hour before. A report that joins
// hours into longer slots counts such a visit once per slot with them
// (webanalysis/PeriodMerge.h); the rows themselves are not merged.
inline constexpr uint16_t kHoursOfADaySlotKind = kStoredDaySlotKind;
inline constexpr char kVisitorsGoingOnRow[] = "Visitors going on from the hour before";
inline constexpr char kFirstTimeGoingOnRow[] = "First-Time Visitors going on from the hour before";
// "Unique Visitors": for each VisitorTracking row and each slot where it has
// hits, one hit at that slot. Nothing when no visit was counted (the table
// has no "Visitors" row): no visit, no rows.
void FillUserSessionStats(AnalysisContext* context);

// The end-of-run sequence before a summary report; nothing when the run has
// no analysis context.
void FinishAnalysisForSummary(ReportRun* run);

ZAN_NAMESPACE_END
