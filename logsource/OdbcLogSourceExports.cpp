// The exported close of the ODBC log source (include/zanthor/OdbcLog.h).
// No exception leaves an export.
#include "foundation/Flavor.h"
#include "logsource/OdbcLogSource.h"
#include "qv/ExportGuard.h"
#include "zanthor/OdbcLog.h"

void ZAN_CloseODBC(void* handle) {
    qv::Guarded([&] { zan::CloseODBCLogSource(static_cast<zan::LogSourceHandle*>(handle)); });
}
