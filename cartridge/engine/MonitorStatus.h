// The run-time record of every monitor profile the engine watches: when it is
// due, its engine state, its last probe result, the status text and display
// state that the host's list, the status panel, the reports and the alerts
// show, and the busy flag that lets one thread at a time work on it. The
// records form one ordered list (MonitorStatusList), owned by the cartridge.
//
// Display states: 0 up, 1 initializing or verifying, 2 down, 3 disabled.
//
// Locks:
//  - the list's lock: records are appended and erased by the host's thread
//    while workers walk the list; walkers take a snapshot (the records are
//    shared objects: one erased while a walker holds it lives on), and an
//    erase waits until no walker is copying;
//  - the InUse lock (in this process's memory, made with the list): guards
//    each record's Busy flag, held only for a test-and-set;
//  - each record's own mutex: held while its texts, states and times are
//    rewritten or copied by anyone but the thread that holds the record.
// A record and its profile are shared: a pass cancelled by a claim keeps both
// alive until it returns from its probe.
//
// Times: ticks are 64-bit monotonic milliseconds (EngineClock); 0 means "not
// yet".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace qvm {

class MonitorProfile;

enum DisplayState : int32_t {
    kDisplayUp = 0,
    kDisplayInitializing = 1,  // also verifying
    kDisplayDown = 2,
    kDisplayDisabled = 3,
};

// Status texts.
inline constexpr const char* kTextInitializing = "Initializing";
inline constexpr const char* kTextDisabled = "Disabled";
inline constexpr const char* kTextFailedDependency = "Disabled: Failed Dependency Conditions";
inline constexpr const char* kTextScheduledOff = "Disabled: Monitor Scheduled to be disabled";
inline constexpr const char* kTextTesting = "Testing...";
inline constexpr const char* kTextUp = "Up";
inline constexpr const char* kTextDown = "Down";
inline constexpr const char* kTextDownVerifying = "Down / Verifying";
inline constexpr const char* kTextUpVerifying = "Up / Verifying";
inline constexpr const char* kTextRecovering = "Attempting Recovery...";
inline constexpr const char* kTextDownRecovering = "Down/Recovering";

// Milliseconds of one interval unit: 0 seconds, 1 minutes, 2 hours; any
// other value counts as seconds.
uint64_t IntervalUnitMs(int32_t unit);

// The engine state saved in a reboot state file (keys missing from the file
// keep these defaults).
struct MonitorStateRecord {
    uint32_t ProfileID = 0;
    uint32_t LastState = 5;
    uint32_t LastPollState = 5;
    uint32_t LastRecoveryAction = 0;
    uint32_t LastRecoveryActionAttempt = 0;

    MonitorStateRecord() = default;
    // Reads [MonitorState] of the file when a name is given.
    explicit MonitorStateRecord(const char* fileName);
};

struct MonitorStatus {
    // 0 free; 1 held by a scan or a claimer; 2 taken by a worker's pass.
    // Guarded by the list's InUse lock.
    int32_t Busy = 0;

    // Held while the fields below are rewritten or copied by a thread that
    // does not hold the record.
    mutable std::mutex Lock;

    int32_t NeedsInit = 0;
    uint64_t NextPollTick = 0;
    int32_t NextPollTime = 0;
    int32_t ResultSinceTime = 0;
    uint64_t StateSinceTick = 0;
    int32_t StateSinceTime = 0;
    int32_t State = 0;  // 0 down, 1 up, 2 recovery due, 3 a recovery action was taken
    int32_t EventTime = 0;
    std::string EventText;     // at most 255 characters
    std::string EventMessage;  // at most 255 characters
    uint64_t LastPollTick = 0;
    int32_t LastPollTime = 0;
    uint32_t PollDuration = 0;
    int32_t LastResult = 0;
    std::string StatusText;  // at most 99 characters
    int32_t DisplayState = 0;
    std::thread::id PollThread;
    // The running pass's validity flag; a claimer clears it to cancel the pass.
    std::shared_ptr<std::atomic<bool>> PollValid;
    uint64_t PollMs = 0;
    uint64_t FailMs = 0;
    int32_t Type = 0;
    std::string Host;  // at most 255 characters
    int32_t Port = 0;
    uint8_t InitPending = 0;
    uint64_t RealertTick = 0;
    std::shared_ptr<MonitorProfile> Profile;

