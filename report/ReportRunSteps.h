// The steps of a report run's creation, summary and close that belong to
// other parts of report generation: the characterization options, the report
// definition file handed to the report script, the token state of the
// Joinwell columns, the page-title cache and the characterization page. Each
// is called at its place in the run (webreport/ReportRunControl.h,
// webreport/Summary.h) and answers as stated while its part does not exist:
// the run then has no characterization and no title cache.
#pragma once

#include <cstdint>

#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;

// Reads the characterization words of the run's style name (report/
// CharacterizeStats.h) and starts or stops the statistics.
void Characterize_ParseOptions(ReportRun* run);

// Writes the report definition the report script reads (title, style,
// output path, language, content list, help cards, profile;
// report/ReportDefinition.h). 1 written; 0 when chapters.txt cannot be read
// or the file cannot be written.
int WriteWctFile(ReportRun* run, const char* title, int32_t helpCards);
// Removes the report definition of the process.
void RemoveWctFile(ReportRun* run);

// Clears the Joinwell row state of the run: both joins' current and next
// rows to 0, their fetched texts empty.
void ReportRun_ClearTokenState(ReportRun* run);
// The report is over: the Joinwell look-ups close their statements and
// connections (report/Joinwell.h), so that the next report uses its own
// profile's data sources.
void ReportRun_ReleaseTokenState(ReportRun* run);

// The page-title cache (pagetitles/TitleCache.h): written back to
// "title.wdb" and freed, then loaded with the module INI's size and
// lifespan.
void SaveTitleCache();
void LoadTitleCache();

// Writes the characterization page (webreport/CharacterizePage.h) and the
// parameter file when the run characterizes, empties the statistics and
// ends the mode. 1 when the page replaces the report (characterize-only
// mode, also when the page could not be written: the user was told); 0 when
// the report is to follow or characterization is off.
int WriteCharacterizationReport(ReportRun* run, AnalysisContext* context);

ZAN_NAMESPACE_END
