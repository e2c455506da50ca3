#include "cartridge/engine/MonitorSchedule.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <shared_mutex>

#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/EngineClock.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorStatus.h"
#include "cartridge/engine/StatusLogEntries.h"
#include "platform/trace/Trace.h"

namespace qvm {
namespace {

// The result text of the scan's entries: the worker's buffer before a poll.
constexpr const char* kNoResult = "0 OK";

bool IsUp(const MonitorStatus& record) {
    std::lock_guard<std::mutex> fields(record.Lock);
    return record.LastPollTick != 0 && record.LastResult == 1;
}

std::shared_lock<std::shared_mutex> SharedLists() {
    AlertCartridge* cartridge = TheCartridge();
    return cartridge ? std::shared_lock<std::shared_mutex>(cartridge->ListsLock)
                     : std::shared_lock<std::shared_mutex>();
}

void WriteEntries(const std::vector<StatusEntry>& entries, const std::string& path) {
    for (const StatusEntry& entry : entries)
        if (!entry.Write(path)) qvTrace("qvm_alrt: cannot write a status-log entry to %s", path.c_str());
}

}  // namespace

void ResetMonitorStatus(MonitorStatus& record) {
    record.StateSinceTick = 0;
    record.State = 1;
    record.LastPollTick = 0;
    record.LastResult = 1;
    record.NextPollTick = 0;
    record.ResultSinceTime = 0;
    record.NeedsInit = 0;
    record.InitPending = 0;
}

bool CheckDependencies(const MonitorStatus* record) {
    AlertCartridge* cartridge = TheCartridge();
    if (!record || !record->Profile || !cartridge) return true;
    TextList wanted;
    {
        auto lists = SharedLists();
        wanted = record->Profile->UpDependencyList;
    }
    if (wanted.empty()) return true;
    for (const auto& other : cartridge->StatusList.Snapshot()) {
        if (!other->Profile) continue;
        const std::string& file = other->Profile->FileName;
        if (std::find(wanted.begin(), wanted.end(), file) == wanted.end()) continue;
        if (!IsUp(*other)) return false;
    }
    return true;
}

MonitorSchedule::MonitorSchedule(MonitorStatusList& list, std::string logPath)
    : list_(list), logPath_(std::move(logPath)) {}

void MonitorSchedule::Relink() {
    const uint64_t generation = list_.Generation.load(std::memory_order_acquire);
    if (generation == generation_) return;
    generation_ = generation;
    std::vector<std::shared_ptr<MonitorStatus>> records = list_.Snapshot();
    std::vector<Slot> slots(records.size());
    {
        auto lists = SharedLists();
        std::unordered_map<std::string, MonitorStatus*> byFile;
        for (const auto& record : records)
            if (record->Profile) byFile.emplace(record->Profile->FileName, record.get());
        for (size_t i = 0; i < records.size(); ++i) {
            slots[i].record = records[i];
            if (!records[i]->Profile) continue;
            for (const std::string& file : records[i]->Profile->UpDependencyList) {
                auto it = byFile.find(file);
                if (it != byFile.end()) slots[i].dependencies.push_back(it->second);
            }
        }
    }
    bool anyDependency = false;
    for (const Slot& slot : slots) anyDependency = anyDependency || !slot.dependencies.empty();
    hasDependencies_.store(anyDependency, std::memory_order_release);
    std::lock_guard<std::mutex> lock(lock_);
    for (size_t i = 0; i < slots.size(); ++i) {
        auto it = index_.find(slots[i].record.get());
        if (it == index_.end()) continue;
        slots[i].eligible = slots_[it->second].eligible;
        slots[i].taken = slots_[it->second].taken;
    }
    slots_ = std::move(slots);
    index_.clear();
    for (size_t i = 0; i < slots_.size(); ++i) index_.emplace(slots_[i].record.get(), i);
    due_.clear();  // the scan that follows queues every free record again
}

bool MonitorSchedule::DependenciesUp(const Slot& slot) const {
    for (const MonitorStatus* dependency : slot.dependencies)
        if (!IsUp(*dependency)) return false;
    return true;
}

void MonitorSchedule::QueueLocked(size_t index, uint64_t tick) {
    Slot& slot = slots_[index];
    if (slot.queued == tick && tick != 0) return;
    UnqueueLocked(index);
    slot.queued = tick;
    due_.emplace(tick, index);
    if (due_.begin()->second == index) {
        // A new first record: every idle worker looks at it (the one waiting
        // for the due time may be waiting for a later one).
        ++wakes_;
        work_.notify_all();
    }
}

void MonitorSchedule::UnqueueLocked(size_t index) {
    Slot& slot = slots_[index];
    if (slot.queued != 0) due_.erase({slot.queued, index});
    slot.queued = 0;
}

bool MonitorSchedule::Scan(uint64_t, int32_t T, bool force) {
    const uint64_t generation = generation_;
    Relink();
    time_t calendar = T;
    struct tm local {};
    const bool haveHour = ::localtime_r(&calendar, &local) != nullptr;
    const int hour = haveHour ? local.tm_wday * 24 + local.tm_hour : -1;
    // A scan that would change nothing is left out: every record is in the
    // index or waits for a change of its dependencies, of its schedule's
    // hour, of the profiles or of the global switch, each of which asks for
    // a scan.
    const bool needed = force || generation != generation_ || hour != hour_ ||
                        unsettled_.exchange(false, std::memory_order_acq_rel);
    hour_ = hour;
    if (!needed) return false;
    bool changed = false;
    std::vector<StatusEntry> entries;
    // Only this thread replaces slots_, so it reads them without lock_.
    for (size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        MonitorStatus& record = *slot.record;
        {
            // A record in a pass is put back by its worker.
            std::lock_guard<std::mutex> lock(lock_);
            if (slot.taken) continue;
        }
        bool disabled = list_.DisableAlertModule.load();
        bool scheduled = true;
        if (record.Profile) {
            auto lists = SharedLists();
            disabled = disabled || record.Profile->GetSettings()->Disabled;
            scheduled = haveHour && record.Profile->Schedule.contains(local.tm_wday, local.tm_hour);
        }
        const bool dependenciesUp = disabled || DependenciesUp(slot);
        const bool runnable = !disabled && dependenciesUp && scheduled;

        // Most records need nothing but their place in the index: only a
        // record that changes is held (Busy 1) while it is rewritten.
        bool rewrite;
        uint64_t due = 0;
        {
            std::lock_guard<std::mutex> fields(record.Lock);
            if (record.NeedsInit == 1) {
                rewrite = true;
            } else if (runnable) {
                rewrite = record.InitPending || record.NextPollTick == 0;
                due = record.NextPollTick;
            } else {
                rewrite = record.StateSinceTick != 0 || (!disabled && record.InitPending);
            }
        }
        if (rewrite) {
            {
                std::lock_guard<std::mutex> inUse(list_.InUseLock);
                if (record.Busy != 0) {
                    // A claimer has it; the next scan looks again.
                    unsettled_ = true;
                    continue;
                }
                record.Busy = 1;
            }
            bool recordChanged = false;
            {
                std::lock_guard<std::mutex> fields(record.Lock);
                if (record.NeedsInit == 1) {
                    ResetMonitorStatus(record);
                    if (!disabled) {
                        record.InitPending = 1;
                        record.SetStatus(kTextInitializing, kDisplayInitializing);
                    } else {
                        record.SetStatus(kTextDisabled, kDisplayDisabled);
                        entries.push_back(InitEntry(record, "DISABLED"));
                    }
                    recordChanged = true;
                    due = 0;
                } else if (runnable) {
                    record.InitPending = 0;
                    if (record.NextPollTick == 0) record.NextPollTick = TheClock().TickMs() + 1000;
                    due = record.NextPollTick;
                } else if (record.StateSinceTick != 0 || (!disabled && record.InitPending)) {
                    // Written once per change: a record already in that
                    // condition has no state and no pending initialisation.
                    ResetMonitorStatus(record);
                    entries.push_back(StatusDisabledEntry(record, kNoResult));
                    record.SetStatus(disabled           ? kTextDisabled
                                     : !dependenciesUp ? kTextFailedDependency
                                                       : kTextScheduledOff,
                                     kDisplayDisabled);
                    recordChanged = true;
                }
            }
            if (recordChanged && record.Profile) {
                record.Profile->Changed = true;
                changed = true;
            }
            // A rewritten record takes its next step at the next scan.
            unsettled_ = true;
            std::lock_guard<std::mutex> inUse(list_.InUseLock);
            record.Busy = 0;
        }
        {
            std::lock_guard<std::mutex> lock(lock_);
            Slot& mine = slots_[i];
            mine.eligible = runnable && due != 0;
            if (mine.taken) {
                // Taken meanwhile: its worker puts it back.
            } else if (mine.eligible) {
                QueueLocked(i, due);
            } else {
                UnqueueLocked(i);
            }
        }
        if (!entries.empty()) {
            WriteEntries(entries, logPath_);
            entries.clear();
        }
    }
    return changed;
}

std::shared_ptr<MonitorStatus> MonitorSchedule::Take(uint64_t t, uint64_t* waitMs) {
    std::lock_guard<std::mutex> lock(lock_);
    while (!due_.empty()) {
        const auto [tick, index] = *due_.begin();
        if (tick >= t) {
            // Due when its tick is below the worker's.
            if (waitMs) *waitMs = std::min<uint64_t>(tick - t + 1, 1000);
            return nullptr;
        }
        due_.erase(due_.begin());
        Slot& slot = slots_[index];
        slot.queued = 0;
        if (!slot.eligible) continue;
        {
            // Busy: a claimer holds it; the next scan queues it again.
            std::lock_guard<std::mutex> inUse(list_.InUseLock);
            if (slot.record->Busy != 0) {
                unsettled_ = true;
                continue;
            }
            slot.record->Busy = 2;
        }
        slot.taken = true;
        // One more worker comes for the next record (or to wait for it).
        ++wakes_;
        work_.notify_one();
        return slot.record;
    }
    if (waitMs) *waitMs = 1000;
    return nullptr;
}

void MonitorSchedule::Return(const std::shared_ptr<MonitorStatus>& record, bool discarded) {
    uint64_t tick;
    {
        std::lock_guard<std::mutex> fields(record->Lock);
        tick = record->NextPollTick;
    }
    std::lock_guard<std::mutex> lock(lock_);
    auto it = index_.find(record.get());
    if (it == index_.end()) return;
    Slot& slot = slots_[it->second];
    slot.taken = false;
    if (discarded || !slot.eligible || tick == 0) {
        unsettled_ = true;  // the next scan puts it back
        return;
    }
    QueueLocked(it->second, tick);
}

void MonitorSchedule::WaitForWork(uint64_t waitMs) {
    std::unique_lock<std::mutex> lock(lock_);
    const uint64_t seen = wakes_;
    // One idle worker waits for the next due time; the others wait to be
    // woken, so a record coming due wakes one worker, not all of them.
    const bool timed = !timedWaiter_;
    if (timed) timedWaiter_ = true;
    work_.wait_for(lock, std::chrono::milliseconds(timed ? std::min<uint64_t>(waitMs, 1000) : 1000),
                   [&] { return wakes_ != seen; });
    if (timed) timedWaiter_ = false;
}

void MonitorSchedule::Wake() {
    std::lock_guard<std::mutex> lock(lock_);
    ++wakes_;
    work_.notify_all();
}

size_t MonitorSchedule::QueuedCount() const {
    std::lock_guard<std::mutex> lock(lock_);
    return due_.size();
}

}  // namespace qvm
