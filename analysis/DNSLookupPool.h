// The worker threads of the reverse-DNS look-ups.
//
// A look-up is a DNSLookupJob: the FIFO makes it, hands it to the pool and
// keeps a reference; a worker resolves the address (qv::net::ReverseLookup
// with the pool's back end) into the job's own name buffer and then publishes the job's state with a
// release store. The FIFO reads the state with an acquire load and, once it
// is final, copies the name into the record. Nothing but the job is shared
// between the threads, so a slot or a record can go away while its look-up
// still runs: the FIFO abandons the job (a time-out, the end of a run) and a
// late answer lands in the job alone and is dropped with it.
//
// The pool starts workers as jobs arrive, at most its limit, and keeps them
// until Shutdown or its destruction, which drop the jobs not started and
// join every worker (no thread outlives the pool). A worker still busy with
// an abandoned job does not count against the limit, so one look-up that
// hangs does not hold up the ones behind it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/Flavor.h"
#include "platform/net/ReverseLookup.h"

ZAN_NAMESPACE_BEGIN

struct DNSLookupJob {
    explicit DNSLookupJob(uint32_t address) : address(address) {}

    // Job states, the FIFO slot states they become.
    static constexpr int32_t kRunning = 1;
    static constexpr int32_t kResolved = 2;  // name holds the host name
    static constexpr int32_t kFailed = 3;    // no usable name

    const uint32_t address;            // stored form (qv::net::ParseDottedAddress)
    std::atomic<int32_t> state{kRunning};
    std::atomic<bool> abandoned{false};  // the FIFO no longer waits for it
    char name[100] = {};               // written by the worker before state
};

// Resolves address into name (room 100): backEnd's answer (the system's
// when null) without its trailing dots, when it is a storable host name
// (IsStorableHostName); answers kResolved or kFailed. Any thread.
int32_t ResolveAddressName(uint32_t address, char* name, const qv::net::ReverseLookupBackEnd* backEnd);

class DNSLookupPool {
public:
    DNSLookupPool() = default;
    ~DNSLookupPool();
    DNSLookupPool(const DNSLookupPool&) = delete;
    DNSLookupPool& operator=(const DNSLookupPool&) = delete;

    // The most workers running at once (at least 1). Takes effect for
    // workers started later.
    void SetLimit(uint32_t limit);
    // The back end of the look-ups started from now on; an empty one puts
    // the system's back in place (tests give one of their own, so that no
    // look-up leaves the process).
    void SetBackEnd(qv::net::ReverseLookupBackEnd backEnd);
    // The back end given last, or null for the system's.
    std::shared_ptr<const qv::net::ReverseLookupBackEnd> BackEnd() const;
    // Queues the job for the next free worker, starting one when fewer than
    // the limit run. False when no worker could be started and none runs
    // (the job is then not queued).
    bool Submit(std::shared_ptr<DNSLookupJob> job);
    // Waits until a job finishes or at most milliseconds pass.
    void WaitForCompletion(uint32_t milliseconds);
    // Drops the queued jobs (they end failed) and joins every worker. The
    // pool may be used again afterwards.
    void Shutdown();

    // Workers started and not yet joined; the most look-ups seen running at
    // once since the pool was made (for tests).
    size_t Workers() const;
    uint32_t PeakRunning() const { return peakRunning_.load(); }

private:
    void Work();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::shared_ptr<DNSLookupJob>> queue_;
    std::vector<std::thread> workers_;
    std::vector<std::shared_ptr<DNSLookupJob>> runningJobs_;
    std::shared_ptr<const qv::net::ReverseLookupBackEnd> backEnd_;
    uint32_t limit_ = 1;
    uint32_t idle_ = 0;
    uint32_t running_ = 0;
    uint64_t completions_ = 0;
    bool stopping_ = false;
    std::atomic<uint32_t> peakRunning_{0};
};

// The pool of the library's engine.
DNSLookupPool& TheDNSLookupPool();

ZAN_NAMESPACE_END
