/*
 * Writes and reads the rows of a stored period through prepared statements whose parameters and
 * result columns stay bound to row buffers. To write, PrepareInserts runs once, then Row hands out
 * a fill for the table's buffer and Insert sends it. To read, the key values go in through Keys,
 * ExecuteSelect opens the cursor, FetchSelect loads Results, and CloseSelect ends the run. Each
 * table has one insert buffer and one select, so a row must be inserted before the next is filled,
 * and a new select on a table ends the one before it. The functions further down map typed values
 * to column positions.
 */
#include "resultsdb/OdbcPeriodRows.h"

#include <cstring>

#include "analysis/NameTableItem.h"
#include "foundation/ProgressDispatch.h"
#include "resultsdb/FleetbaseDatabase.h"

ZAN_NAMESPACE_BEGIN

using qv::odbc::OdbcSucceeded;

namespace {

// The index is not checked, so callers pass one below the registry's size.
const OdbcTable& TableAt(size_t index) { return ODBCTableRegistry()[index]; }

// The column list of a table, for selects that name their columns.
std::string ColumnList(const OdbcTable& table) {
    // The columns come out in registry order, which lets result column i + 1 be bound to table
    // column i.
    std::string list;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (i) list += ", ";
        list += table.columns[i].name;
    }
    return list;
}

// Keys K1 and K2 give "WHERE K1 = ? AND K2 = ?". The placeholders follow the order of the table's
// keys, the same order in which KeyColumns lists the columns to bind to them.
std::string KeyedSelectText(const OdbcTable& table) {
    std::string text = "SELECT " + ColumnList(table) + " FROM " + table.name;
    for (size_t i = 0; i < table.keys.size(); ++i) text += std::string(i ? " AND " : " WHERE ") + table.keys[i] + " = ?";
    return text;
}

// Each key must name a column of the table: an unknown name would give the column count, an index
// past the row's buffers.
std::vector<size_t> KeyColumns(const OdbcTable& table) {
    std::vector<size_t> columns;
    for (const char* key : table.keys) columns.push_back(OdbcColumnIndex(table, key));
    return columns;
}

// Keeps the low 32 bits, so a stored -1 reads as 4294967295.
uint32_t U32(int64_t value) { return static_cast<uint32_t>(value); }

}  // namespace

// The comparison is exact, including case. The column count as the answer means that no column has
// the name.
size_t OdbcColumnIndex(const OdbcTable& table, const char* name) {
    for (size_t i = 0; i < table.columns.size(); ++i)
        if (std::strcmp(table.columns[i].name, name) == 0) return i;
    return table.columns.size();
}

// ---- Row values -----------------------------------------------------------

OdbcRowValues::OdbcRowValues(const OdbcTable& table)
    : table_(&table), ints_(table.columns.size(), 0), texts_(table.columns.size()), lengths_(table.columns.size(), 0) {
    // Only text columns get a buffer, and the binding and text methods tell the two kinds apart by
    // whether that pointer is null. The vectors get their full size here and must not grow later,
    // since statements hold the addresses of their elements.
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (table.columns[i].kind != OdbcColumnKind::Text) continue;
        size_t size = static_cast<size_t>(CreatedTextWidth(table.columns[i])) + 1;
        texts_[i] = std::make_unique<char[]>(size);
        // Until a text is set, its length says that the text ends at its terminator; the buffer
        // starts zeroed, so such a parameter is an empty string.
        lengths_[i] = SQL_NTS;
    }
}

// Copies the text into the bound buffer, cut to the column's width, so the caller's string may go
// away before the statement runs. Null is stored as an empty text, not as NULL. A column out of
// range or of integer kind is ignored.
void OdbcRowValues::SetText(size_t column, const char* text) {
    if (column >= texts_.size()) return;
    char* buffer = texts_[column].get();
    if (!buffer) return;
    size_t width = static_cast<size_t>(CreatedTextWidth(table_->columns[column]));
    size_t n = CutToWidth(text ? text : "", width);
    // With a null text n is 0, and the copy must then be skipped.
    if (n) std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    // Setting the length also ends a NULL state left by an earlier row.
    lengths_[column] = static_cast<SQLLEN>(n);
}

