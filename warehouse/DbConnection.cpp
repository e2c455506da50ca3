/*
 * Opens and closes an ODBC connection, allocates statement handles on it and traces driver
 * diagnostics. Open takes one reference to the ODBC library, and Close, or a failure path of Open,
 * gives it back, so the two must stay paired. The handles are stored after the driver has accepted
 * the connection, which is why IsOpen can rely on connection_ alone. A DbStatement borrows the
 * connection's function table and must be released before Close.
 */
#include "warehouse/DbConnection.h"

#include <cstring>

#include "warehouse/DebugTrace.h"

namespace warehouse {

bool DbConnection::Open(const char* connection, unsigned flags) {
    // Runs before the text is checked, so a null text also ends an earlier connection.
    Close();
    flags_ = flags;
    if (!connection) return false;
    const qv::odbc::OdbcApi* api = qv::odbc::LoadODBCLibrary();
    if (!api) return false;
    SQLHENV environment = qv::odbc::ODBCEnvironment();
    SQLHDBC handle = SQL_NULL_HDBC;
    if (!qv::odbc::OdbcSucceeded(api->SQLAllocHandle(SQL_HANDLE_DBC, environment, &handle))) {
        qv::odbc::ReleaseODBCLibrary();
        return false;
    }
    // The completed text is not kept: it repeats the password.
    SQLCHAR completed[1024];
    SQLSMALLINT length = 0;
    SQLRETURN rc = api->SQLDriverConnect(handle, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection)),
                                         SQL_NTS, completed, static_cast<SQLSMALLINT>(sizeof completed), &length,
                                         SQL_DRIVER_NOPROMPT);
    std::memset(completed, 0, sizeof completed);
    api_ = api;  // ReportDbError needs the binding
    // SQL_SUCCESS_WITH_INFO is reported too, though the connection is then kept. The diagnostics
    // belong to the handle, so they are read before it is freed.
    if (rc != SQL_SUCCESS) ReportDbError(environment, handle, SQL_NULL_HSTMT);
    if (!qv::odbc::OdbcSucceeded(rc)) {
        api->SQLFreeHandle(SQL_HANDLE_DBC, handle);
        api_ = nullptr;
        qv::odbc::ReleaseODBCLibrary();
        return false;
    }
    environment_ = environment;
    connection_ = handle;
    return true;
}

void DbConnection::Close() {
    // Makes a second Close, and the one in the destructor, harmless: the library reference is
    // given back once per successful Open.
    if (connection_ == SQL_NULL_HDBC) return;
    api_->SQLDisconnect(connection_);
    api_->SQLFreeHandle(SQL_HANDLE_DBC, connection_);
    connection_ = SQL_NULL_HDBC;
    environment_ = SQL_NULL_HENV;
    api_ = nullptr;
    qv::odbc::ReleaseODBCLibrary();
}

DbStatement::DbStatement(const DbConnection& connection) {
    if (!connection.IsOpen()) return;
    SQLHSTMT handle = SQL_NULL_HSTMT;
    if (qv::odbc::OdbcSucceeded(connection.api()->SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &handle))) {
        api_ = connection.api();
        statement_ = handle;
    }
}

void DbStatement::Release() {
    if (statement_ == SQL_NULL_HSTMT) return;
    api_->SQLFreeHandle(SQL_HANDLE_STMT, statement_);
    statement_ = SQL_NULL_HSTMT;
}

int ReportDbError(SQLHENV environment, SQLHDBC connection, SQLHSTMT statement) {
    if (!environment && !connection && !statement) return -1;
    qv::odbc::OdbcDiagnostic d = qv::odbc::ODBCDiagnostic(environment, connection, statement);
    if (d.state.empty() && d.message.empty()) return -1;
    if (!d.message.empty())
        qv_dprintf("[%s, %u] %s\n", d.state.c_str(), static_cast<unsigned>(d.nativeError), d.message.c_str());
    return static_cast<int>(d.nativeError);
}

}  // namespace warehouse
