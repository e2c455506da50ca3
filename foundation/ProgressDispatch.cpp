/*
 * Gives the host a chance to run during long work and turns the differing answers of its callbacks
 * into one set of results. DispatchProgress takes the slots from the engine and lets the first
 * filled one decide; later slots are not tried. The two scope classes hold no state of their own:
 * they change the engine's slots on entry and have the engine reset them on exit.
 */
#include "foundation/ProgressDispatch.h"

#include "foundation/Engine.h"

ZAN_NAMESPACE_BEGIN

namespace {
constexpr int kRealtimeCancel = 7;
constexpr uint32_t kPercentPoll = 0xFFFF;
}  // namespace

int ProgressSlots::Dispatch(bool pollForm, void* hostObject, const char* text, uint32_t count, int32_t percent,
                            int32_t extra) const {
    if (ZAN_RealtimeProgressFn realtime = RealtimeProgressCallback) {
        int answer = pollForm ? realtime(nullptr, "", 0, -1, 0) : realtime(hostObject, text, count, percent, extra);
        return answer == kRealtimeCancel ? kDispatchCancel : kDispatchGoOn;
    }
    if (ZAN_PercentFn percentCallback = PercentCallback) {
        // The cast keeps the bits, so a percent of -1 arrives as 0xFFFFFFFF, which differs from
        // the poll value 0xFFFF.
        int answer = percentCallback(pollForm ? kPercentPoll : static_cast<uint32_t>(percent));
        return answer == 0 ? kDispatchCancel : kDispatchGoOn;
    }
    if (ZAN_IdleFn idle = IdleCallback) {
        idle();
        return kDispatchGoOn;
    }
    return kDispatchNoCallback;
}

int DispatchProgress(int32_t pollForm, void* hostObject, const char* text, uint32_t count, int32_t percent,
                     int32_t extra) {
    // A copy: a callback may change the slots (a nested operation).
    ProgressSlots slots = TheEngine().Progress();
    return slots.Dispatch(pollForm != 0, hostObject, text, count, percent, extra);
}

RealtimeProgressScope::RealtimeProgressScope(ZAN_RealtimeProgressFn callback) {
    TheEngine().BeginRealtimeUpdate(callback);
}

RealtimeProgressScope::~RealtimeProgressScope() { TheEngine().EndRealtimeUpdate(); }

PercentProgressScope::PercentProgressScope(ZAN_PercentFn callback) { TheEngine().BeginReportStep(callback); }

PercentProgressScope::~PercentProgressScope() { TheEngine().EndReportStep(); }

ZAN_NAMESPACE_END
