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
#include "zanthor/Warehouse.h"

namespace warehouse {

ImportSession& TheImportSession() {
    static ImportSession session;
    return session;
}

namespace {

// The session's exports are not for message handlers that run while one of
// its statements waits.
bool Busy() {
    if (!StatementRunning()) return false;
    qv_dprintf("Warehouse: called while a statement runs\n");
    return true;
}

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
    EndTransaction(s, SQL_ROLLBACK);
    s.batch.Reset();
    s.failed = true;
}

bool Failed(const ImportSession& s) {
    if (!s.failed) return false;
    qv_dprintf("WAREHOUSE: the import failed; nothing more is written until Warehouse_Init\n");
    return true;
}

void CloseSession(ImportSession& s) {
    if (s.open) EndFilterSession();
    s.batch.Reset();
    s.failed = false;
    s.a.Close();
    s.b.Close();
    s.open = false;
    s.connectionText.clear();
    s.records = 0;
}

int32_t Init(const char* connection, const char* dataSetText) {
    if (!connection || !dataSetText || !ValidDataSetName(dataSetText)) {
        qv_dprintf("Warehouse: Bad data set name (letters and digits, at most %zu)\n", kMaxDataSetName);
        return -1;
    }
    if (Busy()) return -1;
    const std::string dataSet = dataSetText;
    ImportSession& s = TheImportSession();
    if (s.open) {
        if (s.connectionText == connection && s.dataSet == dataSet) return 0;
        qv_dprintf("Warehouse: an import session is open for another data source or data set\n");
        return -1;
    }
    DbConnection first;
    if (!first.Open(connection, 0)) {
        qv_dprintf("Warehouse: Bad DSN\n");
        return -1;
    }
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

int32_t Done() {
    ImportSession& s = TheImportSession();
    if (Busy()) return -1;
    if (!s.open || !s.a.IsOpen() || !s.b.IsOpen()) return -1;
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
    uint32_t elapsed = QVGetTickCount() - s.startTick + 1;
    CloseSession(s);
    qv_dprintf("WAREHOUSE: Done: nRecords= %u, Elapsed= %u\n", records, elapsed);
    return 0;
}

int32_t Abort() {
    ImportSession& s = TheImportSession();
    if (Busy()) return -1;
    if (!s.open || !s.a.IsOpen() || !s.b.IsOpen()) return -1;
    EndTransaction(s, SQL_ROLLBACK);
    const uint32_t records = s.records;
    const uint32_t elapsed = QVGetTickCount() - s.startTick + 1;
    CloseSession(s);
    qv_dprintf("WAREHOUSE: Done: nRecords= %u, Elapsed= %u\n", records, elapsed);
    qv_dprintf("WAREHOUSE: ABORT!\n");
    return 0;
}

// The text of a field of the record: up to its terminator or its end,
// lower-cased unless keepCase, apostrophes made backquotes, changed in place
// and terminated within the field (the view is into the field).
std::string_view TakeText(char* field, size_t width, bool keepCase) {
    const size_t length = strnlen(field, width - 1);
    field[length] = '\0';
    for (size_t i = 0; i < length; ++i) {
        char& c = field[i];
        if (!keepCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '\'') c = '`';
    }
    return std::string_view(field, length);
}

int32_t Import(WarehouseRecord* record) {
    ImportSession& s = TheImportSession();
    if (Busy()) return -1;
    if (!record || !s.open || !s.a.IsOpen() || !s.b.IsOpen()) return -1;
    if (Failed(s)) return -1;
    if (FilterDrops(record)) return 0;
    HitRow row;
    // The record's local seconds, stored as universal time (within the
    // 32-bit range of a record's time).
    const int64_t universal = s.localTime.ToUniversalCached(record->time);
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
        const bool agent = i == 9;
        row.ids[i] = s.batch.cache(i).Assign(TakeText(fields[i].first, fields[i].second, agent));
    }
    // Terminated within their fields, the texts are read in place.
    row.status = static_cast<int32_t>(LeadingNumber(TakeText(record->status, sizeof record->status, false).data()));
    row.size = LeadingNumber(TakeText(record->size, sizeof record->size, false).data());
    s.batch.Add(row);
    ++s.records;
    if (s.records % kBatchRecords == 0 && !s.batch.Flush(s.b, s.driver.kind, s.dataSet, s.driver.multiRowWriter)) {
        Fail(s, "writing a batch");
        return -1;
    }
    return 0;
}

int32_t Lock() {
    ImportSession& s = TheImportSession();
    if (Busy()) return -1;
    if (!s.open || !s.a.IsOpen()) return 150;
    DbStatement statement(s.a);
    for (int attempt = 1; attempt <= kLockTries; ++attempt) {
        if (RunStatement(s.a, statement.handle(), "INSERT INTO \"QV_%s_lock\" ( \"lock_id\" ) VALUES ( 1 )",
                         s.dataSet.c_str()) == kStatementDone)
            return 10;
        s.a.api()->SQLFreeStmt(statement.handle(), SQL_CLOSE);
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

int32_t UnLock() {
    ImportSession& s = TheImportSession();
    if (Busy()) return -1;
    if (!s.open || !s.a.IsOpen()) return 150;
    DbStatement statement(s.a);
    RunStatement(s.a, statement.handle(), "DELETE FROM \"QV_%s_lock\" WHERE \"lock_id\" = 1", s.dataSet.c_str());
    return 10;
}

// The stored range of a log name: 1 found, 0 none, -1 failed.
int StoredRange(const DbConnection& c, const std::string& dataSet, char* name, uint32_t* starting,
                uint32_t* ending) {
    PreparedStatement select(c, "SELECT \"starting\", \"ending\" FROM \"" + TableName(dataSet, "master") +
                                    "\" WHERE \"name\" = ?");
    SQLLEN nameLength = SQL_NTS;
    if (!select.Bind(1, SQL_C_CHAR, SQL_VARCHAR, kMaxLogName, name, 0, &nameLength) || !select.Execute()) return -1;
    SQLRETURN rc = c.api()->SQLFetch(select.handle());
    if (rc == SQL_NO_DATA) return 0;
    SQLBIGINT values[2] = {};
    for (SQLUSMALLINT column = 1; column <= 2 && qv::odbc::OdbcSucceeded(rc); ++column) {
        SQLLEN length = 0;
        rc = c.api()->SQLGetData(select.handle(), column, SQL_C_SBIGINT, &values[column - 1], 0, &length);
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

// How many recorded ranges of a log name [starting, ending] meets (ends
// included), and how many ranges the name has: false when unreadable.
bool RecordedRanges(const DbConnection& c, const std::string& dataSet, char* name, uint32_t starting,
                    uint32_t ending, int64_t* meeting, int64_t* all) {
    PreparedStatement select(c, "SELECT count(*), coalesce(sum(CASE WHEN \"starting\" <= ? AND \"ending\" >= ? "
                                "THEN 1 ELSE 0 END), 0) FROM \"" +
                                    TableName(dataSet, "range") + "\" WHERE \"name\" = ?");
    SQLBIGINT e = ending, s = starting;
    SQLLEN nameLength = SQL_NTS;
    if (!select.Bind(1, SQL_C_SBIGINT, SQL_BIGINT, 0, &e, 0, nullptr) ||
        !select.Bind(2, SQL_C_SBIGINT, SQL_BIGINT, 0, &s, 0, nullptr) ||
        !select.Bind(3, SQL_C_CHAR, SQL_VARCHAR, kMaxLogName, name, 0, &nameLength) || !select.Execute())
        return false;
    SQLBIGINT values[2] = {};
    SQLRETURN rc = c.api()->SQLFetch(select.handle());
    for (SQLUSMALLINT column = 1; column <= 2 && qv::odbc::OdbcSucceeded(rc); ++column) {
        SQLLEN length = 0;
        rc = c.api()->SQLGetData(select.handle(), column, SQL_C_SBIGINT, &values[column - 1], 0, &length);
    }
    if (!qv::odbc::OdbcSucceeded(rc)) {
        select.Report();
        return false;
    }
    *all = values[0];
    *meeting = values[1];
    return true;
}

// Whether [starting, ending] was imported for the log: it meets one of the
// log's recorded ranges; a log recorded before ranges were kept one by one
// has only its covering range. 1 yes, 0 no, -1 unreadable.
int Imported(const DbConnection& c, const std::string& dataSet, char* name, uint32_t starting, uint32_t ending,
             int* storedFound, uint32_t* storedStart, uint32_t* storedEnd) {
    *storedFound = StoredRange(c, dataSet, name, storedStart, storedEnd);
    if (*storedFound < 0) return -1;
    int64_t meeting = 0, all = 0;
    if (!RecordedRanges(c, dataSet, name, starting, ending, &meeting, &all)) return -1;
    if (all > 0) return meeting > 0 ? 1 : 0;
    return *storedFound && starting <= *storedEnd && ending >= *storedStart ? 1 : 0;
}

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

bool AddRange(const DbConnection& c, const std::string& dataSet, char* name, uint32_t starting, uint32_t ending) {
    PreparedStatement insert(c, "INSERT INTO \"" + TableName(dataSet, "range") +
                                    "\" ( \"starting\", \"ending\", \"name\" ) VALUES ( ?, ?, ? )");
    SQLBIGINT s = starting, e = ending;
    SQLLEN nameLength = SQL_NTS;
    return insert.Bind(1, SQL_C_SBIGINT, SQL_BIGINT, 0, &s, 0, nullptr) &&
           insert.Bind(2, SQL_C_SBIGINT, SQL_BIGINT, 0, &e, 0, nullptr) &&
           insert.Bind(3, SQL_C_CHAR, SQL_VARCHAR, kMaxLogName, name, 0, &nameLength) && insert.Execute();
}

int32_t CheckFileTimes(const char* logName, uint32_t starting, uint32_t ending, int32_t checkOnly) {
    ImportSession& s = TheImportSession();
    if (Busy()) return -1;
    if (!s.open || !s.a.IsOpen() || !s.b.IsOpen()) return 150;
    if (!logName || strnlen(logName, kMaxLogName + 1) > kMaxLogName) {
        qv_dprintf("WAREHOUSE: a log name must be 0 to %zu characters\n", kMaxLogName);
        return -1;
    }
    std::string nameText = logName;
    char* name = nameText.data();
    uint32_t storedStart = 0, storedEnd = 0;
    int found = 0;
    if (checkOnly) {
        const int imported = Imported(s.a, s.dataSet, name, starting, ending, &found, &storedStart, &storedEnd);
        if (imported < 0) {
            qv_dprintf("WAREHOUSE: the range of a log could not be read\n");
            return -1;
        }
        if (imported) {
            qv_dprintf("WAREHOUSE: Hits exists between %u and %u\n", starting, ending);
            return 140;
        }
        return 10;
    }
    if (Failed(s)) return -1;
    // The log's rows, its range and the commit go together.
    if (!s.batch.Flush(s.b, s.driver.kind, s.dataSet, s.driver.multiRowWriter)) {
        Fail(s, "writing a log's rows");
        return -1;
    }
    const int imported = Imported(s.b, s.dataSet, name, starting, ending, &found, &storedStart, &storedEnd);
    if (imported < 0) {
        Fail(s, "reading a log's range");
        return -1;
    }
    if (imported) {
        qv_dprintf("WAREHOUSE: Hits exists between %u and %u\n", starting, ending);
        if (!EndTransaction(s, SQL_COMMIT)) {
            Fail(s, "commit");
            return -1;
        }
        return 140;
    }
    bool written = true;
    if (!found)
        written = WriteRange(s.b, s.dataSet, name, true, starting, ending);
    else if (starting < storedStart || ending > storedEnd)
        written = WriteRange(s.b, s.dataSet, name, false, std::min(starting, storedStart), std::max(ending, storedEnd));
    written = written && AddRange(s.b, s.dataSet, name, starting, ending);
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

void SetLockPause(std::function<void(uint32_t)> pause) { LockPause() = std::move(pause); }

uint32_t LockPauseMilliseconds(const char* setting) {
    if (!setting || !*setting || std::strlen(setting) > 4) return kLockPauseMilliseconds;
    uint32_t milliseconds = 0;
    for (const char* c = setting; *c; ++c) {
        if (*c < '0' || *c > '9') return kLockPauseMilliseconds;
        milliseconds = milliseconds * 10 + static_cast<uint32_t>(*c - '0');
    }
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

QV_API int32_t Warehouse_ResetTables(const char* dataSet, const char* connection) {
    return qv::Guarded(int32_t{-1}, [&] { return warehouse::ResetTables(dataSet, connection); });
}
