// The ODBC access layer of the results database: the registry of the result
// tables (the web engine's 20, the streaming-media engine's 13), the statement texts built from it, the creation, test and
// removal of the tables, the data source's own type names, connections and
// statements with their error reports, and the number texts of the text
// columns.
//
// The binding and the one shared environment are platform/odbc
// (LoadODBCLibrary, counted); failed calls are shown through
// ReportODBCError (foundation/OdbcError.h) titled "ODBC Error" with the
// operation, the SQL state and the driver's message, never with the
// connection text (which may hold a password).
//
// Table and column names come from the registry only; every value travels
// as a bound parameter. Whether a table exists is asked of the catalog
// (SQLTables), never read from the error of a CREATE. Integer columns take
// the data source's 64-bit integer type when it has one (32-bit unsigned
// values do not fit a signed 32-bit column), text columns its
// variable-length text type; texts are cut to their column's width here,
// since some data sources refuse longer values and others keep them.
//
// Host's thread only, one results-database operation at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Flavor.h"
#include "platform/odbc/OdbcLibrary.h"

ZAN_NAMESPACE_BEGIN

// Results of the table creation.
inline constexpr int kTablesCreated = 3;
inline constexpr int kTableExisted = 1;
inline constexpr int kTableError = 2;

// Text columns wider than this are created this wide, except those of
// exactly kWholeNameColumnWidth: they hold row names whole (a stream row's
// name is a URL of up to that many characters).
inline constexpr int kMaxTextColumnWidth = 254;
inline constexpr int kWholeNameColumnWidth = 1300;

enum class OdbcColumnKind { Unsigned, Signed, Text };

struct OdbcColumn {
    const char* name;
    OdbcColumnKind kind;
    int width;  // text width in characters; 0 for integers
};

struct OdbcTable {
    const char* name;
    std::vector<OdbcColumn> columns;
    std::vector<const char*> keys;  // the index and the WHERE clause of selects
};

// The width a text column is created with (and its values are cut to).
int CreatedTextWidth(const OdbcColumn& column);

// The result tables of this engine in the order of creation and deletion;
// index 0 is the master table. The web engine's set is the one here; the
// streaming-media engine's library gives its engine its own
// (streamresults/StreamOdbcTables.h) as the engine's OdbcTableSet. Made
// on first use and kept by the current engine: valid while it lives.
const std::vector<OdbcTable>& ODBCTableRegistry();
using OdbcTableSetFn = const std::vector<OdbcTable>& (*)();
// The engine's table set (Engine::Wiring); none: the set here.
struct OdbcTableSet {
    OdbcTableSetFn tables = nullptr;
};
inline constexpr size_t kMasterTableIndex = 0;
inline constexpr const char* kMasterTable = Flavor::kStream ? "QVStreamMasterTable" : "QVLogMasterTable";

// The data source's names of its text and integer types.
struct OdbcTypeNames {
    std::string text = "VARCHAR2";
    std::string integer = "NUMBER(10,0)";
};

// Statement texts (names from the registry only).
std::string BuildCreateTableStatement(const OdbcTable& table, const OdbcTypeNames& types);
std::string BuildCreateIndexStatement(const OdbcTable& table);  // empty without keys
std::string BuildInsertStatement(const OdbcTable& table);
std::string BuildSelectStatement(const OdbcTable& table);  // SELECT * ... WHERE key = ? AND ...
std::string BuildDropStatement(const OdbcTable& table);

// Number texts of the text columns. FormatInt64Text writes "%" PRId64;
// FormatDoubleText the integer part of the value (truncated toward zero,
// "-0" for a negative fraction). A text of 30 or more characters is not a
// value a column can hold: the write fails (false, and a box "Double value
// larger than 29 digits" titled "ODBC Error"), never an empty text that
// would read back as 0. out must hold kNumberTextSize bytes.
inline constexpr size_t kNumberTextSize = 30;
bool FormatInt64Text(int64_t value, char* out);
bool FormatDoubleText(double value, char* out);
// The text read as a 64-bit decimal integer (leading blanks and a sign
// accepted, reading stops at the first non-digit, empty is 0) or a double.
int64_t ParseInt64Text(const char* text);
double ParseDoubleText(const char* text);

// The length of text cut to width bytes without splitting a UTF-8
// character (so at most width characters on every data source).
size_t CutToWidth(const char* text, size_t width);

// The binding of the results database: one reference to the shared
// environment, taken on first use and held until ODBC is unbound, which
// first closes every connection still open here. Null (after an "ODBC
// Error" box) when ODBC cannot be loaded.
const qv::odbc::OdbcApi* ResultsODBC();

// Shows the "ODBC Error" box for a failed call (see ReportODBCError);
// answers result.
SQLRETURN ReportResultsError(SQLRETURN result, const char* label, SQLHDBC connection, SQLHSTMT statement);

// The kinds of data source whose differences the engine minds.
enum class OdbcDbms { Other, SQLite, PostgreSQL };

