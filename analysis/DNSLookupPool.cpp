/*
 * Reverse look-ups of addresses on worker threads. Submit queues a job and starts a worker when
 * the idle ones can't cover the queue; Work takes jobs in order, resolves each one with the mutex
 * released, and publishes its state. One mutex guards the queue, the worker list, the running jobs
 * and the counters; wake_ tells workers of jobs or of the end, done_ tells waiters of a finished
 * look-up. Shutdown fails what is still queued and joins the workers.
 */
#include "analysis/DNSLookupPool.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include "analysis/DNSCache.h"
#include "foundation/Engine.h"
#include "platform/net/ReverseLookup.h"

ZAN_NAMESPACE_BEGIN

int32_t ResolveAddressName(uint32_t address, char* name, const qv::net::ReverseLookupBackEnd* backEnd) {
    std::optional<std::string> answer = qv::net::ReverseLookup(address, backEnd);
    if (!answer) return DNSLookupJob::kFailed;
    while (!answer->empty() && answer->back() == '.') answer->pop_back();
    // The dots go first, so "host.example.com." is checked and stored as "host.example.com". The
    // copy below has no length test of its own and relies on this check.
    if (!IsStorableHostName(answer->c_str())) return DNSLookupJob::kFailed;
    std::memcpy(name, answer->c_str(), answer->size() + 1);
    return DNSLookupJob::kResolved;
}

DNSLookupPool::~DNSLookupPool() { Shutdown(); }

void DNSLookupPool::SetLimit(uint32_t limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    limit_ = limit ? limit : 1;
}

void DNSLookupPool::SetBackEnd(qv::net::ReverseLookupBackEnd backEnd) {
    std::shared_ptr<const qv::net::ReverseLookupBackEnd> made;
    if (backEnd) made = std::make_shared<const qv::net::ReverseLookupBackEnd>(std::move(backEnd));
    std::lock_guard<std::mutex> lock(mutex_);
    backEnd_ = std::move(made);
}

std::shared_ptr<const qv::net::ReverseLookupBackEnd> DNSLookupPool::BackEnd() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return backEnd_;
}

bool DNSLookupPool::Submit(std::shared_ptr<DNSLookupJob> job) {
    std::unique_lock<std::mutex> lock(mutex_);
    queue_.push_back(std::move(job));
    size_t stuck = 0;
    // Each running job that was abandoned lends the pool one extra worker: with a limit of 4 and
    // one such job, up to 5 workers may exist.
    for (const auto& running : runningJobs_) stuck += running->abandoned.load() ? 1 : 0;
    // A worker that was notified but has not woken yet still counts as idle, so idle_ is compared
    // with the queue's length: one idle worker and two queued jobs call for another worker.
    if (idle_ < queue_.size() && workers_.size() < limit_ + stuck) {
        try {
            workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // With other workers alive the job stays queued for them. Otherwise the lock is still
            // held, so the last entry is the job just pushed.
            if (workers_.empty()) {
                queue_.pop_back();
                return false;
            }
        }
    }
    wake_.notify_one();
    return true;
}

void DNSLookupPool::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty()) return;  // stopping
        std::shared_ptr<DNSLookupJob> job = std::move(queue_.front());
        queue_.pop_front();
        // A job abandoned while it waited ends failed without a look-up, and it is not counted in
        // completions_.
        if (job->abandoned.load()) {
            job->state.store(DNSLookupJob::kFailed, std::memory_order_release);
            continue;
        }
        uint32_t running = ++running_;
        if (running > peakRunning_.load()) peakRunning_.store(running);
        runningJobs_.push_back(job);
        // The copied pointer keeps this back end alive through the unlocked look-up, even if
        // SetBackEnd replaces it meanwhile.
        const std::shared_ptr<const qv::net::ReverseLookupBackEnd> backEnd = backEnd_;
        lock.unlock();
        int32_t state = ResolveAddressName(job->address, job->name, backEnd.get());
        // Stored before completions_ changes, so a waiter woken by done_ finds the state already
        // final.
        job->state.store(state, std::memory_order_release);
        lock.lock();
        // Searched by pointer, since other workers may have added or erased entries while the lock
        // was released.
        for (size_t i = 0; i < runningJobs_.size(); ++i)
            if (runningJobs_[i] == job) {
                runningJobs_.erase(runningJobs_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        --running_;
        ++completions_;
        done_.notify_all();
    }
}

void DNSLookupPool::WaitForCompletion(uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Only look-ups that finish after this point end the wait; comparing the count also sends
    // spurious wake-ups back to waiting.
    uint64_t seen = completions_;
    done_.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return completions_ != seen; });
}

void DNSLookupPool::Shutdown() {
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& job : queue_) job->state.store(DNSLookupJob::kFailed, std::memory_order_release);
        queue_.clear();
        stopping_ = true;
        // The threads are moved out and joined without the lock, because a worker needs the mutex
        // to finish its job and leave.
        workers.swap(workers_);
    }
    wake_.notify_all();
    for (std::thread& worker : workers) worker.join();
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
    idle_ = 0;
}

size_t DNSLookupPool::Workers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return workers_.size();
}

DNSLookupPool& TheDNSLookupPool() { return TheEngine().State<DNSLookupPool>(); }

ZAN_NAMESPACE_END
