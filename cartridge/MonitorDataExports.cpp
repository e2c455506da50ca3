// The live status of every monitor profile for the host (qvm/Reports.h).
#include "cartridge/engine/MonitorData.h"
#include "qv/ExportGuard.h"
#include "qvm/Reports.h"

int QVM_GetMonitorData(MONITOR_DATA_RECORD** data) {
    return qv::Guarded(-1, [&] { return qvm::GetMonitorData(data); });
}

void QVM_FreeMonitorData(MONITOR_DATA_RECORD* data) {
    qv::Guarded([&] { qvm::FreeMonitorData(data); });
}
