/*
 * Keeps one report page in the engine's state and clears its per-report fields for a new run,
 * leaving the style fields untouched.
 */
#include "streamanalysis/StreamReportPage.h"

#include "foundation/Engine.h"

ZAN_NAMESPACE_BEGIN

ReportPage& TheReportPage() { return TheEngine().State<ReportPage>(); }

void StartReportPage(const char* title) {
    ReportPage& page = TheReportPage();
    page.title = title ? title : "";
    page.producedFiles.clear();
    page.currentSection.clear();
    page.nextSection.clear();
    page.graphCounter = 0;
}

ZAN_NAMESPACE_END
