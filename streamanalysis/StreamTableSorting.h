// Putting the streaming-media engine's tables into report order.
//
// Before a report every table is sorted so that its top rows come first
// (SortAllTables); tokens that end in "Sort" sort a table again by another
// key (SortTableByKey). Sorting moves the row pointers of the item array
// only: afterwards a table is read by position (its name index and lists
// refer to the places before the sort), so duplicate rows are merged before
// a table is sorted, never after.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct SummaryTable;

// The keys, descending unless said (a ratio whose divisor is 0 counts as
// the value given):
enum StreamSortKey : int {
    kStreamSortHits = 0,
    kStreamSortUsers = 1,
    kStreamSortAverage = 2,       // seconds on pages / their count (integer division; 0 without count)
    kStreamSortName = 3,          // ascending, case-insensitive; rows without a name last
    kStreamSortWait = 5,          // buffer time / hits (0 without hits)
    kStreamSortStat3 = 6,         // third statistics group count
    kStreamSortClients = 7,       // total clients
    kStreamSortViewPercent = 8,   // (viewed seconds / views) x 100 / clip length (0 without views or length)
    kStreamSortCpu = 9,           // CPU sum / CPU samples (0 without samples)
    kStreamSortQuality = 10,      // quality sum / quality count (0 without count)
    kStreamSortQualityUp = 11,    // quality, ascending; rows without count as 101, so they come last
    kStreamSortPackets = 12,      // sent + received + resent
};

// Sorts every row of the table (row 0 and free rows included) by the key;
// equal rows keep their order. A table without rows, or a key that is not
// one of the above, is left alone.
void SortTableByKey(SummaryTable* table, int key);
// With mergeDuplicates, MergeDuplicateItems first; then, for the keys 0, 1
// and 2 only, sorts the rows from 1 on (the Others row stays first).
void SortTableWithCache(SummaryTable* table, int key, bool mergeDuplicates);
// The first row (from row 0) without hits becomes the end of the rows the
// report shows: the row count becomes its place and the rows behind count
// as free. Answers the row count (unchanged when every row has hits).
uint32_t CutTableAtFirstEmpty(SummaryTable* table);
// Every row's rowNumber becomes its place in the item array.
void NumberTableRows(SummaryTable* table);
// The end-of-analysis sort of the 66 tables in report order, the main key
// being users when the report style's "Sort By" is 2, else hits; with
// mergeDuplicates the duplicate company rows are merged first. Nothing
// without tables.
void SortAllTables(AnalysisContext* context, bool mergeDuplicates);

ZAN_NAMESPACE_END
