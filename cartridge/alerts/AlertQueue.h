// The persistent alert queues: one per alert kind (audio, e-mail, pager, SNMP
// trap), all in one folder ("qvm_alrt/queue"), each pending alert a numbered
// INI file "lertNNNN.<ext>" (aap, eap, pap, sap) written by the kind's Write,
// plus, for a retried alert, RetryCount (failed attempts so far) in the
// kind's retry section (EmailServer, PagerServer, SNMPServer). One worker
// thread per queue delivers the alerts one at a time, oldest first, and puts
// a failed e-mail, pager or SNMP alert back under a new number until it has
// been tried AlertRetryCount times; an audio alert is tried once. A retry
// waits (1, then 2, then 4 minutes by default) so that a server that is
// restarting loses no alert: its copy stays in the folder and is passed over
// by the reloads until it is due (the wait is kept in memory: after a
// restart of the service the copy is tried at once). An alert given up is
// handed to the queue's givenUp option. A one-alert test slot is delivered
// ahead of the queue, also while alerts are disabled.
//
// Durability: an alert is written whole to a temporary name in the folder
// (".lert-*.tmp", which no pattern takes), flushed to disk, and renamed to its
// number without replacing any file, and the folder is flushed; a retry copy
// is written the same way before the old file is deleted; temporaries left by
// a crash are deleted when the worker starts. So an alert whose Enqueue
// returned is never lost; a crash can at worst deliver one alert twice. The
// writing and flushing run outside the mutex; only the naming is serialised.
// Numbers follow the highest in use (a queue tries the number after its last
// one first, and reads the folder when that is taken); past 9999 the first
// free number from 0000 is taken, and when none is free the numbers go on
// past 9999. Pending alerts are ordered by the time their file was written,
// then by number.
//
// A file of the kind's pattern that the kind's validity test refuses stays
// where it is and is skipped at every reload; the queue counts it and traces
// it once. Clear deletes it.
//
// Locking: a named mutex per kind ("Quorvane!Monitoring&Alerting!Email!Queue!
// Access" and its siblings) guards the folder's files of the kind among
// threads and processes; it is never held during a delivery. It is waited for
// in steps while the service runs; a worker whose mutex cannot be made stops
// with an error notice and a trace line.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ini/IniDocument.h"
#include "platform/sync/Mutex.h"

namespace qvm {

class AudioAlert;
class EmailAlert;
class PagerAlert;
class SnmpAlert;

// Set from the service start to its stop; Enqueue drops alerts and the
// workers end while it is clear.
extern std::atomic<bool> ServiceRunning;

enum class AlertKind { kAudio, kEmail, kPager, kSnmp };

struct AlertKindInfo {
    const char* word;          // "audio", "email", "pager", "snmp"
    const char* extension;     // "aap", ...
    const char* mutexName;
    const char* retrySection;  // null: tried once
    int pauseMs;               // after each delivery
};
const AlertKindInfo& KindInfo(AlertKind kind);

// A pending alert read back from its queue file.
class QueuedAlert {
public:
    virtual ~QueuedAlert() = default;
    // The alert itself, when it is of kind A; null otherwise.
    template <typename A>
    A* As();
    // Writes the alert's section into doc; false when it cannot be written.
    virtual bool WriteTo(qv::ini::Document& doc) = 0;

    std::string File;      // the queue file; empty for a test alert
    uint32_t Number = 0;
    int64_t WrittenNs = 0;  // the file's modification time
    uint32_t RetryCount = 0;
};

// The kind's section of an alert, into doc (AlertQueue.cpp).
bool WriteAlert(AudioAlert& alert, qv::ini::Document& doc);
bool WriteAlert(EmailAlert& alert, qv::ini::Document& doc);
bool WriteAlert(PagerAlert& alert, qv::ini::Document& doc);
bool WriteAlert(SnmpAlert& alert, qv::ini::Document& doc);

template <typename A>
class QueuedAlertOf : public QueuedAlert {
public:
    explicit QueuedAlertOf(const A& alert) : alert_(alert) {}
    explicit QueuedAlertOf(const std::string& file) : alert_(file) {}
    A& alert() { return alert_; }
    bool WriteTo(qv::ini::Document& doc) override { return WriteAlert(alert_, doc); }

private:
    A alert_;
};

template <typename A>
A* QueuedAlert::As() {
    auto* typed = dynamic_cast<QueuedAlertOf<A>*>(this);
    return typed ? &typed->alert() : nullptr;
}

// One queue file as the listing shows it.
struct QueueFileInfo {
    AlertKind kind;
    std::string path;
    uint32_t number = 0;
    int64_t writtenNs = 0;
    uint32_t retryCount = 0;
    bool valid = false;
};

// Every queue file of the four kinds in folder, each kind in delivery order.
std::vector<QueueFileInfo> ListQueueFiles(const std::string& folder);

// How a queue's worker paces itself and what it asks the cartridge.
struct AlertQueueOptions {
    int pauseMs = -1;        // after a delivery; -1: the kind's pause
    int idleMs = 5000;       // between reloads of an empty queue
    int disabledMs = 1000;   // between checks while alerts are disabled
    int mutexStepMs = 1000;  // one wait for the mutex
    std::string mutexName;   // empty: the kind's
    // AlertRetryCount and AlertsDisabled of the cartridge.
    std::function<int()> retryLimit = [] { return 3; };
    // The waits before the second, third, ... attempt, each counted from
    // the start of the attempt that failed; the last one repeats.
    std::vector<int> retryDelaysMs{60000, 120000, 240000};
    // Monotonic milliseconds that the retry waits are measured on (empty:
    // the steady clock).
    std::function<int64_t()> clockMs;
    // A failed alert that gets no further attempt (its attempts in all);
    // called on the worker before its file is deleted.
    std::function<void(QueuedAlert&, uint32_t attempts)> givenUp;
    std::function<bool()> alertsDisabled = [] { return false; };
    // An error of the queue itself (the mutex cannot be made), for the
    // Alert Errors window.
    std::function<void(const std::string&)> error;
};

class AlertQueue {
public:
    // Delivers one alert; true when it was delivered. A failed e-mail
    // delivery leaves in the alert's Address only the recipients that failed.
    using Deliverer = std::function<bool(QueuedAlert&)>;

