// The page style of a run (the ReportStyle record of include/zanthor/
// ReportStyle.h): read from the style's section of "style.ini" in the
// application folder when the run is created, handed to the report script by
// the style tokens; its sort key orders the tables. The keys and defaults are
// listed in the record's header.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"
#include "zanthor/ReportStyle.h"

ZAN_NAMESPACE_BEGIN

struct ReportRun;

// The style file of the process's engine: the application folder and
// "style.ini".
std::string StyleFilePath();

// Fills every field of *style from section styleName of the style file (null
// and the empty name read as a section that does not exist: all defaults).
void ReadReportStyle(const char* styleName, ReportStyle* style);

// The page style of the run: its style's fields as ReadReportStyle reads
// them, read once, at the run's first call, and kept with the run.
const ReportStyle& RunReportStyle(const ReportRun& run);

// "Sort By" of a style with the default 0: the sort key the summary applies
// before the final sort of the tables.
int32_t ReadReportStyleSortKey(const char* styleName);

ZAN_NAMESPACE_END
