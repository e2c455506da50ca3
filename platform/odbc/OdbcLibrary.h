// The shared ODBC environment of a library, bound on first use: every ODBC
// user of an engine (log sources, the results database and its table
// exports) and of the warehouse loader goes through it.
//
// ODBC is not linked in: the driver manager ("libodbc.so.2") is loaded and
// its functions are looked up by name the first time a user asks for them,
// so a machine without ODBC only loses the ODBC features. One environment
// (ODBC 3 behaviour) serves every user in the process, and it is counted:
// each LoadODBCLibrary takes a reference, ReleaseODBCLibrary drops one, and
// the environment is freed and ODBC unbound only when the last reference
// goes (or when the library is deregistered, FreeODBCLibrary). A second
// user never replaces the environment the first one works in.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

namespace qv::odbc {

// The ODBC functions the engine calls, bound by name.
struct OdbcApi {
    SQLRETURN (*SQLAllocHandle)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*) = nullptr;
    SQLRETURN (*SQLFreeHandle)(SQLSMALLINT, SQLHANDLE) = nullptr;
    SQLRETURN (*SQLSetEnvAttr)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
    SQLRETURN (*SQLGetDiagRec)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,
                               SQLSMALLINT*) = nullptr;
    SQLRETURN (*SQLAllocConnect)(SQLHENV, SQLHDBC*) = nullptr;
    SQLRETURN (*SQLDriverConnect)(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                  SQLUSMALLINT) = nullptr;
    SQLRETURN (*SQLDisconnect)(SQLHDBC) = nullptr;
    SQLRETURN (*SQLFreeConnect)(SQLHDBC) = nullptr;
    SQLRETURN (*SQLSetConnectAttr)(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
    SQLRETURN (*SQLGetConnectAttr)(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*) = nullptr;
    SQLRETURN (*SQLGetInfo)(SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*) = nullptr;
    SQLRETURN (*SQLAllocStmt)(SQLHDBC, SQLHSTMT*) = nullptr;
    SQLRETURN (*SQLFreeStmt)(SQLHSTMT, SQLUSMALLINT) = nullptr;
    SQLRETURN (*SQLSetStmtOption)(SQLHSTMT, SQLUSMALLINT, SQLULEN) = nullptr;
    SQLRETURN (*SQLSetCursorName)(SQLHSTMT, SQLCHAR*, SQLSMALLINT) = nullptr;
    SQLRETURN (*SQLExecDirect)(SQLHSTMT, SQLCHAR*, SQLINTEGER) = nullptr;
    SQLRETURN (*SQLPrepare)(SQLHSTMT, SQLCHAR*, SQLINTEGER) = nullptr;
    SQLRETURN (*SQLExecute)(SQLHSTMT) = nullptr;
    SQLRETURN (*SQLBindParameter)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN,
                                  SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) = nullptr;
    SQLRETURN (*SQLBindCol)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) = nullptr;
    SQLRETURN (*SQLFetch)(SQLHSTMT) = nullptr;
    SQLRETURN (*SQLGetData)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) = nullptr;
    SQLRETURN (*SQLExtendedFetch)(SQLHSTMT, SQLUSMALLINT, SQLLEN, SQLULEN*, SQLUSMALLINT*) = nullptr;
    SQLRETURN (*SQLTables)(SQLHSTMT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                           SQLSMALLINT) = nullptr;
    SQLRETURN (*SQLGetTypeInfo)(SQLHSTMT, SQLSMALLINT) = nullptr;
    SQLRETURN (*SQLEndTran)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT) = nullptr;
    SQLRETURN (*SQLTransact)(SQLHENV, SQLHDBC, SQLUSMALLINT) = nullptr;
    SQLRETURN (*SQLCancel)(SQLHSTMT) = nullptr;
    SQLRETURN (*SQLSetStmtAttr)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
    SQLRETURN (*SQLDataSources)(SQLHENV, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLCHAR*, SQLSMALLINT,
                                SQLSMALLINT*) = nullptr;
    SQLRETURN (*SQLFetchScroll)(SQLHSTMT, SQLSMALLINT, SQLLEN) = nullptr;
    SQLRETURN (*SQLRowCount)(SQLHSTMT, SQLLEN*) = nullptr;
    // Connects to a data source by name, with the user and password as
    // arguments of their own (never pasted into a connection string).
    SQLRETURN (*SQLConnect)(SQLHDBC, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT) = nullptr;
};

// True for SQL_SUCCESS and SQL_SUCCESS_WITH_INFO: every result test of the
// engine treats both as success.
inline bool OdbcSucceeded(SQLRETURN result) { return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO; }

// Takes one reference to the binding: the first loads the driver manager,
// binds the functions and allocates the shared environment; later ones
// answer the same table and environment. Null (and no reference taken) when
// the library or one of its functions is missing or the environment cannot
// be allocated; the next call tries again. A missing function is traced as
// "Failed to Load libodbc.so.2:<name>".
const OdbcApi* LoadODBCLibrary();
// Drops one reference; the last one frees the environment and unbinds
// ODBC. Nothing when none is held.
void ReleaseODBCLibrary();
// The references held (0 while ODBC is not bound).
int ODBCReferenceCount();
// The shared environment (null while not loaded).
SQLHENV ODBCEnvironment();

// The first diagnostic record of the most specific handle given (statement,
// else connection, else environment): its SQL state, native error and
// message. Empty while ODBC is not bound or when there is none.
struct OdbcDiagnostic {
    std::string state;
    SQLINTEGER nativeError = 0;
    std::string message;
};
OdbcDiagnostic ODBCDiagnostic(SQLHENV environment, SQLHDBC connection, SQLHSTMT statement);

// The first error record of the given handles as "<operation>: <state> -
// <message>" (the message alone without an operation); state and message
// are empty while ODBC is not bound.
std::string ODBCErrorText(const char* operation, SQLHENV environment, SQLHDBC connection, SQLHSTMT statement);

// A name for a statement text, quoted with the data source's identifier
// quote (SQL_IDENTIFIER_QUOTE_CHAR); a dotted name ("schema.table") has each
// part quoted. Only for plain names (letters, digits, "_", "$", dots): they
// hold no quote. Unquoted when the driver has no identifier quote.
std::string QuoteODBCName(SQLHDBC connection, const std::string& name);

// The library is deregistered: the release hooks run (so that users close
// their connections while the functions are still bound and forget their
// references), then the environment is freed and ODBC unbound, whatever
// references were left.
void FreeODBCLibrary();
// Adds a hook that FreeODBCLibrary runs first (a hook added twice runs
// once). RemoveODBCReleaseHook takes it out again.
using OdbcReleaseHook = void (*)();
void AddODBCReleaseHook(OdbcReleaseHook hook);
void RemoveODBCReleaseHook(OdbcReleaseHook hook);

}  // namespace qv::odbc
