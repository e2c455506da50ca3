// The query-pair tables in an ODBC results database: the rows of qv2DTable,
// qv2DLevel1, qv2DLevel2 and qv2DColData of one period (layouts in
// docs/stored-files.md, "Periods in a data source"). The statements belong
// to the period being written or read (resultsdb/OdbcPeriodRows.h).
//
// A table's id is its profile index when written; a row's and a cell's id
// are the pool indexes of their value texts in the writing process. On
// reading, each qv2DTable row is matched to the current profiles by page
// and parameter names (QueryPairProfile_Find): its rows are selected by the
// stored table id and land in the table of the profile found, so a period
// written before profiles were added, removed or reordered is read into the
// right tables.
#pragma once

#include <cstdint>

#include "customanalysis/QueryPairStore.h"
#include "foundation/Flavor.h"
#include "resultsdb/OdbcPeriodRows.h"

ZAN_NAMESPACE_BEGIN

// The qv2DColData rows of a cell, a row total or a table total: column
// indexes 0, 1 and 2 its counters (hits, visits, first-time visitors), 3 and
// 4 its visit id and first-time visitor id, the marks that let a visit going
// on in a later update count it once. An id of -1 has no row, and a day
// stored without ids reads them as -1.
inline constexpr uint32_t kQueryPairVisitIdColumn = 3;
inline constexpr uint32_t kQueryPairVisitorIdColumn = 4;

// The level-2 ids of a row total's and the table total's counters.
inline constexpr int32_t kQueryPairRowTotalId = -2;
inline constexpr int32_t kQueryPairTableTotalId = -1;

// Writes the tables' rows in ascending profile index. 1, or 0 when an
// argument is missing, a table's index names no profile, or a row fails.
int QueryPairTables_WriteODBC(OdbcPeriodStatements& s, const QueryPairTables* tables,
                              const qvQueryProfileList* profiles);
// Reads the stored table of one qv2DTable row into *read (keyed by the
// index of the current profile; replacing the counters of the same texts):
// 1, also when no current profile matches (the table is skipped); 0 when a
// select or fetch fails or a counter is missing.
int QueryPairTables_ReadODBCRow(OdbcPeriodStatements& s, const qvQueryProfileList* profiles, QueryPairTables* read,
                                uint32_t storedTableId, const char* page, const char* first, const char* second);

ZAN_NAMESPACE_END
