#include "report/ReportRunSteps.h"

ZAN_NAMESPACE_BEGIN

int WriteWctFile(ReportRun*, const char*, int32_t) { return 1; }

void RemoveWctFile(ReportRun*) {}

void ReportRun_ClearTokenState(ReportRun*) {}

void SaveTitleCache() {}

void LoadTitleCache() {}

ZAN_NAMESPACE_END