// An open connection. Connecting turns the driver's prompts off; SQLite
// gets a busy time-out so that a writer waits for another one instead of
// failing at once.
inline constexpr int kSqliteBusyMilliseconds = 10000;
struct OdbcConnection {
    SQLHDBC handle = SQL_NULL_HDBC;
    OdbcDbms dbms = OdbcDbms::Other;
};
// Connects with a connection text (never shown). label names the failing
// step in the box. False when it fails (reported; nothing is left open).
bool ConnectODBC(const char* connectionText, OdbcConnection* out, const char* allocLabel,
                 const char* connectLabel);
void DisconnectODBC(OdbcConnection* connection);

// A statement of a connection, dropped when it goes.
class OdbcStatement {
public:
    explicit OdbcStatement(SQLHDBC connection);
    ~OdbcStatement();
    OdbcStatement(const OdbcStatement&) = delete;
    OdbcStatement& operator=(const OdbcStatement&) = delete;

    bool ok() const { return handle_ != SQL_NULL_HSTMT; }
    SQLHSTMT handle() const { return handle_; }
    // Each answers true on success; a failure is reported with label.
    bool ExecDirect(const std::string& text, const char* label);
    // The same for an UPDATE or DELETE, which succeeds as well when it
    // touches no row (SQL_NO_DATA).
    bool ExecDirectChange(const std::string& text, const char* label);
    bool Prepare(const std::string& text, const char* label);
    bool Execute(const char* label);
    // Binds parameter n (from 1) to a 64-bit integer or a text of a column
    // width (*length gives the text's length; SQL_NULL_DATA for NULL).
    bool BindInteger(SQLUSMALLINT n, SQLBIGINT* value);
    bool BindText(SQLUSMALLINT n, char* text, int width, SQLLEN* length);
    // Binds result column n to a 64-bit integer or a text buffer.
    bool BindIntegerColumn(SQLUSMALLINT n, SQLBIGINT* value, SQLLEN* indicator);
    bool BindTextColumn(SQLUSMALLINT n, char* text, SQLLEN size, SQLLEN* indicator);
    // SQL_SUCCESS(_WITH_INFO) a row, SQL_NO_DATA at the end, else an error
    // (reported).
    SQLRETURN Fetch(const char* label);
    void CloseCursor();

private:
    SQLHDBC connection_;
    SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

// A transaction on a connection: automatic commits are off while it lives;
// Commit ends it, and one that was not committed is rolled back (which a
// data source that aborts a transaction at a failed statement needs before
// its next statement).
class OdbcTransaction {
public:
    explicit OdbcTransaction(SQLHDBC connection);
    ~OdbcTransaction();
    OdbcTransaction(const OdbcTransaction&) = delete;
    OdbcTransaction& operator=(const OdbcTransaction&) = delete;
    bool ok() const { return ok_; }
    bool Commit();

private:
    SQLHDBC connection_;
    bool ok_ = false;
    bool done_ = false;
};

// A read of several tables that sees one committed state of the data source,
// however other processes write meanwhile: a transaction at repeatable-read
// isolation (one snapshot for all its statements where the data source keeps
// snapshots, as PostgreSQL does) while it lives. A data source that refuses
// that level reads at its own (SQLite's transactions are serializable). It
// ends with a commit (a table the read had to create stays) and the
// connection's automatic commits and isolation level as they were. Inside a
// transaction of the caller's it does nothing: the read is part of that one.
class OdbcReadSnapshot {
public:
    explicit OdbcReadSnapshot(SQLHDBC connection);
    ~OdbcReadSnapshot();
    OdbcReadSnapshot(const OdbcReadSnapshot&) = delete;
    OdbcReadSnapshot& operator=(const OdbcReadSnapshot&) = delete;

private:
    SQLHDBC connection_;
    bool open_ = false;
    SQLUINTEGER isolation_ = 0;  // the level to restore; 0 when it was not changed
};

// The data source's name of an SQL type, from its type information
// (SQLGetTypeInfo); false when it lists none.
bool GetODBCTypeName(SQLHDBC connection, SQLSMALLINT sqlType, std::string* name);
// The type names the tables are created with: text SQL_VARCHAR; integer
// SQL_BIGINT, else SQL_INTEGER; the defaults for what the data source does
// not list.
OdbcTypeNames ChooseODBCTypeNames(SQLHDBC connection);

// True when the catalog lists the table (as named, or folded to lower or
// upper case as data sources fold unquoted names). *failed (when given) is
// set when the catalog cannot be read.
bool ODBCTableExists(SQLHDBC connection, const char* table, bool* failed = nullptr);

// Creates one table and its index: kTablesCreated, kTableExisted (the
// catalog lists it; nothing is done) or kTableError (reported).
int CreateODBCResultTable(SQLHDBC connection, const OdbcTable& table, const OdbcTypeNames& types);
// Creates the registry's tables in order; the first result other than
// kTablesCreated ends it and is answered (so a data source that has the
// first table gets nothing new).
int CreateODBCResultTables(SQLHDBC connection);
// Creates the table of a registry index (for tables older databases lack).
int CreateODBCResultTableByIndex(SQLHDBC connection, size_t index);
// True when the master table exists; creates nothing.
bool ODBCResultTablesExist(SQLHDBC connection, bool* failed = nullptr);
// Drops one table, or every registry table in order; errors are ignored.
void DropODBCTable(SQLHDBC connection, const OdbcTable& table);
void DropODBCResultTables(SQLHDBC connection);

ZAN_NAMESPACE_END
