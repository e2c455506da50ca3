// Putting the report tables into report order at the end of a run.
//
// During a run a table's rows stay where they were created and only the
// name index is kept in order. Before a report each table is sorted: the
// rows the report shows (the descriptor's keepRows) are moved to the front
// of the item array, largest first; the rest keep their places except the
// rows swapped out of the front. The report then reads rows by position.
//
// Up to 200 rows are put in place by a selection, n passes over the table
// that leave ties in their earlier order; more rows, or the name key, take a
// full (stable) sort. Free rows (rows merged away during the run) are moved
// behind the live rows before a table is sorted, so that every live row
// competes for the front; a table without free rows is sorted exactly in
// place.
//
// Sorting moves rows inside the item array: afterwards a table is read by
// position only (its name index, lists and row numbers refer to the order
// before the sort), and each table is sorted once.
//
// Also here: the merge of duplicate company rows, the row numbers that path
// steps name pages by, the debugging dump of tables ([Defaults]
// "TablesToDump" of the module INI), and the switches that turn tables on and
// off around stored periods.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct ReportRun;
struct SummaryTable;

// Sort keys: hits, visits, average seconds per page view
// (viewSeconds / viewCount, 0 when either is 0), all descending; the name
// (case-insensitive, ascending).
enum SortKey : int { kSortByHits = 0, kSortByVisits = 1, kSortByAverageTime = 2, kSortByName = 3 };

// Full sort of the live rows by the key.
void SortTableRows(SummaryTable* table, int key);
// Orders positions start .. start + n - 1 (n at most limit): a full sort of
// the rows from start for the name key or n above 200, else a selection in
// which a row with a key of 0 is never moved.
void SortTopRows(SummaryTable* table, int key, uint32_t n, uint32_t start, uint32_t limit);
// Moves the n smallest rows (n at most limit) to the end, the smallest last;
// position 0 never moves.
void SortBottomRows(SummaryTable* table, int key, uint32_t n, uint32_t limit);
// SortTopRows from position 0 over the live rows.
void SortTable(SummaryTable* table, int key, uint32_t n);
// SortBottomRows over the live rows.
void SortTableBottom(SummaryTable* table, int key, uint32_t n);
// With merge, MergeDuplicateItems first; then SortTopRows from position 1
// (the Others row stays first).
void SortCompanies(SummaryTable* table, int key, bool merge, uint32_t n);
// Every row's rowNumber becomes its position.
void NumberTableRows(SummaryTable* table);

// Writes "NAME.txt" into folder for every table the module INI's
// [Defaults] "TablesToDump" names (any case; names separated by blanks,
// tabs, ';' or ','): one line "%9d\t%s" per named row in item-array order.
// A file that cannot be written is skipped. tables: the 54 report tables.
void DumpTables(const SummaryTable* tables, const std::string& folder);

// [Defaults] "BigTableCutoff" of the module INI (default 10000), read once
// per engine (a value of 0 is read again at every call).
uint32_t GetBigTableCutoff();

// The end-of-run sort of the run's 54 tables, in report order (with merge,
// duplicate company rows are merged first). Nothing when the run has no
// analysis context or tables.
void SortAllTables(ReportRun* run, bool mergeCompanies);

// After stored periods were merged: every table on, then off again
// (enabled 0, empty 1) when it has no rows, when TopReferers, TopBrowsers,
// TopPlatforms or TopReferingSites holds only its Others row (a single named
// row stays), when NewVsReturningUsers counts no visitor known by a cookie
// (as a run that counts the visits hides it), or when TopCompanies, TopPaths
// or TopReversePaths has more rows than GetBigTableCutoff().
void ApplyBigTableCutoff(ReportRun* run);
// Every table on (before stored periods are read).
void EnableAllTables();

ZAN_NAMESPACE_END
