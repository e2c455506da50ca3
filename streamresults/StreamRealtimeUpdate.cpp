/*
 * Brings the databases of several profiles up to date in rounds: a pass gives each profile that
 * still has something to add one update, until all have nothing more or a cancel or an abort ends
 * the loop. RealtimeNothingAdded in the profile carries the state from pass to pass: the update's
 * done answer sets it, and the pass number clears it at intervals. The exported function runs the
 * same loop inside a guard, with the default update.
 */
#include "streamresults/StreamRealtimeUpdate.h"

#include <cstdint>

#include "foundation/Engine.h"
#include "foundation/ProgressDispatch.h"
#include "qv/ExportGuard.h"
#include "resultsdb/RealtimeUpdate.h"
#include "zanthor/ProfileSet.h"
#include "zanthor/StreamResults.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr uint32_t kPassesBetweenRetries = 100;

int32_t UpdateDatabase(AnalysisProfile* profile, void* object, int32_t* done) {
    ZanRealtimeHost host{1, object};
    return UpdateRealtimeDatabase(profile, &host, done, UpdateRunHooks{});
}

// The dispatch comes first, so the profile is reported even when an abort is already requested.
bool Cancelled(uint32_t i) {
    void* object = reinterpret_cast<void*>(static_cast<uintptr_t>(i));
    return DispatchProgress(0, object, nullptr, 0, -1, 0) == kDispatchCancel || TheEngine().AbortRequested();
}

}  // namespace

bool UpdateSucceeded(int32_t status) {
    return status == REALTIME_UPDATE_ADDED || status == REALTIME_UPDATE_NOTHING_NEW ||
           status == REALTIME_UPDATE_NO_PERIOD || status == REALTIME_UPDATE_CANCELLED;
}

int32_t UpdateProfilesPassByPass(uint16_t count, AnalysisProfile** profiles, ZAN_RealtimeProgressFn callback,
                                 ProfileUpdateFn update) {
    if (!update) update = &UpdateDatabase;
    // The scope counts the running update, clears the abort flag and puts
    // the callback in the progress slots; at its end the open database is
    // closed and the abort-done callback called once.
    RealtimeProgressScope scope(callback);
    int32_t firstFailure = 0;
    for (uint32_t pass = 0; !TheEngine().AbortRequested(); ++pass) {
        for (uint32_t i = 0; i < count && profiles; ++i) {
            AnalysisProfile* profile = profiles[i];
            if (!profile) continue;
            // Marked as done, since a profile that is never updated would otherwise keep allDone
            // false and the loop running.
            if (!profile->FleetbaseFlag || !profile->RealtimeAnalysis) {
                profile->RealtimeNothingAdded = 1;
                continue;
            }
            // Passes 0, 100, 200 and so on try finished profiles again while others still have
            // work. Pass 0 also drops a value left from an earlier run.
            if (pass % kPassesBetweenRetries == 0) profile->RealtimeNothingAdded = 0;
            if (Cancelled(i)) return firstFailure;
            if (profile->RealtimeNothingAdded) continue;
            // Starts at 1, so an update that returns without setting it counts as finished.
            int32_t done = 1;
            int32_t status = update(profile, reinterpret_cast<void*>(static_cast<uintptr_t>(i)), &done);
            profile->RealtimeNothingAdded = done;
            // A failure is remembered but ends nothing: the other profiles still get their turn.
            if (!UpdateSucceeded(status) && firstFailure == 0) firstFailure = status;
            if (TheEngine().AbortRequested() || Cancelled(i)) return firstFailure;
        }
        // With no profiles or a null array this stays true, and the loop ends after pass 0.
        bool allDone = true;
        for (uint32_t i = 0; i < count && profiles; ++i)
            if (profiles[i] && !profiles[i]->RealtimeNothingAdded) allDone = false;
        if (allDone) break;
    }
    return firstFailure;
}

ZAN_NAMESPACE_END

int32_t OLD_UpdateRealtime(uint16_t count, AnalysisProfile** profiles, ZAN_RealtimeProgressFn callback) {
    return qv::Guarded(REALTIME_UPDATE_FAILED, [&] { return zan::UpdateProfilesPassByPass(count, profiles, callback); });
}
