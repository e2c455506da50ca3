// The reverse-DNS FIFO of the engine: a ring of slots, one per queued hit
// record, whose look-ups run in worker threads while records keep arriving.
// The FIFO is kept by the library's engine object (TheDNSFifo); the
// registration makes the slot array and the last deregistration releases it.
//
// The array is allocated once and kept while anything may touch it: a report
// run holds it from its start to its end, and every look-up thread from its
// start to its exit (BeginUse/EndUse). A release asked for while it is in use
// happens when the last user leaves.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/CurrentEngine.h"
#include "foundation/Engine.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// One FIFO position.
struct DNSFifoSlot {
    int32_t asyncHandle;   // task of an asynchronous look-up; -1 none
    int32_t state;         // DNSSlotState; 6 free
    int32_t duplicateOf;   // slot whose look-up this one waits for; -1 none
    void* record;          // the queued hit record, owned by the slot
    char* hostBuffer;      // result buffer of an asynchronous look-up
    uint32_t address;      // IPv4 address being resolved, network byte order
    intptr_t thread;       // look-up thread; -1 none
    char* target;          // the record's field that receives the name
    uint32_t which;        // 0 client host, 1 site address
    int32_t discard;       // 1: drop the record without analysis
};

// Puts a slot in its free state.
void DNSFifo_InitSlot(DNSFifoSlot* slot);

struct DNSLookupJob;

// What the host's thread keeps beside a slot whose look-up runs in a worker
// (analysis/DNSLookupPool.h): the job it waits for and when it started.
struct DNSSlotLookup {
    std::shared_ptr<DNSLookupJob> job;
    uint64_t startedMs = 0;
};

class DNSFifo {
public:
    DNSFifo() = default;
    DNSFifo(const DNSFifo&) = delete;
    DNSFifo& operator=(const DNSFifo&) = delete;

    // Makes sure the slot array exists. It is allocated once, with count
    // slots, each initialised; an existing array is kept, and only resized
    // to count when nothing uses it. Answers false when memory runs out (an
    // existing array then stays as it was).
    bool Prepare(uint32_t count);
    // Frees the array now when nothing uses it, else when the last user
    // leaves. A Prepare before then keeps the array.
    void Release();

    // A report run or a look-up thread starts or stops using the array.
    void BeginUse();
    void EndUse();
    bool InUse() const;

    // Read for every record a run takes: a flag kept beside the array, so
    // that the check takes no lock.
    bool allocated() const { return allocated_.load(std::memory_order_acquire); }
    uint32_t size() const;
    DNSFifoSlot* slots() { return slots_.data(); }
    DNSSlotLookup* lookups() { return lookups_.data(); }

    // The look-up mode read at registration.
    bool threaded = true;
    uint32_t maxDNSThreads = 32;

    // The ring's indices (analysis/ReverseDNS.h): the oldest slot, and the
    // newest (-1 when the FIFO is empty; head is 0 then).
    int32_t head = 0;
    int32_t tail = -1;
    // Slots whose own look-up runs (state 1, no duplicate).
    uint32_t runningLookups = 0;
    // The clock of the look-up time-outs in milliseconds; empty: the steady
    // clock. Tests set their own.
    std::function<uint64_t()> clockMs;

private:
    mutable std::mutex mutex_;
    std::vector<DNSFifoSlot> slots_;
    std::vector<DNSSlotLookup> lookups_;
    std::atomic<bool> allocated_{false};  // !slots_.empty(), set under mutex_
    uint32_t users_ = 0;
    bool releasePending_ = false;
};

// The FIFO of the library's engine. Inline: every record of a run asks.
inline DNSFifo& TheDNSFifo() { return TheEngine().State<DNSFifo>(); }

// Reads the look-up mode from the module INI ([defaults] ForceSlowDNS turns
// the threads off; MaxDNSThreads, when not 0, limits them; 32 otherwise) into
// TheDNSFifo().
void DNS_ReadSettings();

ZAN_NAMESPACE_END
