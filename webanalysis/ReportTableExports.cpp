// The exported report-table functions (include/zanthor/ReportTables.h). The
// web engine only. No exception leaves an export.
#include "foundation/Flavor.h"

#include "analysis/MaxTableSizes.h"
#include "analysis/ReportTableDescriptors.h"
#include "qv/ExportGuard.h"
#include "zanthor/ReportTables.h"

// The range checks below use the public constant, and this stops the build when it differs from
// the internal table count.
static_assert(ZAN_REPORT_TABLE_COUNT == zan::kReportTableCount);

int32_t MaxTableSizes_GetLimit(int32_t table) {
    // The test for negatives must come before the cast to unsigned, which would turn -1 into
    // 4294967295.
    if (table < 0 || table >= ZAN_REPORT_TABLE_COUNT) return zan::kNoTableLimit;
    return qv::Guarded(zan::kNoTableLimit, [&] {
        return zan::MaxTableSizes_ReadLimit(static_cast<uint32_t>(table));
    });
}

int32_t MaxTableSizes_SetLimit(int32_t table, int32_t limit) {
    if (table < 0 || table >= ZAN_REPORT_TABLE_COUNT) return 0;
    return qv::Guarded(0, [&] {
        return zan::MaxTableSizes_WriteLimit(static_cast<uint32_t>(table), limit);
    });
}

const char* ZAN_GetReportTableName(int32_t table) {
    // Zero and above go on to ReportTableName; a negative number ends here with null, before the
    // cast could make it huge.
    if (table < 0) return nullptr;
    return qv::Guarded(static_cast<const char*>(nullptr), [&] { return zan::ReportTableName(static_cast<uint32_t>(table)); });
}
