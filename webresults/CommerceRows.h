// The commerce analysis in an ODBC results database: the rows of
// qvROIProductIDs and qvROIProductResults that hold a period's analysis set,
// and the qvROISession rows that hold an open visitor's state (layouts in
// docs/stored-files.md, "Periods in a data source"). The statements belong to
// the period being written or read (resultsdb/OdbcPeriodRows.h), inside its
// one transaction.
//
// Reading fills a qvROIStoredState (commerce/ROIStoredState.h), the same
// form a period file's "ROIv" block is taken apart into, so both forms are
// fitted to the current settings alike and give the same figures: the
// rows of a row's AllProducts cell (product key 0xFFFF) are written for
// readers of older databases but not read back, as AllProducts is derived
// from the product cells when the set is completed.
#pragma once

#include <cstdint>

#include "commerce/ROIAnalysis.h"
#include "commerce/ROIStoredState.h"
#include "foundation/Flavor.h"
#include "resultsdb/OdbcPeriodRows.h"

ZAN_NAMESPACE_BEGIN

// Product keys of the results rows besides ProfileIDs, and the row key of
// the no-campaign row.
inline constexpr int64_t kROIAllProductsKey = 0xFFFF;
inline constexpr int64_t kROINonQualifiedKey = 0xFFFE;
inline constexpr int64_t kROINoCampaignKey = 1;
// Types of the rows.
inline constexpr uint32_t kROIProductCountRow = 0;
inline constexpr uint32_t kROIProductIDRow = 1;
inline constexpr uint32_t kROIReferrerRows = 1;
inline constexpr uint32_t kROICampaignRows = 2;

// Writes the set's product ids (none when it has no product) and, for
// every slot, row and product cell with a count, its results row; a row's
// AllProducts sums and NonQualified count follow its cells. Slots of 0
// write nothing. The tables are built first when they are not. 1, or 0 at
// the first row that fails (or when the user cancelled).
int ROIAnalysis_WriteODBC(OdbcPeriodStatements& s, qvROIAnalysisSet* set);
// The period's rows as a stored state: true, or false when a select fails.
bool ROIStoredState_ReadODBC(OdbcPeriodStatements& s, qvROIStoredState* stored);
// ROIStoredState_ReadODBC and ROIStoredState_Apply: 1, or 0 when a select
// failed (the set unchanged) or memory ran out.
int ROIAnalysis_ReadODBC(OdbcPeriodStatements& s, qvROIAnalysisSet* set);

// Writes the state's 3 n rows (products in order, ranks 0 to 2) for the
// visitor row rowIndex. A state that knows its campaign only by position
// takes the ProfileID from the set (may be null). 1, or 0 at the first row
// that fails.
int ROIVisitor_WriteODBC(OdbcPeriodStatements& s, const qvROIAnalysisSet* set, uint32_t rowIndex,
                         const qvROIVisitorState* state);
// A new state from the visitor row's rows: campaign -2 (known by its
// ProfileID until it is closed); no rows give a state of no products. Null
// when the select fails or memory is short.
qvROIVisitorState* ROIVisitor_ReadODBC(OdbcPeriodStatements& s, uint32_t rowIndex);

ZAN_NAMESPACE_END
