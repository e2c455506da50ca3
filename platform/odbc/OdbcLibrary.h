// The shared ODBC environment of a library, bound on first use: every ODBC
// user of an engine (log sources, the results database) and of the
// warehouse loader goes through it.
//
// ODBC is not linked in: the driver manager ("libodbc.so.2") is loaded and
// its functions are looked up by name the first time a user asks for them,
// so a machine without ODBC only loses the ODBC features. One environment
// (ODBC 2 behaviour) serves every user in the process.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

namespace qv::odbc {

// The ODBC functions the engine calls, bound by name.
struct OdbcApi {
    SQLRETURN (*SQLAllocEnv)(SQLHENV*) = nullptr;
    SQLRETURN (*SQLFreeEnv)(SQLHENV) = nullptr;
    SQLRETURN (*SQLAllocConnect)(SQLHENV, SQLHDBC*) = nullptr;
    SQLRETURN (*SQLDriverConnect)(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                  SQLUSMALLINT) = nullptr;
    SQLRETURN (*SQLDisconnect)(SQLHDBC) = nullptr;
    SQLRETURN (*SQLFreeConnect)(SQLHDBC) = nullptr;
    SQLRETURN (*SQLError)(SQLHENV, SQLHDBC, SQLHSTMT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,
                          SQLSMALLINT*) = nullptr;
    SQLRETURN (*SQLAllocStmt)(SQLHDBC, SQLHSTMT*) = nullptr;
    SQLRETURN (*SQLFreeStmt)(SQLHSTMT, SQLUSMALLINT) = nullptr;
    SQLRETURN (*SQLSetStmtOption)(SQLHSTMT, SQLUSMALLINT, SQLULEN) = nullptr;
    SQLRETURN (*SQLSetCursorName)(SQLHSTMT, SQLCHAR*, SQLSMALLINT) = nullptr;
    SQLRETURN (*SQLExecDirect)(SQLHSTMT, SQLCHAR*, SQLINTEGER) = nullptr;
    SQLRETURN (*SQLBindCol)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) = nullptr;
    SQLRETURN (*SQLExtendedFetch)(SQLHSTMT, SQLUSMALLINT, SQLLEN, SQLULEN*, SQLUSMALLINT*) = nullptr;
    SQLRETURN (*SQLTransact)(SQLHENV, SQLHDBC, SQLUSMALLINT) = nullptr;
};

// True for SQL_SUCCESS and SQL_SUCCESS_WITH_INFO: every result test of the
// engine treats both as success.
inline bool OdbcSucceeded(SQLRETURN result) { return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO; }

// Loads the driver manager, binds the functions and allocates the shared
// environment on the first call; later calls answer the same table. Null
// when the library or one of its functions is missing or the environment
// cannot be allocated (the next call tries again).
const OdbcApi* LoadODBCLibrary();
// The shared environment (null while not loaded).
SQLHENV ODBCEnvironment();

// The first error record of the given handles as "<operation>: <state> -
// <message>" (the message alone without an operation); state and message
// are empty while ODBC is not bound.
std::string ODBCErrorText(const char* operation, SQLHENV environment, SQLHDBC connection, SQLHSTMT statement);

// Frees the engine's ODBC environment and unbinds ODBC when it was bound.
// The release hook (when set) runs first, so that users can close their
// connections while the functions are still bound.
void FreeODBCLibrary();
// Sets the hook FreeODBCLibrary runs first (null: none); answers the old one.
using OdbcReleaseHook = void (*)();
OdbcReleaseHook SetODBCReleaseHook(OdbcReleaseHook hook);

}  // namespace qv::odbc
