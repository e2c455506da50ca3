// The exported single-table functions (include/zanthor/ReportTables.h). The
// web engine only. No exception leaves an export.
#include "foundation/Flavor.h"

#include <new>
#include <string>
#include <vector>

#include "analysis/ReportTableDescriptors.h"
#include "webanalysis/StoredTables.h"
#include "analysis/SummaryTable.h"
#include "platform/fs/Path.h"
#include "qv/ExportGuard.h"
#include "zanthor/ReportTables.h"

struct ZanReportTable {
    zan::SummaryTable table;
    uint32_t cacheSeconds = 0;
    uint32_t topLimit = 0;
};

namespace {

// The table's rows carry no sub-entries: any number without a kind will do.
constexpr uint32_t kPlainTableNumber = zan::TopDocuments;

}  // namespace

ZanReportTable* ZAN_ReportTable_New(uint32_t cacheSeconds, uint32_t topLimit) {
    return qv::Guarded(static_cast<ZanReportTable*>(nullptr), [&] {
        ZanReportTable* table = new ZanReportTable;
        table->cacheSeconds = cacheSeconds;
        table->topLimit = topLimit;
        return table;
    });
}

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
    out->state = item->isOther                  ? ZAN_TABLE_ROW_OTHERS
                 : item->list == List::Closed   ? ZAN_TABLE_ROW_CLOSED
                 : item->isFree                 ? ZAN_TABLE_ROW_FREE
                 : item->isTop                  ? ZAN_TABLE_ROW_TOP
                                                : ZAN_TABLE_ROW_LIVE;
    return 1;
    });
}

int32_t ZAN_ReportTable_IndexEntry(const ZanReportTable* table, uint32_t position) {
    if (!table) return -1;
    return qv::Guarded(-1, [&] {
        const std::vector<int32_t>* index = zan::SummaryTable_SortedIndex(&table->table);
        return index && position < index->size() ? (*index)[position] : -1;
    });
}

int32_t ZAN_ReportTable_Save(const ZanReportTable* table, const char* path) {
    if (!table || !path) return 0;
    return qv::Guarded(0, [&] {
        // The reference of the table's header, then the table's block and
        // its header; no reference is ever 0.
        std::vector<uint8_t> image;
        zan::ByteWriter out(image);
        out.PutU32(0);
        uint32_t header;
        if (!zan::WriteStoredTable(out, 0, table->table, kPlainTableNumber, &header)) return 0;
        out.PatchU32(0, header);
        return qv::fs::WriteFileAtomic(path, std::string(image.begin(), image.end())) ? 1 : 0;
    });
}

ZanReportTable* ZAN_ReportTable_Load(const char* path, uint32_t cacheSeconds, uint32_t topLimit) {
    if (!path) return nullptr;
    return qv::Guarded(static_cast<ZanReportTable*>(nullptr), [&]() -> ZanReportTable* {
        std::string bytes;
        if (!qv::fs::ReadFile(path, &bytes)) return nullptr;
        zan::ByteReader image(bytes.data(), bytes.size());
        uint32_t header = 0;
        if (!image.ReadU32(&header) || header < 4) return nullptr;
        ZanReportTable* table = ZAN_ReportTable_New(cacheSeconds, topLimit);
        if (!table) return nullptr;
        if (!zan::ReadStoredTable(image, header, kPlainTableNumber, &table->table)) {
            delete table;
            return nullptr;
        }
        return table;
    });
}

void ZAN_ReportTable_Free(ZanReportTable* table) {
    qv::Guarded([&] { delete table; });
}
