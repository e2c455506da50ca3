// The update of several profiles pass by pass: which profiles are updated
// in which pass, the answer, and the ways the passes end.
#include "streamresults/StreamRealtimeUpdate.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "foundation/Engine.h"
#include "foundation/EngineTestFixture.h"
#include "zanthor/ProfileSet.h"
#include "zanthor/StreamResults.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace stream_realtime_update_test {

// Holds both the instructions for FakeUpdate and Progress and what they recorded, so assigning a
// fresh Script resets the two together.
struct Script {
    // Per profile number: the status answered and the call from which on the
    // update has nothing more to add (0: from the first).
    std::map<uintptr_t, int32_t> status;
    std::map<uintptr_t, uint32_t> doneFrom;
    std::map<uintptr_t, uint32_t> calls;
    // One entry for each update over all profiles; its size is the running call number that
    // abortAtCall is compared with.
    std::vector<uintptr_t> order;
    uint32_t abortAtCall = 0;  // 1-based call that asks the engine to stop
    uint32_t progressCalls = 0;
    uint32_t cancelAtProgress = 0;  // 1-based progress call answered with cancel
    uint32_t abortDone = 0;
};
// The callbacks are plain functions and get no pointer to the test, so they reach its script
// through this global. SetUp sets it and TearDown clears it.
Script* gScript = nullptr;

void AbortDone() { ++gScript->abortDone; }

// Calls are counted from 1 for each profile: with doneFrom 150, calls 1 to 149 answer 0 in done
// and call 150 answers 1. A profile without an entry gets 0 from the map and is done at its first
// call.
int32_t FakeUpdate(AnalysisProfile*, void* object, int32_t* done) {
    uintptr_t i = reinterpret_cast<uintptr_t>(object);
    uint32_t call = ++gScript->calls[i];
    gScript->order.push_back(i);
    *done = call >= gScript->doneFrom[i] ? 1 : 0;
    if (gScript->abortAtCall && gScript->order.size() == gScript->abortAtCall)
        TheEngine().AbortRealtimeAnalysis(&AbortDone);
    // The status is answered as usual even after the abort request above, so it is the loop's own
    // test after the update that ends the passes.
    return gScript->status.count(i) ? gScript->status[i] : REALTIME_UPDATE_ADDED;
}

int Progress(void*, const char*, uint32_t, int32_t, int32_t) {
    ++gScript->progressCalls;
    if (gScript->cancelAtProgress && gScript->progressCalls == gScript->cancelAtProgress) {
        // Registers AbortDone along with the cancel, so that the test can count how often it is
        // called.
        TheEngine().AbortRealtimeAnalysis(&AbortDone);
        return 7;
    }
    return 0;
}

class StreamRealtimeUpdateTest : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        gScript = &script;
    }
    void TearDown() override {
        gScript = nullptr;
    }
    // The fixture owns the profiles through unique_ptr, so the pointers handed out stay valid
    // while the vector grows.
    AnalysisProfile* Profile(bool realtime, bool database = true) {
        profiles.push_back(std::make_unique<AnalysisProfile>());
        AnalysisProfile* p = profiles.back().get();
        p->FleetbaseFlag = database ? 1 : 0;
        p->RealtimeAnalysis = realtime ? 1 : 0;
        return p;
    }
    int32_t Run(std::vector<AnalysisProfile*> list) {
        return UpdateProfilesPassByPass(static_cast<uint16_t>(list.size()), list.empty() ? nullptr : list.data(),
                                        &Progress, &FakeUpdate);
    }

    Script script;
    std::vector<std::unique_ptr<AnalysisProfile>> profiles;
};

// The flag test in the loop comes before the first report of a profile, which is why not even a
// progress call is expected here. The null entries are stepped over.
TEST_F(StreamRealtimeUpdateTest, ProfilesWithoutRealtimeUpdatesEndAfterOnePass) {
    std::vector<AnalysisProfile*> list = {nullptr, Profile(false), Profile(true, false), nullptr};
    EXPECT_EQ(0, Run(list));
    EXPECT_TRUE(script.order.empty());
    EXPECT_EQ(0u, script.progressCalls);
    EXPECT_EQ(1, int32_t{list[1]->RealtimeNothingAdded});
    EXPECT_EQ(1, int32_t{list[2]->RealtimeNothingAdded});
    EXPECT_EQ(0, OLD_UpdateRealtime(3, nullptr, &Progress)) << "no array at all";
    EXPECT_EQ(0, TheEngine().RunningRealtimeUpdates());
}