// The pointer leads into the row's own buffer, so the next fetch into it changes the text. NULL, a
// column out of range and an integer column all read as an empty text.
const char* OdbcRowValues::Text(size_t column) const {
    if (column >= texts_.size()) return "";
    const char* buffer = texts_[column].get();
    if (!buffer || lengths_[column] == SQL_NULL_DATA) return "";
    return buffer;
}

// Binds the given columns to parameters 1, 2 and so on in list order: for columns 0 and 2,
// parameter 2 is column 2. An empty list stands for all columns, as an insert needs. The binding
// is by address, so later SetInt and SetText calls take effect at the next execution without
// binding again, and this object must outlive the statement's use.
bool OdbcRowValues::BindParameters(OdbcStatement& statement, const std::vector<size_t>& columns) {
    std::vector<size_t> all;
    const std::vector<size_t>* order = &columns;
    if (columns.empty()) {
        for (size_t i = 0; i < ints_.size(); ++i) all.push_back(i);
        order = &all;
    }
    SQLUSMALLINT n = 1;
    for (size_t column : *order) {
        bool ok = texts_[column]
                      ? statement.BindText(n, texts_[column].get(), CreatedTextWidth(table_->columns[column]),
                                           &lengths_[column])
                      : statement.BindInteger(n, &ints_[column]);
        if (!ok) return false;
        ++n;
    }
    return true;
}

// Expects a select that lists the table's columns in registry order. The extra byte in a text
// column's size is for the terminator, and the length slot is where a NULL shows after a fetch.
bool OdbcRowValues::BindResultColumns(OdbcStatement& statement) {
    for (size_t i = 0; i < ints_.size(); ++i) {
        SQLUSMALLINT n = static_cast<SQLUSMALLINT>(i + 1);
        bool ok = texts_[i] ? statement.BindTextColumn(n, texts_[i].get(),
                                                       CreatedTextWidth(table_->columns[i]) + 1, &lengths_[i])
                            : statement.BindIntegerColumn(n, &ints_[i], &lengths_[i]);
        if (!ok) return false;
    }
    return true;
}

// A value of the wrong kind or beyond the last column spoils the fill and does not advance, and a
// later good value does not mend it. The kinds alone are checked, so two integers given in the
// wrong order pass unnoticed.
OdbcRowFill& OdbcRowFill::Int(int64_t value) {
    if (next_ >= values_->size() || values_->table().columns[next_].kind == OdbcColumnKind::Text) {
        spoiled_ = true;
    } else {
        values_->SetInt(next_++, value);
    }
    Note();
    return *this;
}

OdbcRowFill& OdbcRowFill::Text(const char* text) {
    if (next_ >= values_->size() || values_->table().columns[next_].kind != OdbcColumnKind::Text) {
        spoiled_ = true;
    } else {
        values_->SetText(next_++, text);
    }
    Note();
    return *this;
}

OdbcRowFill& OdbcRowFill::TextOrNull(const char* text) {
    // Text moves on to the next column when it accepts the value, so the column to mark as NULL is
    // remembered first.
    size_t column = next_;
    Text(text);
    if (!text && !spoiled_) values_->SetNull(column);
    return *this;
}

// Too few values leave the row incomplete just as a wrong kind does.
bool OdbcRowFill::complete() const { return !spoiled_ && next_ == values_->size(); }

// ---- Statements -----------------------------------------------------------

struct OdbcPeriodStatements::Insertion {
    Insertion(SQLHDBC connection, const OdbcTable& table) : statement(connection), values(table) {}
    OdbcStatement statement;
    OdbcRowValues values;
    bool complete = false;
};

