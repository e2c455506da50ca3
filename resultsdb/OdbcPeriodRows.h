// The statements of one period's rows in an ODBC results database, and the
// row operations of the commerce and two-parameter tables on them.
//
// A period write prepares every period table's INSERT once (its values
// bound once) and executes it once per row with new values in the buffers;
// a period read prepares the keyed selects of the commerce and
// two-parameter tables the same way. Every row carries the period start in
// StartTime, which the statements fill themselves.
//
// Table and column names come from the registry (resultsdb/OdbcAccess.h)
// only; every value travels as a bound parameter. Texts are cut to their
// column's width. Failed executions are shown as "ODBC Error" boxes with the
// operation's label.
//
// The commerce writes ask the host first whether to go on (DispatchProgress)
// and write nothing when the user cancelled. The fetches close their cursor
// at the end of the rows, on an error and when cancelled.
//
// Host's thread only; one period write or read at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/StoredTableBlock.h"
#include "analysis/SummaryTable.h"
#include "foundation/Flavor.h"
#include "resultsdb/OdbcAccess.h"

ZAN_NAMESPACE_BEGIN

// Registry indices of the web engine's result tables.
enum OdbcTableIndex : size_t {
    kOdbcMasterTable = 0,
    kOdbcTemplateTable = 1,
    kOdbcSummaryTable = 2,
    kOdbcNameTable = 3,
    kOdbcTopNameTable2 = 4,
    kOdbcDwordIntervalTable = 5,
    kOdbcDoubleIntervalTable = 6,
    kOdbcSortIndexTable = 7,
    kOdbcSearchEngineTable = 8,
    kOdbcSearchKeywordTable = 9,
    kOdbcServerCountsTable = 10,
    kOdbcSubTable = 11,
    kOdbcROIProductResultsTable = 12,
    kOdbcROISessionTable = 13,
    kOdbcQueryTable = 14,
    kOdbcROIProductIDsTable = 15,
    kOdbc2DTable = 16,
    kOdbc2DLevel1Table = 17,
    kOdbc2DLevel2Table = 18,
    kOdbc2DColDataTable = 19,
    kOdbcTableCount = 20,
};

// The values of one row of a registry table in column order, in buffers
// that stay where they are so that they can be bound once.
class OdbcRowValues {
public:
    explicit OdbcRowValues(const OdbcTable& table);
    OdbcRowValues(const OdbcRowValues&) = delete;
    OdbcRowValues& operator=(const OdbcRowValues&) = delete;

    const OdbcTable& table() const { return *table_; }
    size_t size() const { return ints_.size(); }
    // Columns the table does not have are passed over (read as 0 or "").
    void SetInt(size_t column, int64_t value) {
        if (column < ints_.size()) ints_[column] = value;
    }
    // Copied and cut to the column's width; null is the empty text.
    void SetText(size_t column, const char* text);
    // The column's value is NULL.
    void SetNull(size_t column) {
        if (column < lengths_.size()) lengths_[column] = SQL_NULL_DATA;
    }
    bool IsNull(size_t column) const { return column < lengths_.size() && lengths_[column] == SQL_NULL_DATA; }
    // 0 for NULL.
    int64_t Int(size_t column) const {
        return column >= ints_.size() || lengths_[column] == SQL_NULL_DATA ? 0 : ints_[column];
    }
    // "" for NULL.
    const char* Text(size_t column) const;

    // Binds the columns as parameters 1..n (only the given columns, in the
    // given order, when columns is not empty).
    bool BindParameters(OdbcStatement& statement, const std::vector<size_t>& columns = {});
    // Binds the columns as result columns 1..n.
    bool BindResultColumns(OdbcStatement& statement);

private:
    const OdbcTable* table_;
    std::vector<SQLBIGINT> ints_;
    std::vector<std::unique_ptr<char[]>> texts_;  // width + 1 bytes per text column
    std::vector<SQLLEN> lengths_;
};

// The column of a registry table by name; the column count when it has none.
size_t OdbcColumnIndex(const OdbcTable& table, const char* name);

// Fills the values of a row in column order after StartTime: Int for an
// integer column, Text for a text column. A value of the wrong kind or one
// too many spoils the row, whose insert then fails.
class OdbcRowFill {
public:
    OdbcRowFill(OdbcRowValues* values, bool* complete) : values_(values), complete_(complete) { *complete_ = false; }
    OdbcRowFill& Int(int64_t value);
    OdbcRowFill& Text(const char* text);
    // A text column that is NULL for null (a row without a name, told
    // apart from one named "").
    OdbcRowFill& TextOrNull(const char* text);
    // Every column filled with the right kind.
    bool complete() const;

private:
    void Note() { *complete_ = complete(); }
    OdbcRowValues* values_;
    bool* complete_;
    size_t next_ = 1;
    bool spoiled_ = false;
};

