// Where a profile's results database lies: its folder (the profile's
// FleetbaseRepository when set, else "<name>.dat" in the data-files folder)
// and inside it one folder per period kind; the engine keeps its periods in
// "daily". The period index master.dat, its time-range cache master_dat.qvc
// and the period files "%08x.dat" with their "%08x.roi" companions lie in the
// daily folder.
//
// Paths use '/'; a stored FleetbaseRepository may use '\'. Folder texts here
// do not end with a separator.
#pragma once

#include <string>

#include "foundation/Flavor.h"
#include "zanthor/AnalysisProfile.h"

ZAN_NAMESPACE_BEGIN

inline constexpr int kDailyPeriods = 0;
inline constexpr const char* kMasterFileName = "master.dat";
inline constexpr const char* kTimeRangeCacheName = "master_dat.qvc";

// "daily", "weekly", "monthly", "quartrly", "yearly" for kinds 0 to 4, else
// null.
const char* PeriodKindName(int kind);

// The database folder of the profile, or "" when it has none: a profile
// without a name, or whose name is not a plain file name, gets no default
// folder.
std::string FleetbaseFolder(const AnalysisProfile& profile);
// The folder of one period kind ("" when the database has no folder or the
// kind is unknown).
std::string FleetbaseKindFolder(const AnalysisProfile& profile, int kind);

// "<folder>/<name>".
std::string PathIn(const std::string& folder, const std::string& name);

// The companion of a period file: the text after the last '.' replaced by
// "roi"; "" when the path's name has no '.'.
std::string CompanionFilePath(const std::string& periodFilePath);

ZAN_NAMESPACE_END
