// A data set read back like a log: the reader that Warehouse_OpenLogfile
// gives and the other reading exports take.
//
// Every reader has its own two connections (one for the rows, one for the
// names of ids), its own dialect, its own id caches and its own buffers:
// readers open at the same time, and an import running beside them, never
// touch each other's state.
//
// Positions count the hits of the selected time range in the order of their
// id, from 0; the row count is the number of those hits (COUNT(*) when the
// range was selected). Times are handed over as local seconds since 1970.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "warehouse/DbConnection.h"
#include "warehouse/DriverDetection.h"
#include "warehouse/HitPages.h"
#include "warehouse/IdNameCache.h"
#include "warehouse/LocalTime.h"
#include "zanthor/Warehouse.h"

namespace warehouse {

// What a reader keeps beside its public fields.
struct ReaderState {
    DbConnection rows;    // the hit rows
    DbConnection lookup;  // counts and the names of ids
    DriverKind kind = DriverKind::Unknown;
    std::unique_ptr<HitPages> pages;
    std::array<IdNameCache, kDimensionCount> names;
    // The name statement of each dimension, prepared on first use.
    struct NameStatement;
    std::array<std::unique_ptr<NameStatement>, kDimensionCount> nameStatements;
    LocalTime localTime;
    unsigned nameReads = 0;  // name statements run (for tests and benchmarks)
    unsigned pagesNamed = 0;  // the page whose names were read ahead (by its number)

    ReaderState();
    ~ReaderState();
};

// The name of a dimension's id for a record field of `width` bytes: from the
// reader's cache, else read from the dimension table and kept. An id the
// table lacks reads "?", an empty name "-"; a failed read is traced (with
// the driver's message) and reads "-". Not kept when not read.
std::string LookupDimensionName(ReaderState& state, const std::string& dataSet, size_t dimension, uint32_t id,
                                size_t width);

// Reads the names of a page's ids that the caches lack, one statement per
// dimension, so that reading the page's records runs no statement.
void ReadPageNames(ReaderState& state, const std::string& dataSet, const std::vector<HitValues>& page);

// The universal bounds of a range of local times; both 0: all hits.
HitRange RangeOfLocalTimes(uint32_t starting, uint32_t ending);

// Writes the combined-log line of a record (and the zone offset of its
// time, in seconds) into a text: host, "-", user, the time in brackets, the
// request, status, size, referrer and agent, ended by CR LF. Empty or "-"
// texts stand as "-"; a query follows the path after "?".
std::string CombinedLogLine(const WarehouseRecord& record, int64_t zoneOffset);

}  // namespace warehouse

// The reader of the C interface.
struct WarehouseReader {
    uint64_t rowCount = 0;   // hits selected
    uint32_t firstTime = 0;  // earliest and latest hit of the data set, local seconds
    uint32_t lastTime = 0;
    uint64_t position = 0;
    char dataSet[260] = {};
    warehouse::ReaderState state;
};
