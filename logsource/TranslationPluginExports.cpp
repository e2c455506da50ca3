// The exported forwarders of the translation plug-in
// (include/zanthor/Translation.h). The web engine only: the streaming-media
// engine has no translation exports. No exception leaves an export.
#include "foundation/Flavor.h"

#if !ZAN_FLAVOR_STREAM

#include "logsource/TranslationPlugin.h"

namespace {
using zan::TheZanXltLoader;
}  // namespace

int32_t ZanXltInitialize(void) {
    try {
        return TheZanXltLoader().Initialize();
    } catch (...) {
        return 0;
    }
}

ZanXltSession ZanXltOpenSession(const char* translationProfile) {
    if (!translationProfile) return 0;
    try {
        return TheZanXltLoader().OpenSession(translationProfile);
    } catch (...) {
        return 0;
    }
}

int32_t ZanXltTranslate(ZanXltSession session, ZanRecord* record) {
    if (!record) return 0;
    try {
        return TheZanXltLoader().Translate(session, record);
    } catch (...) {
        return 0;
    }
}

int32_t ZanXltCloseSession(ZanXltSession session) {
    try {
        return TheZanXltLoader().CloseSession(session);
    } catch (...) {
        return 0;
    }
}

int32_t ZanXltTerminate(void) {
    try {
        return TheZanXltLoader().Terminate();
    } catch (...) {
        return 0;
    }
}

#endif
