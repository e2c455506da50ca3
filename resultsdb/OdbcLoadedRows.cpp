/*
 * Reads the rows of one registry table for one start time into flat arrays that are then addressed
 * by row and column. Load and LoadPacked are two ways to fill the same arrays: both clear them
 * first, run one select, and append one integer slot for each column and one string for each text
 * column of a fetched row. That fixed stride is what Int, U, Text and IsNull compute their
 * positions from, so a row must be appended whole even when its values are bad. Lookups by name
 * and the grouping functions work on the filled arrays and hold row numbers, which a later load
 * makes stale.
 */
#include "resultsdb/OdbcLoadedRows.h"

#include <charconv>
#include <cstdint>
#include <memory>

#include "resultsdb/OdbcPeriodRows.h"

ZAN_NAMESPACE_BEGIN

using qv::odbc::OdbcSucceeded;

namespace {

// Reads a decimal number written by the data source's printf at *at and
// the one space after it (none after the last): false, with *at left
// anywhere, when there is none.
bool ReadPackedNumber(const char*& at, const char* end, bool last, int64_t* value) {
    // from_chars skips no leading spaces and reports overflow as an error, so a doubled separator
    // or a number beyond 64 bits fails here. For "12 7" the first call leaves the position at the
    // 7, and the last call must stop exactly at the end.
    std::from_chars_result read = std::from_chars(at, end, *value);
    if (read.ec != std::errc() || read.ptr == at) return false;
    at = read.ptr;
    if (last) return at == end;
    if (at == end || *at != ' ') return false;
    ++at;
    return true;
}

bool OutOfRange(int64_t value) { return value < 0 || value > 0xFFFFFFFFll; }

}  // namespace

// Only the table's address is kept, so the table must outlive this object. Columns of kinds
// integer, text, integer, text get the slots SIZE_MAX, 0, SIZE_MAX, 1, and textColumns_ ends as 2,
// the stride of texts_.
OdbcLoadedRows::OdbcLoadedRows(const OdbcTable& table) : table_(&table), columns_(table.columns.size()) {
    for (size_t i = 0; i < columns_; ++i)
        textSlot_.push_back(table.columns[i].kind == OdbcColumnKind::Text ? textColumns_++ : SIZE_MAX);
}

// The text slots and the remembered column names stay, as they depend on the table and not on its
// rows.
void OdbcLoadedRows::Clear() {
    ints_.clear();
    texts_.clear();
    rows_ = 0;
    damaged_ = false;
}

bool OdbcLoadedRows::Load(SQLHDBC connection, uint32_t start, const char* keyColumn, int64_t keyValue) {
    Clear();
    OdbcStatement select(connection);
    OdbcRowValues values(*table_);
    std::string text = "SELECT ";
    for (size_t i = 0; i < columns_; ++i) text += std::string(i ? ", " : "") + table_->columns[i].name;
    text += std::string(" FROM ") + table_->name + " WHERE StartTime = ?";
    // The keys are bound by address, so these locals have to live until the statement has run.
    SQLBIGINT key1 = start, key2 = keyValue;
    if (keyColumn) text += std::string(" AND ") + keyColumn + " = ?";
    if (!select.ok() || !select.BindInteger(1, &key1) || (keyColumn && !select.BindInteger(2, &key2)) ||
        !select.ExecDirect(text, "SQLExecDirect") || !values.BindResultColumns(select))
        return false;
    // A failed fetch returns with the rows read so far still in place; the next load drops them.
    for (;;) {
        SQLRETURN result = select.Fetch("SQLFetch");
        if (result == SQL_NO_DATA) return true;
        if (!OdbcSucceeded(result)) return false;
        for (size_t i = 0; i < columns_; ++i) {
            if (textSlot_[i] != SIZE_MAX) {
                texts_.emplace_back(values.Text(i));
                ints_.push_back(values.IsNull(i) ? 1 : 0);
            } else {
                int64_t v = values.Int(i);
                if (OutOfRange(v)) damaged_ = true;
                ints_.push_back(v);
            }
        }
        ++rows_;
    }
}

