/*
 * Carries names and labels from one set of report strings to another by position: text i of the
 * previous set becomes text i of the current one. Row names go through a rename callback, table
 * after table, and the first failure ends the whole run with no rollback. Day labels are edited in
 * place in the block and report no failure.
 */
#include "analysis/StoredNames.h"

#include <cstdio>
#include <string>

#include "analysis/NameTableItem.h"
#include "analysis/SummaryTable.h"
#include "foundation/StringHelpers.h"

ZAN_NAMESPACE_BEGIN

namespace {

SummaryTable* TableOf(TemplateTables* block, uint32_t number) {
    // A missing table comes back as null, which Rename counts as success, so the tables after it
    // are still handled.
    return block->tables && number < block->tableCount ? &block->tables[number] : nullptr;
}

// Renames the rows of table named as one of previous[0..count) to the
// current text of the same place. False when a row could not be renamed.
template <class Texts>
bool Rename(StoredRowRenameFn rename, SummaryTable* table, const Texts& previous, const Texts& current,
            size_t count) {
    if (!table || table->items.empty()) return true;
    for (size_t r = 0; r < table->items.size(); ++r) {
        NameTableItem* row = table->items[r];
        if (!row || !row->name) continue;
        for (size_t i = 0; i < count; ++i) {
            if (AsciiCompareNoCase(row->name, previous[i].c_str()) != 0) continue;
            // The match ignores case but this test does not: a row "mon" stays "mon" when both
            // texts are "Mon", and becomes "MON" when the current text is "MON".
            if (previous[i] != current[i] && !rename(table, static_cast<int32_t>(r), current[i].c_str()))
                return false;
            // Stopping at the first match keeps a new name from being matched again: with A to B
            // and B to C, a row A must end as B, not C.
            break;
        }
    }
    return true;
}

void TranslateMonth(char* label, size_t size, const ReportStrings& previous, const ReportStrings& current) {
    std::string text = label;
    for (size_t m = 0; m < previous.longMonths.size(); ++m) {
        const std::string& name = previous.longMonths[m];
        // An empty name would be found at position 0 of any label and block the later months.
        if (name.empty()) continue;
        size_t at = text.find(name);
        if (at == std::string::npos) continue;
        size_t blank = text.find(' ', at + 1);
        if (blank == std::string::npos) return;
        // With January becoming Januar, "12 January 2020" has at 3 and blank 10, giving "12 " +
        // "Januar" + " 2020".
        std::string renamed = text.substr(0, at) + current.longMonths[m] + text.substr(blank);
        // A longer month name may not fit; the label is then cut to size - 1 bytes and still
        // terminated.
        std::snprintf(label, size, "%s", renamed.c_str());
        return;
    }
}

}  // namespace

bool RenameStoredRows(TemplateTables* block, const ReportStrings& previous, const ReportStrings& current,
                      const StoredNameTables& tables, StoredRowRenameFn rename) {
    if (!block) return true;
    if (!rename) rename = SummaryTable_RenameRow;
    return Rename(rename, TableOf(block, tables.visitors), previous.legends, current.legends, 4) &&
           Rename(rename, TableOf(block, tables.weekdays), previous.shortWeekdays, current.shortWeekdays, 7) &&
           Rename(rename, TableOf(block, tables.serverErrors), previous.returnCodes, current.returnCodes,
                  kReturnCodeCount) &&
           Rename(rename, TableOf(block, tables.clientErrors), previous.returnCodes, current.returnCodes,
                  kReturnCodeCount) &&
           Rename(rename, TableOf(block, tables.formErrors), previous.generic, current.generic, kGenericCount) &&
           Rename(rename, TableOf(block, tables.suffixes), previous.suffixes, current.suffixes, kSuffixCount);
}

void TranslateDayLabels(TemplateTables* block, const ReportStrings& previous, const ReportStrings& current) {
    if (!block) return;
    TranslateMonth(block->label1, sizeof block->label1, previous, current);
    TranslateMonth(block->label2, sizeof block->label2, previous, current);
}

ZAN_NAMESPACE_END
