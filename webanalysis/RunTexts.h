// Texts a report asks of a run's tables: the SummaryByDay values (averages
// of weekdays and weekends, the most and least active days), the stored row
// names of merged periods put into the current report language, the hits of
// the work hours and after hours, and the size statistics of a table.
// Web engine only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "webanalysis/AnalysisContext.h"
#include "analysis/WorkHours.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The answer of a SummaryByDay token for referrer and agent logs.
inline constexpr const char* kRemoveMarker = "%%Remove%%";

// Writes the value of a SummaryByDay token (name compared without regard to
// case) into out (room for size bytes): the weekday and weekend averages of
// visits and hits (per weekend, not per weekend day: w = weekendCount when
// it is 0 or 1, else (weekendCount + 1) / 2), the most and least active
// weekday (TopWeekdays), and the most and least active day ever with their
// hits ("N/A" when no day was closed). Numbers carry thousands marks. For a
// run over a referrer or agent log every such token answers "%%Remove%%"
// and sets *remove to 1. Answers 1 for such a token; any other writes
// nothing and answers 0.
int SummaryByDayToken(const AnalysisContext* context, const char* token, char* out, size_t size, int* remove);

// Renames the rows of stored periods analysed in another language: in
// TopVisitors (the first four legends), TopWeekdays (short weekday names),
// TopServerErrors and TopClientErrors (return-code texts), TopFormErrors
// (generic texts) and TopSuffixes (suffix texts), a row named as a text of
// the previous vocabulary (any case, the first equal text) takes the current
// text of the same place; then the creation time is written anew, and in
// the most and least active day's labels the previous long month name is put
// into the current language. Answers 1, or 0 when memory ran out (the
// renaming stops there).
int TranslateStoredNames(AnalysisContext* context, const ReportStrings& previous);

// Size statistics of a table, over its rows below `count` (0 for a table
// without rows): the bytes of the names (length + 1 each); the sub-entries;
// the bytes of the sub-entries by table number (TopBandwidth 256 a row; the
// paths, search and query tables the names of their details, + 1 each, and
// 4 per sub-entry; the others 0); the bytes of the rows (96 each and their
// two slot counters).
uint32_t Table_NameBytes(const SummaryTable* table);
uint32_t Table_SubEntryCount(const SummaryTable* table);
uint32_t Table_SubEntryBytes(const SummaryTable* table, uint32_t tableNumber);
uint32_t Table_RowBytes(const SummaryTable* table);

// The table's rows when row is below its count (and the count is not 0),
// else null.
NameTableItem* const* SummaryTable_CheckedItems(const SummaryTable* table, uint16_t row);

ZAN_NAMESPACE_END
