/*
 * Keeps the run-time records of the monitor profiles, from their making to their removal. New and
 * Restore build a record from the profile's settings, choose its first status text and pass it to
 * Append, which enters it in the ordered list and in the lookup by profile. An edit of a profile
 * runs as claim, change the settings, refresh; the refresh copies the settings into the record and
 * releases it. Adding, removing or refreshing a record moves Generation. The free functions work
 * on the cartridge's own list and do nothing when there is no cartridge.
 */
#include "cartridge/engine/MonitorStatus.h"

#include <algorithm>
#include <chrono>

#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/EngineClock.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/ini/Ini.h"

namespace qvm {
namespace {

constexpr size_t kHostLength = 255;
constexpr size_t kStatusLength = 99;

// A negative count becomes 0 before the cast, which would otherwise turn it into an enormous
// unsigned interval. A count of 2 with unit 1 gives 2 * 60000 = 120000.
uint64_t IntervalMs(int32_t count, int32_t unit) {
    return static_cast<uint64_t>(std::max(count, 0)) * IntervalUnitMs(unit);
}

bool ProfileDisabled(const MonitorStatus& record) {
    return record.Profile && record.Profile->GetSettings()->Disabled;
}

// Type, host, port and intervals from the profile's settings.
void TakeSettings(MonitorStatus& record) {
    // Profile must be set: it is dereferenced without a test. The record gets copies, so a later
    // edit of the settings reaches it only when this runs again.
    const MonitorSettings& settings = *record.Profile->GetSettings();
    record.PollMs = IntervalMs(settings.PollTime, settings.PollTimeUnit);
    record.FailMs = IntervalMs(settings.FailTime, settings.FailTimeUnit);
    record.Type = settings.MonitorType;
    record.Host = settings.HostName.substr(0, kHostLength);
    record.Port = settings.PortID;
}

MonitorStatusList* TheList() {
    AlertCartridge* cartridge = TheCartridge();
    return cartridge ? &cartridge->StatusList : nullptr;
}

}  // namespace

uint64_t IntervalUnitMs(int32_t unit) {
    switch (unit) {
        case 1: return 60000;
        case 2: return 3600000;
        default: return 1000;
    }
}

// Each default member value is repeated as the fallback of its key. A file with nothing but the
// section header therefore gives LastState 5, which Restore sends to its last branch,
// "Initializing".
MonitorStateRecord::MonitorStateRecord(const char* fileName) {
    if (!fileName || !*fileName) return;
    auto read = [&](const char* key, uint32_t fallback) {
        return static_cast<uint32_t>(
            GetPrivateProfileInt("MonitorState", key, static_cast<int>(fallback), fileName));
    };
    ProfileID = read("ProfileID", 0);
    LastState = read("LastState", 5);
    LastPollState = read("LastPollState", 5);
    LastRecoveryAction = read("LastRecoveryAction", 0);
    LastRecoveryActionAttempt = read("LastRecoveryActionAttempt", 0);
}

namespace {
// Atomic, because the listener may be exchanged while other threads set status texts.
std::atomic<StatusTextListener> g_statusTextListener{nullptr};
}  // namespace

void SetStatusTextListener(StatusTextListener listener) { g_statusTextListener.store(listener); }

// A null text is stored as an empty one, and a long text is cut. The listener is called last, when
// both fields hold their new values, and on this thread, with whatever lock the caller holds.
void MonitorStatus::SetStatus(const char* text, int32_t displayState) {
    StatusText = std::string(text ? text : "").substr(0, kStatusLength);
    DisplayState = displayState;
    TellStatusListener();
}

void MonitorStatus::TellStatusListener() const {
    // The pointer is loaded once into a local, so that a change to null between the test and the
    // call does no harm.
    if (StatusTextListener listener = g_statusTextListener.load(std::memory_order_acquire)) listener(Profile.get());
}

// Both containers change under one exclusive lock, so a reader finds the record in both or in
// neither. The profile should not have a record yet: a second one would take over the map entry
// while the first stayed in the list.
std::shared_ptr<MonitorStatus> MonitorStatusList::Append(std::shared_ptr<MonitorStatus> record) {
    std::unique_lock lock(lock_);
    byProfile_[record->Profile.get()] = record;
    records_.push_back(record);
    Generation.fetch_add(1, std::memory_order_release);
    return record;
}

std::shared_ptr<MonitorStatus> MonitorStatusList::New(const std::shared_ptr<MonitorProfile>& profile) {
    if (!profile) return nullptr;
    auto record = std::make_shared<MonitorStatus>();
    // A new record starts as up with a good last result, and NeedsInit marks that this is still to
    // be established.
    record->NeedsInit = 1;
    record->State = 1;
    record->LastResult = 1;
    record->Profile = profile;
    // Profile has to be set before this line, which reads the settings through it, and before
    // SetStatus, which gives it to the listener.
    TakeSettings(*record);
    if (DisableAlertModule || ProfileDisabled(*record)) {
        record->SetStatus(kTextDisabled, kDisplayDisabled);
    } else {
        record->SetStatus(kTextInitializing, kDisplayInitializing);
    }
    return Append(std::move(record));
}

std::shared_ptr<MonitorStatus> MonitorStatusList::Restore(const std::shared_ptr<MonitorProfile>& profile,
                                                          const MonitorStateRecord& saved) {
    if (!profile) return nullptr;
    RecoverySettings& recovery = *profile->GetRecovery();
    // The recovery progress goes back into the profile's recovery settings; the record has no
    // fields for it.
    recovery.LastRecoveryAction = static_cast<int32_t>(saved.LastRecoveryAction);
    recovery.LastRecoveryActionAttempt = static_cast<int32_t>(saved.LastRecoveryActionAttempt);

    auto record = std::make_shared<MonitorStatus>();
    record->State = static_cast<int32_t>(saved.LastState);
    record->LastResult = static_cast<int32_t>(saved.LastPollState);
    record->Profile = profile;
    TakeSettings(*record);
    const uint64_t tick = TheClock().TickMs();
    const int32_t now = TheClock().Now();
    record->StateSinceTick = record->LastPollTick = tick;
    // The next poll comes one full interval after the restore, not at once. With PollMs 120000 the
    // tick moves by 120000 and the clock time, kept in seconds, by 120.
    record->NextPollTick = tick + record->PollMs;
    record->ResultSinceTime = record->StateSinceTime = record->LastPollTime = now;
    record->NextPollTime = now + static_cast<int32_t>(record->PollMs / 1000);
    profile->GetSettings()->LastPollTime = now;
    profile->GetSettings()->NextPollTime = record->NextPollTime;

    // The disabled test comes first and overrides the saved state. After it, a saved pair
    // LastState/LastPollState of 3/0 gives "Down", 1/1 gives "Up", 1/0 gives "Down / Verifying",
    // and 5/5 falls through to "Initializing".
    if (DisableAlertModule || ProfileDisabled(*record)) {
        record->SetStatus(kTextDisabled, kDisplayDisabled);
    } else if (saved.LastState == 0 || saved.LastState == 2 || saved.LastState == 3) {
        record->SetStatus(kTextDown, kDisplayDown);
        record->RealertTick = tick;
    } else if (saved.LastState == 1 && saved.LastPollState == 1) {
        record->SetStatus(kTextUp, kDisplayUp);
    } else if (saved.LastState == 1 && saved.LastPollState == 0) {
        record->SetStatus(kTextDownVerifying, kDisplayInitializing);
    } else {
        // Only this branch asks for initialising. MakeRecords in the monitor thread reads
        // NeedsInit 0 on an enabled record as a restored state that is to be logged.
        record->NeedsInit = 1;
        record->SetStatus(kTextInitializing, kDisplayInitializing);
    }
    return Append(std::move(record));
}

std::shared_ptr<MonitorStatus> MonitorStatusList::Find(const MonitorProfile* profile) const {
    std::shared_lock lock(lock_);
    auto it = byProfile_.find(profile);
    return it == byProfile_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<MonitorStatus>> MonitorStatusList::Snapshot() const {
    std::shared_lock lock(lock_);
    // Copies the pointers, so the walker can lock and rewrite records without holding the list's
    // lock.
    return records_;
}

size_t MonitorStatusList::size() const {
    std::shared_lock lock(lock_);
    return records_.size();
}

void MonitorStatusList::Claim(MonitorStatus& record, const std::function<void()>& wait) {
    std::unique_lock lock(InUseLock);
    while (record.Busy != 0) {
        // The InUse lock is dropped during the wait, as Release needs it to free the record. It is
        // also not held while the record's own mutex is taken.
        lock.unlock();
        std::shared_ptr<std::atomic<bool>> valid;
        {
            std::lock_guard<std::mutex> fields(record.Lock);
            valid = record.PollValid;
        }
        // The exchange yields true to one claimer only. A second claimer finds false and waits for
        // Busy to fall to 0 like any other.
        if (valid && valid->exchange(false)) {
            // The pass that holds the record is cancelled: it leaves the
            // record as the claimer finds it.
            lock.lock();
            break;
        }
        if (wait)
            wait();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lock.lock();
    }
    // Both ways out of the loop hold InUseLock, so the look at Busy and this write are one step.
    // After a cancelled pass this replaces the pass's 2.
    record.Busy = 1;
}

void MonitorStatusList::Release(MonitorStatus& record) {
    std::lock_guard<std::mutex> lock(InUseLock);
    record.Busy = 0;
}

bool MonitorStatusList::Remove(const MonitorProfile* profile) {
    std::shared_ptr<MonitorStatus> record = Find(profile);
    if (!record) return false;
    // Claimed before the list's lock is taken, because the claim may wait and would block every
    // reader meanwhile. Busy stays 1 after the removal.
    Claim(*record);
    {
        std::lock_guard<std::mutex> fields(record->Lock);
        record->PollThread = std::thread::id();
    }
    std::unique_lock lock(lock_);
    byProfile_.erase(profile);
    records_.erase(std::remove(records_.begin(), records_.end(), record), records_.end());
    Generation.fetch_add(1, std::memory_order_release);
    return true;
}

std::shared_ptr<MonitorStatus> NewMonitorStatus(MonitorProfile* profile) {
    MonitorStatusList* list = TheList();
    // shared_from_this needs a profile that a shared_ptr already owns.
    return list && profile ? list->New(profile->shared_from_this()) : nullptr;
}

std::shared_ptr<MonitorStatus> RestoreMonitorStatus(MonitorProfile* profile, const MonitorStateRecord& saved) {
    MonitorStatusList* list = TheList();
    return list && profile ? list->Restore(profile->shared_from_this(), saved) : nullptr;
}

void RefreshMonitorStatus(MonitorProfile* profile) {
    MonitorStatusList* list = TheList();
    if (!list || !profile) return;
    std::shared_ptr<MonitorStatus> record = list->Find(profile);
    if (!record) return;
    {
        std::lock_guard<std::mutex> fields(record->Lock);
        const std::string oldHost = record->Host;
        const int32_t oldPort = record->Port, oldType = record->Type;
        const uint64_t oldPollMs = record->PollMs;
        TakeSettings(*record);
        // A changed interval takes effect soon: going from 2 to 3 minutes makes the poll due in
        // one second instead of at the old due time.
        if (record->PollMs != oldPollMs) record->NextPollTick = TheClock().TickMs() + 1000;
        // A different device makes the old state meaningless. StateSinceTick 0 means that the
        // record has not had a state yet, so it needs initialising in any case.
        if (record->Host != oldHost || record->Port != oldPort || record->Type != oldType ||
            record->StateSinceTick == 0)
            record->NeedsInit = 1;
        // An enabled record that needs no initialising keeps its text, such as "Down".
        if (list->DisableAlertModule || ProfileDisabled(*record)) {
            record->SetStatus(kTextDisabled, kDisplayDisabled);
        } else if (record->NeedsInit == 1) {
            record->SetStatus(kTextInitializing, kDisplayInitializing);
        }
    }
    list->Generation.fetch_add(1, std::memory_order_release);
    list->Release(*record);
    // The mark is what makes the call below, with false, tell the host about this profile.
    profile->Changed = true;
    TheCartridge()->NotifyProfilesChanged(false);
}

void ClaimMonitorStatus(MonitorStatus* record, const std::function<void()>& wait) {
    MonitorStatusList* list = TheList();
    if (list && record) list->Claim(*record, wait);
}

void RemoveMonitorStatus(MonitorProfile* profile) {
    if (MonitorStatusList* list = TheList()) list->Remove(profile);
}

void EnableMonitoring(int enable) {
    MonitorStatusList* list = TheList();
    if (!list) return;
    // The records are rewritten only when the switch really turns. A call that repeats the present
    // setting leaves their texts alone but still moves Generation and tells the host.
    if (enable && list->DisableAlertModule) {
        for (const auto& record : list->Snapshot()) {
            std::lock_guard<std::mutex> fields(record->Lock);
            if (ProfileDisabled(*record)) {
                record->SetStatus(kTextDisabled, kDisplayDisabled);
            } else {
                record->SetStatus(kTextInitializing, kDisplayInitializing);
                record->NeedsInit = 1;
            }
        }
        list->DisableAlertModule = false;
    } else if (!enable && !list->DisableAlertModule) {
        for (const auto& record : list->Snapshot()) {
            std::lock_guard<std::mutex> fields(record->Lock);
            record->SetStatus(kTextDisabled, kDisplayDisabled);
        }
        list->DisableAlertModule = true;
    }
    list->Generation.fetch_add(1, std::memory_order_release);
    TheCartridge()->NotifyProfilesChanged(true);
}

}  // namespace qvm
