// The exported close of the ODBC log source (include/zanthor/OdbcLog.h).
// No exception leaves an export.
#include "foundation/Flavor.h"
#include "logsource/OdbcLogSource.h"
#include "zanthor/OdbcLog.h"

void ZAN_CloseODBC(void* handle) {
    try {
        zan::CloseODBCLogSource(static_cast<zan::LogSourceHandle*>(handle));
    } catch (...) {
    }
}