// The keys and the results have separate buffers, so a fetch can't overwrite the key values of the
// next execution. Both are laid out as full rows of the table, hence a key is set by its column
// index and not by its place among the keys.
struct OdbcPeriodStatements::Selection {
    Selection(SQLHDBC connection, const OdbcTable& table) : statement(connection), keys(table), results(table) {}
    OdbcStatement statement;
    OdbcRowValues keys;
    OdbcRowValues results;
    bool open = false;
};

// Nothing is prepared yet: each registry table gets an empty slot for an insert and one for a
// select.
OdbcPeriodStatements::OdbcPeriodStatements(SQLHDBC connection, uint32_t periodStart)
    : connection_(connection), start_(periodStart), inserts_(ODBCTableRegistry().size()), selects_(ODBCTableRegistry().size()) {}

// Defined here because Insertion and Selection are complete types only in this file, and the
// owning pointers need that to delete them.
OdbcPeriodStatements::~OdbcPeriodStatements() = default;

// Prepares an insert for each table after the master table. On a failure the inserts prepared
// before it stay, while the later tables have none and their rows are refused by Insert.
bool OdbcPeriodStatements::PrepareInserts() {
    for (size_t t = kOdbcMasterTable + 1; t < inserts_.size(); ++t) {
        auto insertion = std::make_unique<Insertion>(connection_, TableAt(t));
        if (!insertion->statement.ok() ||
            !insertion->statement.Prepare(BuildInsertStatement(TableAt(t)), "SQLPrepare") ||
            !insertion->values.BindParameters(insertion->statement))
            return false;
        // The start time is the same for all rows of the period, so column 0 is set once here and
        // the row writers pass only what follows it.
        insertion->values.SetInt(0, start_);
        inserts_[t] = std::move(insertion);
    }
    return true;
}

// Gives callers a row to write into when there is no statement, so they need no null check; the
// failure shows when they insert or execute. The row has the shape of the master table and is made
// on first need.
OdbcRowValues& OdbcPeriodStatements::Unprepared(std::unique_ptr<OdbcRowValues>* values) {
    if (!*values) *values = std::make_unique<OdbcRowValues>(TableAt(kOdbcMasterTable));
    return **values;
}

// The fill writes straight into the buffers bound to the table's insert. A second call before
// Insert would overwrite the first row.
OdbcRowFill OdbcPeriodStatements::Row(size_t table) {
    Insertion* insertion = table < inserts_.size() ? inserts_[table].get() : nullptr;
    if (!insertion) {
        // Not prepared: the row is filled into a spare and never inserted.
        return OdbcRowFill(&Unprepared(&spareRow_), &spareRowComplete_);
    }
    return OdbcRowFill(&insertion->values, &insertion->complete);
}

bool OdbcPeriodStatements::Insert(size_t table, const char* label) {
    Insertion* insertion = table < inserts_.size() ? inserts_[table].get() : nullptr;
    if (!insertion || !insertion->complete) {
        // A row filled with values of the wrong kinds or count: a mistake of
        // the caller's, never sent.
        FleetbaseTrace("%s: the row of %s does not match its columns", label, TableAt(table).name);
        return false;
    }
    // Cleared before the execution, so each insert needs a freshly filled row, even after one that
    // failed.
    insertion->complete = false;
    bool ok = insertion->statement.Execute(label);
    // Done after a failure too, so that the statement can be executed again for the next row.
    insertion->statement.CloseCursor();
    return ok;
}

// Prepares the table's select once and returns at once on later calls. A failed attempt stores
// nothing, so the next call tries again.
bool OdbcPeriodStatements::PrepareKeyedSelect(size_t table) {
    if (table >= selects_.size()) return false;
    if (selects_[table]) return true;
    auto selection = std::make_unique<Selection>(connection_, TableAt(table));
    if (!selection->statement.ok() || !selection->statement.Prepare(KeyedSelectText(TableAt(table)), "SQLPrepare") ||
        !selection->keys.BindParameters(selection->statement, KeyColumns(TableAt(table))) ||
        !selection->results.BindResultColumns(selection->statement))
        return false;
    // The start time is set here for good, which leaves callers only the remaining keys to set.
    selection->keys.SetInt(0, start_);
    selects_[table] = std::move(selection);
    return true;
}

