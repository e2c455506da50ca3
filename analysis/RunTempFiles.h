// The temporary files of a report run: a file in the "Base/Images/" folder
// of the application folder (for the run's images) and one in the
// "Template/" folder of the main folder (for its working template). Each is
// created empty with mode 0600 and an exclusive create, so that no other run
// or process takes the same name; the folders are made when missing.
//
// Both engines keep the names in their context's tempPaths ([0] the image
// file, [1] the template file, [2] the run's output path) with the
// ownsTempFiles flag: the context that created the files removes them when
// it is freed with removal (ReleaseRunTempFiles); a context cloned from it
// only knows their names. The web engine names its files "HTM" and six
// characters chosen by the system, the streaming engine "TEMP0.HTM",
// "TEMP1.HTM", ... (the smallest number whose file it can create).
#pragma once

#include <string>

#include "analysis/AnalysisContextBase.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Removes the image and template files when owns is set, then clears the
// flag and both names. The one rule of ownership of both engines.
void ReleaseRunTempFiles(std::array<std::string, 3>* paths, bool* owns);

// A new empty file "HTMxxxxxx" in folder (made when missing); its path, or
// empty when it cannot be made.
std::string CreateTempFileIn(const std::string& folder);

// A new empty file "TEMPn.HTM" in folder (made when missing), n the smallest
// number from 0 up whose file could be created exclusively (a file that
// exists, or that another process creates first, is passed over); its path,
// or empty when none can be made.
std::string ClaimNumberedTempFile(const std::string& folder);

// Creates the two files into the context's tempPaths[0] and [1] (a file
// that cannot be made leaves its path empty; the run goes on without it),
// and makes the context their owner: the web engine's names.
void CreateRunTempFiles(const ReportRun& run, AnalysisContextBase* context);

// ReleaseRunTempFiles on the context's files.
void RemoveRunTempFiles(AnalysisContextBase* context);

ZAN_NAMESPACE_END
