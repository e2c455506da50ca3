/*
 * Checks which callback a dispatch reaches, what it is handed and how its answer is translated.
 * Each test fills the slots of the fixture's own engine, either directly or through a registration
 * and the scope classes, and then calls DispatchProgress. The callbacks are plain functions
 * without a context argument of their own, so they record into the global seen and take their
 * answers from globals that the tests set beforehand.
 */
#include "foundation/ProgressDispatch.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/Engine.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace progress_dispatch_test {

// What the callbacks saw last, and what they answer.
struct Seen {
    int calls = 0;
    void* object = nullptr;
    std::string text;
    uint32_t count = 0;
    int32_t percent = 0;
    int32_t extra = 0;
    uint32_t percentArgument = 0;
};
Seen seen;
// The fixture resets seen but not the two answers, so a test that depends on an answer must set it
// first.
int realtimeAnswer = 0;
int percentAnswer = 1;

int Realtime(void* object, const char* text, uint32_t count, int32_t percent, int32_t extra) {
    ++seen.calls;
    seen.object = object;
    // Assigning a null pointer to a std::string is undefined, and the marker also keeps null apart
    // from the empty text of the poll form.
    seen.text = text ? text : "(null)";
    seen.count = count;
    seen.percent = percent;
    seen.extra = extra;
    return realtimeAnswer;
}

int Percent(uint32_t percent) {
    ++seen.calls;
    seen.percentArgument = percent;
    return percentAnswer;
}

void Idle() { ++seen.calls; }

class DispatchTest : public ::testing::Test {
protected:
    // A new fixture is built for each test, so the counts start at 0. scope_ is declared after
    // engine and is therefore built after it and destroyed before it.
    DispatchTest() : scope_(engine) { seen = Seen(); }
    Engine engine;

private:
    ScopedEngine scope_;
};

TEST_F(DispatchTest, AnswersOneWithoutCallbacks) {
    EXPECT_EQ(DispatchProgress(1, nullptr, nullptr, 0, 0, 0), kDispatchNoCallback);
    EXPECT_EQ(DispatchProgress(0, nullptr, "text", 1, 50, 0), kDispatchNoCallback);
}

TEST_F(DispatchTest, IdleCallbackNeverCancels) {
    ProgressSlots slots;
    slots.IdleCallback = &Idle;
    engine.ReplaceProgress(slots);
    EXPECT_EQ(DispatchProgress(1, nullptr, nullptr, 0, 0, 0), kDispatchGoOn);
    EXPECT_EQ(DispatchProgress(0, nullptr, "text", 0, 10, 0), kDispatchGoOn);
    EXPECT_EQ(seen.calls, 2);
}

TEST_F(DispatchTest, PercentCallbackCancelsWithZero) {
    ProgressSlots slots;
    slots.PercentCallback = &Percent;
    slots.IdleCallback = &Idle;  // not reached while a percent callback is set
    engine.ReplaceProgress(slots);
    struct Case { int answer; int32_t poll; int32_t percent; uint32_t argument; int result; };
    // In the first two cases the percent is 40 but the poll form must hand over 0xFFFF instead.
    // The answer 5 in the last case shows that any nonzero answer goes on, not just 1.
    for (const Case& c : {Case{0, 1, 40, 0xFFFF, kDispatchCancel}, Case{1, 1, 40, 0xFFFF, kDispatchGoOn},
                          Case{0, 0, 40, 40, kDispatchCancel}, Case{5, 0, 75, 75, kDispatchGoOn}}) {
        percentAnswer = c.answer;
        EXPECT_EQ(DispatchProgress(c.poll, nullptr, "x", 0, c.percent, 0), c.result) << c.answer << " " << c.poll;
        EXPECT_EQ(seen.percentArgument, c.argument);
    }
    // Idle raises the same counter, so four calls for four dispatches also prove that the idle
    // slot was not called in addition.
    EXPECT_EQ(seen.calls, 4);
}

TEST_F(DispatchTest, RealtimeCallbackCancelsWithSeven) {
    ProgressSlots slots;
    slots.RealtimeProgressCallback = &Realtime;
    slots.PercentCallback = &Percent;  // the realtime slot comes first
    engine.ReplaceProgress(slots);
    int object = 0;
    realtimeAnswer = 7;
    // The three numbers differ from each other, so arguments passed in the wrong order would show
    // up in the checks below.
    EXPECT_EQ(DispatchProgress(0, &object, "Reading", 12, 34, 56), kDispatchCancel);
    EXPECT_EQ(seen.object, &object);
    EXPECT_EQ(seen.text, "Reading");
    EXPECT_EQ(seen.count, 12u);
    EXPECT_EQ(seen.percent, 34);
    EXPECT_EQ(seen.extra, 56);

    realtimeAnswer = 0;
    EXPECT_EQ(DispatchProgress(1, &object, "Reading", 12, 34, 56), kDispatchGoOn);
    EXPECT_EQ(seen.object, nullptr);  // poll form: (null, "", 0, -1, 0)
    EXPECT_EQ(seen.text, "");
    EXPECT_EQ(seen.count, 0u);
    EXPECT_EQ(seen.percent, -1);
    EXPECT_EQ(seen.extra, 0);
    EXPECT_EQ(seen.calls, 2);
}

TEST_F(DispatchTest, ScopesSwapTheSlotsAndPutTheIdleCallbackBack) {
    // The idle callback has to come from a registration here, because that is the one the engine
    // puts back when a scope ends.
    engine.AcpRegister(&Idle, nullptr);
    {
        // The inner block ends the scope before the checks that follow it, which look at the
        // restored slots.
        PercentProgressScope report(&Percent);
        EXPECT_EQ(engine.Progress().PercentCallback, &Percent);
        EXPECT_EQ(engine.Progress().IdleCallback, nullptr);
        percentAnswer = 0;
        EXPECT_EQ(DispatchProgress(1, nullptr, nullptr, 0, 0, 0), kDispatchCancel);
    }
    EXPECT_EQ(engine.Progress().PercentCallback, nullptr);
    EXPECT_EQ(engine.Progress().IdleCallback, &Idle);
    {
        RealtimeProgressScope update(&Realtime);
        EXPECT_EQ(engine.RunningRealtimeUpdates(), 1);
        EXPECT_EQ(engine.Progress().RealtimeProgressCallback, &Realtime);
        EXPECT_EQ(engine.Progress().IdleCallback, nullptr);
    }
    EXPECT_EQ(engine.RunningRealtimeUpdates(), 0);
    EXPECT_EQ(engine.Progress().RealtimeProgressCallback, nullptr);
    EXPECT_EQ(engine.Progress().IdleCallback, &Idle);
    // With the idle callback back this goes on; had the slots been left empty, the answer would be
    // kDispatchNoCallback.
    EXPECT_EQ(DispatchProgress(1, nullptr, nullptr, 0, 0, 0), kDispatchGoOn);
}

}  // namespace progress_dispatch_test
}  // namespace
ZAN_NAMESPACE_END
