// The sort of the exported single table by the report's keys
// (include/zanthor/ReportTables.h): the streaming-media engine only. No
// exception leaves an export.
#include "analysis/ReportTableHandle.h"
#include "qv/ExportGuard.h"
#include "streamanalysis/StreamTableSorting.h"
#include "zanthor/ReportTables.h"

int32_t ZAN_ReportTable_Sort(ZanReportTable* table, int32_t key) {
    if (!table || key < 0 || key > 12 || key == 4) return 0;
    return qv::Guarded(0, [&] {
        zan::SortTableByKey(&table->table, key);
        return 1;
    });
}
