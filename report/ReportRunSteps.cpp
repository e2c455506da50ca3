/*
 * Hands each step of a run on to the report definition, Joinwell or title cache functions. Only
 * the clearing of the row state changes the run directly here, and it accepts a null run.
 */
#include "report/ReportRunSteps.h"

#include "pagetitles/TitleCache.h"
#include "report/Joinwell.h"
#include "report/ReportDefinition.h"

ZAN_NAMESPACE_BEGIN

int WriteWctFile(ReportRun* run, const char* title, int32_t helpCards) {
    return WriteWctDefinition(run, title, helpCards);
}

void RemoveWctFile(ReportRun*) { RemoveWctDefinition(); }

void ReportRun_ClearTokenState(ReportRun* run) {
    if (run) run->joinwell = JoinwellRowState{};
}

void ReportRun_ReleaseTokenState(ReportRun*) { Joinwell_Release(); }

void SaveTitleCache() { SaveRunTitleCache(); }

void LoadTitleCache() { LoadRunTitleCache(); }

ZAN_NAMESPACE_END
