// The per-hit analysis of a report run: every hit that passed the run's
// filters is counted into the run's AnalysisContext, in a fixed order:
//
//   1. the time slot (a hit before the first slot is not counted at all);
//   2. the kind of log the run analyses (referrer and agent logs);
//   3. the per-day record (AdvanceDayRecordStep);
//   4. successful hits: the visitor, found by its host and its alias (the
//      session text of the URL, else the cookie) in the carry-over visitor
//      table or the visitor table, or inserted as a new visit; a new visit
//      passes the visit filters or is excluded with every later hit of it;
//      then the visitor-tracking step;
//   5. TopBandwidth, per log source;
//   6. failed hits: the status counters and the error tables;
//   7. the search analyses, the intranet match and the company lookup;
//   8. the run totals (CountTotals);
//   9. the report-table accumulators of a successful hit, then the forms
//      accumulator of a form request.
//
// Each step is a plain call into the module that supplies it (visits,
// search engines, companies, the table accumulators); only a run that
// characterizes its records hands them up to the report first
// (analysis/HitSteps.h). Closing an expired visit is the CloseVisit hook of
// the summary tables. The incremental update of the results database feeds
// its hits through the same road with the record's fIncremental set: its new
// visitors near the start of a day go into the carry-over table.
//
// Everything runs on the thread that drives the run. Once the tables are
// warm a hit allocates nothing unless it adds a row.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct ReportRun;
struct SummaryTable;
struct TemplateTables;

// AnalyzeRecord on the run's context; 0 when the run has no context.
int AnalyzeRunRecord(ReportRun* run, ZanRecord* record);

// Counts the record into the context. 1 when it was counted, or skipped by
// a rule (a record of a characterize-only run, unparsed record, a time before the first slot, a log of another
// kind, an excluded visit, method "other" after the totals); 0 when a step
// failed for want of memory (the counts made so far for the hit stay, and
// the run is to end). run may be null: no visit filters, no TopBandwidth
// rows and no log-source counts then.
int AnalyzeRecord(ReportRun* run, AnalysisContext* context, ZanRecord* record);

// The slot of a time: ((time - firstSlotStart) mod (slotCount x slotLength))
// / slotLength in unsigned 32-bit arithmetic, so that times after the range
// wrap around into the slots; in a month mode, the month slot of the time in
// the realtime range's month table (MonthSlotOfTime, MonthSlotOfTime24 of
// analysis/MonthSlots.h). 0 for a context without slots.
uint32_t TimeSlotOfTime(const AnalysisContext* context, uint32_t time);

// The table that takes a new visitor: the carry-over table when the record
// comes from the incremental update (fIncremental) and its time lies within
// the visit time-out of the start of its UTC day, else the visitor table. A
// null carry-over table gives the visitor table.
SummaryTable* ChooseVisitorTable(const ZanRecord* record, SummaryTable* visitorTable, SummaryTable* carryOverTable,
                                 uint32_t time, uint32_t timeout);

// The seconds of a time since 00:00 UTC of its day, in any time zone.
uint32_t SecondsSinceMidnight(uint32_t time);

// The run totals of an analysed hit: other-method hits, the day's successful
// hits, hits per slot, then cached hits (304), bytes of successful hits, or
// failed hits per slot.
void CountTotals(TemplateTables* block, const ZanRecord* record, uint32_t slot);

ZAN_NAMESPACE_END