// Prepares the select on demand. If that fails, the keys land in a spare row and ExecuteSelect,
// which tries again, reports the failure.
OdbcRowValues& OdbcPeriodStatements::Keys(size_t table) {
    PrepareKeyedSelect(table);
    return selects_[table] ? selects_[table]->keys : Unprepared(&unusedKeys_);
}

// The contents are those of the last fetch on this table and hold a row only when that fetch
// succeeded.
OdbcRowValues& OdbcPeriodStatements::Results(size_t table) {
    return selects_[table] ? selects_[table]->results : Unprepared(&unusedResults_);
}

bool OdbcPeriodStatements::ExecuteSelect(size_t table, const char* label) {
    if (!PrepareKeyedSelect(table)) return false;
    Selection& selection = *selects_[table];
    // ODBC refuses to execute a statement whose cursor is still open, so a run that was left
    // before its end is closed first. Two reads of the same table therefore can't be nested.
    if (selection.open) selection.statement.CloseCursor();
    selection.open = selection.statement.Execute(label);
    return selection.open;
}

// Without an open cursor the answer is an error and not the end of the rows. The cursor is left
// open at the end or on an error; closing it is up to the caller.
SQLRETURN OdbcPeriodStatements::FetchSelect(size_t table, const char* label) {
    Selection* selection = table < selects_.size() ? selects_[table].get() : nullptr;
    if (!selection || !selection->open) return SQL_ERROR;
    return selection->statement.Fetch(label);
}

// Does nothing when no cursor is open, so it may be called twice. The statement stays prepared for
// the next ExecuteSelect.
void OdbcPeriodStatements::CloseSelect(size_t table) {
    Selection* selection = table < selects_.size() ? selects_[table].get() : nullptr;
    if (!selection || !selection->open) return;
    selection->statement.CloseCursor();
    selection->open = false;
}

// Each call goes through the progress dispatch. The commerce rows ask before each write and fetch;
// the two-parameter rows further down do not ask.
bool ODBCPeriodCancelled() { return DispatchProgress(1, nullptr, "", 0, -1, 0) == kDispatchCancel; }

// ---- Commerce rows --------------------------------------------------------

namespace {

int Written(bool ok) { return ok ? 1 : 0; }

// 1 with a row in the results; 0 at the end, on an error or when cancelled,
// the cursor then closed.
int FetchOrClose(OdbcPeriodStatements& s, size_t table) {
    if (ODBCPeriodCancelled()) {
        s.CloseSelect(table);
        return 0;
    }
    if (OdbcSucceeded(s.FetchSelect(table, "SQLFetch"))) return 1;
    s.CloseSelect(table);
    return 0;
}

}  // namespace

// The 64-bit id is stored as decimal text, so 42 becomes "42", and the fetch parses it back. The
// result is 0 both when cancelled and when the insert fails.
int WriteROIProductIDsRow(OdbcPeriodStatements& s, uint32_t type, int64_t id) {
    if (ODBCPeriodCancelled()) return 0;
    char text[kNumberTextSize];
    FormatInt64Text(id, text);
    s.Row(kOdbcROIProductIDsTable).Int(type).Text(text);
    return Written(s.Insert(kOdbcROIProductIDsTable, "Write ROI Product IDs Table"));
}

int WriteROIProductResultsRow(OdbcPeriodStatements& s, uint32_t type, uint32_t interval, int64_t rowId,
                              int64_t productId, uint32_t level, uint32_t visits) {
    if (ODBCPeriodCancelled()) return 0;
    char product[kNumberTextSize], row[kNumberTextSize];
    FormatInt64Text(productId, product);
    FormatInt64Text(rowId, row);
    // The values follow the table's columns, not the parameter list: the product comes before the
    // row id. Both are texts, so swapping them would pass the kind check; the fetch reads them
    // from columns 2 and 3.
    s.Row(kOdbcROIProductResultsTable).Int(type).Text(product).Text(row).Int(interval).Int(level).Int(visits);
    return Written(s.Insert(kOdbcROIProductResultsTable, "Write ROI Product Results Table"));
}

