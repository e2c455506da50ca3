/*
 * Runs the one import session that the exported Warehouse calls share. Connection A creates the
 * tables, holds the lock row and answers range checks; connection B writes rows and ranges in a
 * transaction of its own. Init comes first. For each log, checks gather the recorded ranges it
 * overlaps, Import skips records those ranges already hold and buffers the rest, and a call to
 * CheckFileTimes without checkOnly writes the rows, merges the ranges and commits. A failed write
 * rolls back the open log and blocks further writing until the session is closed. Done or Abort
 * ends the session; UnLock needs it still open.
 */
#include "warehouse/ImportSession.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "qv/ExportGuard.h"
#include "warehouse/DebugTrace.h"
#include "warehouse/DriverDetection.h"
#include "warehouse/FilterPlugin.h"
#include "warehouse/PreparedStatement.h"
#include "warehouse/RunStatement.h"
#include "warehouse/Schema.h"
#include "warehouse/StoredText.h"
#include "zanthor/Warehouse.h"

namespace warehouse {

// Constructed on the first call and then shared by the exports, so a process has one import at a
// time.
ImportSession& TheImportSession() {
    static ImportSession session;
    return session;
}

namespace {

// The session's exports are not for message handlers that run while one of
// its statements waits.
bool Busy() {
    // Waiting for a statement can let message handlers run, and a handler that called an export
    // would then change the session in the middle of that statement.
    if (!StatementRunning()) return false;
    qv_dprintf("Warehouse: called while a statement runs\n");
    return true;
}

bool ImportedBefore(LogCut& cut, uint32_t time);

// Returned by reference so that SetLockPause can replace the function that Lock calls. While it is
// empty, Lock sleeps instead.
std::function<void(uint32_t)>& LockPause() {
    static std::function<void(uint32_t)> pause;
    return pause;
}

// Ends B's transaction: commit or roll back.
bool EndTransaction(ImportSession& s, SQLSMALLINT how) {
    if (!s.b.IsOpen()) return false;
    SQLRETURN rc = s.b.api()->SQLEndTran(SQL_HANDLE_DBC, s.b.handle(), how);
    if (qv::odbc::OdbcSucceeded(rc)) return true;
    ReportDbError(s.b.environment(), s.b.handle(), SQL_NULL_HSTMT);
    return false;
}

// A write failed: the log's transaction is rolled back and the session
// answers -1 until the next Warehouse_Init.
void Fail(ImportSession& s, const char* why) {
    qv_dprintf("WAREHOUSE: import failed (%s): the log's rows are rolled back\n", why);
    // The result is not needed here: the session is marked failed whether or not the rollback went
    // through.
    EndTransaction(s, SQL_ROLLBACK);
    s.batch.Reset();
    s.failed = true;
}

bool Failed(const ImportSession& s) {
    if (!s.failed) return false;
    qv_dprintf("WAREHOUSE: the import failed; nothing more is written until Warehouse_Init\n");
    return true;
}

// Also clears up after an Init that stopped halfway. It neither commits nor removes the lock row,
// so callers settle B's transaction, and Abort its lock, before coming here. The record count is
// set to 0, so it has to be read first.
void CloseSession(ImportSession& s) {
    // Init starts the filter session just before it sets open, so an Init that failed earlier has
    // none to end.
    if (s.open) EndFilterSession();
    s.batch.Reset();
    s.failed = false;
    s.a.Close();
    s.b.Close();
    s.open = false;
    s.lockTaken = false;
    s.cut = LogCut{};
    s.connectionText.clear();
    s.records = 0;
}

// Needs A still open. The lock is handled on A, apart from B's transaction, so rolling back a
// log's rows does not bring the lock row back.
void RemoveLock(ImportSession& s) {
    DbStatement statement(s.a);
    RunStatement(s.a, statement.handle(), "DELETE FROM \"QV_%s_lock\" WHERE \"lock_id\" = 1", s.dataSet.c_str());
    s.lockTaken = false;
}

// Answers 0 when the session is open, 120 when the driver is not recognised and -1 for other
// failures. The session is marked open only after both connections and the tables have proved
// usable.
int32_t Init(const char* connection, const char* dataSetText) {
    // The name becomes part of table names in the statement text, where a bound parameter cannot
    // stand, so its characters are checked before any statement is built.
    if (!connection || !dataSetText || !ValidDataSetName(dataSetText)) {
        qv_dprintf("Warehouse: Bad data set name (letters and digits, at most %zu)\n", kMaxDataSetName);
        return -1;
    }
    if (Busy()) return -1;
    const std::string dataSet = dataSetText;
    ImportSession& s = TheImportSession();
    if (s.open) {
        // A repeated Init for the same connection and data set keeps the running session as it is,
        // with its buffered rows and record count.
        if (s.connectionText == connection && s.dataSet == dataSet) return 0;
        qv_dprintf("Warehouse: an import session is open for another data source or data set\n");
        return -1;
    }
    DbConnection first;
    if (!first.Open(connection, 0)) {
        qv_dprintf("Warehouse: Bad DSN\n");
        return -1;
    }
    // Detection runs on a short-lived connection because its answer decides the flags B is opened
    // with.
    if (!DetectDriver(first)) return 120;
    const DriverState driver = CurrentDriver();
    CreateControlTables(first, dataSet);
    s.driver = driver;
    s.localTime = LocalTime{};
    s.startTick = QVGetTickCount();
    s.records = 0;
    s.dataSet = dataSet;
    s.workSet = WorkSetName(dataSet);
    s.batch.Reset();
    s.failed = false;
    if (!s.a.Open(connection, 0) || !s.b.Open(connection, kOdbc3 | (driver.multiRowWriter ? kUseBcp : 0))) {
        CloseSession(s);
        return -1;
    }
    // B writes each log in one transaction.
    if (!qv::odbc::OdbcSucceeded(s.b.api()->SQLSetConnectAttr(
            s.b.handle(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER))) {
        ReportDbError(s.b.environment(), s.b.handle(), SQL_NULL_HSTMT);
        CloseSession(s);
        return -1;
    }
    qv_dprintf("Create Tables: ");
    {
        DbStatement statement(s.a);
        CreateTables(s.a, statement.handle(), driver.kind, dataSet);
    }
    qv_dprintf("\n");
    // What CreateTables achieved is judged here, by looking for the tables themselves, and not by
    // a result of the call.
    std::vector<std::string> missing = MissingTables(s.a, dataSet);
    if (!missing.empty()) {
        for (const std::string& table : missing) qv_dprintf("Warehouse: table %s is missing\n", table.c_str());
        CloseSession(s);
        return -1;
    }
    StartFilterSession();
    s.connectionText = connection;
    s.open = true;
    return 0;
}

// Writes and commits what is still buffered, but records no range: a log whose range should be
// known needs its CheckFileTimes call before this. The session is closed on success and on failure
// alike.
int32_t Done() {
    ImportSession& s = TheImportSession();
    if (Busy()) return -1;
    if (!s.open || !s.a.IsOpen() || !s.b.IsOpen()) return -1;
    // Closing clears the failed mark, which lets the next Init start a new session.
    if (Failed(s)) {
        CloseSession(s);
        return -1;
    }
    if (!s.batch.Flush(s.b, s.driver.kind, s.dataSet, s.driver.multiRowWriter)) {
        Fail(s, "writing the last rows");
        CloseSession(s);
        return -1;
    }
    if (!EndTransaction(s, SQL_COMMIT)) {
        Fail(s, "commit");
        CloseSession(s);
        return -1;
    }
    uint32_t records = s.records;
    // The added 1 makes an import that ends within the tick it began in show 1 and not 0; ticks
    // 5000 to 5250 show 251.
    uint32_t elapsed = QVGetTickCount() - s.startTick + 1;
    CloseSession(s);
    qv_dprintf("WAREHOUSE: Done: nRecords= %u, Elapsed= %u\n", records, elapsed);
    return 0;
}

// Undoes only what B has not committed: logs already recorded by CheckFileTimes stay in the
// database.
int32_t Abort() {
    ImportSession& s = TheImportSession();
    if (Busy()) return -1;
    if (!s.open || !s.a.IsOpen() || !s.b.IsOpen()) return -1;
    // The rollback goes before the lock's removal, since in SQLite an open write transaction on B
    // would keep A from writing.
    EndTransaction(s, SQL_ROLLBACK);
    if (s.lockTaken) RemoveLock(s);
    const uint32_t records = s.records;
    const uint32_t elapsed = QVGetTickCount() - s.startTick + 1;
    CloseSession(s);
    qv_dprintf("WAREHOUSE: Done: nRecords= %u, Elapsed= %u\n", records, elapsed);
    qv_dprintf("WAREHOUSE: ABORT!\n");
    return 0;
}

// The text of a field of the record: up to its terminator or its end,
// bytes that are not UTF-8 percent-encoded, lower-cased unless keepCase,
// apostrophes made backquotes, changed in place and terminated within the
// field (the view is into the field).
std::string_view TakeText(char* field, size_t width, bool keepCase) {
    const size_t length = EncodeNonUtf8(field, width);
    // Only the ASCII letters A to Z change, so the bytes of longer UTF-8 characters stay whole.
    // "It's" becomes "it`s", or "It`s" with keepCase.
    for (size_t i = 0; i < length; ++i) {
        char& c = field[i];
        if (!keepCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '\'') c = '`';
    }
    return std::string_view(field, length);
}

// Answers 0 when the record was taken or filtered out, 140 when an earlier import holds it and -1
// on failure. The texts are changed inside the caller's record.
int32_t Import(WarehouseRecord* record) {
    ImportSession& s = TheImportSession();
    if (Busy()) return -1;
    if (!record || !s.open || !s.a.IsOpen() || !s.b.IsOpen()) return -1;
    if (Failed(s)) return -1;
    // Compares the record's own local seconds, before conversion, so the bounds given to
    // CheckFileTimes must be on the same clock. It runs ahead of the filter so that dropped
    // records still count at the log's last second, and the count does not depend on the filter.
    if (ImportedBefore(s.cut, record->time)) return 140;
    // The filter sees the texts before TakeText lower-cases and encodes them.
    if (FilterDrops(record)) return 0;
    HitRow row;
    // The record's local seconds, stored as universal time (within the
    // 32-bit range of a record's time).
    const int64_t universal = s.localTime.ToUniversalCached(record->time);
    // A local time close to 0 in a zone ahead of UTC turns negative: 1800 in a zone one hour ahead
    // gives -1800, stored as 0 and not wrapped to a far future time.
    row.time = static_cast<uint32_t>(std::clamp<int64_t>(universal, 0, UINT32_MAX));
    // The dimensions' order: host, user, server, machine, method, url, query,
    // protocol, referer, agent, cookie.
    std::pair<char*, size_t> fields[kDimensionCount] = {
        {record->host, sizeof record->host},       {record->user, sizeof record->user},
        {record->server, sizeof record->server},   {record->machine, sizeof record->machine},
        {record->method, sizeof record->method},   {record->url, sizeof record->url},
        {record->query, sizeof record->query},     {record->protocol, sizeof record->protocol},
        {record->referer, sizeof record->referer}, {record->agent, sizeof record->agent},
        {record->cookie, sizeof record->cookie}};
    for (size_t i = 0; i < kDimensionCount; ++i) {
        // Index 9 is the agent, the one text whose case is kept.
        const bool agent = i == 9;
        row.ids[i] = s.batch.cache(i).Assign(TakeText(fields[i].first, fields[i].second, agent));
    }
    // Terminated within their fields, the texts are read in place.
    row.status = static_cast<int32_t>(LeadingNumber(TakeText(record->status, sizeof record->status, false).data()));
    // A size of "-" has no digits and is stored as 0.
    row.size = LeadingNumber(TakeText(record->size, sizeof record->size, false).data());
    s.batch.Add(row);
    ++s.records;
    // Writes at 50000 records, 100000 and so on over the whole session, so a batch holds fewer
    // rows when a log was recorded in between. Nothing is committed here; a later failure still
    // takes back the whole log.
    if (s.records % kBatchRecords == 0 && !s.batch.Flush(s.b, s.driver.kind, s.dataSet, s.driver.multiRowWriter)) {
        Fail(s, "writing a batch");
        return -1;
    }
    return 0;
}

// Inserting row 1 successfully is what takes the lock. Any failed insert counts as locked by
// someone else and is tried again; after the last try the answer is 130.
int32_t Lock() {
    ImportSession& s = TheImportSession();
    if (Busy()) return -1;
    if (!s.open || !s.a.IsOpen()) return 150;
    DbStatement statement(s.a);
    for (int attempt = 1; attempt <= kLockTries; ++attempt) {
        if (RunStatement(s.a, statement.handle(), "INSERT INTO \"QV_%s_lock\" ( \"lock_id\" ) VALUES ( 1 )",
                         s.dataSet.c_str()) == kStatementDone) {
            s.lockTaken = true;
            return 10;
        }
        // Closes what the failed try left on the statement, so the same handle can run the insert
        // again.
        s.a.api()->SQLFreeStmt(statement.handle(), SQL_CLOSE);
        // No pause after the last try, as nothing follows it but the answer.
        if (attempt < kLockTries) {
            if (LockPause())
                LockPause()(kLockPauseMilliseconds);
            else
                QVSleep(LockPauseMilliseconds(std::getenv("QUORVANE_WAREHOUSE_LOCK_PAUSE_MS")));
        }
    }
    qv_dprintf("WAREHOUSE: %s is locked!\n", s.dataSet.c_str());
    return 130;
}

// Does not look at lockTaken: the row is deleted whichever session put it there.
int32_t UnLock() {
    ImportSession& s = TheImportSession();
    if (Busy()) return -1;
    if (!s.open || !s.a.IsOpen()) return 150;
    RemoveLock(s);
    return 10;
}

// The stored range of a log name: 1 found, 0 none, -1 failed.
int StoredRange(const DbConnection& c, const std::string& dataSet, char* name, uint32_t* starting,
                uint32_t* ending) {
    PreparedStatement select(c, "SELECT \"starting\", \"ending\" FROM \"" + TableName(dataSet, "master") +
                                    "\" WHERE \"name\" = ?");
    // ODBC reads bound buffers when the statement executes, not when they are bound, so this
    // variable has to live until then.
    SQLLEN nameLength = SQL_NTS;
    if (!select.Bind(1, SQL_C_CHAR, SQL_VARCHAR, kMaxLogName, name, 0, &nameLength) || !select.Execute()) return -1;
    SQLRETURN rc = c.api()->SQLFetch(select.handle());
    if (rc == SQL_NO_DATA) return 0;
    SQLBIGINT values[2] = {};
    for (SQLUSMALLINT column = 1; column <= 2 && qv::odbc::OdbcSucceeded(rc); ++column) {
        SQLLEN length = 0;
        rc = c.api()->SQLGetData(select.handle(), column, SQL_C_SBIGINT, &values[column - 1], 0, &length);
        // A NULL bound is read as 0.
        if (length == SQL_NULL_DATA) values[column - 1] = 0;
    }
    if (!qv::odbc::OdbcSucceeded(rc)) {
        select.Report();
        return -1;
    }
    *starting = static_cast<uint32_t>(values[0]);
    *ending = static_cast<uint32_t>(values[1]);
    return 1;
}

// The recorded ranges of a log name, by their start; a log recorded before
// ranges were kept one by one has only its covering range, its count
// unknown. False when unreadable.
bool LoadRanges(const DbConnection& c, const std::string& dataSet, char* name, std::vector<ImportedRange>* ranges,
                int* storedFound, uint32_t* storedStart, uint32_t* storedEnd) {
    ranges->clear();
    *storedFound = StoredRange(c, dataSet, name, storedStart, storedEnd);
    if (*storedFound < 0) return false;
    // Every column named with its table: SQLite reads an unknown quoted name
    // alone as a text.
    const std::string table = "\"" + TableName(dataSet, "range") + "\"";
    PreparedStatement select(c, "SELECT " + table + ".\"starting\", " + table + ".\"ending\", " + table +
                                    ".\"ending_count\" FROM " + table + " WHERE \"name\" = ? ORDER BY \"starting\"");
    SQLLEN nameLength = SQL_NTS;
    if (!select.Bind(1, SQL_C_CHAR, SQL_VARCHAR, kMaxLogName, name, 0, &nameLength) || !select.Execute()) return false;
    for (;;) {
        SQLRETURN rc = c.api()->SQLFetch(select.handle());
        if (rc == SQL_NO_DATA) break;
        // Read as 64-bit signed values, since seconds above 2147483647 do not fit a signed 32-bit
        // column type.
        SQLBIGINT values[3] = {};
        SQLLEN lengths[3] = {};
        for (SQLUSMALLINT column = 1; column <= 3 && qv::odbc::OdbcSucceeded(rc); ++column)
            rc = c.api()->SQLGetData(select.handle(), column, SQL_C_SBIGINT, &values[column - 1], 0,
                                     &lengths[column - 1]);
        if (!qv::odbc::OdbcSucceeded(rc)) {
            select.Report();
            return false;
        }
        ImportedRange range{static_cast<uint32_t>(values[0]), static_cast<uint32_t>(values[1]), std::nullopt};
        // A NULL or negative count stays unknown, which differs from a count of 0: ImportedBefore
        // takes all records at the last second of such a range as imported.
        if (lengths[2] != SQL_NULL_DATA && values[2] >= 0) range.endingCount = static_cast<uint64_t>(values[2]);
        ranges->push_back(range);
    }
    if (ranges->empty() && *storedFound) ranges->push_back({*storedStart, *storedEnd, std::nullopt});
    return true;
}

// Both ends belong to a range: 100-200 meets 200-300 but not 201-300.
bool Meets(const ImportedRange& r, uint32_t starting, uint32_t ending) {
    return starting <= r.ending && ending >= r.starting;
}
// Equal ranges cover each other; 100-200 covers 150-200 but not 150-201.
bool Covers(const ImportedRange& r, uint32_t starting, uint32_t ending) {
    return r.starting <= starting && ending <= r.ending;
}

// Both statements take start, end and name in the same order, so one set of binds serves the
// insert and the update.
bool WriteRange(const DbConnection& c, const std::string& dataSet, char* name, bool insert, uint32_t starting,
                uint32_t ending) {
    const std::string table = "\"" + TableName(dataSet, "master") + "\"";
    PreparedStatement write(c, insert ? "INSERT INTO " + table +
                                            " ( \"starting\", \"ending\", \"status\", \"name\" ) VALUES ( ?, ?, 10, ? )"
                                      : "UPDATE " + table + " SET \"starting\" = ?, \"ending\" = ? WHERE \"name\" = ?");
    SQLBIGINT s = starting, e = ending;
    SQLLEN nameLength = SQL_NTS;
    return write.Bind(1, SQL_C_SBIGINT, SQL_BIGINT, 0, &s, 0, nullptr) &&
           write.Bind(2, SQL_C_SBIGINT, SQL_BIGINT, 0, &e, 0, nullptr) &&
           write.Bind(3, SQL_C_CHAR, SQL_VARCHAR, kMaxLogName, name, 0, &nameLength) && write.Execute();
}

bool AddRange(const DbConnection& c, const std::string& dataSet, char* name, const ImportedRange& range) {
    PreparedStatement insert(c, "INSERT INTO \"" + TableName(dataSet, "range") +
                                    "\" ( \"starting\", \"ending\", \"ending_count\", \"name\" ) VALUES ( ?, ?, ?, ? )");
    SQLBIGINT s = range.starting, e = range.ending;
    SQLBIGINT count = range.endingCount ? static_cast<SQLBIGINT>(*range.endingCount) : 0;
    // The indicator makes the column NULL when the count is unknown; the 0 in the value is then
    // ignored.
    SQLLEN countLength = range.endingCount ? 0 : SQL_NULL_DATA;
    SQLLEN nameLength = SQL_NTS;
    return insert.Bind(1, SQL_C_SBIGINT, SQL_BIGINT, 0, &s, 0, nullptr) &&
           insert.Bind(2, SQL_C_SBIGINT, SQL_BIGINT, 0, &e, 0, nullptr) &&
           insert.Bind(3, SQL_C_SBIGINT, SQL_BIGINT, 0, &count, 0, &countLength) &&
           insert.Bind(4, SQL_C_CHAR, SQL_VARCHAR, kMaxLogName, name, 0, &nameLength) && insert.Execute();
}

// Removes a recorded range that a merged one replaces.
bool RemoveRange(const DbConnection& c, const std::string& dataSet, char* name, const ImportedRange& range) {
    // Both bounds are matched along with the name, so the log's other ranges stay.
    PreparedStatement remove(c, "DELETE FROM \"" + TableName(dataSet, "range") +
                                    "\" WHERE \"starting\" = ? AND \"ending\" = ? AND \"name\" = ?");
    SQLBIGINT s = range.starting, e = range.ending;
    SQLLEN nameLength = SQL_NTS;
    return remove.Bind(1, SQL_C_SBIGINT, SQL_BIGINT, 0, &s, 0, nullptr) &&
           remove.Bind(2, SQL_C_SBIGINT, SQL_BIGINT, 0, &e, 0, nullptr) &&
           remove.Bind(3, SQL_C_CHAR, SQL_VARCHAR, kMaxLogName, name, 0, &nameLength) && remove.Execute();
}

// Whether a record was imported already by the ranges its log's checks met
// (see LogCut); counts the log's records at its last second.
bool ImportedBefore(LogCut& cut, uint32_t time) {
    // Without a check before the log nothing is skipped or counted, and Record then has no count
    // of its own for the last second.
    if (!cut.checked) return false;
    // Tells the next CheckOnly that this log is under way, so that it begins a new cut.
    cut.started = true;
    // Counted before the decision to skip, so the total covers the skipped records too and
    // describes the log as a whole.
    if (time == cut.ending) ++cut.atEnding;
    for (size_t i = 0; i < cut.met.size(); ++i) {
        const ImportedRange& r = cut.met[i];
        if (time < r.starting || time > r.ending) continue;
        // Inside the range a record is known by its time alone. At the last second the count
        // decides, because a log may have grown within that second: with 100-200 and count 3, a
        // record at 150 is skipped, the first three at 200 are skipped, and the fourth is new.
        if (time < r.ending || !r.endingCount) return true;
        if (cut.seenAtEnding[i] < *r.endingCount) {
            ++cut.seenAtEnding[i];
            return true;
        }
    }
    return false;
}

// Writes nothing to the database; it prepares the cut that Import and Record use. Answers 140 when
// one recorded range covers the whole log, 10 when it may be imported.
int32_t CheckOnly(ImportSession& s, char* name, uint32_t starting, uint32_t ending) {
    std::vector<ImportedRange> ranges;
    uint32_t storedStart = 0, storedEnd = 0;
    int found = 0;
    if (!LoadRanges(s.a, s.dataSet, name, &ranges, &found, &storedStart, &storedEnd)) {
        qv_dprintf("WAREHOUSE: the range of a log could not be read\n");
        return -1;
    }
    // The checks before a log's first record gather what it meets; a check
    // after records is for the next log.
    if (!s.cut.checked || s.cut.started) s.cut = LogCut{};
    for (const ImportedRange& r : ranges)
        if (Covers(r, starting, ending)) {
            qv_dprintf("WAREHOUSE: Hits exists between %u and %u\n", starting, ending);
            s.cut = LogCut{};
            return 140;
        }
    for (const ImportedRange& r : ranges)
        if (Meets(r, starting, ending)) {
            s.cut.met.push_back(r);
            // Kept in step with met: the same index holds how many last-second records of that
            // range were skipped so far.
            s.cut.seenAtEnding.push_back(0);
        }
    // With several checks before one log the last one sets this, and Record uses the count only
    // when its own ending is the same.
    s.cut.ending = ending;
    s.cut.checked = true;
    return 10;
}

// Ends a log. Its steps share B's transaction, so rows never stay without their range after a
// failure: each failing step rolls all of them back.
int32_t Record(ImportSession& s, char* name, uint32_t starting, uint32_t ending) {
    if (Failed(s)) return -1;
    // Taken out of the session first, so that no way out of this function leaves the cut to the
    // next log.
    const LogCut cut = std::move(s.cut);
    s.cut = LogCut{};
    // The log's rows, its range and the commit go together.
    if (!s.batch.Flush(s.b, s.driver.kind, s.dataSet, s.driver.multiRowWriter)) {
        Fail(s, "writing a log's rows");
        return -1;
    }
    std::vector<ImportedRange> ranges;
    uint32_t storedStart = 0, storedEnd = 0;
    int found = 0;
    // Read on B, inside the transaction that will change the ranges.
    if (!LoadRanges(s.b, s.dataSet, name, &ranges, &found, &storedStart, &storedEnd)) {
        Fail(s, "reading a log's range");
        return -1;
    }
    // A covering range needs no change; the rows just written are still committed, and the caller
    // gets 140.
    for (const ImportedRange& r : ranges)
        if (Covers(r, starting, ending)) {
            qv_dprintf("WAREHOUSE: Hits exists between %u and %u\n", starting, ending);
            if (!EndTransaction(s, SQL_COMMIT)) {
                Fail(s, "commit");
                return -1;
            }
            return 140;
        }
    // The new range and every recorded one it meets become one range.
    ImportedRange merged{starting, ending, std::nullopt};
    // The count belongs to the second that was checked; for any other ending it stays unknown.
    if (cut.checked && cut.ending == ending) merged.endingCount = cut.atEnding;
    bool written = true;
    // The count follows whichever range ends last. A new 100-200 with a recorded 150-250 of count
    // 3 gives 100-250 with count 3. With equal endings the larger count is kept, or the one that
    // is known.
    for (const ImportedRange& r : ranges) {
        if (!Meets(r, starting, ending)) continue;
        merged.starting = std::min(merged.starting, r.starting);
        if (r.ending > merged.ending) {
            merged.ending = r.ending;
            merged.endingCount = r.endingCount;
        } else if (r.ending == merged.ending && merged.endingCount && r.endingCount) {
            merged.endingCount = std::max(*merged.endingCount, *r.endingCount);
        } else if (r.ending == merged.ending && !merged.endingCount) {
            merged.endingCount = r.endingCount;
        }
        written = written && RemoveRange(s.b, s.dataSet, name, r);
    }
    // The master row holds one range from the earliest start to the latest end, and is only ever
    // widened. With 100-200 stored and 300-400 new it becomes 100-400, while the range table keeps
    // the two apart, so records at 250 can still be imported.
    if (!found)
        written = written && WriteRange(s.b, s.dataSet, name, true, merged.starting, merged.ending);
    else if (merged.starting < storedStart || merged.ending > storedEnd)
        written = written && WriteRange(s.b, s.dataSet, name, false, std::min(merged.starting, storedStart),
                                        std::max(merged.ending, storedEnd));
    written = written && AddRange(s.b, s.dataSet, name, merged);
    if (!written) {
        Fail(s, "recording a log's range");
        return -1;
    }
    if (!EndTransaction(s, SQL_COMMIT)) {
        Fail(s, "commit");
        return -1;
    }
    return 10;
}

int32_t CheckFileTimes(const char* logName, uint32_t starting, uint32_t ending, int32_t checkOnly) {
    ImportSession& s = TheImportSession();
    if (Busy()) return -1;
    if (!s.open || !s.a.IsOpen() || !s.b.IsOpen()) return 150;
    // The scan stops one character past the limit, enough to tell that a name is too long without
    // reading on to its end.
    if (!logName || strnlen(logName, kMaxLogName + 1) > kMaxLogName) {
        qv_dprintf("WAREHOUSE: a log name must be 0 to %zu characters\n", kMaxLogName);
        return -1;
    }
    // A copy that can be written to, since the binds take a plain char pointer.
    std::string nameText = logName;
    return checkOnly ? CheckOnly(s, nameText.data(), starting, ending) : Record(s, nameText.data(), starting, ending);
}

// Works on a connection of its own and neither needs nor closes an import session.
int32_t ResetTables(const char* dataSetText, const char* connection) {
    if (!connection || !dataSetText || !ValidDataSetName(dataSetText)) {
        qv_dprintf("Warehouse: Bad data set name (letters and digits, at most %zu)\n", kMaxDataSetName);
        return -1;
    }
    if (Busy()) return -1;
    DbConnection db;
    if (!db.Open(connection, 0)) return -1;
    DbStatement statement(db);
    if (!statement) return -1;
    return DropDataSet(db, statement.handle(), dataSetText) ? 0 : -1;
}

}  // namespace

// An empty function brings back the ordinary sleep.
void SetLockPause(std::function<void(uint32_t)> pause) { LockPause() = std::move(pause); }

// Reads a setting of one to four digits; anything else gives the default. "250" is built up as 2,
// 25, 250. Four digits reach at most 9999, so the sum cannot overflow.
uint32_t LockPauseMilliseconds(const char* setting) {
    if (!setting || !*setting || std::strlen(setting) > 4) return kLockPauseMilliseconds;
    uint32_t milliseconds = 0;
    for (const char* c = setting; *c; ++c) {
        if (*c < '0' || *c > '9') return kLockPauseMilliseconds;
        milliseconds = milliseconds * 10 + static_cast<uint32_t>(*c - '0');
    }
    // The setting can shorten the pause but not lengthen it.
    return std::min(milliseconds, kLockPauseMilliseconds);
}

}  // namespace warehouse

QV_API int32_t Warehouse_Init(const char* connection, const char* dataSet) {
    return qv::Guarded(int32_t{-1}, [&] { return warehouse::Init(connection, dataSet); });
}

QV_API int32_t Warehouse_Done(void) {
    return qv::Guarded(int32_t{-1}, [] { return warehouse::Done(); });
}

QV_API int32_t Warehouse_Abort(void) {
    return qv::Guarded(int32_t{-1}, [] { return warehouse::Abort(); });
}

QV_API int32_t Warehouse_Import(WarehouseRecord* record) {
    return qv::Guarded(int32_t{-1}, [&] { return warehouse::Import(record); });
}

// The argument is unused: the lock is that of the open session's data set.
QV_API int32_t Warehouse_Lock(int32_t) {
    return qv::Guarded(int32_t{-1}, [] { return warehouse::Lock(); });
}

QV_API int32_t Warehouse_UnLock(int32_t) {
    return qv::Guarded(int32_t{-1}, [] { return warehouse::UnLock(); });
}

QV_API int32_t Warehouse_CheckFileTimes(int32_t, const char* logName, uint32_t starting, uint32_t ending,
                                        int32_t checkOnly) {
    return qv::Guarded(int32_t{-1},
                       [&] { return warehouse::CheckFileTimes(logName, starting, ending, checkOnly); });
}

// Takes the data set first and the connection second, the reverse of Warehouse_Init; both are
// plain strings, so the compiler does not notice a swap.
QV_API int32_t Warehouse_ResetTables(const char* dataSet, const char* connection) {
    return qv::Guarded(int32_t{-1}, [&] { return warehouse::ResetTables(dataSet, connection); });
}
