/*
 * Tests the engine's registration slots, the labels, switches and date settings that a
 * registration loads, the progress and abort callbacks, and the state an engine keeps for each
 * type. The fixture tests work on one engine that is also the library's, which
 * RealtimeProgressScope relies on to reach the same abort flag and callback. The EngineState tests
 * make engines of their own, because they are about keeping several apart and about what happens
 * when one is destroyed.
 */
#include "foundation/Engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "foundation/EngineTestFixture.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace engine_test {

int idleCalls = 0;
void Idle() { ++idleCalls; }

// A global count, because the callback is a plain function pointer without a context argument. A
// test that reads it sets it to 0 first.
int abortDoneCalls = 0;
void AbortDone() { ++abortDoneCalls; }

using EngineTest = EngineTestFixture;

TEST_F(EngineTest, FreedSlotsAreReusedWithoutLimit) {
    // Each round gets slot 0 again, so the number of registrations over time is not limited by the
    // number of slots.
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(Register(), 0) << "round " << round;
        engine.DeRegister(0);
    }
    ASSERT_EQ(Register(1), 0);
    ASSERT_EQ(Register(2), 1);
    ASSERT_EQ(Register(3), 2);
    // With slots 0, 1 and 2 taken, freeing 1 leaves a gap: the next client gets 1, and the one
    // after it gets 3. Tag 4 in slot 1 shows that the new client's data replaced the old.
    engine.DeRegister(1);
    EXPECT_EQ(Register(4), 1);
    EXPECT_EQ(Register(5), 3);
    EXPECT_EQ(engine.Client(1).Tag, 4);
}

TEST_F(EngineTest, OnlyTheLowSixteenBitsNameTheSlot) {
    ASSERT_EQ(Register(), 0);
    ASSERT_EQ(Register(), 1);
    // The low half of 0x00050001 is 1 and the 5 above it is ignored, so slot 1 is freed and slot 0
    // stays in use.
    engine.DeRegister(0x00050001);
    EXPECT_EQ(engine.Client(1).InUse, 0);
    EXPECT_EQ(engine.Client(0).InUse, 1);
    engine.DeRegister(7);  // names no slot: frees nothing
    EXPECT_EQ(engine.LiveRegistrations(), 1);
}

TEST_F(EngineTest, RegistrationLoadsTheDefaultLabels) {
    ASSERT_EQ(Register(), 0);
    // The texts are entries 5614, 5615 and 5616 of the string file that the fixture writes.
    EXPECT_EQ(engine.DefaultDomain(), "No Domain");
    EXPECT_EQ(engine.DefaultOrgType(), "No Type");
    EXPECT_EQ(engine.DefaultCountry(), "No Country");
    engine.DeRegister(0);

    std::string missing = dir / "missing.txt";
    // A missing string file does not fail the registration; the label becomes a fallback text
    // instead.
    ASSERT_EQ(Register(0, nullptr, nullptr, nullptr, missing.c_str()), 0);
    EXPECT_EQ(engine.DefaultDomain(), "String Not Found!");
}

TEST_F(EngineTest, RegistrationReadsTheAnalysisSwitches) {
    WriteModuleIni(
        "[defaults]\r\nDisableServerLookup=1\r\nLogFileReloadSize=5\r\nDisableColdFusion=1\r\n"
        "UseHTMLTitleExtensions=1\r\nOverrideIISHomePage=1\r\nForceZeroOffsetToGMT=1\r\n");
    ASSERT_EQ(Register(), 0);
    EXPECT_EQ(engine.Settings().DisableServerLookup, 1);
    // The web flavor raises 5 to its lower bound of 1000000, while the stream flavor keeps it.
    EXPECT_EQ(engine.Settings().LogFileReloadSize, Flavor::kStream ? 5u : 1000000u);
    EXPECT_EQ(engine.Settings().DisableColdFusion, 1);
    EXPECT_EQ(engine.Settings().UseHTMLTitleExtensions, 1);
    EXPECT_EQ(engine.Settings().OverrideIISHomePage, 1);
    // The stream flavor leaves this at 0 although the INI says 1.
    EXPECT_EQ(engine.Settings().ForceZeroOffsetToGMT, Flavor::kStream ? 0 : 1);
}