int WriteROISessionRow(OdbcPeriodStatements& s, uint32_t rowIndex, uint32_t interval, int64_t ad, uint32_t referrer,
                       uint32_t vectorSize, uint32_t vectorIndex, uint32_t level, uint32_t qualifications) {
    if (ODBCPeriodCancelled()) return 0;
    char text[kNumberTextSize];
    FormatInt64Text(ad, text);
    // These fill columns 1 to 8 in order, which FetchROISessionRow reads back by the same
    // positions; a change to one has to be made in the other.
    s.Row(kOdbcROISessionTable)
        .Int(rowIndex)
        .Int(interval)
        .Text(text)
        .Int(referrer)
        .Int(vectorSize)
        .Int(vectorIndex)
        .Int(level)
        .Int(qualifications);
    return Written(s.Insert(kOdbcROISessionTable, "Write ROI Session Table"));
}

// Has to run before the first fetch for a type. Running it again starts over from the first row.
int SelectROIProductIDs(OdbcPeriodStatements& s, uint32_t type) {
    s.Keys(kOdbcROIProductIDsTable).SetInt(1, type);
    return Written(s.ExecuteSelect(kOdbcROIProductIDsTable, "SQLExecute"));
}

// When the result is 0 the id is left as it was and the cursor is closed, so more rows need a new
// select. A null id just skips the row.
int FetchROIProductIDsRow(OdbcPeriodStatements& s, int64_t* id) {
    if (!FetchOrClose(s, kOdbcROIProductIDsTable)) return 0;
    if (id) *id = ParseInt64Text(s.Results(kOdbcROIProductIDsTable).Text(2));
    return 1;
}

// For a caller that stops before the last row; after a fetch that returned 0 it has nothing left
// to close.
void CloseROIProductIDs(OdbcPeriodStatements& s) { s.CloseSelect(kOdbcROIProductIDsTable); }

int SelectROIProductResults(OdbcPeriodStatements& s, uint32_t type) {
    s.Keys(kOdbcROIProductResultsTable).SetInt(1, type);
    return Written(s.ExecuteSelect(kOdbcROIProductResultsTable, "SQLExecute"));
}

// Any of the pointers may be null when that value is not wanted, and none is written when there is
// no row.
int FetchROIProductResultsRow(OdbcPeriodStatements& s, uint32_t* interval, int64_t* rowId, int64_t* productId,
                              uint32_t* level, uint32_t* visits) {
    if (!FetchOrClose(s, kOdbcROIProductResultsTable)) return 0;
    const OdbcRowValues& r = s.Results(kOdbcROIProductResultsTable);
    if (productId) *productId = ParseInt64Text(r.Text(2));
    if (rowId) *rowId = ParseInt64Text(r.Text(3));
    if (interval) *interval = U32(r.Int(4));
    if (level) *level = U32(r.Int(5));
    if (visits) *visits = U32(r.Int(6));
    return 1;
}

// The row index is the only key set here, so one select covers all the stored entries of that row
// in the period.
int SelectROISessions(OdbcPeriodStatements& s, uint32_t rowIndex) {
    s.Keys(kOdbcROISessionTable).SetInt(1, rowIndex);
    return Written(s.ExecuteSelect(kOdbcROISessionTable, "SQLExecute"));
}

