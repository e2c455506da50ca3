// The exported hit-record functions (include/zanthor/HitRecord.h).
#include <cstring>

#include "logsource/zanrecHost.h"
#include "zanthor/HitRecord.h"

int32_t IsItAnIPAddr(const char* text) {
    return zan::IsItAnIPAddr(text);
}

int32_t ZAN_ClassifyHost(const char* host, char* domain, char* orgType, char* country) {
    if (!host || !domain || !orgType || !country) return 0;
    try {
        char text[REC_HOST_SIZE];
        size_t length = ::strnlen(host, sizeof text - 1);
        std::memcpy(text, host, length);
        text[length] = '\0';
        zan::ClassifyHost(text, domain, orgType, country);
        return 1;
    } catch (...) {
        return 0;
    }
}