TEST_F(EngineTest, DateSettingsAreFixedByTheFirstRegistration) {
    std::string system = dir / "system.ini";
    qvtest::WriteFile(system, "[intl]\r\niDate=1\r\nsDate=.\r\nsTime=-\r\n");
    // Has to be set before Register, which is where the system's date settings are read.
    setenv("QUORVANE_SYSTEM_PROFILE", system.c_str(), 1);
    WriteModuleIni("[intl]\r\niDate=99\r\nsTime=h\r\n");
    // The slot is kept and checked only after unsetenv, since a failing ASSERT_EQ leaves the test
    // at once and the variable would still be set for later tests.
    uint16_t slot = Register();
    unsetenv("QUORVANE_SYSTEM_PROFILE");
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(engine.Dates().SystemDateOrder, 1);
    EXPECT_EQ(engine.Dates().DateOrder, 1);          // 99: the system's order
    EXPECT_EQ(engine.Dates().DateSeparator, '.');    // empty: the system's
    EXPECT_EQ(engine.Dates().TimeSeparator, 'h');
    EXPECT_EQ(engine.Dates().SystemTimeSeparator, '-');

    engine.DeRegister(0);
    // The new order 2 is in the INI before the second registration, yet the order stays 1.
    WriteModuleIni("[intl]\r\niDate=2\r\n");
    ASSERT_EQ(Register(), 0);
    EXPECT_EQ(engine.Dates().DateOrder, 1);  // a later registration keeps them
}

TEST_F(EngineTest, ModuleDateOrderWinsOverTheSystems) {
    WriteModuleIni("[intl]\r\niDate=2\r\n");
    ASSERT_EQ(Register(), 0);
    // The module's order decides while the system's stays 0 beside it. The module INI names no
    // separators, so '/' and ':' apply.
    EXPECT_EQ(engine.Dates().DateOrder, 2);
    EXPECT_EQ(engine.Dates().SystemDateOrder, 0);
    EXPECT_EQ(engine.Dates().DateSeparator, '/');
    EXPECT_EQ(engine.Dates().TimeSeparator, ':');
}

TEST_F(EngineTest, AcpRegisterEmptiesTheProgressSlots) {
    ProgressSlots slots;
    // Both slots are filled first, so the null checks below show that AcpRegister emptied them.
    slots.RealtimeProgressCallback = [](void*, const char*, uint32_t, int32_t, int32_t) { return 0; };
    slots.PercentCallback = [](uint32_t) { return 1; };
    engine.ReplaceProgress(slots);
    EXPECT_EQ(engine.AcpRegister(nullptr, nullptr), 0);
    EXPECT_EQ(engine.Progress().RealtimeProgressCallback, nullptr);
    EXPECT_EQ(engine.Progress().PercentCallback, nullptr);
    EXPECT_EQ(engine.Progress().IdleCallback, nullptr);
    EXPECT_EQ(engine.NetLibLoaded(), 0);  // not asked for
    EXPECT_EQ(engine.AcpRegister(&Idle, nullptr), 0);
    // The idle function passed in is found in the saved slot, and the call still answers 0.
    EXPECT_EQ(engine.Progress().SavedIdleCallback, &Idle);
}

TEST_F(EngineTest, AbortWithoutARunningUpdateKeepsNoCallback) {
    abortDoneCalls = 0;
    // With no update running the answer is 0: the request flag is raised, but the callback is
    // dropped, so nothing calls it later.
    EXPECT_EQ(engine.AbortRealtimeAnalysis(&AbortDone), 0);
    EXPECT_TRUE(engine.AbortRequested());
    EXPECT_EQ(engine.AbortDoneCallback(), nullptr);
    {
        RealtimeProgressScope update(nullptr);  // the next update clears the flag on entry
        EXPECT_FALSE(engine.AbortRequested());
    }
    EXPECT_EQ(abortDoneCalls, 0);
}

TEST_F(EngineTest, AbortDuringAnUpdateCallsBackOnceWhenItEnds) {
    abortDoneCalls = 0;
    {
        RealtimeProgressScope update(nullptr);
        // With an update running the answer is 1 and the callback is kept. It is called when the
        // scope is left, hence a count of 0 inside the block and 1 after it.
        EXPECT_EQ(engine.AbortRealtimeAnalysis(&AbortDone), 1);
        EXPECT_TRUE(engine.AbortRequested());
        EXPECT_EQ(abortDoneCalls, 0);
    }
    EXPECT_EQ(abortDoneCalls, 1);
    // The slot is emptied after the call, so the next update to end does not call it again.
    EXPECT_EQ(engine.AbortDoneCallback(), nullptr);
    EXPECT_EQ(engine.RunningRealtimeUpdates(), 0);
    EXPECT_FALSE(engine.AbortRequested());
}