bool OdbcLoadedRows::LoadPacked(SQLHDBC connection, uint32_t start) {
    Clear();
    std::vector<size_t> numbers, texts;
    std::string format, arguments, selected;
    for (size_t i = 0; i < columns_; ++i) {
        const char* name = table_->columns[i].name;
        if (textSlot_[i] != SIZE_MAX) {
            texts.push_back(i);
            selected += std::string(", ") + name;
            continue;
        }
        format += numbers.empty() ? "%d" : " %d";
        arguments += std::string(", ") + name;
        numbers.push_back(i);
    }
    // For integer columns A and C and a text column B this gives SELECT printf('%d %d', A, C), B,
    // so the text columns start at result column 2.
    std::string text = "SELECT printf('" + format + "'" + arguments + ")" + selected + " FROM " + table_->name +
                       " WHERE StartTime = ?";
    // Up to 20 characters a number and a space after it.
    const SQLLEN packedSize = static_cast<SQLLEN>(numbers.size() * 21 + 1);
    std::vector<char> packed(static_cast<size_t>(packedSize));
    SQLLEN packedLength = 0;
    std::vector<std::unique_ptr<char[]>> buffers;
    std::vector<SQLLEN> lengths(texts.size(), 0);
    OdbcStatement select(connection);
    SQLBIGINT key = start;
    if (!select.ok() || !select.BindInteger(1, &key) || !select.ExecDirect(text, "SQLExecDirect") ||
        !select.BindTextColumn(1, packed.data(), packedSize, &packedLength))
        return false;
    for (size_t k = 0; k < texts.size(); ++k) {
        const SQLLEN size = CreatedTextWidth(table_->columns[texts[k]]) + 1;
        buffers.push_back(std::make_unique<char[]>(static_cast<size_t>(size)));
        if (!select.BindTextColumn(static_cast<SQLUSMALLINT>(k + 2), buffers[k].get(), size, &lengths[k]))
            return false;
    }
    for (;;) {
        SQLRETURN result = select.Fetch("SQLFetch");
        if (result == SQL_NO_DATA) return true;
        if (!OdbcSucceeded(result)) return false;
        const size_t base = ints_.size();
        // The slots start at 0 and keep that value for the numbers that can't be read. The row is
        // still counted and its texts still appended, which keeps later rows aligned.
        ints_.resize(base + columns_, 0);
        // A length that reaches the buffer size means the text was cut, so its last number can't
        // be relied on.
        const bool missing = packedLength == SQL_NULL_DATA || packedLength < 0 || packedLength >= packedSize;
        const char* at = packed.data();
        const char* end = missing ? at : at + packedLength;
        for (size_t k = 0; k < numbers.size(); ++k) {
            int64_t v = 0;
            if (missing || !ReadPackedNumber(at, end, k + 1 == numbers.size(), &v)) {
                damaged_ = true;
                break;
            }
            if (OutOfRange(v)) damaged_ = true;
            ints_[base + numbers[k]] = v;
        }
        for (size_t k = 0; k < texts.size(); ++k) {
            const bool isNull = lengths[k] == SQL_NULL_DATA;
            texts_.emplace_back(isNull ? "" : buffers[k].get());
            ints_[base + texts[k]] = isNull ? 1 : 0;
        }
        ++rows_;
    }
}

// Names are compared by address, so a name's storage must not be reused for another text. After a
// first pass over A, B and C the search starts at A again, and each further pass in that order
// finds its name at the first comparison.
size_t OdbcLoadedRows::column(const char* name) const {
    const size_t n = columnsAsked_.size();
    for (size_t at = nextAsked_; at < n; ++at)
        if (columnsAsked_[at].first == name) return Found(at);
    for (size_t at = 0; at < nextAsked_ && at < n; ++at)
        if (columnsAsked_[at].first == name) return Found(at);
    size_t index = OdbcColumnIndex(*table_, name);
    columnsAsked_.emplace_back(name, index);
    nextAsked_ = 0;
    return index;
}

size_t OdbcLoadedRows::Found(size_t at) const {
    nextAsked_ = at + 1 < columnsAsked_.size() ? at + 1 : 0;
    return columnsAsked_[at].second;
}

OdbcLoadedRows::Groups OdbcLoadedRows::GroupBy(size_t column) const {
    Groups groups;
    for (size_t r = 0; r < rows_; ++r) groups[Int(r, column)].push_back(static_cast<uint32_t>(r));
    return groups;
}

// Row numbers within a group ascend. The values 2 and 5 share the key 8589934597, which is 2
// shifted up by 32 bits plus 5.
OdbcLoadedRows::PairGroups OdbcLoadedRows::GroupBy(const char* first, const char* second) const {
    PairGroups groups;
    size_t a = column(first), b = column(second);
    for (size_t r = 0; r < rows_; ++r) groups[PairKey(U(r, a), U(r, b))].push_back(static_cast<uint32_t>(r));
    return groups;
}

// The reference points into the map or to a shared empty list, so it must not be used after the
// map is gone.
const std::vector<uint32_t>& OdbcRowGroup(const OdbcLoadedRows::Groups& groups, int64_t key) {
    static constexpr std::vector<uint32_t> none;
    auto it = groups.find(key);
    return it == groups.end() ? none : it->second;
}

const std::vector<uint32_t>& OdbcRowGroup(const OdbcLoadedRows::PairGroups& groups, uint32_t a, uint32_t b) {
    static constexpr std::vector<uint32_t> none;
    auto it = groups.find(OdbcLoadedRows::PairKey(a, b));
    return it == groups.end() ? none : it->second;
}

ZAN_NAMESPACE_END
