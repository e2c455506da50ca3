// A statement prepared once and executed with bound values, on an open
// connection; every failure is traced through ReportDbError.
#pragma once

#include <string>

#include "warehouse/DbConnection.h"

namespace warehouse {

// A statement handle prepared once and executed with bound values; the
// diagnostics of a failure are traced.
class PreparedStatement {
public:
    PreparedStatement(const DbConnection& c, const std::string& text) : c_(c), statement_(c) {
        if (!statement_) return;
        SQLRETURN rc = c.api()->SQLPrepare(statement_.handle(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
        ok_ = qv::odbc::OdbcSucceeded(rc);
        if (!ok_) Report();
    }
    explicit operator bool() const { return ok_; }
    SQLHSTMT handle() const { return statement_.handle(); }
    bool Bind(SQLUSMALLINT n, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN columnSize, void* value, SQLLEN length,
              SQLLEN* indicator) {
        if (!ok_) return false;
        ok_ = qv::odbc::OdbcSucceeded(c_.api()->SQLBindParameter(statement_.handle(), n, SQL_PARAM_INPUT, cType,
                                                                 sqlType, columnSize, 0, value, length, indicator));
        if (!ok_) Report();
        return ok_;
    }
    bool Execute() {
        SQLRETURN rc = c_.api()->SQLExecute(statement_.handle());
        if (rc == SQL_NO_DATA) rc = SQL_SUCCESS;  // an insert that inserted nothing
        if (!qv::odbc::OdbcSucceeded(rc)) {
            Report();
            return false;
        }
        return true;
    }
    void Close() { c_.api()->SQLFreeStmt(statement_.handle(), SQL_CLOSE); }
    void Report() const { ReportDbError(c_.environment(), c_.handle(), statement_.handle()); }

private:
    const DbConnection& c_;
    DbStatement statement_;
    bool ok_ = false;
};

}  // namespace warehouse
