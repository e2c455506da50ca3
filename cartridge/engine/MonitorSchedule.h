// The monitor's schedule: which record a worker polls next. The records of
// the cartridge's list are examined by a scan (once a second, and at once
// when a result changed): a record to be initialised again is reset, a
// record whose dependencies are not all up or whose schedule is off at this
// hour is disabled (one STATUS DISABLED entry per change), a record of a
// disabled profile (or with the whole monitor disabled) is reset to
// "Disabled", and every other record is put into a due-time index by its
// NextPollTick. Workers take the most overdue record from the index (list
// order on ties), so a pick costs O(log n) instead of a walk of the list.
//
// Each profile's dependency list ("Up_Dependency_List": full file names,
// compared with case) is resolved to records once, and again when the
// list's Generation moves.
//
// A record is taken under the list's InUse lock (Busy 0 -> 2), so no two
// workers ever run a pass on one record. Thread-safe.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qvm {

struct MonitorStatus;
class MonitorStatusList;

// Whether every dependency of the record's profile is up (polled at least
// once, last result 1); true for an empty list or one naming no profile of
// the list. Walks the whole list: for one-off checks, not for the workers.
bool CheckDependencies(const MonitorStatus* record);

// Resets a record for a new first poll (no state, State 1, LastResult 1, no
// poll times, NeedsInit and InitPending 0). The caller holds the record and
// its Lock.
void ResetMonitorStatus(MonitorStatus& record);

class MonitorSchedule {
public:
    // Entries are written to the status log at logPath.
    MonitorSchedule(MonitorStatusList& list, std::string logPath);
    MonitorSchedule(const MonitorSchedule&) = delete;
    MonitorSchedule& operator=(const MonitorSchedule&) = delete;

    // Examines every record at calendar time T (see above) but those in a
    // pass; a record that must change while a claimer holds it is left for
    // the next scan. Only a record that changes is held while the scan works
    // on it.
    // A scan that can change nothing (no record waits for a step, and
    // neither the profiles, the global switch nor the hour changed) is left
    // out unless force is set, as after a result changed that others depend
    // on. Answers whether a profile's Changed flag was set. One thread at a
    // time.
    bool Scan(uint64_t t, int32_t T, bool force = false);

    // Takes the most overdue record due before tick t (Busy 2) and answers
    // it; null when none is due, with *waitMs the time until the next one
    // (at most 1000).
    std::shared_ptr<MonitorStatus> Take(uint64_t t, uint64_t* waitMs);
    // Puts a taken record back after its pass: into the index at its new
    // NextPollTick, or, after a discarded pass, to the next scan.
    void Return(const std::shared_ptr<MonitorStatus>& record, bool discarded);

    // Waits at most waitMs, or until a record is put into the index or Wake
    // is called.
    void WaitForWork(uint64_t waitMs);
    void Wake();

    // Whether any profile depends on another.
    bool HasDependencies() const { return hasDependencies_.load(std::memory_order_acquire); }

    // Records in the index, for tests and the benchmark.
    size_t QueuedCount() const;

private:
    struct Slot {
        std::shared_ptr<MonitorStatus> record;
        std::vector<MonitorStatus*> dependencies;
        bool eligible = false;
        uint64_t queued = 0;  // the tick it is in the index at; 0 not queued
        bool taken = false;   // in a worker's pass
    };

    // Rebuilds the slots from the list when its Generation moved.
    void Relink();
    bool DependenciesUp(const Slot& slot) const;
    // Queues (or moves) a slot at tick; the caller holds lock_.
    void QueueLocked(size_t index, uint64_t tick);
    void UnqueueLocked(size_t index);

    MonitorStatusList& list_;
    const std::string logPath_;
    uint64_t generation_ = ~uint64_t{0};
    std::atomic<bool> hasDependencies_{false};
    int hour_ = -2;                             // weekday x 24 + hour of the last scan
    std::atomic<bool> unsettled_{true};         // a record waits for a scan

    mutable std::mutex lock_;  // slots_' flags, index_, due_
    std::condition_variable work_;
    std::vector<Slot> slots_;
    std::unordered_map<const MonitorStatus*, size_t> index_;
    std::set<std::pair<uint64_t, size_t>> due_;  // (NextPollTick, list position)
    uint64_t wakes_ = 0;
    bool timedWaiter_ = false;  // an idle worker waits for the next due time
};

}  // namespace qvm
