/*
 * Hands a time in seconds to the engine's two time overrides, each call wrapped in qv::Guarded at
 * the exported boundary.
 */
#include "tests/engine/TestClock.h"

#include "foundation/Engine.h"
#include "foundation/qvConfig.h"
#include "logsource/LogSourcePath.h"
#include "qv/ExportGuard.h"

QV_API void ConfigCache_SetStampTime(int64_t seconds) {
    qv::Guarded([&] { zan::qvConfig::SetStampTime(seconds); });
}

QV_API void NormalizeLogPath_SetNow(int64_t seconds) {
    qv::Guarded([&] { zan::SetLogPathNow(zan::TheEngine(), seconds); });
}
