// The streaming-media engine's result tables in an ODBC data source: the
// thirteen QVStream* tables, in the order they are created, tested and
// dropped (the registry of resultsdb/OdbcAccess.h for this engine), and
// the values their rows hold besides counts. docs/stored-files.md ("Stream
// periods in a data source") lists every column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Flavor.h"
#include "resultsdb/OdbcAccess.h"

ZAN_NAMESPACE_BEGIN

// The thirteen tables (the library gives them to the engine as its table
// set, OdbcTableSet).
const std::vector<OdbcTable>& StreamODBCTableRegistry();

// Registry indices of the stream tables.
enum StreamOdbcTableIndex : size_t {
    kStreamOdbcMasterTable = 0,
    kStreamOdbcTemplateTable = 1,
    kStreamOdbcSummaryTable = 2,
    kStreamOdbcNameTable = 3,
    kStreamOdbcTopNameTable = 4,
    kStreamOdbcDwordIntervalTable = 5,
    kStreamOdbcDoubleIntervalTable = 6,
    kStreamOdbcDwordLongIntervalTable = 7,
    kStreamOdbcSortIndexTable = 8,
    kStreamOdbcSearchEngine = 9,
    kStreamOdbcSearchKeyword = 10,
    kStreamOdbcServerCounts = 11,
    kStreamOdbcSubTable = 12,
    kStreamOdbcTableCount = 13,
};

// SummaryTableType of the visitor table's rows and of the TemplateTables
// block's arrays (whose qvArrayOrder is the same value).
inline constexpr uint32_t kStreamOdbcVisitorTable = 0x0FFFFFFF;
inline constexpr uint32_t kStreamOdbcBlockArrays = 0x0FFFFFFE;
// -1 of a list link or count: kOdbcStoredMinusOne (resultsdb/OdbcPeriodRows.h).

// DataType of the interval rows: 0..8 the block's nine counter arrays in
// block order; 9, 10 and 13 a row's per-slot hits, visits and buffer times;
// 11 the block's per-slot bytes; 12 a TopBandwidth row's per-slot bytes and
// the block's 32 kept 64-bit counts (both as decimal text).
inline constexpr int kStreamOdbcHitSlots = 9;
inline constexpr int kStreamOdbcVisitSlots = 10;
inline constexpr int kStreamOdbcBlockBytes = 11;
inline constexpr int kStreamOdbcWideValues = 12;
inline constexpr int kStreamOdbcBufferSlots = 13;

ZAN_NAMESPACE_END
