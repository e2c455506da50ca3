/*
 * Presents the master table of an ODBC data source as an ordered list of period entries read one
 * after another. Connecting hangs a state on the database that owns the connection, the ascending
 * list of period starts and a current index; the list stays empty until EnsureODBCMasterRange
 * loads it. Reading then fetches one row by its listed start and advances the index, while the
 * replacing functions change a row and bring list and index back in step. The table functions at
 * the end use a short-lived connection instead and touch none of this state.
 */
#include "resultsdb/OdbcResultsDatabase.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/HostTexts.h"
#include "resultsdb/FleetbasePeriod.h"

ZAN_NAMESPACE_BEGIN

namespace {

const OdbcTable& Master() { return ODBCTableRegistry()[kMasterTableIndex]; }

// The master row's columns by name (the registry's names).
std::string MasterColumns() { return "StartTime, CurrentTime, EndTime"; }

void FatalNoConnection(const char* operation, bool noDatabase) {
    std::string text = std::string("Calling ") + operation + (noDatabase ? " with no DB connection" : " with no ODBC connection");
    ShowReportError("Fatal Error", text.c_str());
}

// The state of a database with a connection; a "Fatal Error" box (named
// after the operation) when there is none.
ODBCResultsConnection* Connected(FleetbaseDatabase* database, const char* operation) {
    // A null operation keeps the check silent: the caller then only sees the null answer, with no
    // box.
    if (!database) {
        if (operation) FatalNoConnection(operation, true);
        return nullptr;
    }
    ODBCResultsConnection* state = ODBCStateOf(database);
    if (!state || state->connection.handle == SQL_NULL_HDBC) {
        if (operation) FatalNoConnection(operation, false);
        return nullptr;
    }
    return state;
}

// Loads the list of period starts; false (reported) when the select fails,
// the list then empty.
bool LoadPeriodList(ODBCResultsConnection* state) {
    // Every load also rewinds the current index to 0, so a caller that wants to keep its place
    // must save it before calling.
    state->periods.clear();
    state->current = 0;
    OdbcStatement stmt(state->connection.handle);
    SQLBIGINT start = 0;
    SQLLEN indicator = 0;
    if (!stmt.ExecDirect("SELECT StartTime FROM " + std::string(Master().name) + " ORDER BY StartTime ASC",
                         "SQLExecDirect") ||
        !stmt.BindIntegerColumn(1, &start, &indicator))
        return false;
    for (;;) {
        SQLRETURN result = stmt.Fetch("SQLFetch");
        if (result == SQL_NO_DATA) break;
        // A list read only in part is thrown away, since callers would take the missing periods
        // for rows that do not exist.
        if (!qv::odbc::OdbcSucceeded(result)) {
            state->periods.clear();
            return false;
        }
        // For a NULL the driver sets only the indicator and start still holds the previous row's
        // value, so the indicator is tested first. The range test keeps the cast from wrapping:
        // 4294967296 would otherwise be listed as period 0.
        if (indicator != SQL_NULL_DATA && start >= 0 && start <= 0xFFFFFFFFll)
            state->periods.push_back(static_cast<uint32_t>(start));
    }
    return true;
}

// The values of one master row, bound as parameters of an INSERT.
struct MasterRow {
    // Bind hands the addresses of these members to the statement, so the row must stay in place
    // until the last Execute; Set changes the values without binding again.
    SQLBIGINT start = 0, current = 0, end = 0;
    char today[61] = {};
    SQLLEN todayLength = 0;

