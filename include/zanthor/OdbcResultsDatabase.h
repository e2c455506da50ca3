/* The results database of a profile kept in an ODBC data source: a profile
 * with FleetbaseFlag 2 (PROFILE_FLEETBASE_ODBC) keeps its analysed days in
 * 20 tables of the data source its ODBCFleetbase connection text names (one
 * row of QVLogMasterTable per UTC day is its period index). The host
 * creates the tables before the first update, may ask whether they are
 * there, and drops them with the database.
 *
 * Failures are shown through the host's error display titled "ODBC Error"
 * (the operation, the SQL state and the driver's message; never the
 * connection text, which may hold a password). Every call is made on the
 * host's thread. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/AnalysisProfile.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Creates the tables and their indexes in the profile's data source.
 * Answers 1 when every table was created now; 0 when the first table was
 * there already (nothing is created then), or on a failure (ODBC cannot be
 * loaded, the data source cannot be reached or refuses a table). */
QV_API int32_t ZAN_CreateODBCTables(AnalysisProfile* profile);

/* Answers 1 when the profile's data source has the results tables (its
 * catalog lists the master table), else 0. Asking creates nothing. */
QV_API int32_t ZAN_DoODBCTablesExist(AnalysisProfile* profile);

/* The same question with a third answer: 1 the data source has the results
 * tables, 0 it has not, -1 it cannot tell (ODBC cannot be loaded, or the
 * data source cannot be reached or refuses the catalog query; the driver's
 * error has been shown). Asking creates nothing. */
QV_API int32_t ZAN_ODBCTablesState(AnalysisProfile* profile);

/* Drops every results table of the profile's data source; nothing for a
 * profile with FleetbaseFlag 0 or one that keeps its database in files. */
QV_API void ZAN_DeleteODBCDatabase(AnalysisProfile* profile);

#ifdef __cplusplus
}
#endif
