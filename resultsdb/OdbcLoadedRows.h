// Every row of one registry table for one period start, fetched at once: how
// both engines read a stored period back from a data source before they
// rebuild its tables.
//
// The values are kept by row and column: integers as 64-bit values, texts
// as strings (with, in the integer slot of a text column, 1 when it was
// NULL). An integer column holds a 32-bit unsigned value in a sound row:
// one outside that range marks the rows damaged (the caller decides what
// that means). Host's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/Flavor.h"
#include "resultsdb/OdbcAccess.h"

ZAN_NAMESPACE_BEGIN

class OdbcLoadedRows {
public:
    explicit OdbcLoadedRows(const OdbcTable& table);

    // The rows whose StartTime is start (and, when keyColumn is given, whose
    // keyColumn holds keyValue), each value bound as its own column; what an
    // earlier load fetched is dropped first. False when the select or a
    // fetch fails.
    bool Load(SQLHDBC connection, uint32_t start, const char* keyColumn = nullptr, int64_t keyValue = 0);
    // The same rows of StartTime start for a data source whose driver
    // copies and converts every value of a row on its own (SQLite: a text
    // and an allocation each): the integer columns are asked for as one
    // text of decimal numbers made by the data source's printf, which costs
    // the driver little more than one value, the text columns as they are.
    // NULL integers read as 0; a text that does not hold the row's numbers
    // marks the rows damaged.
    bool LoadPacked(SQLHDBC connection, uint32_t start);

    size_t rows() const { return rows_; }
    size_t columns() const { return columns_; }
    bool damaged() const { return damaged_; }
    // The column's index (the column count when the table has none of that
    // name); looked up once per name. The callers name their columns with
    // literals, asked for in the same order row after row: the name after
    // the last one found is tried first.
    size_t column(const char* name) const;
    int64_t Int(size_t row, size_t column) const { return ints_[row * columns_ + column]; }
    uint32_t U(size_t row, size_t column) const { return static_cast<uint32_t>(Int(row, column)); }
    // "" for NULL.
    const std::string& Text(size_t row, size_t column) const { return texts_[row * textColumns_ + textSlot_[column]]; }
    // A text column that is NULL.
    bool IsNull(size_t row, size_t column) const { return ints_[row * columns_ + column] != 0; }

    // The rows grouped by the value of an integer column.
    using Groups = std::unordered_map<int64_t, std::vector<uint32_t>>;
    Groups GroupBy(size_t column) const;
    // The rows grouped by the (32-bit) values of two integer columns, keyed
    // by PairKey.
    using PairGroups = std::unordered_map<uint64_t, std::vector<uint32_t>>;
    PairGroups GroupBy(const char* first, const char* second) const;
    static uint64_t PairKey(uint32_t a, uint32_t b) { return uint64_t{a} << 32 | b; }

private:
    void Clear();
    size_t Found(size_t at) const;

    const OdbcTable* table_;
    size_t columns_;
    size_t textColumns_ = 0;
    std::vector<size_t> textSlot_;  // a text column's place among the texts; SIZE_MAX for an integer column
    std::vector<int64_t> ints_;
    std::vector<std::string> texts_;
    size_t rows_ = 0;
    bool damaged_ = false;
    mutable std::vector<std::pair<const char*, size_t>> columnsAsked_;
    mutable size_t nextAsked_ = 0;
};

// The rows of a group, or none.
const std::vector<uint32_t>& OdbcRowGroup(const OdbcLoadedRows::Groups& groups, int64_t key);
const std::vector<uint32_t>& OdbcRowGroup(const OdbcLoadedRows::PairGroups& groups, uint32_t a, uint32_t b);

ZAN_NAMESPACE_END
