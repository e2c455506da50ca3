/*
 * Gives the results code its way into an ODBC database: table definitions, the SQL text made from
 * them, number and text conversion, and wrappers for connections, statements and transactions.
 * ResultsODBC loads the driver manager and keeps its function table in one slot, which the
 * wrappers read without loading anything, so ConnectODBC has to come first. Open connections are
 * listed in a shared set; when ODBC is unbound they are closed and the slot is emptied, after
 * which the wrappers' destructors do nothing. Failures the user should see go through
 * ReportResultsError, while probes and clean-up calls ignore theirs.
 */
#include "resultsdb/OdbcAccess.h"

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "foundation/OdbcError.h"

ZAN_NAMESPACE_BEGIN

using qv::odbc::ODBCEnvironment;
using qv::odbc::OdbcApi;
using qv::odbc::OdbcSucceeded;

namespace {

constexpr OdbcColumnKind U = OdbcColumnKind::Unsigned;
// Used for one column, qv2DLevel2ID of qv2DColData. The CREATE TABLE text gives both integer kinds
// the same type.
constexpr OdbcColumnKind S = OdbcColumnKind::Signed;
constexpr OdbcColumnKind T = OdbcColumnKind::Text;

// An integer column has no width; the 0 is not read when the table is created.
OdbcColumn I(const char* name) { return {name, U, 0}; }
// The width is the one asked for; CreatedTextWidth may lower it when the table is created.
OdbcColumn Tx(const char* name, int width) { return {name, T, width}; }

// Each entry holds the table's name, its columns and its key columns. The order matters at every
// level: tables are addressed by position (kMasterTableIndex, CreateODBCResultTableByIndex),
// columns give the parameter order of the INSERT, and keys give that of the SELECT. Changing an
// order means changing the code that binds to it.
std::vector<OdbcTable> MakeRegistry() {
    std::vector<OdbcTable> r;
    r.push_back({"QVLogMasterTable", {I("StartTime"), I("CurrentTime"), I("EndTime"), Tx("Today", 60)}, {"StartTime"}});
    r.push_back({"QVLogTemplateTable",
                 {I("StartTime"), I("TodayDateTime"), Tx("Today", 60), I("TodaysHits"), I("TodaysUsers"),
                  I("UserSessionsTimeCount"), I("UserSessionsTime"), I("DocumentHits"), I("FormHits"),
                  I("FailedFormHits"), I("Failed500"), I("Failed501"), I("Failed502"), I("Failed503"),
                  I("Failed400"), I("Failed401"), I("Failed402"), I("Failed403"), I("Failed404"),
                  I("TopTablesCount"), I("TopTablesPtr"), I("TopUsersPtr")},
                 {"StartTime"}});
    r.push_back({"QVLogSummaryTable",
                 {I("StartTime"), I("SummaryTableType"), I("TopCount"), I("qvCount"), I("DeleteCount"),
                  I("DeleteListHead"), I("DateListHead"), I("DateListTail"), I("TopTableListHead"),
                  I("TopTableListTail"), I("ChunkSize"), I("SortIndexCount")},
                 {"StartTime", "SummaryTableType"}});
    r.push_back({"QVLogNameTable",
                 {I("StartTime"), I("SummaryTableType"), I("qvArrayOrder"), I("qvOverflow"), I("qvTopFlag"),
                  I("qvDeleted"), I("qvPrevLink"), I("qvNextLink"), I("qvLastDateTime"), I("qvOriginalIndex"),
                  I("qvTotalByHits"), I("qvTotalByUsers"), I("qvNonCachedTotalByHits"), Tx("qvTotalBytes", 30),
                  I("qvLastPageWasForm"), I("qvLastPageTime"), I("qvLastPageEntryItem"), I("qvTimeOnPages"),
                  I("qvTimeOnPagesCount"), I("qvTopNamesCount"), Tx("qvString", 250), I("qvBanned")},
                 {"StartTime", "SummaryTableType"}});
    r.push_back({"QVLogTopNameTable2",
                 {I("StartTime"), I("NameTableIndex"), I("NameTableType"), I("TopNameValue"), I("qvArrayOrder")},
                 {"StartTime", "NameTableIndex", "NameTableType"}});
    r.push_back({"QVLogDwordIntervalTable",
                 {I("StartTime"), I("SummaryTableType"), I("qvArrayOrder"), I("DataType"), I("IntervalNumber"),
                  I("intervalValue")},
                 {"StartTime", "SummaryTableType", "qvArrayOrder", "DataType"}});
    // Same layout as QVLogDwordIntervalTable, except that intervalValue is text here and must be
    // bound as such.
    r.push_back({"QVLogDoubleIntervalTable",
                 {I("StartTime"), I("SummaryTableType"), I("qvArrayOrder"), I("DataType"), I("IntervalNumber"),
                  Tx("intervalValue", 30)},
                 {"StartTime", "SummaryTableType", "qvArrayOrder", "DataType"}});
    r.push_back({"QVLogSortIndexTable",
                 {I("StartTime"), I("SummaryTableType"), I("qvArrayOrder"), I("SortIndex")},
                 {"StartTime", "SummaryTableType"}});
    r.push_back({"QVLogSearchEngine",
                 {I("StartTime"), Tx("Engine", 250), I("qvWordOrPhrase"), Tx("Keyword", 250), I("qvHits"),
                  I("qvSessions")},
                 {"StartTime", "Engine", "qvWordOrPhrase"}});
    // The same columns as QVLogSearchEngine with Engine and Keyword changing places, in the key as
    // well.
    r.push_back({"QVLogSearchKeyword",
                 {I("StartTime"), Tx("Keyword", 250), I("qvWordOrPhrase"), Tx("Engine", 250), I("qvHits"),
                  I("qvSessions")},
                 {"StartTime", "Keyword", "qvWordOrPhrase"}});
    // NameTableType comes before NameTableIndex here, the reverse of QVLogTopNameTable2 and
    // QVSubTable; parameters have to be bound accordingly.
    r.push_back({"QVServerCounts",
                 {I("StartTime"), I("NameTableType"), I("NameTableIndex"), I("qvServerCountIndex"),
                  I("qvServerCountValue")},
                 {"StartTime", "NameTableType", "NameTableIndex"}});
    r.push_back({"QVSubTable",
                 {I("StartTime"), I("NameTableIndex"), I("NameTableType"), I("qvSubTableOrder"), I("qvSubTableHits"),
                  I("qvSubTableUsers"), I("qvSubTableTime"), Tx("qvSubTableBytes", 30), Tx("qvString", 250)},
                 {"StartTime", "NameTableIndex", "NameTableType", "qvSubTableOrder"}});
    r.push_back({"qvROIProductResults",
                 {I("StartTime"), I("qvROIType"), Tx("qvROIProductID", 20), Tx("qvROIRowID", 20), I("qvROIInterval"),
                  I("qvROILevel"), I("qvROIVisits")},
                 {"StartTime", "qvROIType"}});
    r.push_back({"qvROISession",
                 {I("StartTime"), I("NameTableIndex"), I("qvROIInterval"), Tx("qvROIAd", 32), I("qvROIReferer"),
                  I("qvROIVectorSize"), I("qvROIVectorIndex"), I("qvROILevel"), I("qvROIQualfications")},
                 {"StartTime", "NameTableIndex"}});
    r.push_back({"QVQuery",
                 {I("StartTime"), Tx("qvString", 250), Tx("qvParmValue", 250), I("qvID"), I("qvHits"),
                  I("qvSessions")},
                 {"StartTime", "qvString"}});
    r.push_back({"qvROIProductIDs", {I("StartTime"), I("qvROIType"), Tx("qvROIProductID", 20)},
                 {"StartTime", "qvROIType"}});
    r.push_back({"qv2DTable",
                 {I("StartTime"), I("qv2DTableID"), Tx("qv2DPage", 260), Tx("qv2DParm1", 260), Tx("qv2DParm2", 260)},
                 {"StartTime"}});
    // qv2DLevel1ID is not part of the key, so one SELECT brings the rows of a whole qv2DTableID.
    r.push_back({"qv2DLevel1", {I("StartTime"), I("qv2DLevel1ID"), I("qv2DTableID"), Tx("qv2DValue1", 260)},
                 {"StartTime", "qv2DTableID"}});
    r.push_back({"qv2DLevel2",
                 {I("StartTime"), I("qv2DLevel2ID"), I("qv2DLevel1ID"), I("qv2DTableID"), Tx("qv2DValue2", 260)},
                 {"StartTime", "qv2DLevel1ID", "qv2DTableID"}});
    r.push_back({"qv2DColData",
                 {I("StartTime"), I("qv2DColIndex"), I("qv2DColData"), I("qv2DLevel1ID"), {"qv2DLevel2ID", S, 0},
                  I("qv2DTableID")},
                 {"StartTime", "qv2DColIndex", "qv2DLevel1ID", "qv2DLevel2ID", "qv2DTableID"}});
    return r;
}

// The web engine's tables, kept by the engine once asked for.
struct WebTables {
    const std::vector<OdbcTable> tables = MakeRegistry();
};

// Null means not loaded yet, or unbound since. It is handed out by reference so that ResultsODBC
// can fill it and ForgetResultsApi can empty it.
const OdbcApi*& ResultsApiSlot() {
    static const OdbcApi* api = nullptr;
    return api;
}

// The connections opened here and not yet closed.
std::set<SQLHDBC>& LiveConnections() {
    static std::set<SQLHDBC> live;
    return live;
}

// ODBC is unbound (deregistration): every connection still open is closed
// while the functions are bound, and the reference is forgotten.
void ForgetResultsApi() {
    if (const OdbcApi* api = ResultsApiSlot()) {
        for (SQLHDBC dbc : LiveConnections()) {
            // ODBC refuses to free a connection handle that is still connected, so the disconnect
            // goes first.
            api->SQLDisconnect(dbc);
            api->SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
    }
    // With the set empty, a later DisconnectODBC does not touch these handles again; with the slot
    // null, statement destructors leave alone the handles that SQLDisconnect has already freed.
    LiveConnections().clear();
    ResultsApiSlot() = nullptr;
}

// The character goes through unsigned char because tolower and toupper are undefined for negative
// values, which bytes above 127 can be.
std::string Folded(const char* name, int (*fold)(int)) {
    std::string out = name;
    for (char& c : out) c = static_cast<char>(fold(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// A table set wired into the engine takes the place of the web tables, so positions and names
// always refer to the running engine's own list.
const std::vector<OdbcTable>& ODBCTableRegistry() {
    if (OdbcTableSetFn tableSet = TheEngine().Wiring<OdbcTableSet>().tables) return tableSet();
    return TheEngine().State<WebTables>().tables;
}

// The whole-name width passes through even if it is above the maximum; other widths are capped
// there.
int CreatedTextWidth(const OdbcColumn& column) {
    if (column.width == kWholeNameColumnWidth) return column.width;
    return column.width > kMaxTextColumnWidth ? kMaxTextColumnWidth : column.width;
}

// With BIGINT as the integer type, the text for QVLogMasterTable begins "CREATE TABLE
// QVLogMasterTable (StartTime BIGINT, CurrentTime BIGINT". Names are not quoted, so a database may
// fold their case, which ODBCTableExists allows for.
std::string BuildCreateTableStatement(const OdbcTable& table, const OdbcTypeNames& types) {
    std::string text = std::string("CREATE TABLE ") + table.name + " (";
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const OdbcColumn& c = table.columns[i];
        if (i) text += ", ";
        text += c.name;
        text += ' ';
        if (c.kind == OdbcColumnKind::Text) {
            text += types.text + "(" + std::to_string(CreatedTextWidth(c)) + ")";
        } else {
            text += types.integer;
        }
    }
    return text + ")";
}

// For qvROIProductIDs this gives "CREATE INDEX IDXqvROIProductIDs ON qvROIProductIDs (StartTime
// ASC, qvROIType ASC)". The index is not unique, so many rows may share a key. An empty text means
// that there is no index to create.
std::string BuildCreateIndexStatement(const OdbcTable& table) {
    if (table.keys.empty()) return {};
    std::string text = std::string("CREATE INDEX IDX") + table.name + " ON " + table.name + " (";
    for (size_t i = 0; i < table.keys.size(); ++i) {
        if (i) text += ", ";
        text += std::string(table.keys[i]) + " ASC";
    }
    return text + ")";
}

// Parameter n belongs to column n - 1 of the registry entry: QVLogMasterTable gives "INSERT INTO
// QVLogMasterTable (StartTime, CurrentTime, EndTime, Today) VALUES (?, ?, ?, ?)".
std::string BuildInsertStatement(const OdbcTable& table) {
    std::string names, marks;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (i) {
            names += ", ";
            marks += ", ";
        }
        names += table.columns[i].name;
        marks += '?';
    }
    return std::string("INSERT INTO ") + table.name + " (" + names + ") VALUES (" + marks + ")";
}

// For qvROIProductIDs this gives "SELECT * FROM qvROIProductIDs WHERE StartTime = ? AND qvROIType
// = ?". The columns arrive in the order the table was created with. There is no ORDER BY, so the
// order of the rows is up to the database.
std::string BuildSelectStatement(const OdbcTable& table) {
    std::string text = std::string("SELECT * FROM ") + table.name;
    for (size_t i = 0; i < table.keys.size(); ++i) text += std::string(i ? " AND " : " WHERE ") + table.keys[i] + " = ?";
    return text;
}

std::string BuildDropStatement(const OdbcTable& table) { return std::string("DROP TABLE ") + table.name; }

// out must have room for kNumberTextSize bytes. The longest text, -9223372036854775808, takes 20
// characters and the ending zero.
bool FormatInt64Text(int64_t value, char* out) {
    std::snprintf(out, kNumberTextSize, "%" PRId64, value);
    return true;
}

bool FormatDoubleText(double value, char* out) {
    out[0] = '\0';
    // Large enough for the longest finite double: a sign, 309 digits, the point and six places are
    // 317 characters.
    char text[400];
    // Infinity and NaN have no digits to store; -1 sends them to the same error as a number that
    // is too long.
    int n = std::isfinite(value) ? std::snprintf(text, sizeof text, "%f", value) : -1;
    if (n > 0) {
        if (char* dot = std::strchr(text, '.')) *dot = '\0';
        n = static_cast<int>(std::strlen(text));
    }
    // A length equal to kNumberTextSize is refused too, because the ending zero needs a byte.
    if (n <= 0 || static_cast<size_t>(n) >= kNumberTextSize) {
        ShowReportError("ODBC Error", "Double value larger than 29 digits");
        return false;
    }
    std::memcpy(out, text, static_cast<size_t>(n) + 1);
    return true;
}

// Reads leading blanks, one sign and then digits up to the first other character: " -42.5" gives
// -42. Null or text without digits gives 0.
int64_t ParseInt64Text(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    // Collected unsigned, so that too many digits wrap round instead of being undefined as signed
    // overflow is.
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<uint64_t>(*text - '0');
    // The subtraction is done unsigned because the magnitude of the smallest value,
    // 9223372036854775808, does not fit into an int64_t.
    return negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
}

double ParseDoubleText(const char* text) { return text ? std::atof(text) : 0.0; }

// The number of bytes of text to store in a column of width bytes; null counts as empty. UTF-8 is
// assumed: in "abé" (four bytes) with width 3, text[3] is the second byte of the é, so the cut
// moves back to 2 and leaves "ab".
size_t CutToWidth(const char* text, size_t width) {
    size_t n = text ? std::strlen(text) : 0;
    if (n <= width) return n;
    n = width;
    // Back off continuation bytes so that no character is split.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

// Loads the driver manager on first use and answers from the slot afterwards. A failed load leaves
// the slot null, so the next call tries again and shows the error again.
const OdbcApi* ResultsODBC() {
    const OdbcApi*& api = ResultsApiSlot();
    if (!api) {
        api = qv::odbc::LoadODBCLibrary();
        if (!api) {
            ShowReportError("ODBC Error", "The ODBC driver manager (libodbc.so.2) cannot be loaded.");
            return nullptr;
        }
        // Registered just when the slot is newly filled. The hook empties the slot, so a later
        // load comes through here and registers again.
        qv::odbc::AddODBCReleaseHook(&ForgetResultsApi);
    }
    return api;
}

SQLRETURN ReportResultsError(SQLRETURN result, const char* label, SQLHDBC connection, SQLHSTMT statement) {
    return ReportODBCError(result, label, ODBCEnvironment(), connection, statement);
}

// Connects without asking the user anything and finds out which database answers. *out is reset
// first, so after a failure it holds nothing of an earlier connection. After success the handle is
// the caller's to give back through DisconnectODBC.
bool ConnectODBC(const char* connectionText, OdbcConnection* out, const char* allocLabel,
                 const char* connectLabel) {
    *out = OdbcConnection{};
    const OdbcApi* api = ResultsODBC();
    if (!api) return false;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHENV env = ODBCEnvironment();
    if (!OdbcSucceeded(ReportODBCError(api->SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), allocLabel, env,
                                       SQL_NULL_HDBC, SQL_NULL_HSTMT)))
        return false;
    // Driver manager tracing writes call arguments to a log file, so it is switched off before the
    // connection text is passed. A refusal is ignored.
    api->SQLSetConnectAttr(dbc, SQL_ATTR_TRACE, reinterpret_cast<SQLPOINTER>(SQL_OPT_TRACE_OFF), 0);
    // A copy of our own, because ODBC takes a writable buffer and because the text is overwritten
    // below. Null becomes an empty text.
    std::string text = connectionText ? connectionText : "";
    // The completed connection text may repeat the password: it is cleared
    // and never kept.
    SQLCHAR answered[1024] = {};
    SQLSMALLINT answeredLength = 0;
    // With no window and SQL_DRIVER_NOPROMPT, an incomplete connection text is an error instead of
    // a dialog.
    SQLRETURN result = api->SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, answered,
                                             static_cast<SQLSMALLINT>(sizeof answered), &answeredLength,
                                             SQL_DRIVER_NOPROMPT);
    // Done before the result is looked at, so that the failure path clears the buffers too.
    std::memset(answered, 0, sizeof answered);
    std::fill(text.begin(), text.end(), '\0');
    // The report reads its details from dbc, so the handle is freed after it. There is nothing to
    // disconnect yet.
    if (!OdbcSucceeded(ReportODBCError(result, connectLabel, env, dbc, SQL_NULL_HSTMT))) {
        api->SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        return false;
    }
    out->handle = dbc;
    // From here on the unbinding of ODBC closes this connection if the caller has not.
    LiveConnections().insert(dbc);
    char dbms[64] = {};
    SQLSMALLINT length = 0;
    // Failing to learn the name is not a failed connection: dbms keeps its default.
    if (OdbcSucceeded(api->SQLGetInfo(dbc, SQL_DBMS_NAME, dbms, static_cast<SQLSMALLINT>(sizeof dbms - 1), &length))) {
        std::string name = Folded(dbms, ::tolower);
        if (name.find("sqlite") != std::string::npos) out->dbms = OdbcDbms::SQLite;
        if (name.find("postgres") != std::string::npos) out->dbms = OdbcDbms::PostgreSQL;
    }
    if (out->dbms == OdbcDbms::SQLite) {
        OdbcStatement pragma(dbc);
        pragma.ExecDirect("PRAGMA busy_timeout = " + std::to_string(kSqliteBusyMilliseconds), "PRAGMA busy_timeout");
    }
    return true;
}

// Erasing the handle from the set is also the test whether it is still open, so a second call does
// nothing. The caller's record is reset in either case.
void DisconnectODBC(OdbcConnection* connection) {
    const OdbcApi* api = ResultsApiSlot();
    // A connection that ODBC's unbinding closed already is not closed again.
    if (connection->handle != SQL_NULL_HDBC && api && LiveConnections().erase(connection->handle)) {
        api->SQLDisconnect(connection->handle);
        api->SQLFreeHandle(SQL_HANDLE_DBC, connection->handle);
    }
    *connection = OdbcConnection{};
}

// The slot is read directly, so making a statement does not load ODBC. If no handle can be had,
// handle_ stays null and the other methods answer with failure.
OdbcStatement::OdbcStatement(SQLHDBC connection) : connection_(connection) {
    const OdbcApi* api = ResultsApiSlot();
    if (!api || !connection) return;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (OdbcSucceeded(ReportResultsError(api->SQLAllocHandle(SQL_HANDLE_STMT, connection, &stmt), "SQLAllocStmt",
                                         connection, SQL_NULL_HSTMT)))
        handle_ = stmt;
}

// After an unbinding the slot is null and the handle went with its connection, so it is not freed
// here.
OdbcStatement::~OdbcStatement() {
    const OdbcApi* api = ResultsApiSlot();
    if (handle_ != SQL_NULL_HSTMT && api) api->SQLFreeHandle(SQL_HANDLE_STMT, handle_);
}

// The copy is needed because ODBC declares the statement text as writable.
bool OdbcStatement::ExecDirect(const std::string& text, const char* label) {
    if (!ok()) return false;
    std::string copy = text;
    return OdbcSucceeded(ReportResultsError(
        ResultsApiSlot()->SQLExecDirect(handle_, reinterpret_cast<SQLCHAR*>(copy.data()), SQL_NTS), label,
        connection_, handle_));
}

// As ExecDirect, but for an UPDATE or DELETE: ODBC 3 answers SQL_NO_DATA when no row matched,
// which is success here and is not reported.
bool OdbcStatement::ExecDirectChange(const std::string& text, const char* label) {
    if (!ok()) return false;
    std::string copy = text;
    SQLRETURN result = ResultsApiSlot()->SQLExecDirect(handle_, reinterpret_cast<SQLCHAR*>(copy.data()), SQL_NTS);
    return result == SQL_NO_DATA || OdbcSucceeded(ReportResultsError(result, label, connection_, handle_));
}

// Prepares the text for repeated Execute calls. The copy may go when this returns, unlike bound
// buffers, which are read later.
bool OdbcStatement::Prepare(const std::string& text, const char* label) {
    if (!ok()) return false;
    std::string copy = text;
    return OdbcSucceeded(ReportResultsError(
        ResultsApiSlot()->SQLPrepare(handle_, reinterpret_cast<SQLCHAR*>(copy.data()), SQL_NTS), label, connection_,
        handle_));
}

bool OdbcStatement::Execute(const char* label) {
    if (!ok()) return false;
    return OdbcSucceeded(ReportResultsError(ResultsApiSlot()->SQLExecute(handle_), label, connection_, handle_));
}

// Parameters count from 1. ODBC keeps the pointer and reads the value at Execute, so the variable
// must live until then and can take a new value between two executions.
bool OdbcStatement::BindInteger(SQLUSMALLINT n, SQLBIGINT* value) {
    if (!ok()) return false;
    return OdbcSucceeded(ReportResultsError(ResultsApiSlot()->SQLBindParameter(handle_, n, SQL_PARAM_INPUT,
                                                                              SQL_C_SBIGINT, SQL_BIGINT, 0, 0, value,
                                                                              0, nullptr),
                                            "SQLBindParameter", connection_, handle_));
}

// text must have width + 1 bytes, the last for the ending zero. Both text and *length are read at
// Execute; *length then holds the byte count, SQL_NTS or SQL_NULL_DATA.
bool OdbcStatement::BindText(SQLUSMALLINT n, char* text, int width, SQLLEN* length) {
    if (!ok()) return false;
    return OdbcSucceeded(ReportResultsError(
        ResultsApiSlot()->SQLBindParameter(handle_, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                           static_cast<SQLULEN>(width), 0, text, width + 1, length),
        "SQLBindParameter", connection_, handle_));
}

// Columns count from 1. Fetch writes into value and indicator, so both must outlive the fetching.
// For a NULL the indicator is SQL_NULL_DATA and value keeps what the row before left in it.
bool OdbcStatement::BindIntegerColumn(SQLUSMALLINT n, SQLBIGINT* value, SQLLEN* indicator) {
    if (!ok()) return false;
    return OdbcSucceeded(ReportResultsError(
        ResultsApiSlot()->SQLBindCol(handle_, n, SQL_C_SBIGINT, value, 0, indicator), "SQLBindCol", connection_,
        handle_));
}

// size includes the ending zero; longer text is cut to fit, which ODBC counts as success with
// information.
bool OdbcStatement::BindTextColumn(SQLUSMALLINT n, char* text, SQLLEN size, SQLLEN* indicator) {
    if (!ok()) return false;
    return OdbcSucceeded(ReportResultsError(ResultsApiSlot()->SQLBindCol(handle_, n, SQL_C_CHAR, text, size, indicator),
                                            "SQLBindCol", connection_, handle_));
}

// The end of the rows is an expected answer and is passed on without a report. Without a statement
// the answer is SQL_ERROR, so a fetching loop ends.
SQLRETURN OdbcStatement::Fetch(const char* label) {
    if (!ok()) return SQL_ERROR;
    SQLRETURN result = ResultsApiSlot()->SQLFetch(handle_);
    if (result == SQL_NO_DATA) return result;
    return ReportResultsError(result, label, connection_, handle_);
}

// Drops the open result but keeps the prepared text and the bindings, so the statement can be
// executed again.
void OdbcStatement::CloseCursor() {
    if (ok()) ResultsApiSlot()->SQLFreeStmt(handle_, SQL_CLOSE);
}

// ODBC has no call to begin a transaction: with automatic commits off, the next statement opens
// one. ok_ stays false if that switch fails, and then Commit refuses.
OdbcTransaction::OdbcTransaction(SQLHDBC connection) : connection_(connection) {
    const OdbcApi* api = ResultsApiSlot();
    if (!api || !connection) return;
    ok_ = OdbcSucceeded(ReportResultsError(
        api->SQLSetConnectAttr(connection, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
        "SQLSetConnectAttr", connection, SQL_NULL_HSTMT));
}

bool OdbcTransaction::Commit() {
    if (!ok_ || done_) return false;
    // Set before the attempt, so that after a failed commit, which is rolled back below, neither a
    // second Commit nor the destructor ends the transaction again.
    done_ = true;
    const OdbcApi* api = ResultsApiSlot();
    if (OdbcSucceeded(
            ReportResultsError(api->SQLEndTran(SQL_HANDLE_DBC, connection_, SQL_COMMIT), "Commit", connection_, nullptr)))
        return true;
    api->SQLEndTran(SQL_HANDLE_DBC, connection_, SQL_ROLLBACK);
    return false;
}

// Leaving the scope without Commit, for instance by an early return, rolls the changes back. If
// the constructor did not switch automatic commits off, there is nothing to undo.
OdbcTransaction::~OdbcTransaction() {
    const OdbcApi* api = ResultsApiSlot();
    if (!ok_ || !api) return;
    if (!done_) api->SQLEndTran(SQL_HANDLE_DBC, connection_, SQL_ROLLBACK);
    // This has to follow the end of the transaction, because switching automatic commits on
    // commits one that is still open.
    api->SQLSetConnectAttr(connection_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

// Puts the reads made during its life into one transaction, at repeatable read where the driver
// accepts it, so that several SELECTs can agree with each other.
OdbcReadSnapshot::OdbcReadSnapshot(SQLHDBC connection) : connection_(connection) {
    const OdbcApi* api = ResultsApiSlot();
    if (!api || !connection) return;
    // Inside a transaction of the caller's (automatic commits off) the read
    // is part of it: that transaction is not ended here.
    SQLUINTEGER autocommit = SQL_AUTOCOMMIT_ON;
    if (!OdbcSucceeded(api->SQLGetConnectAttr(connection, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr)) ||
        autocommit == SQL_AUTOCOMMIT_OFF)
        return;
    // The level is set while no transaction is open; a driver that does not
    // know it keeps its own (no error is shown: the read goes on).
    SQLUINTEGER before = 0;
    // A level that is as strict already is left alone. isolation_ takes the old level just when it
    // was really changed; 0 tells the destructor that there is nothing to restore.
    if (OdbcSucceeded(api->SQLGetConnectAttr(connection, SQL_ATTR_TXN_ISOLATION, &before, 0, nullptr)) &&
        before != SQL_TXN_REPEATABLE_READ && before != SQL_TXN_SERIALIZABLE &&
        OdbcSucceeded(api->SQLSetConnectAttr(connection, SQL_ATTR_TXN_ISOLATION,
                                             reinterpret_cast<SQLPOINTER>(SQL_TXN_REPEATABLE_READ), 0)))
        isolation_ = before;
    // If this fails, the reads go on with automatic commits and the destructor merely restores the
    // level.
    open_ = OdbcSucceeded(
        api->SQLSetConnectAttr(connection, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
}

// Undoes the constructor in reverse: the transaction ends, automatic commits come back, and the
// level is restored last because it cannot be changed inside a transaction.
OdbcReadSnapshot::~OdbcReadSnapshot() {
    const OdbcApi* api = ResultsApiSlot();
    if (!api || !connection_) return;
    if (open_) {
        // The commit ends the reading; the rollback makes sure that a failed commit leaves no
        // transaction open.
        if (!OdbcSucceeded(api->SQLEndTran(SQL_HANDLE_DBC, connection_, SQL_COMMIT)))
            api->SQLEndTran(SQL_HANDLE_DBC, connection_, SQL_ROLLBACK);
        api->SQLSetConnectAttr(connection_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    }
    if (isolation_)
        api->SQLSetConnectAttr(connection_, SQL_ATTR_TXN_ISOLATION,
                               reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(isolation_)), 0);
}

// Asks the driver what it calls an SQL type. The first row is the closest match and its column 1
// is the type's name. Failures are silent and leave *name unchanged, since the caller has another
// choice.
bool GetODBCTypeName(SQLHDBC connection, SQLSMALLINT sqlType, std::string* name) {
    OdbcStatement stmt(connection);
    if (!stmt.ok()) return false;
    const OdbcApi* api = ResultsApiSlot();
    if (!OdbcSucceeded(api->SQLGetTypeInfo(stmt.handle(), sqlType))) return false;
    if (!OdbcSucceeded(api->SQLFetch(stmt.handle()))) return false;
    char text[256] = {};
    SQLLEN length = 0;
    if (!OdbcSucceeded(api->SQLGetData(stmt.handle(), 1, SQL_C_CHAR, text, sizeof text, &length)) ||
        length <= 0 || !text[0])
        return false;
    *name = text;
    return true;
}

// Text and integer names start with the defaults of OdbcTypeNames and are replaced by what the
// driver offers. A 64-bit type is preferred; SQL_INTEGER is asked for when the driver lists no
// SQL_BIGINT.
OdbcTypeNames ChooseODBCTypeNames(SQLHDBC connection) {
    OdbcTypeNames types;
    std::string name;
    if (GetODBCTypeName(connection, SQL_VARCHAR, &name)) types.text = name;
    if (GetODBCTypeName(connection, SQL_BIGINT, &name) || GetODBCTypeName(connection, SQL_INTEGER, &name))
        types.integer = name;
    return types;
}

// Looks for the name as written, in lower case and in upper case, because databases fold unquoted
// names differently: PostgreSQL lists QVQuery as qvquery. *failed, when given, tells a table that
// is not there from a catalog that could not be read.
bool ODBCTableExists(SQLHDBC connection, const char* table, bool* failed) {
    if (failed) *failed = false;
    const OdbcApi* api = ResultsApiSlot();
    for (const std::string& name : {std::string(table), Folded(table, ::tolower), Folded(table, ::toupper)}) {
        OdbcStatement stmt(connection);
        std::string copy = name;
        char type[] = "TABLE";
        if (!stmt.ok() ||
            !OdbcSucceeded(ReportResultsError(api->SQLTables(stmt.handle(), nullptr, 0, nullptr, 0,
                                                             reinterpret_cast<SQLCHAR*>(copy.data()), SQL_NTS,
                                                             reinterpret_cast<SQLCHAR*>(type), SQL_NTS),
                                              "SQLTables", connection, stmt.handle()))) {
            if (failed) *failed = true;
            return false;
        }
        // Compare the listed name: a catalog pattern may match more.
        while (OdbcSucceeded(api->SQLFetch(stmt.handle()))) {
            char listed[256] = {};
            SQLLEN length = 0;
            // Column 3 of the SQLTables result is the table's name.
            if (OdbcSucceeded(api->SQLGetData(stmt.handle(), 3, SQL_C_CHAR, listed, sizeof listed, &length)) &&
                name == listed)
                return true;
        }
    }
    return false;
}

// A table that exists is left as it is and answered with kTableExisted. An unreadable catalog is
// an error, so that no CREATE TABLE is tried on a guess.
int CreateODBCResultTable(SQLHDBC connection, const OdbcTable& table, const OdbcTypeNames& types) {
    bool failed = false;
    if (ODBCTableExists(connection, table.name, &failed)) return kTableExisted;
    if (failed) return kTableError;
    {
        // The inner block frees this statement before the index is created with another one.
        OdbcStatement stmt(connection);
        if (!stmt.ok() || !stmt.ExecDirect(BuildCreateTableStatement(table, types), "CREATE TABLE")) return kTableError;
    }
    std::string index = BuildCreateIndexStatement(table);
    if (index.empty()) return kTablesCreated;
    OdbcStatement stmt(connection);
    return stmt.ok() && stmt.ExecDirect(index, "CREATE INDEX") ? kTablesCreated : kTableError;
}

// Stops at the first table that is not newly made, an existing one included, so kTablesCreated
// means that the whole set is new. The type names are asked for once and serve all tables.
int CreateODBCResultTables(SQLHDBC connection) {
    OdbcTypeNames types = ChooseODBCTypeNames(connection);
    for (const OdbcTable& table : ODBCTableRegistry()) {
        int result = CreateODBCResultTable(connection, table, types);
        if (result != kTablesCreated) return result;
    }
    return kTablesCreated;
}

// index is a position in the running engine's registry; one beyond its end is an error and creates
// nothing.
int CreateODBCResultTableByIndex(SQLHDBC connection, size_t index) {
    if (index >= ODBCTableRegistry().size()) return kTableError;
    return CreateODBCResultTable(connection, ODBCTableRegistry()[index], ChooseODBCTypeNames(connection));
}

// The master table stands for the whole set; the others are not looked for.
bool ODBCResultTablesExist(SQLHDBC connection, bool* failed) {
    return ODBCTableExists(connection, ODBCTableRegistry()[kMasterTableIndex].name, failed);
}

// Calls the driver directly instead of through ExecDirect, which would show a failure to the user.
void DropODBCTable(SQLHDBC connection, const OdbcTable& table) {
    const OdbcApi* api = ResultsApiSlot();
    OdbcStatement stmt(connection);
    if (!stmt.ok()) return;
    // A table that is not there is no error here.
    std::string text = BuildDropStatement(table);
    api->SQLExecDirect(stmt.handle(), reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
}

// Tables that are missing, or whose presence could not be checked, are skipped and the rest are
// still dropped.
void DropODBCResultTables(SQLHDBC connection) {
    for (const OdbcTable& table : ODBCTableRegistry())
        if (ODBCTableExists(connection, table.name)) DropODBCTable(connection, table);
}

ZAN_NAMESPACE_END
