// The exported style reader (include/zanthor/ReportStyle.h).
#include "report/ReportStyle.h"
#include "zanthor/ReportStyle.h"

void ZAN_ReadReportStyle(const char* name, ReportStyle* out) {
    if (!out) return;
    try {
        zan::ReadReportStyle(name, out);
    } catch (...) {
        // The path could not be built: the record keeps what was read.
    }
}
