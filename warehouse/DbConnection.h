// One ODBC connection of the warehouse, its statement handles and the trace
// of a driver's diagnostics.
//
// ODBC is unixODBC bound by name on first use (platform/odbc): every open
// connection holds one reference to that binding and gives it back when it
// closes. A connection that could not be opened has null handles, which every
// caller checks before use. The connection text goes to the driver unchanged
// and is never traced or kept: it may hold a password.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "platform/odbc/OdbcLibrary.h"

namespace warehouse {

// Flags of DbConnection::Open.
inline constexpr unsigned kUseBcp = 1;  // rows may be written by the multi-row writer
inline constexpr unsigned kOdbc3 = 2;   // ODBC 3 behaviour (the shared environment always has it)

class DbConnection {
public:
    DbConnection() = default;
    ~DbConnection() { Close(); }
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // Connects with the text, without prompting. False (and null handles)
    // when ODBC cannot be bound or the driver refuses; a refusal and a
    // connection made with information are traced through ReportDbError.
    // An open connection is closed first.
    bool Open(const char* connection, unsigned flags);
    // Disconnects and frees the handles; nothing when not open.
    void Close();

    bool IsOpen() const { return connection_ != SQL_NULL_HDBC; }
    SQLHENV environment() const { return environment_; }
    SQLHDBC handle() const { return connection_; }
    unsigned flags() const { return flags_; }
    // The ODBC functions (null while not open).
    const qv::odbc::OdbcApi* api() const { return api_; }

private:
    const qv::odbc::OdbcApi* api_ = nullptr;
    SQLHENV environment_ = SQL_NULL_HENV;
    SQLHDBC connection_ = SQL_NULL_HDBC;
    unsigned flags_ = 0;
};

// One statement handle on an open connection; null when it could not be
// allocated. It must be released before its connection closes.
class DbStatement {
public:
    explicit DbStatement(const DbConnection& connection);
    ~DbStatement() { Release(); }
    DbStatement(const DbStatement&) = delete;
    DbStatement& operator=(const DbStatement&) = delete;

    void Release();
    SQLHSTMT handle() const { return statement_; }
    explicit operator bool() const { return statement_ != SQL_NULL_HSTMT; }

private:
    const qv::odbc::OdbcApi* api_ = nullptr;
    SQLHSTMT statement_ = SQL_NULL_HSTMT;
};

// Traces the first diagnostic record of the most specific handle given as
// "[<state>, <native error>] <message>" and answers its native error, or -1
// when none could be read (nothing is traced then, nor for an empty message).
int ReportDbError(SQLHENV environment, SQLHDBC connection, SQLHSTMT statement);

}  // namespace warehouse
