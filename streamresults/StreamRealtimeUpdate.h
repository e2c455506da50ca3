// The update of several profiles' results databases pass by pass
// (OLD_UpdateRealtime of zanthor/StreamResults.h). Host thread only.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/Engine.h"

ZAN_NAMESPACE_BEGIN

// The update of one profile's database (object is the profile's number).
using ProfileUpdateFn = int32_t (*)(AnalysisProfile* profile, void* object, int32_t* done);

// The passes (see the export), each profile's database updated by update
// (null: UpdateRealtimeDatabase of resultsdb/RealtimeUpdate.h; a test hands
// in its own); answers the first failing status, 0 when none failed.
int32_t UpdateProfilesPassByPass(uint16_t count, AnalysisProfile** profiles, ZAN_RealtimeProgressFn callback,
                                 ProfileUpdateFn update = nullptr);

// True for the statuses of an update that did not fail.
bool UpdateSucceeded(int32_t status);

ZAN_NAMESPACE_END
