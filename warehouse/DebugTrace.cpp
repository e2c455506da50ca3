/*
 * Exports printf-style tracing, a millisecond clock and a sleep to code outside the library. Each
 * function runs its body inside qv::Guarded and shares no state with the others.
 */
#include "warehouse/DebugTrace.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <thread>

#include "qv/ExportGuard.h"
#include "platform/trace/Trace.h"

namespace {
constexpr size_t kTraceBuffer = 10000;
}

QV_API void qv_dprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    qv::Guarded([&] {
        if (!format) return;
        char text[kTraceBuffer];
        std::vsnprintf(text, sizeof text, format, args);  // cuts to 9999 characters
        OutputDebugString(text);
    });
    // Stands outside the guarded body, so the early return for a null format still reaches it.
    va_end(args);
}

QV_API uint32_t QVGetTickCount(void) {
    return qv::Guarded(uint32_t{0}, [] {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        // The cast keeps the low 32 bits, so 4294967296 ms reads as 0.
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    });
}

QV_API int32_t QVSleep(uint32_t milliseconds) {
    return qv::Guarded(int32_t{0}, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return int32_t{0};
    });
}
