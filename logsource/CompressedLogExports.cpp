// The exported clean-up functions of the compressed logs
// (include/zanthor/CompressedLog.h). No exception leaves an export.
#include "foundation/Flavor.h"
#include "logsource/CompressedLog.h"
#include "qv/ExportGuard.h"
#include "zanthor/CompressedLog.h"

int32_t ZAN_DeleteFiles(const char* folder, const char* pattern) {
    return qv::Guarded(-1, [&] { return zan::DeleteMatchingFiles(folder, pattern); });
}

int32_t ZAN_DeleteTempZIPFiles(const char* profileName) {
    if (!profileName) return 0;
    return qv::Guarded(0, [&] { return zan::DeleteZipWorkFolder(profileName); });
}
