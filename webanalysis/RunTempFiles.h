// The two temporary files of a report run: one in the "Base/Images/" folder
// of the application folder (for the run's images) and one in the
// "Template/" folder of the main folder (for its template text), both named
// "HTM" and six characters chosen by the system, created empty with mode
// 0600 so that no other run or process takes the same name. The folders are
// made when missing. The context that created them removes both when it is
// freed; a context cloned from it only knows their names. Web engine only.
#pragma once

#include <string>

#include "analysis/AnalysisContext.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Creates the two files into the context's tempPaths[0] and [1] (a file
// that cannot be made leaves its path empty; the run goes on without it),
// and makes the context their owner.
void CreateRunTempFiles(const ReportRun& run, AnalysisContext* context);

// Removes the two files when the context owns them, and forgets both names.
void RemoveRunTempFiles(AnalysisContext* context);

// A new empty file "HTMxxxxxx" in folder (made when missing); its path, or
// empty when it cannot be made.
std::string CreateTempFileIn(const std::string& folder);

ZAN_NAMESPACE_END
