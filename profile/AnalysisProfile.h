// The analysis profile record inside the engine: its new-record values, deep
// copies and release. The record and the exported functions are declared in
// include/zanthor/AnalysisProfile.h; folder and file names are in
// profile/AnalysisProfileFiles.h, the join tables in profile/Joinwell.h.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/Flavor.h"
#include "zanthor/AnalysisProfile.h"

ZAN_NAMESPACE_BEGIN

// The Spare2 word of a new record's time stamps.
inline constexpr uint16_t kNewTimeStampSpare2 = 33;
// LogSourceFlags of a new record.
inline constexpr uint16_t kNewLogSourceFlags = 1;

struct ProfileDeleter {
    void operator()(AnalysisProfile* profile) const { AnalysisProfile_Free(profile); }
};
// Owns a whole profile record.
using ProfilePtr = std::unique_ptr<AnalysisProfile, ProfileDeleter>;

ZAN_NAMESPACE_END
