// The renaming of a stored period's row names into the current report
// language, for both engines: a period analysed (and stored) in one
// language carries the weekday, return-code, generic, suffix and legend
// texts of that language as row names, and a report in another language
// puts the current texts in their place; the day labels of the most and
// least active days take the current month name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/ReportStrings.h"
#include "analysis/TemplateTables.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct SummaryTable;

// The numbers of the tables whose row names are renamed, in the order they
// are renamed.
struct StoredNameTables {
    uint32_t visitors;      // the first four legends
    uint32_t weekdays;      // the short weekday names
    uint32_t serverErrors;  // the return-code texts
    uint32_t clientErrors;  // the return-code texts
    uint32_t formErrors;    // the generic texts (all of the engine's list)
    uint32_t suffixes;      // the domain-suffix texts
};

// How a row is renamed: SummaryTable_RenameRow, or what a test hands in to
// make a renaming fail.
using StoredRowRenameFn = int (*)(SummaryTable* table, int32_t row, const char* name);

// In each table in turn, a row whose name equals a previous text (any case;
// the first equal text) takes the current text of the same place (renamed
// by rename; null: SummaryTable_RenameRow); a row that matches none keeps
// its name, a missing or empty table is passed over. False when a row could
// not be renamed (memory ran out): the renaming stops there, the rows
// renamed before keep their new names.
bool RenameStoredRows(TemplateTables* block, const ReportStrings& previous, const ReportStrings& current,
                      const StoredNameTables& tables, StoredRowRenameFn rename = nullptr);

// Puts label1 and label2 (the most and least active days) into the current
// language: in each, the first previous long month name found (January
// first) becomes the current one; the label keeps what precedes the name
// and, after the current name, its rest from the first blank after the
// name's first letter. A label with no blank there stays as it is.
void TranslateDayLabels(TemplateTables* block, const ReportStrings& previous, const ReportStrings& current);

ZAN_NAMESPACE_END
