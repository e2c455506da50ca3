// The merge of one stream analysis into another: a stored period (or a run
// that collects several) takes an increment's counts. The increment's hours
// are mapped onto the stored context's slots (hour slots, slots of several
// hours or days, or calendar slots by day or month), its open visits are
// closed first so that their exit pages count, its day is folded into the
// stored day record, its totals and per-slot arrays are added, and every
// table is merged row by row: rows the stored table lacks are added, the
// row figures added or kept as the larger, the per-server counters, search
// details and (text, count) lists merged by the table's kind.
//
// The companies, users and paths tables are switched off instead of merged
// when the stored table has more rows than the big-table limit (and the
// paths table also when [Defaults] DisableTopPathsThroughSite is 1 in the
// module INI); a table switched off stays off until the template pre-scan
// or the analysis set-up switches it on again. Path rows name their pages by
// row number ("%08x" groups of row | kind << 16, kind 1 a form): the groups
// are rewritten to the stored rows of the same page names before the path
// table merges, and given back afterwards.
//
// A visit text of a stored row is replaced only by a text the increment row
// has. A row that cannot be added (no memory) fails the whole merge with a
// text, so that a half-merged period is never taken as complete. Host
// thread only.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"
#include "webanalysis/PeriodMerge.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct NameTableItem;
struct ReportRun;
struct SummaryTable;

// Where the increment's hours go in the stored context.
struct StreamMergeSlots {
    uint32_t hoursPerSlot = 1;
    uint32_t periodOffset = 0;  // the increment's day within the stored range (0 for the first)
    uint32_t startSlot = 0;     // the first increment hour merged
    uint32_t slotOffset = 0;    // hours of the first day before the stored range
    uint32_t calendarTime = 0;  // the increment's start (calendar slots)
};

// The stored slot of increment hour (from startSlot), or a value not below
// the stored slot count when the hour lies past the stored slots.
uint32_t Merge_StoredSlot(const AnalysisContext* stored, const StreamMergeSlots& slots, uint32_t hour);

// The merge of the increment run's context into the stored run's (see
// above): kMergeDone, kMergeCancelled when the host answered cancel through
// the progress callback (after the current table), kMergeFailed with *error
// (may be null) when memory ran out. from and to are the percents this
// merge spans in the progress; with offsetFlag the increment's hours are
// merged from slotOffset on.
MergeResult MergeIncrementContext(ReportRun* stored, ReportRun* increment, uint32_t periodOffset, uint32_t from,
                                  uint32_t to, bool offsetFlag, uint32_t slotOffset, uint32_t calendarTime,
                                  std::string* error);
MergeResult Merge_MergeContexts(AnalysisContext* stored, AnalysisContext* increment, uint32_t periodOffset,
                                uint32_t from, uint32_t to, bool offsetFlag, uint32_t slotOffset,
                                uint32_t calendarTime, std::string* error);

// Closes every open visit of the increment (its exit page counted).
void Merge_RecordVisitPaths(AnalysisContext* stored, AnalysisContext* increment);
// One table; 0 when a row could not be added or merged.
int Merge_MergeTable(AnalysisContext* stored, SummaryTable* storedTable, SummaryTable* incrementTable,
                     const StreamMergeSlots& slots, uint32_t tableNumber);
// TopCompanies: the increment's duplicate rows folded first; its Others row
// (row 0) is not merged.
int Merge_MergeCompanies(AnalysisContext* stored, SummaryTable* storedTable, SummaryTable* incrementTable,
                         const StreamMergeSlots& slots);
// The figures of one row into another; 0 when memory runs out.
int Merge_MergeItem(AnalysisContext* stored, NameTableItem* storedRow, NameTableItem* incrementRow,
                    const StreamMergeSlots& slots, uint32_t tableNumber);

// The path groups of the increment's path rows rewritten to the stored rows
// of the same page names (marked until Merge_ClearReindexMarks).
void Merge_ReindexAllPaths(AnalysisContext* stored, AnalysisContext* increment, SummaryTable* incrementPaths);
// From row first on, every unmarked group equal to oldGroup becomes the
// marked group of newRow (a form's when form).
void Merge_ReindexPathRefs(SummaryTable* paths, uint32_t first, uint32_t oldGroup, uint32_t newRow, bool form);
void Merge_ClearReindexMarks(SummaryTable* paths);

// [Defaults] DisableTopPathsThroughSite of the module INI.
bool TopPathsMergeDisabled();

ZAN_NAMESPACE_END
