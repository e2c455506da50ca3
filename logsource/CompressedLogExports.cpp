// The exported clean-up functions of the compressed logs
// (include/zanthor/CompressedLog.h). No exception leaves an export.
#include "foundation/Flavor.h"
#include "logsource/CompressedLog.h"
#include "zanthor/CompressedLog.h"

int32_t ZAN_DeleteFiles(const char* folder, const char* pattern) {
    try {
        return zan::DeleteMatchingFiles(folder, pattern);
    } catch (...) {
        return -1;
    }
}

int32_t ZAN_DeleteTempZIPFiles(const char* profileName) {
    if (!profileName) return 0;
    try {
        return zan::DeleteZipWorkFolder(profileName);
    } catch (...) {
        return 0;
    }
}
