#include "report/ReportRunSteps.h"

#include "report/ReportDefinition.h"

ZAN_NAMESPACE_BEGIN

void Characterize_ParseOptions(ReportRun*) {}

int WriteWctFile(ReportRun* run, const char* title, int32_t helpCards) {
    return WriteWctDefinition(run, title, helpCards);
}

void RemoveWctFile(ReportRun*) { RemoveWctDefinition(); }

void ReportRun_ClearTokenState(ReportRun*) {}

void SaveTitleCache() {}

void LoadTitleCache() {}

int WriteCharacterizationReport(ReportRun*, AnalysisContext*) { return 0; }

ZAN_NAMESPACE_END
