// The one way every long operation of the engine lets the host run and asks
// whether to stop: three callback slots of the host, of which the first one
// filled is called. Registration fills the idle slot; the incremental update
// and the report steps put their own callback in for their duration.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"
#include "zanthor/Engine.h"

ZAN_NAMESPACE_BEGIN

// Answers of DispatchProgress.
enum DispatchResult : int {
    kDispatchNoCallback = 1,  // no slot is filled
    kDispatchCancel = 2,      // the host asked to cancel
    kDispatchGoOn = 3,
};

struct ProgressSlots {
    ZAN_RealtimeProgressFn RealtimeProgressCallback = nullptr;  // answer 7: cancel
    ZAN_PercentFn PercentCallback = nullptr;                    // answer 0: cancel
    ZAN_IdleFn IdleCallback = nullptr;                          // cannot cancel
    ZAN_IdleFn SavedIdleCallback = nullptr;  // the idle callback of the latest registration

    // Calls the first filled slot in the order realtime, percent, idle. In
    // poll form the realtime callback gets (null, "", 0, -1, 0) and the
    // percent callback 0xFFFF; otherwise they get the arguments.
    int Dispatch(bool pollForm, void* hostObject, const char* text, uint32_t count, int32_t percent,
                 int32_t extra) const;
};

// Dispatch on the process's engine. Callers that receive kDispatchCancel
// during the incremental update or DNS resolution set the engine's abort flag
// themselves (Engine::RequestAbort); report runs stop their own loop.
int DispatchProgress(int32_t pollForm, void* hostObject, const char* text, uint32_t count, int32_t percent,
                     int32_t extra);

// The slots for the duration of the incremental update (ZAN_UpdateRealtime):
// on entry RealtimeProgressCallback = callback, the other two empty,
// the abort flag 0 and one more update running; on exit
// Engine::EndRealtimeUpdate (the first two empty, the idle callback of the
// registration back, the abort flag 0, ...). Read the abort flag before the
// scope ends.
class RealtimeProgressScope {
public:
    explicit RealtimeProgressScope(ZAN_RealtimeProgressFn callback);
    ~RealtimeProgressScope();
    RealtimeProgressScope(const RealtimeProgressScope&) = delete;
    RealtimeProgressScope& operator=(const RealtimeProgressScope&) = delete;
};

// The slots for the duration of a report step (ZAN_DoSummary,
// ZAN_DoRealtime): on entry PercentCallback = callback and the other two
// empty; on exit the first two empty and the idle callback of the
// registration back.
class PercentProgressScope {
public:
    explicit PercentProgressScope(ZAN_PercentFn callback);
    ~PercentProgressScope();
    PercentProgressScope(const PercentProgressScope&) = delete;
    PercentProgressScope& operator=(const PercentProgressScope&) = delete;
};

ZAN_NAMESPACE_END