    void Set(uint32_t periodStart, uint32_t lastAnalysed, uint32_t periodEnd) {
        start = periodStart;
        current = lastAnalysed;
        end = periodEnd;
        std::string label = PeriodLabel(periodStart);
        // The label is cut to 60 bytes, which leaves the last byte of today for the zero.
        size_t n = CutToWidth(label.c_str(), sizeof today - 1);
        std::memcpy(today, label.data(), n);
        today[n] = '\0';
        todayLength = static_cast<SQLLEN>(n);
    }
    bool Bind(OdbcStatement& insert) {
        // The parameter numbers must follow the column order of the master table's INSERT:
        // StartTime, CurrentTime, EndTime, Today.
        return insert.BindInteger(1, &start) && insert.BindInteger(2, &current) && insert.BindInteger(3, &end) &&
               insert.BindText(4, today, static_cast<int>(sizeof today - 1), &todayLength);
    }
};

// Inserts empty master rows for the days; false when one fails (the
// transaction is then rolled back).
bool AddMasterRows(ODBCResultsConnection* state, const std::vector<FleetbasePeriodEntry>& days) {
    if (days.empty()) return true;
    SQLHDBC dbc = state->connection.handle;
    // Declared before the statement, so on an early return the statement is destroyed first and
    // the transaction after it.
    OdbcTransaction transaction(dbc);
    if (!transaction.ok()) return false;
    OdbcStatement insert(dbc);
    MasterRow row;
    if (!insert.Prepare(BuildInsertStatement(Master()), "SQLPrepare") || !row.Bind(insert)) return false;
    for (const FleetbasePeriodEntry& day : days) {
        row.Set(day.Start, 0, day.End);
        if (!insert.Execute("SQLExecute")) return false;
    }
    return transaction.Commit();
}

// The list index of a start, or the list size.
size_t IndexOf(const ODBCResultsConnection* state, uint32_t start) {
    // The binary search relies on the ascending order that LoadPeriodList gets from its ORDER BY.
    auto it = std::lower_bound(state->periods.begin(), state->periods.end(), start);
    return it != state->periods.end() && *it == start ? static_cast<size_t>(it - state->periods.begin())
                                                      : state->periods.size();
}

void ReleaseState(FleetbaseDatabase* database) {
    ODBCResultsConnection* state = ODBCStateOf(database);
    if (!state) return;
    DisconnectODBC(&state->connection);
    delete state;
    database->Odbc = nullptr;
    // The profile holds a copy of the connection handle, which must not outlive the connection
    // closed above.
    if (database->Profile) database->Profile->FleetbaseConnection = nullptr;
}

// A connection of the table exports' own to the profile's data source.
bool ConnectForTables(const AnalysisProfile* profile, OdbcConnection* out) {
    if (!profile) return false;
    // strnlen stops at the end of the array, so a text that fills it without a zero is not read
    // past.
    std::string text(profile->ODBCFleetbase, strnlen(profile->ODBCFleetbase, sizeof profile->ODBCFleetbase));
    bool ok = ConnectODBC(text.c_str(), out, "Error allocating SQL connection", "Error connecting to driver");
    std::fill(text.begin(), text.end(), '\0');
    return ok;
}

}  // namespace

ODBCResultsConnection* ODBCStateOf(const FleetbaseDatabase* database) {
    // The pointer is cast only when the storage kind says ODBC; a database of another kind answers
    // null just like one with no state attached.
    return database && database->StorageKind == kFleetbaseOdbc ? static_cast<ODBCResultsConnection*>(database->Odbc)
                                                               : nullptr;
}

int ConnectToODBCDatabase(FleetbaseDatabase* database) {
    if (!database || !database->Profile) return 0;
    // Connecting again first closes the old connection and frees its state, which would otherwise
    // be lost when Odbc is overwritten.
    if (ODBCStateOf(database)) ReleaseState(database);
    auto state = std::make_unique<ODBCResultsConnection>();
    const AnalysisProfile* profile = database->Profile;
    std::string text(profile->ODBCFleetbase, strnlen(profile->ODBCFleetbase, sizeof profile->ODBCFleetbase));
    bool ok = ConnectODBC(text.c_str(), &state->connection, "SQLAllocConnect", "SQLDriverConnect");
    // Done before the result is looked at, so the copy of the connection text is overwritten after
    // a failed attempt too.
    std::fill(text.begin(), text.end(), '\0');
    if (!ok) return 0;
    // Ownership passes to the database here; until then a failure frees the state by itself.
    // StorageKind must already be kFleetbaseOdbc, because the next line finds the state through
    // ODBCStateOf.
    database->Odbc = state.release();
    database->Profile->FleetbaseConnection = ODBCStateOf(database)->connection.handle;
    return 1;
}

void DisconnectFromODBCDatabase(FleetbaseDatabase* database) {
    if (database) ReleaseState(database);
}

