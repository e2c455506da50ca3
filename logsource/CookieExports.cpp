// The exported cookie-settings functions (include/zanthor/Cookie.h).
#include "logsource/CookieSettings.h"
#include "qv/ExportGuard.h"
#include "zanthor/Cookie.h"

// A result of 0 does not tell a null argument from a read that found an empty CookieString.
int32_t Cookie_GetIniSettings(CookieSettings* settings) {
    if (!settings) return 0;
    return qv::Guarded(0, [&] { return static_cast<int32_t>(zan::ReadCookieSettings(settings)); });
}

int32_t Cookie_SaveIniSettings(const CookieSettings* settings) {
    if (!settings) return 0;
    return qv::Guarded(0, [&] { return zan::SaveCookieSettings(*settings); });
}

#if !ZAN_FLAVOR_STREAM
// The streaming-media engine does not offer the comparison.
int32_t CookieSettings_Equal(const CookieSettings* a, const CookieSettings* b) {
    // A null on either side answers 0, "not equal", even when both are null.
    if (!a || !b) return 0;
    return qv::Guarded(0, [&] { return zan::CookieSettingsEqual(*a, *b); });
}
#endif
