// The time span that a profile's results database holds, as the log scan
// and the fast refresh of a profile combine it with the span of its logs.
#pragma once

#include "foundation/Flavor.h"
#include "zanthor/AnalysisProfile.h"

ZAN_NAMESPACE_BEGIN

// Sets the profile's FleetbaseFirstTime and FleetbaseLastTime to the first
// and last record time stored in its results database (0 and 0 when it has
// none). Null is ignored.
void GetFleetbaseTimeRange(AnalysisProfile* profile);

ZAN_NAMESPACE_END
