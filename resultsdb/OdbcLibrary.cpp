#include "resultsdb/OdbcLibrary.h"

ZAN_NAMESPACE_BEGIN

void FreeODBCLibrary() {
    // ODBC is not bound by anything yet.
}

ZAN_NAMESPACE_END
