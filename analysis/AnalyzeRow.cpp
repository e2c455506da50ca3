/*
 * Turns a row of a report table into the flat record the counted-run exports hand out, with the
 * row's place in the table reduced to one state code.
 */
#include "analysis/AnalyzeRow.h"

#include "analysis/NameTableItem.h"
#include "zanthor/AnalyzeRun.h"

ZAN_NAMESPACE_BEGIN

int32_t AnalyzeRowState(const NameTableItem& row) {
    using List = NameTableItem::List;
    // Tested before the list, so the others row is reported as such whichever list holds it.
    if (row.isOther) return ZAN_RUN_ROW_OTHERS;
    switch (row.list) {
        case List::Top: return ZAN_RUN_ROW_TOP;
        case List::Free: return ZAN_RUN_ROW_FREE;
        case List::Closed: return ZAN_RUN_ROW_CLOSED;
        default: return row.isFree ? ZAN_RUN_ROW_FREE : ZAN_RUN_ROW_LIVE;
    }
}

int32_t CopyAnalyzeRow(const SummaryTable* table, uint32_t row, ZanAnalyzeRow* out) {
    const NameTableItem* item = table ? SummaryTable_Row(table, row) : nullptr;
    if (!item) return 0;
    out->Name = item->name;
    out->Hits = item->hits;
    out->Visits = item->visits;
    out->Bytes = item->bytes;
    out->Flags = item->flags;
    out->State = AnalyzeRowState(*item);
    return 1;
}

ZAN_NAMESPACE_END
