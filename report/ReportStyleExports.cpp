// The exported style reader (include/zanthor/ReportStyle.h).
#include "report/ReportStyle.h"
#include "qv/ExportGuard.h"
#include "zanthor/ReportStyle.h"

void ZAN_ReadReportStyle(const char* name, ReportStyle* out) {
    if (!out) return;
    // A null name is passed on as it is and reads as all defaults.
    qv::Guarded([&] {
        zan::ReadReportStyle(name, out);
    });
}
