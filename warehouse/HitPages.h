// The hit rows of a data set read back by position, a key page at a time.
//
// The rows of a selected time range are taken in the order of their id:
// a page is "WHERE id > <id> ... ORDER BY id" with a fixed number of rows,
// so that reading the next position costs no statement until a page's end.
// The id before every page read is kept against its position (the window
// from position to id), so that a jump to another position starts from the
// nearest such key at or below it and skips only the rows between.
//
// Columns are chosen by name; the stored time is universal (a timestamp in
// PostgreSQL, seconds since 1970 in SQLite) and is given as seconds.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "warehouse/DbConnection.h"
#include "warehouse/DriverDetection.h"
#include "warehouse/ImportBatch.h"

namespace warehouse {

// Hits whose universal time lies in [from, to], or all of them.
struct HitRange {
    bool all = true;
    int64_t from = 0;
    int64_t to = 0;
};

// One hit row: the dimension ids in the dimensions' order (host, user,
// server, machine, method, url, query, protocol, referer, agent, cookie),
// the universal time, status and size.
struct HitValues {
    int64_t id = 0;
    uint32_t ids[kDimensionCount] = {};
    int64_t time = 0;
    int64_t status = 0;
    int64_t size = 0;
};

inline constexpr size_t kHitPageRows = 1024;

// The number of hits of a range, from COUNT(*); -1 when it cannot be read.
int64_t CountHits(const DbConnection& connection, DriverKind kind, const std::string& dataSet, const HitRange& range);

class HitPages {
public:
    // On an open connection of a known dialect; the data-set name has been
    // checked.
    HitPages(const DbConnection& connection, DriverKind kind, std::string dataSet);
    ~HitPages();
    HitPages(const HitPages&) = delete;
    HitPages& operator=(const HitPages&) = delete;

    // Chooses the range, forgetting the page and the keys; false (traced)
    // when the page statement cannot be prepared.
    bool Select(const HitRange& range);
    // The row at a position of the range, or null when there is none (a
    // failed page read is traced and counts as none).
    const HitValues* At(uint64_t position);

    // The rows of the page read last.
    const std::vector<HitValues>& page() const { return page_; }
    // Page statements run since Select (for tests and benchmarks).
    unsigned pageReads() const { return pageReads_; }

private:
    bool ReadPage(uint64_t position);

    struct Bound;
    const DbConnection& connection_;
    DriverKind kind_;
    std::string dataSet_;
    HitRange range_;
    std::unique_ptr<Bound> bound_;
    std::vector<HitValues> page_;
    uint64_t pageStart_ = 0;
    std::map<uint64_t, int64_t> keys_;  // position -> the id before it
    unsigned pageReads_ = 0;
};

}  // namespace warehouse
