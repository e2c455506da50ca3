// Ctrl-C and SIGTERM for a command that serves until stopped: while a
// SignalStop lives, both signals are blocked in this thread and in every
// thread it starts afterwards, and a watcher thread of its own calls
// onSignal once when the first of them arrives.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace quorvane {

class SignalStop {
public:
    explicit SignalStop(std::function<void()> onSignal);
    ~SignalStop();
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;

    // The signal that arrived (SIGINT or SIGTERM), or 0.
    int signal() const { return signal_; }

private:
    std::function<void()> onSignal_;
    sigset_t signals_{};
    sigset_t previous_{};
    std::atomic<bool> done_{false};
    std::atomic<int> signal_{0};
    std::thread watcher_;
};

}  // namespace quorvane
