/*
 * Hands the result of an ODBC call straight back, so a call can be wrapped where it stands, and on
 * SQL_ERROR alone first builds the message from the handles and shows it.
 */
#include "foundation/OdbcError.h"

#include <string>

#include "foundation/HostTexts.h"

ZAN_NAMESPACE_BEGIN

SQLRETURN ReportODBCError(SQLRETURN result, const char* operation, SQLHENV environment, SQLHDBC connection,
                          SQLHSTMT statement) {
    if (result != SQL_ERROR) return result;
    std::string message = qv::odbc::ODBCErrorText(operation, environment, connection, statement);
    ShowReportError("ODBC Error", message.c_str());
    return result;
}

ZAN_NAMESPACE_END
