// The exported hit-record functions (include/zanthor/HitRecord.h).
#include <cstring>

#include "logsource/zanrecHost.h"
#include "qv/ExportGuard.h"
#include "zanthor/HitRecord.h"

int32_t IsItAnIPAddr(const char* text) {
    return qv::Guarded(0, [&] { return zan::IsItAnIPAddr(text); });
}

int32_t ZAN_ClassifyHost(const char* host, char* domain, char* orgType, char* country) {
    if (!host || !domain || !orgType || !country) return 0;
    return qv::Guarded(0, [&] {
        char text[REC_HOST_SIZE];
        // A host of REC_HOST_SIZE characters or more is cut to leave room for its NUL, so its
        // domain and country then come from the last labels of the cut text.
        size_t length = ::strnlen(host, sizeof text - 1);
        std::memcpy(text, host, length);
        text[length] = '\0';
        zan::ClassifyHost(text, domain, orgType, country);
        return 1;
    });
}
