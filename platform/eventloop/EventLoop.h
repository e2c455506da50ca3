// Hidden windows, their messages and timers, and socket readiness, the way
// the system's libraries expect them of their platform:
//  - a target (a window that is never shown) receives messages sent to it
//    (delivered at once, on the caller's thread) or posted to it (queued,
//    delivered when the loop is pumped);
//  - a target's timers deliver kTimer messages when they fall due by the
//    loop's tick source (the steady clock, or one a test injects, so that a
//    test never waits real seconds for a timer);
//  - a watched socket posts a message to its target when it turns readable
//    or writable, is closed by the peer or fails;
//  - wait hooks let a library with timeouts of its own (the FTP client) run
//    its due work while the loop is pumped and bound how long a pump waits.
// Nothing happens between pumps: the engine pumps wherever the system would
// pump its thread's messages, and the host's polling calls reach it there.
//
// One loop per library (TheEventLoop()), used on one thread, the host's
// (the loop's thread: the one that made it, or the one BindToCurrentThread
// names). Targets, timers and watches belong to their loop. A target made by
// one library may be handed to another (the host's progress window): the
// other library may only Send to it.
//
// Other threads reach a loop's targets only through their handles (weak
// references: a message to a destroyed target is dropped): PostTo queues a
// message, SendTo waits until the loop's thread has delivered it. Every wait
// on the loop's thread pumps (PumpUntil), so a worker that sends to the loop
// while the loop's thread waits for that worker never deadlocks; and once the
// loop shuts down (Shutdown) a send gives up at once, answering failure.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qv::eventloop {

// Messages the loop itself delivers, with the values the system's message
// numbers are counted from (kUser + n keeps its meaning).
inline constexpr uint32_t kCreate = 0x0001;   // sent by Create
inline constexpr uint32_t kDestroy = 0x0002;  // sent by Destroy
inline constexpr uint32_t kClose = 0x0010;    // for targets that close on request
inline constexpr uint32_t kTimer = 0x0113;    // wParam: the timer id
inline constexpr uint32_t kUser = 0x0400;     // the first message number free for users

// Events of a watched socket, in the low 16 bits of lParam; the high 16 bits
// hold the socket's pending error (SO_ERROR), 0 when none.
inline constexpr uint32_t kSocketRead = 0x01;
inline constexpr uint32_t kSocketWrite = 0x02;
inline constexpr uint32_t kSocketClose = 0x20;

class EventLoop;

// A weak reference to a target, good on any thread: it never dangles, and a
// message sent or posted through it after the target was destroyed is
// dropped. 0 is no target.
struct TargetHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(TargetHandle, TargetHandle) = default;
};

// A hidden window. Made and owned by its loop (EventLoop::Create).
class Target {
public:
    using Handler = std::function<intptr_t(Target& target, uint32_t message, uintptr_t wParam, intptr_t lParam)>;

    virtual ~Target() = default;
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    // Delivers the message at once and answers what the handler answered
    // (SendMessage). The only call allowed on a target of another library.
    virtual intptr_t Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);

    const std::string& name() const { return name_; }
    EventLoop& loop() const { return *loop_; }
    TargetHandle handle() const { return TargetHandle{id_}; }

private:
    friend class EventLoop;
    Target(EventLoop* loop, uint64_t id, std::string name, Handler handler)
        : loop_(loop), id_(id), name_(std::move(name)), handler_(std::move(handler)) {}

    EventLoop* loop_;
    uint64_t id_;
    std::string name_;
    Handler handler_;
    bool alive_ = true;
};

// The clock timers are measured by, in milliseconds from any start.
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual uint64_t NowMs() = 0;
};

// The steady clock (the default).
class SteadyTickSource : public TickSource {
public:
    uint64_t NowMs() override;
};

// A clock that moves only when told: tests advance it and pump.
class ManualTickSource : public TickSource {
public:
    explicit ManualTickSource(uint64_t start = 0) : now_(start) {}
    uint64_t NowMs() override { return now_; }
    void Advance(uint64_t ms) { now_ += ms; }

private:
    uint64_t now_;
};

class EventLoop {
public:
    // Answers the longest wait in ms it allows before it runs again, or -1
    // for no limit; it runs before every wait of a pump and does what is due.
    using WaitHook = std::function<int()>;

    EventLoop();
    // Shuts down (no send waits any more), then frees the targets still
    // alive, without sending kDestroy. Threads that send to the loop must
    // have ended, or be done sending, before it goes.
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // A new target; kCreate is sent to it before it is returned. The loop
    // owns it until Destroy. Never null.
    Target* Create(std::string name, Target::Handler handler);
    // Sends kDestroy, then stops the target's timers and socket watches and
    // drops its queued messages (a send of another thread that waits for it
    // returns false at once). The object stays valid until the current
    // delivery ends, so a handler may destroy its own target. Null, unknown
    // or already destroyed targets are ignored.
    void Destroy(Target* target);
    // True while target is a live target of this loop.
    bool IsAlive(const Target* target) const;
    // The live target of that name made first, or null.
    Target* Find(const std::string& name) const;

