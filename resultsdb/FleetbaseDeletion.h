// Deleting the results database of a profile (ZAN_DeleteRealtimeDatabase,
// and ZAN_DeleteSet with its delete-database flag).
//
// Only what the database owns goes: the period files "%08x.dat" (those the
// index names and any other of that form in the daily folder) with their
// "%08x.roi" companions, master.dat, a damaged index kept as
// master.dat.bad, the time-range cache master_dat.qvc and the temporary
// files of their rewrites. The daily folder and then the database folder are
// removed only when nothing else is left in them: FleetbaseRepository may
// name a folder that holds other files.
#pragma once

#include "foundation/Flavor.h"
#include "zanthor/AnalysisProfile.h"

ZAN_NAMESPACE_BEGIN

// Deletes the profile's results database when it has one (FleetbaseFlag not
// 0; a profile with FleetbaseFlag 0 changes nothing). An index that another
// holds locked (an update is running) is not deleted: the user is told
// through the host's error display. Answers true when no index is left
// afterwards. A database in an ODBC data source loses its tables (true when
// it could be opened); no file is touched then.
bool DeleteFleetbaseDatabase(AnalysisProfile* profile);

ZAN_NAMESPACE_END
