/*
 * Tests the loop through its public calls, with a fixture whose target records each message it
 * gets and whose timers run on a hand-moved clock. The test's own thread is the loop's thread, so
 * nothing queued is delivered until the test pumps. Tests of cross-thread calls start workers and
 * either pump for them, or deliberately do not, to see a send time out, be dropped or give up.
 * Bounds of many seconds only turn a hang into a failure.
 */
#include "platform/eventloop/EventLoop.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace qv::eventloop {
namespace {

// Copies of the handler's arguments, in order of arrival.
struct Received {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// A loop on a manual clock with one recording target.
class EventLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop.SetTickSource(&ticks);
        target = loop.Create("RECORDER", [this](Target&, uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
            received.push_back({m, w, l});
            // The answer differs from the message number, so a test can tell that it came back
            // from the handler.
            return static_cast<intptr_t>(m) + 1;
        });
    }
    std::vector<uint32_t> Messages() const {
        std::vector<uint32_t> out;
        for (const Received& r : received) out.push_back(r.message);
        return out;
    }

    std::vector<Received> received;
    // Members are destroyed in reverse order, so the loop goes before the clock it points to and
    // the records its handler writes to.
    ManualTickSource ticks{1000};
    EventLoop loop;
    Target* target = nullptr;
};

TEST_F(EventLoopTest, SentMessagesArriveAtOncePostedOnesWhenPumped) {
    EXPECT_EQ(Messages(), std::vector<uint32_t>{kCreate});
    EXPECT_EQ(target->Send(kUser + 20, 1, 2), kUser + 21);
    EXPECT_EQ(received.back().lParam, 2);
    ASSERT_TRUE(loop.Post(target, kUser + 1, 7, 8));
    ASSERT_TRUE(loop.Post(target, kUser + 2));
    // Only kCreate and the sent message so far: both posts are still queued.
    EXPECT_EQ(received.size(), 2u);
    EXPECT_EQ(loop.Pump(0), 2u);
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{kCreate, kUser + 20, kUser + 1, kUser + 2}));
    EXPECT_EQ(received[2].wParam, 7u);
    EXPECT_EQ(loop.Pump(0), 0u);
    EXPECT_EQ(loop.Find("RECORDER"), target);
    EXPECT_EQ(loop.Find("OTHER"), nullptr);
}

TEST_F(EventLoopTest, TimersFollowTheTickSourceAndMissedTicksAreNotMadeUp) {
    ASSERT_TRUE(loop.SetTimer(target, 1, 1000));
    EXPECT_FALSE(loop.SetTimer(target, 2, 0));
    // The clock stands at 1000 and the timer is due at 2000, so this pump delivers nothing.
    loop.Pump(0);
    ticks.Advance(999);
    EXPECT_EQ(loop.Pump(0), 0u);
    ticks.Advance(1);
    EXPECT_EQ(loop.Pump(0), 1u);
    EXPECT_EQ(received.back().message, kTimer);
    EXPECT_EQ(received.back().wParam, 1u);
    ticks.Advance(5000);  // five intervals late: one message
    // Fired at 7000, the timer is next due at 8000, so the pump at 7999 below finds nothing.
    EXPECT_EQ(loop.Pump(0), 1u);
    ticks.Advance(999);
    EXPECT_EQ(loop.Pump(0), 0u);
    EXPECT_TRUE(loop.KillTimer(target, 1));
    EXPECT_FALSE(loop.KillTimer(target, 1));
    ticks.Advance(10000);
    EXPECT_EQ(loop.Pump(0), 0u);
}

TEST_F(EventLoopTest, APumpWaitsNoLongerThanItsTimeout) {
    // With nothing to deliver and nothing watched, only the timeout ends the
    // wait: a pump that ignored it would never return. The bound is only
    // there to fail such a pump rather than hang, far above any load.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(loop.Pump(30), 0u);
    auto spent = std::chrono::steady_clock::now() - start;
    // A little below the 30 asked for, leaving room for the rounding of times to whole
    // milliseconds.
    EXPECT_GE(spent, std::chrono::milliseconds(25));
    EXPECT_LT(spent, std::chrono::seconds(60));
}

TEST_F(EventLoopTest, DestroyedTargetsGetNothingMoreAndMayDestroyThemselves) {
    Target* self = loop.Create("SELF", [this](Target& t, uint32_t m, uintptr_t, intptr_t) -> intptr_t {
        if (m == kClose) t.loop().Destroy(&t);
        if (m == kDestroy) received.push_back({m, 0, 0});
        return 0;
    });
    loop.SetTimer(self, 1, 10);
    loop.Post(self, kUser);
    loop.Post(self, kClose);
    // Queued behind kClose, so it has to vanish when the target destroys itself during the pump.
    loop.Post(self, kUser);
    loop.Pump(0);
    EXPECT_FALSE(loop.IsAlive(self));
    EXPECT_EQ(received.back().message, kDestroy);
    EXPECT_FALSE(loop.Post(self, kUser));
    EXPECT_FALSE(loop.SetTimer(self, 1, 10));
    // Well past the 10 ticks of the timer set above, which must have gone with its target.
    ticks.Advance(100);
    EXPECT_EQ(loop.Pump(0), 0u);

    loop.Post(target, kUser);
    loop.Destroy(target);
    // The target sees its own kDestroy, because the message is sent before it stops being live.
    EXPECT_EQ(received.back().message, kDestroy);
    EXPECT_EQ(loop.Pump(0), 0u);  // its queued message went with it
    loop.Destroy(target);          // twice: ignored
    loop.Destroy(nullptr);
}

