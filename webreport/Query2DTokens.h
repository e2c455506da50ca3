// The two-parameter token family (Query2D) of a report run: the query
// profiles of the run and their two-parameter tables (customanalysis/
// QueryPairTables.h). The dispatcher hands the whole parsed call through
// the renderer hooks of report/TokenRenderers.h; the walk pops one record
// per level from the front (record 0, the family word) towards the token
// word. A walk that meets a missing object (no query analysis, a profile,
// parameter, table, row or value past the end, an unexpected word, a
// counter above 2) answers the empty text.
//
// Calls of a template:
//   Count {Query2D:0}                           the number of tables
//   Name {Profile_N:p;Query2D:0}                profile p's name (also
//                                               PageName, ParamCount, Count)
//   Label[k] {Param_N:0;Profile_N:p;Query2D:0}  parameter k's display name
//   Count {Table_N:t;Query2D:0}                 the rows of table t
//   Label[r] {Table_N:t;Query2D:0}              row r's value
//   Column_N[c] {Total:0;Table_N:t;Query2D:0}   counter c of the table
//   Column_N[c] {Sum:s;Table_N:t;Query2D:0}     of its first s rows (0: all)
//   Column_N[c] {Row_N:v;Row_N:r;Table_N:t;Query2D:0}
//                                               of value v of row r
// Counters: 0 hits, 1 visits, 2 first-time visitors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/ReportRun.h"
#include "customanalysis/QueryPairTables.h"
#include "foundation/Flavor.h"
#include "report/ReportTokenList.h"

ZAN_NAMESPACE_BEGIN

namespace families {

void RenderQuery2DToken(ReportTokenList& list, char* buffer, size_t size, ReportRun* run);
// The rest of a call at a two-parameter table (rows) or at one of its rows
// (values): 1 when an answer was written, 0 otherwise.
int QueryPairTable_Evaluate(const QueryPairTable* table, char* buffer, size_t size, ReportTokenList& list);
int QueryPairRow_Evaluate(const QueryPairRow* row, char* buffer, size_t size, ReportTokenList& list);
// "%d" of counter c (0 hits, 1 visits, 2 first-time visitors) of a cell;
// false, nothing written, for another c.
bool QueryPairCounts_Format(const QueryCountCell& cell, char* buffer, size_t size, int32_t c);

}  // namespace families

ZAN_NAMESPACE_END