int FetchROISessionRow(OdbcPeriodStatements& s, uint32_t* interval, int64_t* ad, uint32_t* referrer,
                       uint32_t* vectorSize, uint32_t* vectorIndex, uint32_t* level, uint32_t* qualifications) {
    if (!FetchOrClose(s, kOdbcROISessionTable)) return 0;
    const OdbcRowValues& r = s.Results(kOdbcROISessionTable);
    if (interval) *interval = U32(r.Int(2));
    if (ad) *ad = ParseInt64Text(r.Text(3));
    if (referrer) *referrer = U32(r.Int(4));
    if (vectorSize) *vectorSize = U32(r.Int(5));
    if (vectorIndex) *vectorIndex = U32(r.Int(6));
    if (level) *level = U32(r.Int(7));
    if (qualifications) *qualifications = U32(r.Int(8));
    return 1;
}

// ---- Two-parameter rows ---------------------------------------------------

namespace {

// At most kQueryPairTextMax characters of a text (null is empty).
std::string PassedText(const char* text) {
    std::string s = text ? text : "";
    if (s.size() > kQueryPairTextMax) s.resize(CutToWidth(s.c_str(), kQueryPairTextMax));
    return s;
}

// Keeps the end of the rows apart from an error, which FetchOrClose reports alike. The cursor is
// closed in both cases.
int FetchQueryPairRow(OdbcPeriodStatements& s, size_t table) {
    SQLRETURN result = s.FetchSelect(table, "SQLFetch");
    if (OdbcSucceeded(result)) return kQueryPairRow;
    s.CloseSelect(table);
    return result == SQL_NO_DATA ? kQueryPairNoMoreRows : kQueryPairError;
}

}  // namespace

int Write2DParamValuesRow(OdbcPeriodStatements& s, uint32_t tableId, const char* page, const char* parameter1,
                          const char* parameter2) {
    // The cut strings are temporaries that live to the end of this statement, which is enough
    // because the fill copies each into the row's buffer.
    s.Row(kOdbc2DTable)
        .Int(tableId)
        .Text(PassedText(page).c_str())
        .Text(PassedText(parameter1).c_str())
        .Text(PassedText(parameter2).c_str());
    return Written(s.Insert(kOdbc2DTable, "Write 2D Param Values"));
}

int Write2DParam1DValuesRow(OdbcPeriodStatements& s, uint32_t level1Id, const char* value, uint32_t tableId) {
    // The table id goes in before the value, unlike in the parameter list, as the columns are
    // level id, table id and text.
    s.Row(kOdbc2DLevel1Table).Int(level1Id).Int(tableId).Text(PassedText(value).c_str());
    return Written(s.Insert(kOdbc2DLevel1Table, "Write 2D Param 1D Values"));
}

int Write2DParam2DValuesRow(OdbcPeriodStatements& s, uint32_t level2Id, uint32_t level1Id, uint32_t tableId,
                            const char* value) {
    s.Row(kOdbc2DLevel2Table).Int(level2Id).Int(level1Id).Int(tableId).Text(PassedText(value).c_str());
    return Written(s.Insert(kOdbc2DLevel2Table, "Write 2D Param 2D Values"));
}

int Write2DParamColumnDataRow(OdbcPeriodStatements& s, uint32_t columnIndex, int64_t value, uint32_t level1Id,
                              int32_t level2Id, uint32_t tableId) {
    // The level 2 id is signed and is widened with its sign, so -1 is stored as -1. The lookup
    // widens its key in the same way and so finds the row.
    s.Row(kOdbc2DColDataTable).Int(columnIndex).Int(value).Int(level1Id).Int(level2Id).Int(tableId);
    return Written(s.Insert(kOdbc2DColDataTable, "Write 2D Param Column Data"));
}

int Select2DParam1DValues(OdbcPeriodStatements& s, uint32_t tableId) {
    // The key is column 2, the table id; column 1 is the level id that the fetch returns.
    s.Keys(kOdbc2DLevel1Table).SetInt(2, tableId);
    // The row code means here only that the select is running; no row has been fetched yet.
    return s.ExecuteSelect(kOdbc2DLevel1Table, "SQLExecute") ? kQueryPairRow : kQueryPairError;
}

