// The incremental update of a profile's results database, as far as it goes
// without a report run: it opens the database for the profile's log span,
// holds the index's lock for its whole length, and finds the current period.
// Analysing that period's new log records needs the report run, which this
// engine does not make yet: the update ends there with
// REALTIME_UPDATE_NO_DATABASE.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"
#include "zanthor/AnalysisProfile.h"

ZAN_NAMESPACE_BEGIN

// Results (zanthor/ProfileSet.h): REALTIME_UPDATE_NO_DATABASE (5) when the
// log span is unknown, the database cannot be opened or the period cannot be
// analysed; REALTIME_UPDATE_NO_PERIOD (2) when no period is current;
// REALTIME_UPDATE_IN_USE (11) when another holds the index locked (the user
// is told through the host's error display). *done receives 1 in each case
// (the host need not call again). The database use taken here is closed.
int32_t UpdateRealtimeDatabase(AnalysisProfile* profile, void* hostObject, int32_t* done);

ZAN_NAMESPACE_END
