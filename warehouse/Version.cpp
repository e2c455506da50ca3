// The version handshake: the host asks with the version it knows and the
// library answers it back. Warehouse_GetLogfileInfo is the same function.
#include "qv/ExportGuard.h"
#include "zanthor/Warehouse.h"

QV_API int32_t Warehouse_GetVersion(int32_t value) {
    return qv::Guarded(value, [&] { return value; });
}

QV_API int32_t Warehouse_GetLogfileInfo(int32_t value) {
    return qv::Guarded(value, [&] { return value; });
}