// Kept per engine: one engine's value never shows through another's.
struct CountState {
    int value = 0;
};
struct TextState {
    std::string text;
};

TEST(EngineState, EachEngineKeepsItsOwnStateWhileTheyTakeTurns) {
    Engine first;
    Engine second;
    // State makes the object on the first request, default constructed, and answers the same one
    // afterwards.
    first.State<CountState>().value = 1;
    EXPECT_EQ(second.State<CountState>().value, 0);  // made fresh, not the first's
    second.State<CountState>().value = 2;
    // The engines alternate on every line, which would expose a lookup that remembers the last
    // answer without checking whose it was. The first engine goes through 1, 11 and 21, the second
    // through 2, 12 and 22.
    for (int turn = 0; turn < 3; ++turn) {
        EXPECT_EQ(first.State<CountState>().value, 1 + turn * 10);
        EXPECT_EQ(second.State<CountState>().value, 2 + turn * 10);
        first.State<CountState>().value += 10;
        second.State<CountState>().value += 10;
    }
    // Another type of state in the same engines is a state of its own.
    first.State<TextState>().text = "first";
    EXPECT_EQ(second.State<TextState>().text, "");
    EXPECT_EQ(&first.State<CountState>(), &first.State<CountState>());
    EXPECT_NE(&first.State<CountState>(), &second.State<CountState>());
}

TEST(EngineState, AnEngineMadeWhereAGoneOneWasStartsFresh) {
    // The same storage holds engine after engine: what the one before kept
    // (and was asked for last) is neither found nor read again.
    std::optional<Engine> engine;
    Engine other;
    for (int round = 0; round < 3; ++round) {
        // emplace builds the engine inside the optional, so each round's engine has the same
        // address. A lookup that trusted the address alone would find 5 in round 1 instead of 0.
        engine.emplace();
        EXPECT_EQ(engine->State<CountState>().value, 0) << "round " << round;
        EXPECT_EQ(engine->State<TextState>().text, "") << "round " << round;
        engine->State<CountState>().value = 5 + round;
        engine->State<TextState>().text = "kept by the engine of round " + std::to_string(round);
        // In round 1 the last request before the reset goes to the other engine, in rounds 0 and 2
        // to the one about to go, so both orders are covered.
        if (round == 1) other.State<CountState>().value = 9;  // asked last of another engine
        engine.reset();
    }
    EXPECT_EQ(other.State<CountState>().value, 9);
    // The current engine, put in place for a while, answers its own state.
    {
        ScopedEngine scope(other);
        EXPECT_EQ(TheEngine().State<CountState>().value, 9);
    }
}

// When it goes, notes whether the engine still holds a CountState.
struct WatchingState {
    Engine* engine = nullptr;
    bool* countSeen = nullptr;
    // Runs while the engine is being destroyed, so FindState has to work at that point. A watcher
    // without an engine does nothing.
    ~WatchingState() {
        if (engine) *countSeen = engine->FindState<CountState>() != nullptr;
    }
};

TEST(EngineState, FindStateAnswersOnlyAStateMadeAndNotYetGone) {
    // Starts as true, so only the watcher's destructor can make the final check pass.
    bool countSeenAtTheEnd = true;
    {
        Engine engine;
        Engine other;
        other.State<CountState>().value = 7;
        EXPECT_EQ(engine.FindState<CountState>(), nullptr) << "another engine's state";
        EXPECT_EQ(engine.FindState<CountState>(), nullptr) << "finding made one";
        // States go in the reverse of the order they were made in, so this one outlives the count
        // made on the next line.
        WatchingState& watching = engine.State<WatchingState>();  // made first, goes last
        engine.State<CountState>().value = 3;
        // ASSERT, because the next line dereferences the pointer.
        ASSERT_EQ(engine.FindState<CountState>(), &engine.State<CountState>());
        EXPECT_EQ(engine.FindState<CountState>()->value, 3);
        EXPECT_EQ(other.FindState<CountState>()->value, 7);
        watching.engine = &engine;
        watching.countSeen = &countSeenAtTheEnd;
    }
    // The count went before the watcher, and asking for it then made none.
    EXPECT_FALSE(countSeenAtTheEnd);
}

}  // namespace engine_test
}  // namespace
ZAN_NAMESPACE_END
