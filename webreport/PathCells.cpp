/*
 * Turns a path word of the report script into the text of one cell. Both token renderers go
 * through RenderPathWord, which cuts off the section word, looks up the column code of the rest
 * and hands over to RenderPathCell. There the chapter and section words are answered first,
 * because they need no row; the other columns need an existing row, and the step columns an
 * existing step as well. The buffer is emptied at the start, so an early return leaves the empty
 * text.
 */
#include "webreport/PathCells.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "webanalysis/PathsAnalysis.h"
#include "pagetitles/PageTitles.h"
#include "analysis/ReportTableDescriptors.h"
#include "webanalysis/SummaryTableValues.h"
#include "analysis/TableAccessors.h"
#include "report/TokenKeywords.h"

ZAN_NAMESPACE_BEGIN

namespace {

void Put(char* buffer, size_t size, const char* text) {
    // The text is an argument and not the format: as a format, "%%Keep%%" would lose half of its
    // percent signs.
    if (buffer && size) std::snprintf(buffer, size, "%s", text);
}

// Null when the context, its tables or this table number is missing; callers pass that null
// straight on to PathRow.
const SummaryTable* TableOf(const AnalysisContext* context, uint16_t tableNumber) {
    if (!context) return nullptr;
    const TemplateTables& t = context->templateTables;
    return t.tables && tableNumber < t.tableCount ? &t.tables[tableNumber] : nullptr;
}

// The row when it is one of the table's rows (free rows past the row count
// are never read).
const NameTableItem* PathRow(const SummaryTable* table, int32_t row) {
    if (row < 0 || static_cast<uint32_t>(row) >= SummaryTable_RowCount(table)) return nullptr;
    return SummaryTable_Row(table, row);
}

bool StepExists(const NameTableItem* item, int32_t step) {
    // The kind is checked before the count, so sub-entries of another kind are never taken for
    // steps.
    return item && item->subKind == SubEntryKind::PathSteps && step >= 0 &&
           static_cast<uint32_t>(step) < item->subCount;
}

void RenderPathWord(ReportRun* run, char* buffer, size_t size, const char* token, const char* sectionWord,
                    uint16_t tableNumber, int32_t row, int32_t step) {
    Put(buffer, size, "");
    size_t skip = std::strlen(sectionWord);
    // Only the length is compared, so the token must begin with sectionWord. "TopPathsHits" less 8
    // characters leaves "Hits"; a shorter token would put the pointer past its end.
    if (!run || !run->analysis || !token || std::strlen(token) < skip) return;
    RenderPathCell(run->analysis, buffer, size, tableNumber, row, step, ColumnWordCode(token + skip),
                   run->statusCallback);
}

}  // namespace

void RenderPathCell(AnalysisContext* context, char* buffer, size_t size, uint16_t tableNumber, int32_t row,
                    int32_t step, int32_t column, void* status) {
    Put(buffer, size, "");
    // The table number is checked here because EndChapter uses it as an index into the
    // descriptors.
    if (!buffer || size == 0 || tableNumber >= kReportTableCount) return;
    switch (column) {
        case kColBeginChapter: Put(buffer, size, "%%BookMarkChapter%%"); return;
        case kColEndChapter:
            Put(buffer, size, TheReportTableDescriptors()[tableNumber].empty == 1 ? "%%RemoveChapter%%" : "%%Keep%%");
            return;
        case kColEndSection: {
            // A path section without a path is removed; the paths analysis
            // marks no table as holding rows, so the rows themselves decide.
            const SummaryTable* table = TableOf(context, tableNumber);
            Put(buffer, size, PathRow(table, 0) ? "%%Keep%%" : "%%Remove%%");
            return;
        }
        default: break;
    }
    const SummaryTable* table = TableOf(context, tableNumber);
    const NameTableItem* item = PathRow(table, row);
    if (!item) return;
    // Answered before StepExists, so that a row without steps still shows its name on step 0.
    if (column == kColMainEntry) {
        if (step == 0) PathTable_MainEntryText(table, row, buffer, size);
        return;
    }
    if (!StepExists(item, step)) return;
    switch (column) {
        case kColSubEntry: {
            std::string steps(SubEntries(item)[step]->name ? SubEntries(item)[step]->name : "");
            // A step without text skips the build and leaves the cell empty.
            if (!steps.empty()) PathText_Build(context, steps.c_str(), buffer, size, &FetchTitleOfRow, status);
            return;
        }
        case kColHits: PathTable_SubEntryHitsText(table, row, step, buffer, size); return;
        case kColUsers: PathTable_SubEntryUsersText(table, row, step, buffer, size); return;
        case kColPercentOfTotal: PathTable_SubEntryPercentText(table, row, step, buffer, size); return;
        default: return;
    }
}

void PathsTokenRenderer(ReportRun* run, char* buffer, size_t size, const char* token, int32_t, int32_t row,
                        int32_t step) {
    RenderPathWord(run, buffer, size, token, "TopPaths", TopPaths, row, step);
}

void ReversePathsTokenRenderer(ReportRun* run, char* buffer, size_t size, const char* token, int32_t, int32_t row,
                               int32_t step) {
    // The whole word is needed here, since its length decides where the column word begins.
    RenderPathWord(run, buffer, size, token, "TopReversePaths", TopReversePaths, row, step);
}

ZAN_NAMESPACE_END