    // Queues a message for a live target of this loop (PostMessage); false
    // for any other target.
    bool Post(Target* target, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);

    // The live target a handle stands for, or null. On the loop's thread.
    Target* FromHandle(TargetHandle handle) const;

    // From any thread. PostTo queues the message for the target (delivered
    // by the loop's next pump); false when the target is gone or the loop
    // has shut down. SendTo delivers it and answers true with the handler's
    // answer in *result: at once on the loop's thread; from another thread
    // it waits until the loop's thread has pumped it. A target that is gone
    // (or goes before its turn) drops the message: false at once, and so
    // does every send once the loop shuts down, waiting ones included.
    // With timeoutMs >= 0 a send from another thread that the loop's thread
    // has not begun to deliver within that many ms of real time is taken
    // back (false); one being delivered is waited for to its end.
    bool PostTo(TargetHandle target, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
    bool SendTo(TargetHandle target, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0,
                intptr_t* result = nullptr, int timeoutMs = -1);

    // The loop's thread is going away: sends that wait give up (false), new
    // ones are refused, posts from other threads are dropped. Any thread.
    void Shutdown();
    bool ShuttingDown() const;
    // True on the loop's thread; BindToCurrentThread makes the caller's
    // thread the loop's thread (before it pumps).
    bool OnLoopThread() const;
    void BindToCurrentThread();

    // Starts (or restarts, with the same id) a timer of the target: every
    // intervalMs ticks it delivers kTimer with the id. Missed intervals are
    // not made up: one message, and the next one an interval later. False
    // for a target that is not live here or an interval of 0.
    bool SetTimer(Target* target, uint32_t id, uint32_t intervalMs);
    // Stops it; false when there is no such timer.
    bool KillTimer(Target* target, uint32_t id);

    // Watches a socket for the events given (kSocket* bits; 0 stops the
    // watch): while one holds, each pump posts message (wParam the socket,
    // lParam the events and error) to the target, at most one at a time
    // until it is delivered. One watch per socket; a new call replaces it.
    bool WatchSocket(int fd, Target* target, uint32_t message, uint32_t events);
    void UnwatchSocket(int fd);

    // Adds a hook; answers its id for RemoveWaitHook.
    int AddWaitHook(WaitHook hook);
    void RemoveWaitHook(int id);

    // Delivers what is ready: queued messages, due timers, socket events.
    // When nothing was ready it waits for a socket event, a due timer or a
    // wait hook's limit, at most timeoutMs of real time, and delivers what
    // came. Answers the number of messages delivered. May be called from a
    // handler (the messages queued then are delivered by the inner pump).
    size_t Pump(int timeoutMs);
    // Pumps until done() holds or timeoutMs of real time have gone (-1: no
    // limit); answers done() at the end. The wait of the loop's thread for
    // work of another thread: what that thread sends or posts meanwhile is
    // delivered.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs);

    // Timers measure by source from now on (null: the steady clock). The
    // source must outlive its use; running timers keep their due times.
    void SetTickSource(TickSource* source);
    uint64_t NowMs();

private:
    friend class Target;
    struct Message {
        Target* target;
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
        int watchFd;  // the socket of a readiness message, else -1
    };
    struct Timer {
        uint32_t intervalMs;
        uint64_t dueMs;
    };
    struct Watch {
        Target* target;
        uint32_t message;
        uint32_t events;
        bool pending = false;  // a message is queued and not yet delivered
    };

    // A message of another thread; a send's caller waits on `wait`.
    struct SendWait {
        intptr_t result = 0;
        bool taken = false;  // the loop's thread is delivering it: Shutdown leaves it be
        bool done = false;
        bool delivered = false;
    };
    struct Incoming {
        TargetHandle target;
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
        SendWait* wait;  // null for a post
    };

    intptr_t Deliver(Target* target, uint32_t message, uintptr_t wParam, intptr_t lParam);
    size_t TakeIncoming();
    bool HasIncoming() const;
    void Wake();
    size_t DeliverQueued();
    size_t FireTimers();
    int RunWaitHooks();
    void PollSockets(int waitMs);
    void ReleaseDestroyed();

    std::vector<std::unique_ptr<Target>> targets_;
    std::vector<std::unique_ptr<Target>> destroyed_;  // freed when no delivery runs
    std::deque<Message> queue_;
    std::map<std::pair<Target*, uint32_t>, Timer> timers_;
    std::map<int, Watch> watches_;
    std::map<int, WaitHook> hooks_;
    int nextHookId_ = 1;
    int depth_ = 0;  // deliveries running
    SteadyTickSource steady_;
    TickSource* ticks_ = &steady_;
    uint64_t nextTargetId_ = 1;

    // Shared with other threads, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable sent_;
    std::set<uint64_t> live_;  // ids of live targets
    std::deque<Incoming> incoming_;
    bool shutdown_ = false;
    std::thread::id thread_;
    int wakeFd_ = -1;  // an eventfd: other threads' messages end a pump's wait
};

// The loop of this library.
EventLoop& TheEventLoop();

}  // namespace qv::eventloop