TEST_F(EventLoopTest, HandlersMayPumpAgain) {
    int inner = 0;
    Target* nested = loop.Create("NESTED", [&](Target& t, uint32_t m, uintptr_t, intptr_t) -> intptr_t {
        if (m == kUser) {
            t.loop().Post(target, kUser + 5);
            // The message being handled has already left the queue, so the inner pump finds just
            // the new post and counts 1.
            inner += static_cast<int>(t.loop().Pump(0));
        }
        return 0;
    });
    loop.Post(nested, kUser);
    loop.Pump(0);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(received.back().message, kUser + 5);
}

TEST_F(EventLoopTest, WatchedSocketsReportReadinessAndClose) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_TRUE(loop.WatchSocket(pair[0], target, kUser + 120, kSocketRead));
    EXPECT_EQ(loop.Pump(0), 0u);  // nothing to read yet
    ASSERT_EQ(::write(pair[1], "x", 1), 1);
    // The poll finds the byte and the message is delivered by the same pump, so one call is
    // enough.
    EXPECT_EQ(loop.Pump(1000), 1u);
    EXPECT_EQ(received.back().message, kUser + 120);
    EXPECT_EQ(received.back().wParam, static_cast<uintptr_t>(pair[0]));
    EXPECT_EQ(received.back().lParam & 0xFFFF, kSocketRead);
    char byte;
    ASSERT_EQ(::read(pair[0], &byte, 1), 1);
    // The byte has been read, so the socket is no longer ready and the watch stays silent.
    EXPECT_EQ(loop.Pump(0), 0u);

    ::close(pair[1]);
    EXPECT_EQ(loop.Pump(1000), 1u);
    // The end of a stream may show as readable, as a hang-up or as both, so either bit is
    // accepted.
    EXPECT_TRUE(received.back().lParam & (kSocketClose | kSocketRead));
    loop.UnwatchSocket(pair[0]);
    // The socket would still report its closed peer; only the removed watch keeps the pump quiet.
    EXPECT_EQ(loop.Pump(0), 0u);
    ::close(pair[0]);
}

TEST_F(EventLoopTest, WaitHooksRunOnEveryPumpAndBoundItsWait) {
    int calls = 0;
    int id = loop.AddWaitHook([&] {
        // The first call posts nothing, so the pump waits 5 ms and goes round. The second call
        // posts after the queue was delivered, which makes the poll return at once and the same
        // pump deliver the message.
        if (++calls == 2) loop.Post(target, kUser + 9);
        return 5;
    });
    // The hook's limit ends the first wait early: without it the pump would
    // wait out its ten minutes.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(loop.Pump(600000), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    EXPECT_EQ(received.back().message, kUser + 9);
    loop.RemoveWaitHook(id);
    int before = calls;
    loop.Pump(0);
    // A removed hook is not called by later pumps.
    EXPECT_EQ(calls, before);
}

TEST_F(EventLoopTest, ASendFromAnotherThreadReturnsOnlyAfterTheLoopPumpedIt) {
    std::atomic<bool> returned{false};
    intptr_t answer = 0;
    std::thread worker([&] {
        EXPECT_TRUE(loop.SendTo(target->handle(), kUser + 30, 4, 5, &answer));
        returned = true;
    });
    // Nothing is delivered before the loop's thread pumps.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The sleep gives the worker time to queue its send; a send that did not wait would have set
    // the flag by now.
    EXPECT_FALSE(returned);
    EXPECT_EQ(received.back().message, kCreate);
    // The worker sets the flag only after SendTo has returned, so pumping until then covers the
    // whole round trip.
    EXPECT_TRUE(loop.PumpUntil([&] { return returned.load(); }, 10000));
    worker.join();
    // Read after the join, which makes the worker's write to this plain variable visible here.
    EXPECT_EQ(answer, kUser + 31);
    EXPECT_EQ(received.back().message, kUser + 30);
    EXPECT_EQ(received.back().wParam, 4u);

    // On the loop's own thread a send runs at once.
    EXPECT_TRUE(loop.SendTo(target->handle(), kUser + 40, 0, 0, &answer));
    EXPECT_EQ(answer, kUser + 41);
}

