// The exported forwarders of the translation plug-in
// (include/zanthor/Translation.h). The web engine only: the streaming-media
// engine has no translation exports. No exception leaves an export.
#include "foundation/Flavor.h"

#if !ZAN_FLAVOR_STREAM

#include "logsource/TranslationPlugin.h"
#include "qv/ExportGuard.h"

namespace {
using zan::TheZanXltLoader;
}  // namespace

int32_t ZanXltInitialize(void) {
    return qv::Guarded(0, [&] { return TheZanXltLoader().Initialize(); });
}

ZanXltSession ZanXltOpenSession(const char* translationProfile) {
    if (!translationProfile) return 0;
    return qv::Guarded(0, [&] { return TheZanXltLoader().OpenSession(translationProfile); });
}

int32_t ZanXltTranslate(ZanXltSession session, ZanRecord* record) {
    if (!record) return 0;
    return qv::Guarded(0, [&] { return TheZanXltLoader().Translate(session, record); });
}

int32_t ZanXltCloseSession(ZanXltSession session) {
    return qv::Guarded(0, [&] { return TheZanXltLoader().CloseSession(session); });
}

int32_t ZanXltTerminate(void) {
    return qv::Guarded(0, [&] { return TheZanXltLoader().Terminate(); });
}

#endif