    using Options = AlertQueueOptions;

    AlertQueue(AlertKind kind, std::string folder, Options options = Options());
    // Stops the worker first.
    ~AlertQueue();
    AlertQueue(const AlertQueue&) = delete;
    AlertQueue& operator=(const AlertQueue&) = delete;

    AlertKind kind() const { return kind_; }
    const std::string& folder() const { return folder_; }

    // Writes the alert into a new queue file while the service runs (the
    // caller keeps its alert); drops it otherwise. An alert of another kind
    // is refused. True when the file was written.
    bool Enqueue(const AudioAlert& alert);
    bool Enqueue(const EmailAlert& alert);
    bool Enqueue(const PagerAlert& alert);
    bool Enqueue(const SnmpAlert& alert);

    // Puts a copy, marked as a test, into the test slot unless a test alert
    // is pending already (then the new one is ignored: false).
    bool SetTestAlert(const AudioAlert& alert);
    bool SetTestAlert(const EmailAlert& alert);
    bool SetTestAlert(const PagerAlert& alert);
    bool SetTestAlert(const SnmpAlert& alert);
    bool TestPending() const { return testPending_.load(std::memory_order_acquire); }

    // Makes the worker drop what it loaded and deletes every file of the
    // kind, valid or not. An alert being delivered is finished, and never
    // comes back as a retry copy.
    void Clear();

    // Loads the valid files of the kind into Pending, oldest first (at most
    // the 1000 oldest: the rest wait for the next reload); counts the
    // others. The mutex must be held, or the worker not yet started.
    void Reload();
    // The path the next alert takes: the highest number in use plus 1, or
    // past 9999 the first free number from 0000, or past 9999 again when all
    // are taken. The name is taken by the rename of the written file.
    std::string NewFileName() const;

    // Deletes temporaries left by a crash, reloads and starts the worker
    // with the deliverer.
    void StartThread(Deliverer deliver);
    // Ends the worker after the step in progress and joins it.
    void StopThread();
    bool Running() const { return thread_.joinable() && !ended_.load(std::memory_order_acquire); }

    // The files the last reload refused.
    size_t SkippedFiles() const { return skipped_.load(std::memory_order_acquire); }
    // Alerts loaded and not yet delivered (the worker's list).
    size_t PendingCount() const { return pendingCount_.load(std::memory_order_acquire); }
    // Makes a waiting worker look again at once (tests, and after enabling).
    void Wake();

private:
    bool EnqueueDocument(const qv::ini::Document& doc);
    bool SetTest(std::unique_ptr<QueuedAlert> alert);
    std::unique_ptr<QueuedAlert> Load(const std::string& file) const;
    // Takes the mutex, waiting in steps while the service runs: 1 taken, 0
    // given up (the service stopped), -1 the mutex cannot be made.
    int Lock();
    void Unlock() { mutex_.Release(); }
    void Run();
    // Waits ms or until stopped or woken.
    void Pause(int ms);
    bool Stopping() const;
    void DeliverFirst();
    void DeleteTemporaries();
    // The wait before the attempt after failed ones.
    int64_t RetryDelayMs(uint32_t failed) const;

    const AlertKind kind_;
    const AlertKindInfo& info_;
    const std::string folder_;  // ends with '/'
    Options options_;
    qv::sync::Mutex mutex_;

    std::atomic<bool> clearRequest_{false};
    std::atomic<bool> testPending_{false};
    std::unique_ptr<QueuedAlert> testAlert_;
    std::vector<std::unique_ptr<QueuedAlert>> pending_;  // worker only
    std::atomic<size_t> pendingCount_{0};
    std::atomic<size_t> skipped_{0};
    // The number to try first (a guess: a taken name is never replaced).
    std::atomic<int64_t> nextHint_{-1};
    std::vector<std::string> reported_;  // refused files already traced
    // Retry copies not yet due: number -> clockMs time (worker only).
    std::map<uint32_t, int64_t> retryDue_;

    Deliverer deliver_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    bool lockFailed_ = false;  // worker only
    std::mutex waitLock_;
    std::condition_variable wake_;
    bool woken_ = false;
};

}  // namespace qvm
