// Visits that go on across midnight in the two-parameter query tables.
//
// A visit counts a cell, its row total and its table once: the counting
// puts the ids of what it counted into the visitor row's key lists 16 and
// 17 (customanalysis/QueryPairTables.h). Those ids belong to the tables of
// one day. When a day hands its open visitors on to the next day's context
// (webanalysis/DayByDayAnalysis.h), the marks are carried over here: every
// cell and row total the visit counted (a cell or row whose visit or
// visitor id is in the visitor's list 17) is made in the next day's tables,
// keeping no counts, and given ids of that day; the next day's tree nodes
// and pattern entries of each such table give their table ids. The copy of
// the visitor gets these ids, so that its further hits count in hits only,
// as one pass over both days counts them.
//
// A day read back to go on with it holds the visits' marks of its cells
// (stored with them); the run's own tree ids and id counter are made to fit
// them (QueryAnalysis_GoOnWithStored).
//
// The cells made so keep zero counts until the visit (or another) hits them;
// they are stored and merged with the day like any cell, and the finish of
// the tables leaves the cells and rows without hits out of the report.
#pragma once

#include <vector>

#include "webanalysis/AnalysisContext.h"
#include "foundation/Flavor.h"
#include "webanalysis/DayByDayAnalysis.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;

// A stored day read back into a context that goes on counting (the update
// resuming the day): the engine's id counter goes past every id the day's
// tables and visitors hold, and each open visit takes the current tree's
// table ids of the tables it counted. True also without a query analysis or
// tree; false when memory ran out.
bool QueryAnalysis_GoOnWithStored(AnalysisContext* context);

// The hand-on hook: the marks of each (row of from, copy in to). True also
// when either context has no query analysis; false when memory ran out.
bool QueryAnalysis_HandOnVisitors(AnalysisContext* from, AnalysisContext* to,
                                  const std::vector<HandedVisitor>& visitors);

ZAN_NAMESPACE_END
