#include "resultsdb/FleetbaseTimeRange.h"

ZAN_NAMESPACE_BEGIN

// The results database does not keep periods yet, so no profile has stored
// records: the span is empty and the logs alone give the profile's times.
void GetFleetbaseTimeRange(AnalysisProfile* profile) {
    if (!profile) return;
    profile->FleetbaseFirstTime = 0;
    profile->FleetbaseLastTime = 0;
}

ZAN_NAMESPACE_END
