#include "report/ReportRunSteps.h"

#include "logsource/TitleCache.h"

ZAN_NAMESPACE_BEGIN

void Characterize_ParseOptions(ReportRun*) {}

int WriteWctFile(ReportRun*, const char*, int32_t) { return 1; }

void RemoveWctFile(ReportRun*) {}

void ReportRun_ClearTokenState(ReportRun*) {}

void SaveTitleCache() { SaveRunTitleCache(); }

void LoadTitleCache() { LoadRunTitleCache(); }

int WriteCharacterizationReport(ReportRun*, AnalysisContext*) { return 0; }

ZAN_NAMESPACE_END