// The statements of one period.
class OdbcPeriodStatements {
public:
    OdbcPeriodStatements(SQLHDBC connection, uint32_t periodStart);
    ~OdbcPeriodStatements();
    OdbcPeriodStatements(const OdbcPeriodStatements&) = delete;
    OdbcPeriodStatements& operator=(const OdbcPeriodStatements&) = delete;

    SQLHDBC connection() const { return connection_; }
    uint32_t start() const { return start_; }

    // Prepares the INSERT of every registry table but the master table, its values
    // bound ("SQLPrepare"). False at the first failure (reported).
    bool PrepareInserts();
    // The row of a table to fill (StartTime already set).
    OdbcRowFill Row(size_t table);
    // Executes the table's INSERT with the values filled; false when the
    // row is incomplete or the execution fails (reported with label).
    bool Insert(size_t table, const char* label);

    // Prepares the keyed select of a table ("SELECT <columns> FROM <table>
    // WHERE <keys> = ?"), its keys bound as parameters and its columns as
    // results. False when it fails (reported).
    bool PrepareKeyedSelect(size_t table);
    // The key values of a table's select (StartTime set); the result values.
    OdbcRowValues& Keys(size_t table);
    OdbcRowValues& Results(size_t table);
    // Executes the prepared select with the keys set, closing a cursor left
    // open first; false when it fails (reported with label).
    bool ExecuteSelect(size_t table, const char* label);
    // SQL_SUCCESS(_WITH_INFO) a row into Results, SQL_NO_DATA at the end,
    // else an error (reported).
    SQLRETURN FetchSelect(size_t table, const char* label);
    void CloseSelect(size_t table);

private:
    struct Insertion;
    struct Selection;
    SQLHDBC connection_;
    uint32_t start_;
    std::vector<std::unique_ptr<Insertion>> inserts_;
    std::vector<std::unique_ptr<Selection>> selects_;
    // What a table not prepared fills or reads instead (made when first
    // needed, laid out as the master table): a row never inserted, and the
    // keys and results of a select never run.
    OdbcRowValues& Unprepared(std::unique_ptr<OdbcRowValues>* values);
    std::unique_ptr<OdbcRowValues> spareRow_;
    bool spareRowComplete_ = false;
    std::unique_ptr<OdbcRowValues> unusedKeys_;
    std::unique_ptr<OdbcRowValues> unusedResults_;
};

// True when the host asked to cancel (a poll of DispatchProgress).
bool ODBCPeriodCancelled();

// ---- Commerce rows --------------------------------------------------------
// Writes: 1 when the insert succeeded, else 0 (0 without writing when the
// user cancelled).
int WriteROIProductIDsRow(OdbcPeriodStatements& s, uint32_t type, int64_t id);
int WriteROIProductResultsRow(OdbcPeriodStatements& s, uint32_t type, uint32_t interval, int64_t rowId,
                              int64_t productId, uint32_t level, uint32_t visits);
int WriteROISessionRow(OdbcPeriodStatements& s, uint32_t rowIndex, uint32_t interval, int64_t ad, uint32_t referrer,
                       uint32_t vectorSize, uint32_t vectorIndex, uint32_t level, uint32_t qualifications);
// Keyed selects (1 executed, 0 failed) and fetches (1 a row, 0 at the end,
// on an error or when cancelled: the cursor is then closed).
int SelectROIProductIDs(OdbcPeriodStatements& s, uint32_t type);
int FetchROIProductIDsRow(OdbcPeriodStatements& s, int64_t* id);
void CloseROIProductIDs(OdbcPeriodStatements& s);
int SelectROIProductResults(OdbcPeriodStatements& s, uint32_t type);
int FetchROIProductResultsRow(OdbcPeriodStatements& s, uint32_t* interval, int64_t* rowId, int64_t* productId,
                              uint32_t* level, uint32_t* visits);
int SelectROISessions(OdbcPeriodStatements& s, uint32_t rowIndex);
int FetchROISessionRow(OdbcPeriodStatements& s, uint32_t* interval, int64_t* ad, uint32_t* referrer,
                       uint32_t* vectorSize, uint32_t* vectorIndex, uint32_t* level, uint32_t* qualifications);

// ---- Two-parameter rows ---------------------------------------------------
// Results of the two-parameter selects and fetches.
inline constexpr int kQueryPairRow = 1;
inline constexpr int kQueryPairNoMoreRows = 2;
inline constexpr int kQueryPairError = 3;
// The longest page, parameter or value text passed (a longer one is cut).
inline constexpr size_t kQueryPairTextMax = 259;

