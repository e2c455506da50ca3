// The time span that a profile's results database holds, as the log scan
// and the fast refresh of a profile combine it with the span of its logs.
//
// The span is kept in the time-range cache master_dat.qvc beside the index
// (a configuration file: section "Default", keys ModTime, FirstRecordTime,
// LastRecordTime), which is trusted while master.dat keeps the modification
// time it had when the cache was written; otherwise the index is read again
// and the cache rewritten.
#pragma once

#include "foundation/Flavor.h"
#include "zanthor/AnalysisProfile.h"

ZAN_NAMESPACE_BEGIN

// Sets the profile's FleetbaseFirstTime and FleetbaseLastTime to the first
// and last record time stored in its results database: the start of the
// first period that holds anything, and the last second that any period
// holds (0 and 0 when it holds nothing, has no database, or the database
// cannot be opened). Opening the database makes its index cover the
// profile's log span (FirstRecordTime, LastRecordTime). Null is ignored.
void GetFleetbaseTimeRange(AnalysisProfile* profile);

ZAN_NAMESPACE_END