int EnsureODBCMasterRange(FleetbaseDatabase* database, uint32_t first, uint32_t last, int extend) {
    ODBCResultsConnection* state = Connected(database, nullptr);
    if (!state) return 0;
    if (!LoadPeriodList(state)) return 0;
    const std::vector<uint32_t>& list = state->periods;
    if (!extend || first == 0 || last == 0) return 1;
    // Nothing is added when the range lies between the first listed start and the end of the last
    // listed day. With a last start of 172800, a last of 259199 is still covered and 259200 is
    // not. The sum is made in 64 bits so that it cannot wrap.
    if (!list.empty() && first >= list.front() && static_cast<uint64_t>(last) < uint64_t{list.back()} + kSecondsPerDay)
        return 1;
    std::vector<FleetbasePeriodEntry> missing;
    // Only days outside the list's two ends are taken: with days 3 and 5 listed and 2 to 6 asked
    // for, days 2 and 6 are added and the gap at 4 stays.
    for (const FleetbasePeriodEntry& day : PeriodEntriesFor(first, last))
        if (list.empty() || day.Start < list.front() || day.Start > list.back()) missing.push_back(day);
    if (!AddMasterRows(state, missing)) {
        LoadPeriodList(state);
        return 0;
    }
    return LoadPeriodList(state) ? 1 : 0;
}

int ReadNextODBCEntry(FleetbaseDatabase* database, FleetbasePeriodEntry* out) {
    ODBCResultsConnection* state = Connected(database, nullptr);
    if (!state || !out) return 0;
    while (state->current < state->periods.size()) {
        uint32_t listed = state->periods[state->current];
        OdbcStatement select(state->connection.handle);
        SQLBIGINT key = listed, start = 0, current = 0, end = 0;
        SQLLEN startInd = 0, currentInd = 0, endInd = 0;
        if (!select.BindInteger(1, &key) ||
            !select.ExecDirect("SELECT " + MasterColumns() + " FROM " + Master().name + " WHERE StartTime = ?",
                               "SQLExecDirect") ||
            !select.BindIntegerColumn(1, &start, &startInd) || !select.BindIntegerColumn(2, &current, &currentInd) ||
            !select.BindIntegerColumn(3, &end, &endInd))
            return 0;
        SQLRETURN result = select.Fetch("SQLFetch");
        if (qv::odbc::OdbcSucceeded(result)) {
            *out = FleetbasePeriodEntry{};
            out->Start = static_cast<uint32_t>(start);
            // Columns that are NULL get a usable value: nothing analysed for CurrentTime, and an
            // end worked out from the start for EndTime.
            out->LastAnalysed = currentInd == SQL_NULL_DATA ? 0 : static_cast<uint32_t>(current);
            out->End = endInd == SQL_NULL_DATA ? PeriodEnd(out->Start) : static_cast<uint32_t>(end);
            ++state->current;
            return 1;
        }
        // An error leaves the current index alone, so the next call tries the same entry again.
        if (result != SQL_NO_DATA) return 0;
        // The row went meanwhile: the list is loaded again and the entry
        // after the missing one is read instead.
        if (!LoadPeriodList(state)) return 0;
        // The reload set the index to 0, so the place is found again by value. If 200 has gone
        // from 100, 200, 300, the new list is 100, 300 and the index becomes 1, the entry 300.
        // Searching for the first start above the listed one means each pass moves to a later
        // period, so the loop ends.
        state->current = static_cast<size_t>(
            std::upper_bound(state->periods.begin(), state->periods.end(), listed) - state->periods.begin());
    }
    return 0;
}

void SetODBCEntryPointer(FleetbaseDatabase* database, uint32_t index) {
    // The index is not checked against the list; one at or past its end makes ReadNextODBCEntry
    // answer 0.
    if (ODBCResultsConnection* state = Connected(database, "SetODBCEntryPointer")) state->current = index;
}