int Write2DParamValuesRow(OdbcPeriodStatements& s, uint32_t tableId, const char* page, const char* parameter1,
                          const char* parameter2);
int Write2DParam1DValuesRow(OdbcPeriodStatements& s, uint32_t level1Id, const char* value, uint32_t tableId);
int Write2DParam2DValuesRow(OdbcPeriodStatements& s, uint32_t level2Id, uint32_t level1Id, uint32_t tableId,
                            const char* value);
// value is stored as given: a counter (unsigned) or an id (signed).
int Write2DParamColumnDataRow(OdbcPeriodStatements& s, uint32_t columnIndex, int64_t value, uint32_t level1Id,
                              int32_t level2Id, uint32_t tableId);
// 1 executed, 3 failed.
int Select2DParam1DValues(OdbcPeriodStatements& s, uint32_t tableId);
int Select2DParam2DValues(OdbcPeriodStatements& s, uint32_t level1Id, uint32_t tableId);
// 1 a row, 2 no more rows (text empty), 3 error; the cursor is closed on 2
// and 3. value receives up to kQueryPairTextMax characters and its zero.
int Fetch2DParam1DValuesRow(OdbcPeriodStatements& s, uint32_t* level1Id, std::string* value);
int Fetch2DParam2DValuesRow(OdbcPeriodStatements& s, uint32_t* level2Id, std::string* value);
// The one cell: 1 with the value; 3 with -1 when the select failed or no
// row came back. The cursor is closed in every case.
int Read2DParamColumnData(OdbcPeriodStatements& s, uint32_t columnIndex, int64_t* value, uint32_t level1Id,
                          int32_t level2Id, uint32_t tableId);
// The same, telling a value never written (2, with -1) from a failed select
// or fetch (3, with -1).
int Read2DParamColumnDataIfAny(OdbcPeriodStatements& s, uint32_t columnIndex, int64_t* value, uint32_t level1Id,
                               int32_t level2Id, uint32_t tableId);
// Every qv2DTable row of the period, handed to the handler (table id, page,
// parameter names); 0 as soon as the handler answers 0 or the select fails,
// else 1.
using QueryPairRowHandler =
    std::function<int(uint32_t tableId, const char* page, const char* parameter1, const char* parameter2)>;
int Read2DParamValues(OdbcPeriodStatements& s, const QueryPairRowHandler& handler);

// A list link or count of a stored table as both engines' period rows keep
// it: -1 (a link's none, a count's all ones) is stored as
// kOdbcStoredMinusOne, which every integer column holds.
inline constexpr uint32_t kOdbcStoredMinusOne = 0x0FFFFFFD;
inline uint32_t OdbcStoredLink(int64_t link) {
    return link == -1 ? kOdbcStoredMinusOne : static_cast<uint32_t>(link);
}
inline int32_t OdbcLinkFromStored(int64_t value) {
    return static_cast<uint32_t>(value) == kOdbcStoredMinusOne ? -1
                                                                : static_cast<int32_t>(static_cast<uint32_t>(value));
}
inline uint32_t OdbcStoredCount(uint32_t count) { return count == 0xFFFFFFFFu ? kOdbcStoredMinusOne : count; }
inline uint32_t OdbcCountFromStored(int64_t value) {
    return static_cast<uint32_t>(value) == kOdbcStoredMinusOne ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// Fills a table's row of the summary table after StartTime: its number,
// top count, count, free count, the heads and tails of its lists, its
// capacity and indexed, the count of its sort index rows.
void FillOdbcSummaryRow(OdbcRowFill row, uint32_t number, const SummaryTable& table, uint32_t indexed);
// Fills the columns a stored row of a report table starts with in both
// engines' name tables, after StartTime: the table's number, the row's, its
// list marks, links and last use, its number before the end-of-run sort,
// its hits, visits (as the engine stores them), transfers and bytes (as
// text), its last page and its view time and count. Answers row, for the
// engine's own columns after these.
OdbcRowFill FillOdbcNameRowHead(OdbcRowFill row, uint32_t number, uint32_t r, const NameTableItem& item,
                                uint32_t visits, const char* bytes);

// The header of a table from its row of the summary table, each column's
// value asked of value by the column's name; *indexed receives the count of
// its sort index rows. No reference is set: the rows are elsewhere.
StoredTableHeader OdbcSummaryRowHeader(const std::function<int64_t(const char* column)>& value, uint32_t* indexed);

ZAN_NAMESPACE_END