TEST_F(StreamRealtimeUpdateTest, EveryHundredthPassUpdatesADoneProfileAgain) {
    AnalysisProfile* quick = Profile(true);
    AnalysisProfile* slow = Profile(true);
    script.doneFrom[0] = 1;
    // The slow profile finishes in pass 149, so pass 100 is the one retry the quick profile gets;
    // pass 200 is never reached.
    script.doneFrom[1] = 150;  // has more to add for 149 passes
    EXPECT_EQ(0, Run({quick, slow}));
    EXPECT_EQ(2u, script.calls[0]) << "passes 0 and 100";
    EXPECT_EQ(150u, script.calls[1]);
    EXPECT_EQ(1, int32_t{quick->RealtimeNothingAdded});
    EXPECT_EQ(1, int32_t{slow->RealtimeNothingAdded});
    // The profile was reported before and after each of its updates.
    EXPECT_GE(script.progressCalls, 2 * (script.calls[0] + script.calls[1]));
}

// In the second case profiles 1 and 2 both fail, and the status of profile 1 stays the answer
// because it came first.
TEST_F(StreamRealtimeUpdateTest, TheFirstFailingStatusIsTheAnswer) {
    struct Case {
        std::vector<int32_t> statuses;
        int32_t answer;
    } cases[] = {
        {{REALTIME_UPDATE_ADDED, REALTIME_UPDATE_NOTHING_NEW, REALTIME_UPDATE_NO_PERIOD}, 0},
        {{REALTIME_UPDATE_ADDED, REALTIME_UPDATE_FAILED, REALTIME_UPDATE_INDEX_NOT_WRITTEN}, REALTIME_UPDATE_FAILED},
        {{REALTIME_UPDATE_IN_USE, REALTIME_UPDATE_FAILED, REALTIME_UPDATE_ADDED}, REALTIME_UPDATE_IN_USE},
    };
    for (const Case& c : cases) {
        // Assigned in place, so gScript goes on pointing at it while counts and order start anew.
        script = Script{};
        std::vector<AnalysisProfile*> list;
        for (size_t i = 0; i < c.statuses.size(); ++i) {
            list.push_back(Profile(true));
            script.status[i] = c.statuses[i];
        }
        EXPECT_EQ(c.answer, Run(list));
        // doneFrom is empty here, so each profile is done at its first call and a single pass is
        // enough.
        EXPECT_EQ(c.statuses.size(), script.order.size()) << "each profile once, whatever the others answered";
    }
}

// Progress calls 1 and 2 surround the update of profile 0, so call 3 comes just before that of
// profile 1 and only one update has run. In the other case the abort comes inside the second
// update, which is still counted.
TEST_F(StreamRealtimeUpdateTest, ACancelOrAnAbortEndsThePassesAndCallsTheAbortDoneCallbackOnce) {
    struct Case {
        const char* what;
        uint32_t cancelAtProgress;
        uint32_t abortAtCall;
        size_t updates;
    } cases[] = {
        {"the callback answers cancel before the second update", 3, 0, 1},
        {"the engine is asked to stop during the second update", 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script = Script{};
        script.cancelAtProgress = c.cancelAtProgress;
        script.abortAtCall = c.abortAtCall;
        // No profile gets near 1000 calls, so only the cancel or the abort can end the passes.
        script.doneFrom[0] = script.doneFrom[1] = script.doneFrom[2] = 1000;
        // A stop is no failure: the answer stays 0.
        EXPECT_EQ(0, Run({Profile(true), Profile(true), Profile(true)}));
        EXPECT_EQ(c.updates, script.order.size());
        EXPECT_EQ(1u, script.abortDone);
        EXPECT_FALSE(TheEngine().AbortRequested());
        EXPECT_EQ(0, TheEngine().RunningRealtimeUpdates());
    }
}

}  // namespace stream_realtime_update_test
}  // namespace
ZAN_NAMESPACE_END
