/*
 * Runs a message loop whose handlers run on one thread, with a locked inbox for the others. A post
 * from the loop's thread goes straight into queue_; one from another thread lands in incoming_ and
 * is moved to queue_ by the next pump. Socket readiness also becomes a queued message, while sends
 * and timers go to the handler directly through Deliver. Targets, queue, timers, watches and hooks
 * are used without a lock and so belong to the loop's thread; mutex_ guards the state that other
 * threads reach. A pump repeats one cycle of inbox, queue, timers, hooks and poll until something
 * was delivered or its time is up.
 */
#include "platform/eventloop/EventLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace qv::eventloop {

namespace {

// Timeouts of pumps are measured with this even when a test injects a tick source, so a clock that
// stands still cannot keep a pump from ending.
uint64_t RealMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The smaller of two waits, where -1 means no limit.
int MinWait(int a, int b) {
    // A plain minimum would let -1 win: MinWait(-1, 50) has to be 50, and only two unlimited waits
    // give -1. A wait of 0 does win.
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
}

}  // namespace

intptr_t Target::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return loop_->Deliver(this, message, wParam, lParam);
}

uint64_t SteadyTickSource::NowMs() {
    return RealMs();
}

EventLoop::EventLoop() : thread_(std::this_thread::get_id()) {
    // Non-blocking, because TakeIncoming reads it while holding mutex_ whether or not anyone has
    // written to it.
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

// At the end of the process the handlers' own state may be gone already:
// the targets go without a message.
EventLoop::~EventLoop() {
    Shutdown();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

Target* EventLoop::Create(std::string name, Target::Handler handler) {
    // Ids count up and are not reused, so an old handle cannot match a later target, even one
    // allocated at the same address.
    const uint64_t id = nextTargetId_++;
    targets_.push_back(std::unique_ptr<Target>(new Target(this, id, std::move(name), std::move(handler))));
    {
        // The id is live before kCreate is delivered, so the handler can already give its handle
        // to another thread.
        std::lock_guard lock(mutex_);
        live_.insert(id);
    }
    // Taken before the delivery: a kCreate handler that creates targets of its own changes what
    // back() is.
    Target* target = targets_.back().get();
    Deliver(target, kCreate, 0, 0);
    return target;
}

void EventLoop::Destroy(Target* target) {
    if (!IsAlive(target)) return;
    // The raised depth keeps targets that are destroyed inside this handler allocated until it has
    // returned.
    ++depth_;
    target->handler_(*target, kDestroy, 0, 0);
    --depth_;
    target->alive_ = false;
    {
        // Sends waiting for it are dropped at once: their callers go on.
        std::lock_guard lock(mutex_);
        // SendTo checks live_ and queues under this same lock, so a send either finds the id gone
        // or is already in incoming_ for the scan below. One that is already taken is left to
        // TakeIncoming, which completes it.
        live_.erase(target->id_);
        for (Incoming& in : incoming_)
            if (in.wait && !in.wait->taken && in.target.id == target->id_) in.wait->done = true;
    }
    sent_.notify_all();
    // Timers, watches and queued messages refer to the target by address; an entry left behind
    // would point to freed memory or reach a later target placed there.
    for (auto it = timers_.begin(); it != timers_.end();) it = it->first.first == target ? timers_.erase(it) : ++it;
    for (auto it = watches_.begin(); it != watches_.end();) it = it->second.target == target ? watches_.erase(it) : ++it;
    std::erase_if(queue_, [target](const Message& m) { return m.target == target; });
    auto owned = std::find_if(targets_.begin(), targets_.end(), [target](const auto& t) { return t.get() == target; });
    // Moved aside instead of freed, since the handler of this very target may be further up the
    // call stack. Outside any delivery ReleaseDestroyed frees it at once, and the caller's pointer
    // is then dead.
    destroyed_.push_back(std::move(*owned));
    targets_.erase(owned);
    ReleaseDestroyed();
}

bool EventLoop::IsAlive(const Target* target) const {
    if (!target) return false;
    // Compares addresses before it reads alive_, so a pointer to a target already freed is never
    // dereferenced.
    for (const auto& t : targets_)
        if (t.get() == target) return t->alive_;
    return false;
}

Target* EventLoop::Find(const std::string& name) const {
    for (const auto& t : targets_)
        if (t->alive_ && t->name_ == name) return t.get();
    return nullptr;
}

bool EventLoop::Post(Target* target, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (!IsAlive(target)) return false;
    queue_.push_back(Message{target, message, wParam, lParam, -1});
    return true;
}

Target* EventLoop::FromHandle(TargetHandle handle) const {
    if (!handle) return nullptr;
    for (const auto& t : targets_)
        if (t->id_ == handle.id) return t->alive_ ? t.get() : nullptr;
    return nullptr;
}

bool EventLoop::PostTo(TargetHandle target, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Goes past the inbox to queue_; a handle whose target is gone becomes null, which Post
    // refuses.
    if (OnLoopThread()) return Post(FromHandle(target), message, wParam, lParam);
    {
        std::lock_guard lock(mutex_);
        if (shutdown_ || !live_.contains(target.id)) return false;
        incoming_.push_back(Incoming{target, message, wParam, lParam, nullptr});
    }
    // The eventfd stays readable until it is read, so a wake that comes just before the loop
    // starts to poll is not lost.
    Wake();
    return true;
}

bool EventLoop::SendTo(TargetHandle target, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result,
                       int timeoutMs) {
    // Waiting here would block the one thread that could deliver the message.
    if (OnLoopThread()) {
        Target* t = FromHandle(target);
        if (!t) return false;
        intptr_t answer = Deliver(t, message, wParam, lParam);
        if (result) *result = answer;
        return true;
    }
    // Lives on this stack while incoming_ points to it, so every path out after the push first
    // erases the entry under the lock.
    SendWait wait;
    {
        std::unique_lock lock(mutex_);
        if (shutdown_ || !live_.contains(target.id)) return false;
        incoming_.push_back(Incoming{target, message, wParam, lParam, &wait});
        Wake();
        // A shutdown does not release a send that is taken: its handler may be running, and
        // TakeIncoming will still write the answer into wait.
        auto answered = [&] { return wait.done || (shutdown_ && !wait.taken); };
        if (timeoutMs < 0) {
            sent_.wait(lock, answered);
        } else if (!sent_.wait_for(lock, std::chrono::milliseconds(timeoutMs), answered) && !wait.taken) {
            // The lock is held again when wait_for returns, so the loop's thread cannot take the
            // message between the check and this removal.
            std::erase_if(incoming_, [&](const Incoming& in) { return in.wait == &wait; });
            return false;
        } else {
            sent_.wait(lock, answered);  // being delivered: to its end
        }
        // Gone from the queue either way: delivered, dropped, or given up.
        std::erase_if(incoming_, [&](const Incoming& in) { return in.wait == &wait; });
        // Destroy and Shutdown set done without delivered, which is how a dropped send is told
        // from an answered one.
        if (!wait.done || !wait.delivered) return false;
    }
    if (result) *result = wait.result;
    return true;
}

void EventLoop::Shutdown() {
    {
        std::lock_guard lock(mutex_);
        // Set under the same lock as the scan, so no send can join incoming_ after its waiters
        // were released.
        shutdown_ = true;
        for (Incoming& in : incoming_)
            if (in.wait && !in.wait->taken) in.wait->done = true;
    }
    sent_.notify_all();
}

bool EventLoop::ShuttingDown() const {
    std::lock_guard lock(mutex_);
    return shutdown_;
}

bool EventLoop::OnLoopThread() const {
    std::lock_guard lock(mutex_);
    return thread_ == std::this_thread::get_id();
}

void EventLoop::BindToCurrentThread() {
    std::lock_guard lock(mutex_);
    thread_ = std::this_thread::get_id();
}

void EventLoop::Wake() {
    if (wakeFd_ < 0) return;
    // Writes add up in the eventfd's counter, and one read sets it back to 0, so many wakes cost
    // one pass.
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

size_t EventLoop::TakeIncoming() {
    // Messages are copied out so that handlers run without mutex_; a handler that calls PostTo or
    // SendTo locks it again.
    std::deque<Incoming> taken;
    {
        std::lock_guard lock(mutex_);
        if (wakeFd_ >= 0) {
            uint64_t count;
            [[maybe_unused]] ssize_t read = ::read(wakeFd_, &count, sizeof count);
        }
        // A waiting send stays in incoming_ until it is answered: Shutdown
        // must find it there to release its caller.
        for (const Incoming& in : incoming_) {
            // Met when a handler pumps: the outer call is still delivering the taken ones, and
            // they must not run twice.
            if (in.wait && (in.wait->taken || in.wait->done)) continue;
            if (in.wait) in.wait->taken = true;
            taken.push_back(in);
        }
        std::erase_if(incoming_, [](const Incoming& in) { return !in.wait; });
    }
    size_t delivered = 0;
    for (const Incoming& in : taken) {
        // Looked up at its turn, because a handler run earlier in this loop may have destroyed the
        // target.
        Target* target = FromHandle(in.target);
        if (!in.wait) {
            // Not counted here: DeliverQueued counts it when it is delivered.
            if (target) queue_.push_back(Message{target, in.message, in.wParam, in.lParam, -1});
            continue;
        }
        intptr_t answer = 0;
        if (target) {
            answer = Deliver(target, in.message, in.wParam, in.lParam);
            ++delivered;
        }
        {
            std::lock_guard lock(mutex_);
            // The sender may return and its SendWait vanish as soon as it sees done, so all fields
            // are written under the lock and in.wait is not touched afterwards.
            in.wait->result = answer;
            in.wait->delivered = target != nullptr;
            in.wait->done = true;
        }
        sent_.notify_all();
    }
    return delivered;
}

bool EventLoop::HasIncoming() const {
    std::lock_guard lock(mutex_);
    // Sends already taken do not count; otherwise a pump inside their handler would find work each
    // round and never wait.
    for (const Incoming& in : incoming_)
        if (!in.wait || (!in.wait->taken && !in.wait->done)) return true;
    return false;
}

bool EventLoop::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const uint64_t start = RealMs();
    for (;;) {
        if (done()) return true;
        // done() may depend on something that does not wake the loop, such as a flag set by
        // another thread, so it is asked again at least after each 50 ms wait. With a timeout of
        // 120 and 100 spent, the slice is 20.
        int slice = 50;
        if (timeoutMs >= 0) {
            uint64_t spent = RealMs() - start;
            if (spent >= static_cast<uint64_t>(timeoutMs)) return done();
            slice = std::min<int>(slice, timeoutMs - static_cast<int>(spent));
        }
        Pump(std::max(slice, 1));
    }
}

bool EventLoop::SetTimer(Target* target, uint32_t id, uint32_t intervalMs) {
    if (!IsAlive(target) || intervalMs == 0) return false;
    timers_[{target, id}] = Timer{intervalMs, NowMs() + intervalMs};
    return true;
}

bool EventLoop::KillTimer(Target* target, uint32_t id) {
    return timers_.erase({target, id}) != 0;
}

bool EventLoop::WatchSocket(int fd, Target* target, uint32_t message, uint32_t events) {
    if (fd < 0) return false;
    // Comes before the liveness check, so a watch can be stopped without a live target.
    if (events == 0) {
        UnwatchSocket(fd);
        return true;
    }
    if (!IsAlive(target)) return false;
    watches_[fd] = Watch{target, message, events};
    return true;
}

void EventLoop::UnwatchSocket(int fd) {
    watches_.erase(fd);
    // A readiness message already queued would name a socket that may be
    // closed and reused by now.
    std::erase_if(queue_, [fd](const Message& m) { return m.watchFd == fd; });
}

int EventLoop::AddWaitHook(WaitHook hook) {
    int id = nextHookId_++;
    hooks_[id] = std::move(hook);
    return id;
}

void EventLoop::RemoveWaitHook(int id) {
    hooks_.erase(id);
}

void EventLoop::SetTickSource(TickSource* source) {
    ticks_ = source ? source : &steady_;
}

uint64_t EventLoop::NowMs() {
    return ticks_->NowMs();
}

intptr_t EventLoop::Deliver(Target* target, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // A handler may still hold a target destroyed during the current delivery; sending to it
    // answers 0.
    if (!target->alive_) return 0;
    ++depth_;
    intptr_t result = target->handler_(*target, message, wParam, lParam);
    --depth_;
    // The target itself may be freed here, so nothing reads it after this.
    ReleaseDestroyed();
    return result;
}

void EventLoop::ReleaseDestroyed() {
    if (depth_ == 0) destroyed_.clear();
}

size_t EventLoop::DeliverQueued() {
    // Only what was queued before this call: a handler that posts again
    // (or a socket that stays readable) waits for the next round.
    size_t count = queue_.size(), delivered = 0;
    // A handler may pump or destroy targets and so shorten the queue below the count taken at the
    // start.
    while (count-- > 0 && !queue_.empty()) {
        Message m = queue_.front();
        queue_.pop_front();
        if (m.watchFd >= 0) {
            // Cleared before the delivery, so a pump inside the handler can report the socket
            // again.
            auto watch = watches_.find(m.watchFd);
            if (watch != watches_.end()) watch->second.pending = false;
        }
        Deliver(m.target, m.message, m.wParam, m.lParam);
        ++delivered;
    }
    return delivered;
}

size_t EventLoop::FireTimers() {
    uint64_t now = NowMs();
    // Keys are collected first, since handlers may add or remove timers while the pass runs.
    std::vector<std::pair<Target*, uint32_t>> due;
    for (const auto& [key, timer] : timers_)
        if (timer.dueMs <= now) due.push_back(key);
    size_t fired = 0;
    for (const auto& key : due) {
        auto it = timers_.find(key);  // an earlier handler may have stopped it
        if (it == timers_.end() || it->second.dueMs > now) continue;
        // Set before the delivery, so a handler that stops or restarts the timer has the last word
        // and an inner pump does not fire it again. Counted from now: a timer of 10 due at 100 but
        // fired at 135 is next due at 145.
        it->second.dueMs = now + it->second.intervalMs;
        Deliver(key.first, kTimer, key.second, 0);
        ++fired;
    }
    return fired;
}

int EventLoop::RunWaitHooks() {
    int limit = -1;
    std::vector<int> ids;
    // Hooks may add or remove hooks, so the pass walks a copy of the ids and looks each one up
    // again.
    for (const auto& entry : hooks_) ids.push_back(entry.first);
    for (int id : ids) {
        auto it = hooks_.find(id);
        if (it == hooks_.end()) continue;
        WaitHook hook = it->second;  // the hook may remove itself
        limit = MinWait(limit, hook());
    }
    return limit;
}

void EventLoop::PollSockets(int waitMs) {
    std::vector<pollfd> fds;
    if (wakeFd_ >= 0) fds.push_back(pollfd{wakeFd_, POLLIN, 0});
    for (const auto& [fd, watch] : watches_) {
        // An unread socket stays readable, so polling it while its message is still queued would
        // end every wait at once.
        if (watch.pending) continue;
        short events = 0;
        if (watch.events & kSocketRead) events |= POLLIN;
        if (watch.events & kSocketWrite) events |= POLLOUT;
        fds.push_back(pollfd{fd, events, 0});
    }
    int ready = ::poll(fds.empty() ? nullptr : fds.data(), fds.size(), waitMs);
    // A timeout and a failed poll, such as one interrupted by a signal, both count as no event;
    // Pump decides whether to go round again.
    if (ready <= 0) return;
    for (const pollfd& p : fds) {
        if (p.revents == 0 || p.fd == wakeFd_) continue;
        auto it = watches_.find(p.fd);
        if (it == watches_.end()) continue;
        Watch& watch = it->second;
        uint32_t events = 0;
        if (p.revents & POLLIN) events |= kSocketRead;
        if (p.revents & POLLOUT) events |= kSocketWrite;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) events |= kSocketClose;
        // poll reports hang-ups and errors unasked, so close passes even when the watch did not
        // ask for it.
        events &= watch.events | kSocketClose;
        uint32_t error = 0;
        if (p.revents & POLLERR) {
            int soError = 0;
            socklen_t length = sizeof soError;
            if (::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &soError, &length) == 0) error = static_cast<uint32_t>(soError);
        }
        if (events == 0) continue;
        watch.pending = true;
        // Read and close (0x21) with an error of 104 (0x68) give 0x00680021.
        intptr_t lParam = static_cast<intptr_t>((events & 0xFFFF) | ((error & 0xFFFF) << 16));
        queue_.push_back(Message{watch.target, watch.message, static_cast<uintptr_t>(p.fd), lParam, p.fd});
    }
}