// Without a row the text is emptied but the id keeps its old value, so callers go by the result
// code.
int Fetch2DParam1DValuesRow(OdbcPeriodStatements& s, uint32_t* level1Id, std::string* value) {
    int result = FetchQueryPairRow(s, kOdbc2DLevel1Table);
    const OdbcRowValues& r = s.Results(kOdbc2DLevel1Table);
    if (value) *value = result == kQueryPairRow ? PassedText(r.Text(3)) : std::string();
    if (level1Id && result == kQueryPairRow) *level1Id = U32(r.Int(1));
    return result;
}

// Column 1, the level 2 id, is not set as a key because it is what the fetch returns. Both keys
// must be set before the execution, which reads them from the buffers.
int Select2DParam2DValues(OdbcPeriodStatements& s, uint32_t level1Id, uint32_t tableId) {
    OdbcRowValues& keys = s.Keys(kOdbc2DLevel2Table);
    keys.SetInt(2, level1Id);
    keys.SetInt(3, tableId);
    return s.ExecuteSelect(kOdbc2DLevel2Table, "SQLExecute") ? kQueryPairRow : kQueryPairError;
}

int Fetch2DParam2DValuesRow(OdbcPeriodStatements& s, uint32_t* level2Id, std::string* value) {
    int result = FetchQueryPairRow(s, kOdbc2DLevel2Table);
    const OdbcRowValues& r = s.Results(kOdbc2DLevel2Table);
    if (value) *value = result == kQueryPairRow ? PassedText(r.Text(4)) : std::string();
    if (level2Id && result == kQueryPairRow) *level2Id = U32(r.Int(1));
    return result;
}

// Looks up a single value: it executes, fetches at most one row and closes the cursor, so calls do
// not depend on each other. Column 2 holds the value and is skipped among the keys.
int Read2DParamColumnDataIfAny(OdbcPeriodStatements& s, uint32_t columnIndex, int64_t* value, uint32_t level1Id,
                               int32_t level2Id, uint32_t tableId) {
    OdbcRowValues& keys = s.Keys(kOdbc2DColDataTable);
    keys.SetInt(1, columnIndex);
    keys.SetInt(3, level1Id);
    keys.SetInt(4, level2Id);
    keys.SetInt(5, tableId);
    int result = kQueryPairError;
    if (s.ExecuteSelect(kOdbc2DColDataTable, "SQLExecute")) {
        const SQLRETURN fetched = s.FetchSelect(kOdbc2DColDataTable, "SQLFetch");
        if (OdbcSucceeded(fetched))
            result = kQueryPairRow;
        else if (fetched == SQL_NO_DATA)
            result = kQueryPairNoMoreRows;
    }
    // Without a row the value becomes -1, but a stored value may also be -1, so only the result
    // code tells whether a row was there. The value is read before the cursor is closed.
    if (value) *value = result == kQueryPairRow ? s.Results(kOdbc2DColDataTable).Int(2) : -1;
    s.CloseSelect(kOdbc2DColDataTable);
    return result;
}

// For callers to whom a missing row is a failure: the code for no more rows is turned into an
// error.
int Read2DParamColumnData(OdbcPeriodStatements& s, uint32_t columnIndex, int64_t* value, uint32_t level1Id,
                          int32_t level2Id, uint32_t tableId) {
    const int result = Read2DParamColumnDataIfAny(s, columnIndex, value, level1Id, level2Id, tableId);
    return result == kQueryPairRow ? kQueryPairRow : kQueryPairError;
}

