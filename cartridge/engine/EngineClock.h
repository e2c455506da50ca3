// The monitor engine's sense of time: a 64-bit monotonic millisecond tick
// (which does not wrap, where the system's 32-bit tick wrapped after 49.7
// days), the calendar time, and waiting for a socket. Tests put in a clock of
// their own to check long waits without waiting.
#pragma once

#include <cstdint>

namespace qvm {

class EngineClock {
public:
    virtual ~EngineClock() = default;
    // Milliseconds of a monotonic clock.
    virtual uint64_t TickMs() const;
    // Seconds since 1970.
    virtual int32_t Now() const;
    // poll() of one descriptor for events, at most timeoutMs: > 0 ready,
    // 0 timed out, < 0 failed.
    virtual int Poll(int fd, short events, int timeoutMs) const;
};

// The clock in use: the system's, unless a test set its own.
const EngineClock& TheClock();
// Uses clock from now on (null: the system's again); the clock must outlive
// its use.
void SetClockForTesting(const EngineClock* clock);

}  // namespace qvm