size_t EventLoop::Pump(int timeoutMs) {
    uint64_t start = RealMs();
    size_t delivered = 0;
    for (;;) {
        // The inbox comes first, so posts of other threads are delivered in this same round.
        delivered += TakeIncoming();
        delivered += DeliverQueued();
        delivered += FireTimers();
        int wait = RunWaitHooks();
        if (delivered > 0 || !queue_.empty() || HasIncoming()) {
            // There is work done or waiting, so the poll only collects sockets that are ready now.
            wait = 0;
        } else {
            uint64_t spent = RealMs() - start;
            // With a timeout of 30 and 10 spent, 20 are left; a timeout of 0 or below leaves 0, so
            // such a pump does not block.
            int left = timeoutMs > 0 && spent < static_cast<uint64_t>(timeoutMs) ? timeoutMs - static_cast<int>(spent) : 0;
            wait = MinWait(wait, left);
            if (!timers_.empty()) {
                uint64_t now = NowMs(), next = UINT64_MAX;
                for (const auto& entry : timers_) next = std::min(next, entry.second.dueMs);
                // A due time already past gives 0, and a far one is capped because poll takes an
                // int.
                wait = MinWait(wait, next <= now ? 0 : static_cast<int>(std::min<uint64_t>(next - now, INT32_MAX)));
            }
        }
        PollSockets(wait);
        // Delivers what ended the wait. A timer that fell due meanwhile is fired by the next
        // round, if time is left.
        delivered += TakeIncoming();
        delivered += DeliverQueued();
        if (delivered > 0) return delivered;
        if (timeoutMs <= 0 || RealMs() - start >= static_cast<uint64_t>(timeoutMs)) return delivered;
    }
}

EventLoop& TheEventLoop() {
    // Built on the first call, and the thread making that call becomes the loop's thread until
    // BindToCurrentThread names another.
    static EventLoop loop;
    return loop;
}

}  // namespace qv::eventloop