    // Sets the status text and display state (the caller holds Lock, or the
    // record) and tells the status listener.
    void SetStatus(const char* text, int32_t displayState);
    // Tells the status listener that what it shows of the record changed
    // (the next poll time, say).
    void TellStatusListener() const;
};

class MonitorStatusList {
public:
    // The switch of the whole monitor ([General] DisableAlertModule).
    std::atomic<bool> DisableAlertModule{false};
    // Guards every record's Busy flag.
    std::mutex InUseLock;
    // Moves whenever a record is added or removed or takes new settings (or
    // the global switch turns): the monitor's schedule then links each
    // profile to its dependencies again.
    std::atomic<uint64_t> Generation{0};

    // Appends a record for the profile: "Disabled" (3) when the monitor or
    // the profile is disabled, else "Initializing" (1).
    std::shared_ptr<MonitorStatus> New(const std::shared_ptr<MonitorProfile>& profile);
    // Appends a record rebuilt from a reboot state file.
    std::shared_ptr<MonitorStatus> Restore(const std::shared_ptr<MonitorProfile>& profile,
                                           const MonitorStateRecord& saved);
    // The profile's record, or null.
    std::shared_ptr<MonitorStatus> Find(const MonitorProfile* profile) const;
    // The records in list order, for a walk.
    std::vector<std::shared_ptr<MonitorStatus>> Snapshot() const;
    size_t size() const;
    // Removes the profile's record (claiming it first); false when it has
    // none. The record and its profile live on while a pass holds them.
    bool Remove(const MonitorProfile* profile);

    // Waits until the record is free, or cancels the pass that holds it, then
    // marks it held (Busy 1). Between looks it calls wait (the user-interface
    // thread pumps its messages there), or sleeps 10 ms without one.
    void Claim(MonitorStatus& record, const std::function<void()>& wait = {});
    // Busy 0 (under the InUse lock).
    void Release(MonitorStatus& record);

private:
    std::shared_ptr<MonitorStatus> Append(std::shared_ptr<MonitorStatus> record);

    mutable std::shared_mutex lock_;
    std::vector<std::shared_ptr<MonitorStatus>> records_;
    std::unordered_map<const MonitorProfile*, std::shared_ptr<MonitorStatus>> byProfile_;
};

// Told, on the thread that changed it, whenever a record's status text is
// set (the status panel follows its profile this way); null: nobody. The
// listener must be quick and may not take the record's lock.
using StatusTextListener = void (*)(const MonitorProfile* profile);
void SetStatusTextListener(StatusTextListener listener);

// The operations on the cartridge's list (none of them does anything while
// the library is not attached).
std::shared_ptr<MonitorStatus> NewMonitorStatus(MonitorProfile* profile);
std::shared_ptr<MonitorStatus> RestoreMonitorStatus(MonitorProfile* profile, const MonitorStateRecord& saved);
// After the profile was edited (its record claimed): takes the new settings
// into the record, re-initialises it when host, port or type changed,
// releases it and tells the host. Nothing when the profile has no record.
void RefreshMonitorStatus(MonitorProfile* profile);
void ClaimMonitorStatus(MonitorStatus* record, const std::function<void()>& wait = {});
void RemoveMonitorStatus(MonitorProfile* profile);
// The monitor's global switch: off gives every record "Disabled"; on gives
// the records of disabled profiles "Disabled" and every other "Initializing"
// (to be initialised again). Each record is rewritten under its lock; the
// host is then told about all profiles.
void EnableMonitoring(int enable);

}  // namespace qvm
