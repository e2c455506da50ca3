// ODBC errors as the engine shows them: through the host's error display,
// titled "ODBC Error". Every ODBC user of the engine (log sources, the
// results database) reports its failed calls here; the binding itself is
// platform/odbc/OdbcLibrary.h.
#pragma once

#include "foundation/Flavor.h"
#include "platform/odbc/OdbcLibrary.h"

ZAN_NAMESPACE_BEGIN

// Answers result unchanged. For SQL_ERROR it reads the first error record of
// the given handles and shows "<operation>: <state> - <message>" (the
// message alone without an operation) titled "ODBC Error"; every other
// result shows nothing.
SQLRETURN ReportODBCError(SQLRETURN result, const char* operation, SQLHENV environment, SQLHDBC connection,
                          SQLHSTMT statement);

ZAN_NAMESPACE_END
