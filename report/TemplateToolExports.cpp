// The exported template tools (include/zanthor/ReportTemplates.h).
#include "qv/ExportGuard.h"
#include "report/TemplateTools.h"
#include "zanthor/ReportTemplates.h"

// Both exports cast the host's opaque run pointer to the engine's type and turn the tool's bool
// into 1 or 0, with 0 also handed to the guard.
int32_t TrimSections(const char* outputPath, ZanReportRun* run, const char* templateName) {
    return qv::Guarded(0, [&] {
        return zan::TrimTemplateSections(outputPath, reinterpret_cast<const zan::ReportRun*>(run), templateName) ? 1
                                                                                                                 : 0;
    });
}

// Rewrites path in place; a null run loads no language, so the table already loaded answers, and a
// null mapName looks names up unchanged.
int32_t ReplaceLanguageVar(const char* path, ZanReportRun* run, ZAN_LanguageNameFn mapName) {
    return qv::Guarded(0, [&] {
        return zan::ReplaceTemplateLanguageStrings(path, reinterpret_cast<zan::ReportRun*>(run), mapName) ? 1 : 0;
    });
}
