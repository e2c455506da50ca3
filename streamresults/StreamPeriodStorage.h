// The streaming-media engine's side of the results database's storage seam
// (resultsdb/PeriodStorage.h): a period of a database in files is the
// period file of the daily folder (streamresults/StreamPeriodFile.h); a period of a
// database in an ODBC data source is read and written by the data-source
// storage (streamresults/StreamOdbcPeriod.h).
//
// Host thread only, like the open database.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/FleetbasePeriod.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;

// The period-file reader of the storage seam (ReadFleetbasePeriod): the
// stream period file at path into the context (mode is not read: a stream
// period file keeps no companion).
int ReadStreamContextPeriod(const FleetbasePeriodEntry& entry, const std::string& path, AnalysisContext* context,
                            int mode);

// Fresh empty tables (the 66 and the visitor table) in the context, the
// ones it held released: false when memory runs out.
bool StreamFreshTables(AnalysisContext* context);

ZAN_NAMESPACE_END
