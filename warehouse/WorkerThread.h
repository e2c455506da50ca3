// The thread that carries one SQL statement while the caller's thread waits
// and keeps the library's event loop going.
//
// ThreadBase is the thread wrapper the statement runner works with;
// WorkerThread implements it over std::thread. A worker is always awaited:
// its destructor joins a thread that is still running, so nothing the
// thread uses can be freed under it, and no thread is ever detached. There is
// no suspending, resuming, terminating or priority: a statement is stopped by
// cancelling it at the driver (RunStatement), never by killing its thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace warehouse {

class ThreadBase {
public:
    virtual ~ThreadBase() = default;
    ThreadBase() = default;
    ThreadBase(const ThreadBase&) = delete;
    ThreadBase& operator=(const ThreadBase&) = delete;

    // The error number of the last failing operation (0: none).
    int LastError() const { return lastError_; }
    // Its text.
    std::string ErrorText() const;

    // Starts the thread running work: 0, or -1 with LastError set when no
    // thread could be made. A thread already started is awaited first.
    virtual int Start(std::function<void()> work) = 0;
    // Waits for the thread to end, at most timeoutMs (negative: no limit):
    // 0 when it ended (it is joined then), kTimedOut while it still runs,
    // -1 when none was started.
    virtual int WaitForEnd(int timeoutMs) = 0;
    // True from Start until the work has returned.
    virtual bool IsRunning() const = 0;

    static constexpr int kTimedOut = -5;

protected:
    int lastError_ = 0;
};

class WorkerThread : public ThreadBase {
public:
    WorkerThread() = default;
    ~WorkerThread() override;  // joins

    int Start(std::function<void()> work) override;
    int WaitForEnd(int timeoutMs) override;
    bool IsRunning() const override;

    // Worker threads of the process that have started and not yet been
    // joined (for checks that none is left behind).
    static int LiveCount();

private:
    void Join();

    std::thread thread_;
    mutable std::mutex lock_;
    std::condition_variable ended_;
    bool running_ = false;
};

}  // namespace warehouse
