// The exported single table (include/zanthor/ReportTables.h), in both
// engines: names counted as hits into a table with the cache and top list of
// the analysis, and its rows and index read back. The web engine adds the
// stored form, the streaming-media engine the sort of the report's keys. No
// exception leaves an export.
#include <new>
#include <vector>

#include "analysis/NameTableItem.h"
#include "analysis/ReportTableHandle.h"
#include "analysis/SummaryTable.h"
#include "qv/ExportGuard.h"
#include "zanthor/ReportTables.h"

// Gives null when the table cannot be allocated. The cast fixes the type of the fallback value.
ZanReportTable* ZAN_ReportTable_New(uint32_t cacheSeconds, uint32_t topLimit) {
    return qv::Guarded(static_cast<ZanReportTable*>(nullptr), [&] {
        ZanReportTable* table = new ZanReportTable;
        table->cacheSeconds = cacheSeconds;
        table->topLimit = topLimit;
        return table;
    });
}

// Returns the row's number counted from 1, so that 0 can mean a null argument, a failure or no
// row; the row itself is items[found - 1]. The handle's own cache time and top limit apply to each
// call.
uint32_t ZAN_ReportTable_CountHit(ZanReportTable* table, const char* name, uint32_t time) {
    if (!table || !name) return 0;
    return qv::Guarded(0, [&] {
        uint32_t found = zan::SummaryTable_FindOrAdd(zan::kTableModeRows, nullptr, nullptr, &table->table, name,
                                                     nullptr, time, table->cacheSeconds, 0, table->topLimit);
        if (found) zan::NameTableItem_CountHit(table->table.items[found - 1], 0);
        return found;
    });
}

uint32_t ZAN_ReportTable_Rows(const ZanReportTable* table) {
    return qv::Guarded(0u, [&] { return table ? static_cast<uint32_t>(table->table.items.size()) : 0u; });
}

uint32_t ZAN_ReportTable_IndexCount(const ZanReportTable* table) {
    return qv::Guarded(0u, [&] { return table ? table->table.count : 0u; });
}

// Returns 1 when `out` was filled. For a null table, a missing row or a null `out` it returns 0
// before anything is written.
int32_t ZAN_ReportTable_GetRow(const ZanReportTable* table, uint32_t row, ZanTableRow* out) {
    return qv::Guarded(0, [&] {
        const zan::NameTableItem* item = table ? zan::SummaryTable_Row(&table->table, row) : nullptr;
        if (!item || !out) return 0;
        out->name = item->name;
        out->hits = item->hits;
        out->visits = item->visits;
        out->flags = item->flags;
        out->lastUse = item->lastUse;
        using List = zan::NameTableItem::List;
        // The first test that holds decides, so the order matters: a closed row that also has
        // isTop set is reported as closed, and the row of the others comes before everything else.
        out->state = item->isOther                  ? ZAN_TABLE_ROW_OTHERS
                     : item->list == List::Closed   ? ZAN_TABLE_ROW_CLOSED
                     : item->isFree                 ? ZAN_TABLE_ROW_FREE
                     : item->isTop                  ? ZAN_TABLE_ROW_TOP
                                                    : ZAN_TABLE_ROW_LIVE;
        return 1;
    });
}

// Translates a place in the sorted index into the entry stored there. -1 stands for a null table,
// an absent index, a position past its end or a failure.
int32_t ZAN_ReportTable_IndexEntry(const ZanReportTable* table, uint32_t position) {
    if (!table) return -1;
    return qv::Guarded(-1, [&] {
        const std::vector<int32_t>* index = zan::SummaryTable_SortedIndex(&table->table);
        return index && position < index->size() ? (*index)[position] : -1;
    });
}

// A null handle is allowed, since deleting null does nothing.
void ZAN_ReportTable_Free(ZanReportTable* table) {
    qv::Guarded([&] { delete table; });
}
