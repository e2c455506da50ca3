/*
 * Runs one piece of work on a std::thread and lets the caller wait for it with a time limit. A
 * std::thread has no timed join, so the thread clears running_ under lock_ and signals ended_ as
 * its last step; WaitForEnd waits for that and then joins.
 */
#include "warehouse/WorkerThread.h"

#include <atomic>
#include <cstring>
#include <system_error>

namespace warehouse {

namespace {
std::atomic<int> gLive{0};
}

std::string ThreadBase::ErrorText() const { return std::strerror(lastError_); }

WorkerThread::~WorkerThread() { Join(); }

int WorkerThread::LiveCount() { return gLive.load(); }

void WorkerThread::Join() {
    if (!thread_.joinable()) return;
    thread_.join();
    --gLive;
}

int WorkerThread::Start(std::function<void()> work) {
    // Assigning to a thread_ that is still joinable would call std::terminate.
    Join();
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Set before the thread exists: quick work could otherwise clear the flag first and leave
        // it true for good.
        running_ = true;
    }
    try {
        thread_ = std::thread([this, work = std::move(work)] {
            work();
            std::lock_guard<std::mutex> guard(lock_);
            running_ = false;
            ended_.notify_all();
        });
    } catch (const std::system_error& e) {
        std::lock_guard<std::mutex> guard(lock_);
        running_ = false;
        lastError_ = e.code().value();
        return -1;
    }
    ++gLive;
    return 0;
}

int WorkerThread::WaitForEnd(int timeoutMs) {
    if (!thread_.joinable()) return -1;
    {
        std::unique_lock<std::mutex> guard(lock_);
        if (timeoutMs < 0)
            ended_.wait(guard, [this] { return !running_; });
        else if (!ended_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return !running_; }))
            return kTimedOut;
    }
    Join();
    return 0;
}

bool WorkerThread::IsRunning() const {
    std::lock_guard<std::mutex> guard(lock_);
    return running_;
}

}  // namespace warehouse
