// The exported report-definition helpers (include/zanthor/
// ReportDefinition.h).
#include "foundation/StringHelpers.h"
#include "qv/ExportGuard.h"
#include "report/ReportDefinition.h"
#include "zanthor/ReportDefinition.h"

// The caller's buffer must hold WCT_PATH_SIZE bytes; a null path is ignored.
void wct_GetWctFilePath(char* path) {
    if (!path) return;
    qv::Guarded([&] { zan::CopyCut(path, WCT_PATH_SIZE, zan::WctFilePath()); });
}

// The buffer out must hold kChapterTextSize (128) bytes. If either pointer is null, out stays
// untouched.
void ConvertWctSectionName(const char* element, char* out) {
    if (!element || !out) return;
    qv::Guarded([&] { zan::CopyCut(out, zan::kChapterTextSize, zan::ConvertWctSectionName(element)); });
}
