// The rows of an import kept in memory and written in batches.
//
// Every text of a hit gets a provisional id from its dimension's cache; the
// hit is kept as a row of those ids. A batch writes the names whose database
// id is not known yet (an existing name is skipped by the insert), learns
// their database ids, and writes the buffered hits with those ids, all
// through prepared statements with bound values on the writing connection.
// Where the server reads a column of values as one array parameter
// (PostgreSQL), names and hits go in blocks bound as arrays, and new rows
// take their ids as a block from their table's sequence, so the ids of new
// names are known without reading them back. In SQLite, names go in blocks
// of one insert each; a block whose names were all new has the ids that
// follow the table's highest, any other block is read back.
// A hit is never written with id 0 for a text it has: a name whose id cannot
// be read back fails the batch.
//
// A cache that holds more than kCacheLimit names after a batch is emptied and
// its provisional ids start again at 1.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "warehouse/DbConnection.h"
#include "warehouse/DriverDetection.h"

namespace warehouse {

inline constexpr uint32_t kBatchRecords = 50000;
inline constexpr size_t kCacheLimit = 10000;
inline constexpr size_t kDimensionCount = 11;
// Hit rows per statement of the multi-row writer (14 values a row stay
// within the parameter limit of either dialect).
inline constexpr size_t kRowsPerInsert = 64;
// Hit rows per statement of the multi-row writer where the server takes a
// column of values as one array parameter (PostgreSQL): 14 arrays of at
// most 20 characters a value.
inline constexpr size_t kRowsPerArray = 10000;
// Dimension names per insert where each is a parameter of its own
// (SQLite): within the 999 parameters older SQLite libraries allow.
inline constexpr size_t kNamesPerInsert = 500;
// Dimension names per statement where they go as one array parameter
// (PostgreSQL): at most 2.6 MB (names are shorter than 256 bytes, each
// quoted and escaped).
inline constexpr size_t kNamesPerBlock = 5000;

struct RowValues;
class PreparedStatement;

struct CacheEntry {
    uint32_t provisional = 0;
    int64_t databaseId = 0;  // 0 until read back
};

// The names of one dimension, by text (byte for byte).
class DimensionCache {
public:
    // The text's provisional id; a new text gets the next one.
    uint32_t Assign(std::string_view text);
    // The database id of a provisional id; 0 when not known.
    int64_t Translate(uint32_t provisional) const;
    void Clear();
    size_t size() const { return names_.size(); }
    std::map<std::string, CacheEntry, std::less<>>& names() { return names_; }
    uint32_t lastProvisional() const { return last_; }

private:
    friend class ImportBatch;
    std::map<std::string, CacheEntry, std::less<>> names_;  // looked up by any text view
    std::vector<int64_t> translation_;  // by provisional id
    uint32_t last_ = 0;
};

// One buffered hit: provisional ids in the dimensions' order (host, user,
// server, machine, method, url, query, protocol, referer, agent, cookie).
struct HitRow {
    uint32_t ids[kDimensionCount] = {};
    uint32_t time = 0;  // UTC seconds
    int32_t status = 0;
    int64_t size = 0;
};

class ImportBatch {
public:
    void Reset();
    void Add(const HitRow& row) { rows_.push_back(row); }
    DimensionCache& cache(size_t dimension) { return caches_[dimension]; }
    size_t bufferedRows() const { return rows_.size(); }

    // Writes the names and the buffered rows on the connection (inside its
    // open transaction) and empties the row list; multiRow writes the rows
    // kRowsPerInsert at a time, or kRowsPerArray at a time as columns of
    // arrays where the server reads arrays. False, traced, on the first
    // failure: the caller rolls the transaction back.
    bool Flush(const DbConnection& writer, DriverKind kind, const std::string& dataSet, bool multiRow);

private:
    bool WriteNames(const DbConnection& writer, DriverKind kind, const std::string& dataSet, size_t dimension);
    bool WriteNameBlocks(const DbConnection& writer, const std::string& dataSet, size_t dimension);
    static int64_t FindNameId(const DbConnection& writer, PreparedStatement& find);
    static int64_t ReserveIds(const DbConnection& writer, const std::string& table, size_t count);
    bool WriteRows(const DbConnection& writer, DriverKind kind, const std::string& dataSet, bool multiRow);
    bool WriteRowArrays(const DbConnection& writer, const std::string& dataSet);
    bool FillRow(const HitRow& row, RowValues& values) const;

    DimensionCache caches_[kDimensionCount];
    std::vector<HitRow> rows_;
};

// The number a status or size text holds as atoi reads it (leading blanks,
// an optional sign, the leading digits; 0 without digits), saturated.
int64_t LeadingNumber(const char* text);

}  // namespace warehouse
