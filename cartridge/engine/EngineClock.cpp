/*
 * Reads the time and waits on sockets through the system; callers go through one atomic pointer,
 * which leads to g_system until a test swaps it.
 */
#include "cartridge/engine/EngineClock.h"

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>

namespace qvm {
namespace {

const EngineClock g_system;
std::atomic<const EngineClock*> g_clock{&g_system};

}  // namespace

uint64_t EngineClock::TickMs() const {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int32_t EngineClock::Now() const { return static_cast<int32_t>(std::time(nullptr)); }

int EngineClock::Poll(int fd, short events, int timeoutMs) const {
    pollfd entry{fd, events, 0};
    for (;;) {
        int ready = ::poll(&entry, 1, timeoutMs);
        // A signal cuts poll() short with EINTR; the descriptor has not failed, so wait again
        // instead of answering < 0.
        if (ready < 0 && errno == EINTR) continue;
        return ready;
    }
}

const EngineClock& TheClock() { return *g_clock.load(); }

void SetClockForTesting(const EngineClock* clock) { g_clock.store(clock ? clock : &g_system); }

}  // namespace qvm