bool ReplaceODBCMasterRow(ODBCResultsConnection* state, const FleetbasePeriodEntry& entry) {
    if (!state || state->connection.handle == SQL_NULL_HDBC) return false;
    SQLHDBC dbc = state->connection.handle;
    // Between the delete and the insert the period has no row at all, which is why the caller must
    // hold a transaction around both.
    OdbcStatement remove(dbc);
    SQLBIGINT key = entry.Start;
    if (!remove.BindInteger(1, &key) ||
        !remove.ExecDirectChange(std::string("DELETE FROM ") + Master().name + " WHERE StartTime = ?", "SQLExecDirect"))
        return false;
    OdbcStatement insert(dbc);
    MasterRow row;
    row.Set(entry.Start, entry.LastAnalysed, entry.End);
    return insert.Prepare(BuildInsertStatement(Master()), "SQLPrepare") && row.Bind(insert) &&
           insert.Execute("SQLExecute");
}

void NoteODBCPeriodStored(FleetbaseDatabase* database, uint32_t start) {
    ODBCResultsConnection* state = Connected(database, nullptr);
    if (!state || IndexOf(state, start) != state->periods.size()) return;
    // The start is remembered rather than the index, because a period inserted before it shifts
    // the positions. With 100, 300 listed and the index on 300, storing 200 moves the index from 1
    // to 2.
    uint32_t at = state->current < state->periods.size() ? state->periods[state->current] : 0;
    // An index at the end has no start to remember; it is put at the new end, so the period just
    // stored is not read next.
    bool atEnd = state->current >= state->periods.size();
    if (!LoadPeriodList(state)) return;
    state->current = atEnd ? state->periods.size() : IndexOf(state, at);
}

int RewriteLastODBCEntry(FleetbaseDatabase* database, const FleetbasePeriodEntry& entry) {
    ODBCResultsConnection* state = Connected(database, "RewriteLastODBCEntry");
    if (!state) return 0;
    SQLHDBC dbc = state->connection.handle;
    {
        OdbcTransaction transaction(dbc);
        if (!transaction.ok() || !ReplaceODBCMasterRow(state, entry) || !transaction.Commit()) return 0;
    }
    size_t p = IndexOf(state, entry.Start);
    // Replacing a listed period leaves the list of starts as it was; only a start not yet listed
    // needs a reload.
    if (p == state->periods.size()) {
        if (!LoadPeriodList(state)) return 0;
        p = IndexOf(state, entry.Start);
    }
    // The cap matters when the start is still not found after the reload: p is then the list size
    // and p + 1 would lie beyond the end.
    state->current = std::min(p + 1, state->periods.size());
    return 1;
}

void ResetToLastODBCEntry(FleetbaseDatabase* database) {
    // After a successful read this makes ReadNextODBCEntry answer the same entry once more.
    if (ODBCResultsConnection* state = Connected(database, "ResetToLastODBCEntry"))
        if (state->current > 0) --state->current;
}

uint32_t ODBCEntryIndex(const FleetbaseDatabase* database) {
    const ODBCResultsConnection* state = ODBCStateOf(database);
    return state ? static_cast<uint32_t>(state->current) : 0;
}

size_t ODBCEntryCount(const FleetbaseDatabase* database) {
    const ODBCResultsConnection* state = ODBCStateOf(database);
    return state ? state->periods.size() : 0;
}

void DropFleetbaseODBCTables(FleetbaseDatabase* database) {
    if (ODBCResultsConnection* state = Connected(database, nullptr)) {
        DropODBCResultTables(state->connection.handle);
        // The listed starts name rows of the dropped tables, so the list and the index are emptied
        // with them.
        state->periods.clear();
        state->current = 0;
    }
}

int CreateODBCTablesFor(const AnalysisProfile* profile) {
    OdbcConnection connection;
    if (!ConnectForTables(profile, &connection)) return kTableError;
    int result = CreateODBCResultTables(connection.handle);
    DisconnectODBC(&connection);
    return result;
}

int ODBCTablesExistFor(const AnalysisProfile* profile) {
    OdbcConnection connection;
    if (!ConnectForTables(profile, &connection)) return -1;
    bool failed = false;
    bool exists = ODBCResultTablesExist(connection.handle, &failed);
    DisconnectODBC(&connection);
    // The failure flag is looked at before exists, so a catalog query that failed is not reported
    // as missing tables.
    return failed ? -1 : exists ? 1 : 0;
}

ZAN_NAMESPACE_END
