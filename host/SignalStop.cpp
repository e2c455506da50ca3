/*
 * Blocks SIGINT and SIGTERM and lets a watcher thread collect the first one, so onSignal runs as
 * ordinary code on that thread and not in a signal handler.
 */
#include "host/SignalStop.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace quorvane {

SignalStop::SignalStop(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    // Must come before the thread starts, which inherits this mask.
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
    watcher_ = std::thread([this] {
        while (!done_) {
            // The timeout lets the loop notice done_, so the destructor waits about 200 ms at
            // most.
            timespec wait{0, 200 * 1000 * 1000};
            int got = sigtimedwait(&signals_, nullptr, &wait);
            if (got > 0) {
                signal_ = got;
                if (onSignal_) onSignal_();
                return;
            }
        }
    });
}

SignalStop::~SignalStop() {
    done_ = true;
    watcher_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace quorvane
