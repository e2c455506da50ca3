// The exported reader of the advertising views file
// (include/zanthor/AdViews.h): each export checks its arguments and calls
// the reader; nothing throws past it.
#include <cstring>

#include "analysis/AdViews.h"
#include "foundation/Engine.h"
#include "platform/qvui/SuiteLibrary.h"
#include "qv/ExportGuard.h"
#include "zanthor/AdViews.h"

FILE* ZAN_OpenAdViewsDataFile(void) {
    return qv::Guarded(static_cast<FILE*>(nullptr), [] {
        return std::fopen(zan::AdViewsFilePath(zan::TheEngine().EnsureApplicationFolder()).c_str(), "r");
    });
}

int32_t ZAN_GetAdViewsEntry(FILE* stream, char* name, char* views, char* clicks) {
    // A null argument answers 0, the same value as the end of the file, and reads nothing.
    if (!stream || !name || !views || !clicks) return 0;
    return qv::Guarded(int32_t{-1}, [&]() -> int32_t {
        zan::AdViewsLine line;
        int result = zan::ReadAdViewsLine(stream, &line);
        // At the end or on a bad line the caller's buffers stay untouched.
        if (result != zan::kAdViewsEntry) return result;
        // The caller passes no sizes, so each buffer must be at least as large as the constant
        // given here.
        QVUI_BufCopy(name, line.name.c_str(), ZAN_ADVIEWS_NAME_SIZE);
        QVUI_BufCopy(views, line.views.c_str(), ZAN_ADVIEWS_URLS_SIZE);
        QVUI_BufCopy(clicks, line.clicks.c_str(), ZAN_ADVIEWS_URLS_SIZE);
        return result;
    });
}

int32_t ZAN_CloseAdViewsDataFile(FILE* stream) {
    // Null is refused here because fclose must not be given a null stream; otherwise 0 means
    // closed.
    if (!stream) return -1;
    return qv::Guarded(int32_t{-1}, [&] { return static_cast<int32_t>(std::fclose(stream)); });
}
