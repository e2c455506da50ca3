// The values of a finished report table as the report reads them, row by
// row: a row's name, hits, users, bytes and per-slot counts, its sub-items,
// sums over ranges of rows, and look-ups by row name. The report tokens, the
// graphs and the closing of visits all read the tables through these.
//
// Rows are numbered from 0 in the table's row array (report order once the
// table is sorted). With reversed the rows are counted from the end: row n
// is entry count - 1 - n, so row 0 is the table's last row. A row is valid
// when the table has a row array and n is below its row count (the rows of
// the sorted index; free rows are never read). Every accessor given a null
// table or an invalid row answers 0: an empty text, 0, 0.0 or null.
//
// The accessors only read; the table must outlive every pointer they
// answer.
//
// Web engine only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/SummaryTable.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The number of rows that can be read (0 for a null table).
uint32_t SummaryTable_RowCount(const SummaryTable* table);

// The row (with the reversed order when reversed), or null when the row is
// not valid.
const NameTableItem* SummaryTable_ValueRow(const SummaryTable* table, bool reversed, uint32_t row);

// The row's name copied into out (at most size - 1 characters and a
// terminating zero); the empty text when the row or its name is missing.
void SummaryTable_RowName(const SummaryTable* table, bool reversed, uint32_t row, char* out, size_t size);
// The same for row n of the table's unsorted copy of its rows (the copy
// kept for the referring-sites report); the empty text when the table has
// no copy.
void SummaryTable_TopRowName(const SummaryTable* table, bool reversed, uint32_t row, char* out, size_t size);

// Hits and users of the row in a time slot (0 for a slot of 32 or more),
// and the total of its per-slot hits.
uint32_t SummaryTable_SlotHits(const SummaryTable* table, bool reversed, uint32_t row, uint32_t slot);
uint32_t SummaryTable_SlotUsers(const SummaryTable* table, bool reversed, uint32_t row, uint32_t slot);
uint32_t SummaryTable_SlotHitsTotal(const SummaryTable* table, bool reversed, uint32_t row);

// The row's totals: hits, users (visits; a visitor's visit count in the
// visitor tables), bytes, and hits that were not answered from a cache.
uint32_t SummaryTable_Hits(const SummaryTable* table, bool reversed, uint32_t row);
uint32_t SummaryTable_Users(const SummaryTable* table, bool reversed, uint32_t row);
double SummaryTable_Bytes(const SummaryTable* table, bool reversed, uint32_t row);
uint32_t SummaryTable_NonCachedHits(const SummaryTable* table, bool reversed, uint32_t row);
// The row's timed seconds divided by the number of timed visits (whole
// seconds, cut); 0 when either is 0.
uint32_t SummaryTable_Average(const SummaryTable* table, bool reversed, uint32_t row);

// Sub-item i of the row; null when the row has no sub-items or i is not
// below their count. For sub-items held by value (the per-server counters,
// the per-slot bytes, a visitor's key lists) the answer points at the value
// (uint32_t, double, SubKeyList); for sub-items held by pointer (path steps,
// search details, query values) it is that pointer (SubEntry*, SearchDetail*,
// QueryValueEntry*).
const void* SummaryTable_SubItem(const SummaryTable* table, bool reversed, uint32_t row, uint32_t item);
// The bytes of a time slot of a row of the bytes-by-slot table (rows in
// array order); 0 when the row has no per-slot bytes or the slot is 32 or
// more.
double SummaryTable_SlotBytes(const SummaryTable* table, uint32_t row, uint32_t slot);
// The sum of the 32 per-slot bytes of the row; 0 when it has none.
double SummaryTable_SlotBytesTotal(const SummaryTable* table, bool reversed, uint32_t row);

// Sums over the rows from `from` up to but not including the smaller of
// `end` and the row count, in array order. Sums of 32-bit counts are 64-bit
// so that they never wrap.
uint64_t SummaryTable_SumHits(const SummaryTable* table, uint32_t end, uint32_t from);
uint64_t SummaryTable_SumUsers(const SummaryTable* table, uint32_t end, uint32_t from);
double SummaryTable_SumBytes(const SummaryTable* table, uint32_t end, uint32_t from);
// The hits of a time slot summed from row `from` to the last row.
uint64_t SummaryTable_SlotHitsOfRows(const SummaryTable* table, uint32_t slot, uint32_t from);

// Hits and users of the first row (array order) whose name equals name,
// ASCII letters compared without regard to case; 0 when there is none.
uint32_t SummaryTable_HitsByName(const SummaryTable* table, const char* name);
uint32_t SummaryTable_UsersByName(const SummaryTable* table, const char* name);
// For each row of the range (as the sums above) that has a name, the hits
// (users) of the row of that name in other, summed. The other table is
// hashed once, so the cost is that of reading both tables.
uint64_t SummaryTable_SumHitsByName(const SummaryTable* table, uint32_t end, uint32_t from, const SummaryTable* other);
uint64_t SummaryTable_SumUsersByName(const SummaryTable* table, uint32_t end, uint32_t from,
                                     const SummaryTable* other);

ZAN_NAMESPACE_END