TEST_F(EventLoopTest, MessagesToADestroyedTargetAreDroppedAtOnce) {
    const TargetHandle handle = target->handle();
    EXPECT_EQ(loop.FromHandle(handle), target);
    // From another thread the post goes to the inbox, where Destroy leaves it; the pump below
    // drops it when the handle finds no target.
    std::thread poster([&] { EXPECT_TRUE(loop.PostTo(handle, kUser + 3)); });
    poster.join();
    loop.Destroy(target);
    EXPECT_EQ(loop.FromHandle(handle), nullptr);
    size_t before = received.size();
    EXPECT_EQ(loop.Pump(0), 0u) << "the post queued before the end goes with its target";
    EXPECT_EQ(received.size(), before);
    std::thread sender([&] {
        EXPECT_FALSE(loop.SendTo(handle, kUser + 4)) << "no wait for a target that is gone";
        EXPECT_FALSE(loop.PostTo(handle, kUser + 4));
        // Ids start at 1, so the empty handle matches no target.
        EXPECT_FALSE(loop.SendTo(TargetHandle{}, kUser + 4));
    });
    sender.join();
    // On the loop's thread the lookup of the handle fails instead, with the same answer.
    EXPECT_FALSE(loop.SendTo(handle, kUser + 4));
}

// A send with a time-out to a loop whose thread does not pump is taken back
// and never delivered later; the same send to a pumping loop gets through.
TEST_F(EventLoopTest, ATimedSendThatTheLoopDoesNotTakeIsTakenBack) {
    std::thread sender([&] { EXPECT_FALSE(loop.SendTo(target->handle(), kUser + 60, 0, 0, nullptr, 30)); });
    // Joining without pumping is the point: the sender can end only through its 30 ms timeout.
    sender.join();
    const size_t before = received.size();
    loop.Pump(0);
    EXPECT_EQ(received.size(), before) << "a send taken back is not delivered afterwards";
    std::atomic<bool> sent{false};
    std::thread pumped([&] {
        EXPECT_TRUE(loop.SendTo(target->handle(), kUser + 61, 0, 0, nullptr, 10000));
        sent = true;
    });
    // This time the loop pumps, so the send is taken long before its limit.
    EXPECT_TRUE(loop.PumpUntil([&] { return sent.load(); }, 10000));
    pumped.join();
    EXPECT_EQ(received.back().message, kUser + 61);
}

// The loop's thread waits for a worker that, before it ends, sends to a
// target of the loop (a progress notice): the wait pumps, so both finish.
TEST_F(EventLoopTest, AWaitThatPumpsLetsTheAwaitedWorkerSendToTheLoop) {
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        // Each send waits for its answer, so the three arrive in order and the last one recorded
        // is kUser + 52.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(loop.SendTo(target->handle(), kUser + 50 + static_cast<uint32_t>(i)));
        finished = true;
    });
    // A plain join here would hang: the worker cannot finish until this thread has delivered its
    // sends.
    EXPECT_TRUE(loop.PumpUntil([&] { return finished.load(); }, 10000));
    worker.join();
    EXPECT_EQ(received.back().message, kUser + 52);
    EXPECT_FALSE(loop.PumpUntil([] { return false; }, 10)) << "a timeout answers the condition";
}

TEST_F(EventLoopTest, ASendWaitingForATargetThatIsDestroyedReturnsAtOnce) {
    Target* doomed = loop.Create("DOOMED", [](Target&, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 1; });
    const TargetHandle handle = doomed->handle();
    std::promise<bool> answered;
    std::thread worker([&] { answered.set_value(loop.SendTo(handle, kUser + 70)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Usually the send is waiting by now and is released; if the worker is late, its send finds
    // the id gone. It answers false either way.
    loop.Destroy(doomed);  // the loop's thread never pumps the send
    auto future = answered.get_future();
    // Waits on the future before joining, so a send that never returns is reported as a failure
    // here.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(future.get());
    worker.join();
    // Only the target went: the send's failure did not come from a shutdown.
    EXPECT_FALSE(loop.ShuttingDown());
}

TEST_F(EventLoopTest, ASendGivesUpWhenTheLoopShutsDown) {
    std::promise<bool> answered;
    std::thread worker([&] { answered.set_value(loop.SendTo(target->handle(), kUser + 60)); });
    // The loop's thread never pumps again; it shuts down instead.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Releases the send if it already waits, and refuses it if the worker has not got that far.
    loop.Shutdown();
    auto future = answered.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(future.get());
    worker.join();
    EXPECT_TRUE(loop.ShuttingDown());
    // The target is still live, so it is the shutdown alone that refuses this send.
    std::thread late([&] { EXPECT_FALSE(loop.SendTo(target->handle(), kUser + 61)); });
    late.join();
    // A send that gave up must not have reached the handler.
    EXPECT_NE(received.back().message, kUser + 60);
}

}  // namespace
}  // namespace qv::eventloop
