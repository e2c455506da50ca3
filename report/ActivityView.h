// The view buffers of a run's activity files (include/zanthor/ActivityView.h):
// which file the host views, and the moves between them. Each answer on a run
// without activity files, or for an index outside the files, is the
// "nothing" value named here, and nothing changes.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The viewed file's descriptor, reopened when closed; -1 when none.
int ActivityView_Descriptor(ReportRun* run);
// The viewed file's full path; empty when none.
std::string ActivityView_Path(ReportRun* run);
// Attaches value to the viewed file; nothing when none.
void ActivityView_Attach(ReportRun* run, int32_t value);
// The number of files (0 when none) and the viewed index (0 when none).
int32_t ActivityView_Count(ReportRun* run);
int32_t ActivityView_Viewed(ReportRun* run);
// File n's key, its label directly behind it; null when n is no file.
const char* ActivityView_Key(ReportRun* run, int32_t n);
// Views file n (reopened when closed): its attached value; 0 when n is no
// file (the viewed one stays).
int32_t ActivityView_Set(ReportRun* run, int32_t n);
// Views the previous (the last after 0) or next (0 after the last) file;
// its attached value, 0 when none.
int32_t ActivityView_Previous(ReportRun* run);
int32_t ActivityView_Next(ReportRun* run);

ZAN_NAMESPACE_END