// Passes each row of the period to the handler. It returns 1 only when the end was reached, and 0
// on an error or when the handler returns false. The handler must not select from this same table,
// as that would close the cursor in use here. With an empty handler the rows are just read
// through.
int Read2DParamValues(OdbcPeriodStatements& s, const QueryPairRowHandler& handler) {
    if (!s.ExecuteSelect(kOdbc2DTable, "SQLExecDirect")) return 0;
    for (;;) {
        SQLRETURN result = s.FetchSelect(kOdbc2DTable, "SQLFetch");
        if (!OdbcSucceeded(result)) {
            s.CloseSelect(kOdbc2DTable);
            return result == SQL_NO_DATA ? 1 : 0;
        }
        const OdbcRowValues& r = s.Results(kOdbc2DTable);
        // The handler gets copies, which are valid only during its call.
        std::string page = PassedText(r.Text(2)), first = PassedText(r.Text(3)), second = PassedText(r.Text(4));
        if (handler && !handler(U32(r.Int(1)), page.c_str(), first.c_str(), second.c_str())) {
            s.CloseSelect(kOdbc2DTable);
            return 0;
        }
    }
}

// All values are integers, so the kind check can't notice a wrong order; it has to follow the
// table's columns. Links and the free count are stored in a converted form that
// OdbcSummaryRowHeader turns back, while the other counts are stored as they are.
void FillOdbcSummaryRow(OdbcRowFill row, uint32_t number, const SummaryTable& table, uint32_t indexed) {
    row.Int(number)
        .Int(table.topCount)
        .Int(table.count)
        .Int(OdbcStoredCount(table.freeCount))
        .Int(OdbcStoredLink(table.freeHead))
        .Int(OdbcStoredLink(table.cacheHead))
        .Int(OdbcStoredLink(table.cacheTail))
        .Int(OdbcStoredLink(table.topHead))
        .Int(OdbcStoredLink(table.topTail))
        .Int(table.capacity)
        .Int(indexed);
}

// Fills the columns that name rows have in common and returns the fill, so the caller can go on
// with the columns that follow; the row counts as complete only when the last column is filled.
// The last page row is cast to unsigned, so a -1 there would be stored as 4294967295 and stay
// within the range that loaded rows accept.
OdbcRowFill FillOdbcNameRowHead(OdbcRowFill row, uint32_t number, uint32_t r, const NameTableItem& item,
                                uint32_t visits, const char* bytes) {
    row.Int(number)
        .Int(r)
        .Int(item.isOther ? 1 : 0)
        .Int(item.isTop ? 1 : 0)
        .Int(item.isFree ? 1 : 0)
        .Int(OdbcStoredLink(item.prev))
        .Int(OdbcStoredLink(item.next))
        .Int(OdbcStoredCount(item.lastUse))
        .Int(NameTableItem_RowNumber(&item))
        .Int(item.hits)
        .Int(visits)
        .Int(NameTableItem_Transfers(&item))
        .Text(bytes)
        .Int(item.lastPageIsForm)
        .Int(item.lastPageTime)
        .Int(static_cast<uint32_t>(NameTableItem_LastPageRow(&item)))
        .Int(NameTableItem_ViewSeconds(&item))
        .Int(NameTableItem_ViewCount(&item));
    return row;
}

// Reads the columns by name through the callback, so it works with any way of holding the row and
// does not depend on column order. Links and the free count are given to their converters as full
// 64-bit values, and the plain counts keep their low 32 bits. The indexed pointer must not be
// null.
StoredTableHeader OdbcSummaryRowHeader(const std::function<int64_t(const char* column)>& value, uint32_t* indexed) {
    auto u32 = [&value](const char* column) { return static_cast<uint32_t>(value(column)); };
    StoredTableHeader header;
    header.topCount = u32("TopCount");
    header.count = u32("qvCount");
    header.freeCount = OdbcCountFromStored(value("DeleteCount"));
    header.freeHead = OdbcLinkFromStored(value("DeleteListHead"));
    header.cacheHead = OdbcLinkFromStored(value("DateListHead"));
    header.cacheTail = OdbcLinkFromStored(value("DateListTail"));
    header.topHead = OdbcLinkFromStored(value("TopTableListHead"));
    header.topTail = OdbcLinkFromStored(value("TopTableListTail"));
    header.capacity = u32("ChunkSize");
    *indexed = u32("SortIndexCount");
    return header;
}

ZAN_NAMESPACE_END
