// What the report text reads of the tables' rows and sub-entries: the
// numbers in a template token, the texts of the paths tables, the search
// details of keywords and engines, the parameter values of TopQueries, and
// the largest per-server counters of a row.
//
// Rows are given by their number in the table. Each text accessor writes at
// most size - 1 characters and a terminating zero, and writes the empty text
// when the row or entry does not exist; each value accessor answers null
// then.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/SummaryTable.h"
#include "analysis/TokenRowIndex.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN


// Paths tables: the row's name; a step's name; its hits and users ("%d");
// its users as a percentage of the row's visits.
void PathTable_MainEntryText(const SummaryTable* table, int64_t row, char* out, size_t size);
void PathTable_SubEntryText(const SummaryTable* table, int64_t row, int64_t step, char* out, size_t size);
void PathTable_SubEntryHitsText(const SummaryTable* table, int64_t row, int64_t step, char* out, size_t size);
void PathTable_SubEntryUsersText(const SummaryTable* table, int64_t row, int64_t step, char* out, size_t size);
void PathTable_SubEntryPercentText(const SummaryTable* table, int64_t row, int64_t step, char* out, size_t size);

// Search details. For entry 0 the engine's (or keyword's) own name, after
// its details were sorted by hits, largest first; any other entry gives the
// empty text, so that the name shows once per row.
void SearchEngineDetail_EngineName(SummaryTable* table, int64_t row, int64_t entry, char* out, size_t size);
void SearchKeywordDetail_KeywordName(SummaryTable* table, int64_t row, int64_t entry, char* out, size_t size);
// The name of detail entry of the row: a keyword of an engine, an engine of
// a keyword.
void SearchEngineDetail_KeywordName(const SummaryTable* table, int64_t row, int64_t entry, char* out, size_t size);
void SearchKeywordDetail_EngineName(const SummaryTable* table, int64_t row, int64_t entry, char* out, size_t size);
uint32_t* SearchEngineDetail_Hits(const SummaryTable* table, int64_t row, int64_t entry);
uint32_t* SearchEngineDetail_Users(const SummaryTable* table, int64_t row, int64_t entry);
uint32_t* SearchKeywordDetail_Hits(const SummaryTable* table, int64_t row, int64_t entry);
uint32_t* SearchKeywordDetail_Users(const SummaryTable* table, int64_t row, int64_t entry);
// Sorts a search row's details by hits, largest first.
void SortSearchDetails(NameTableItem* row);

// TopQueries: a parameter value's hits, users and text; entry 0 first sorts
// the row's values by hits, largest first.
uint32_t* QueryDetail_ValueHits(const SummaryTable* table, int64_t row, int64_t entry);
uint32_t* QueryDetail_ValueUsers(const SummaryTable* table, int64_t row, int64_t entry);
void QueryDetail_ValueName(SummaryTable* table, int64_t row, int64_t entry, char* out, size_t size);

// The index of the per-server counter of the row holding the k-th largest
// value (k from 0; among equal values the one with the highest index comes
// first), -1 when the row or k does not exist. With reversed the row is
// counted from the end of the table's index.
int32_t NameTableItem_NthLargestSubEntry(const SummaryTable* table, int64_t row, bool reversed, int64_t k);

ZAN_NAMESPACE_END
