// The engine's lock class: one interface over three kinds of lock.
//
//   kind 0  critical section: the holding thread may enter again; every
//           Lock needs its Unlock.
//   kind 1  mutex lock that a thread cannot take twice: a second Lock from
//           the holder answers kLockHeldByCaller and changes nothing.
//   kind 2  mutex lock that the holder can take again, counted.
//   other   no lock at all: every operation does nothing and succeeds.
//
// Results of Create, Lock and Unlock: 0 done, -1 a system call failed
// (lastError holds its number). An out error, when given, is set to -2 at the
// start of an operation and to 0 on success.
#pragma once

#include <cstdint>
#include <mutex>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

class qvSyncObject {
public:
    virtual ~qvSyncObject() = default;
    // The system error of the last failed operation, 0 after a successful one.
    virtual int32_t GetError() const { return lastError; }
    // The run-time library's text for GetError().
    virtual const char* GetErrorText() const;

protected:
    int32_t lastError = 0;
};

class qvLock : public qvSyncObject {
public:
    virtual int Create(int kind, int* error) = 0;
    virtual int TryLock(int* error) = 0;
    virtual int Lock(int* error) = 0;
    virtual int Unlock(int* error) = 0;
};

class qvSyncLock final : public qvLock {
public:
    enum Kind { kCriticalSection = 0, kMutex = 1, kReentrantMutex = 2 };
    enum Result { kDone = 0, kSystemFailure = -1, kLockHeldByCaller = 2, kNotHeld = 3, kHeldByOther = 4,
                  kBusy = 5 };

    explicit qvSyncLock(int kind);
    ~qvSyncLock() override;
    qvSyncLock(const qvSyncLock&) = delete;
    qvSyncLock& operator=(const qvSyncLock&) = delete;

    int Create(int kind, int* error) override;
    // Takes the lock only when that needs no wait: 0 taken, kBusy held by
    // another thread; kind 1 held by the caller answers kLockHeldByCaller.
    int TryLock(int* error) override;
    int Lock(int* error) override;
    int Unlock(int* error) override;

    int kind() const { return kind_; }

private:
    bool IsMutexKind() const { return kind_ == kMutex || kind_ == kReentrantMutex; }
    // Under guardMutex: the caller already holds the lock; answers Lock's result.
    bool TakeAgainLocked(int* result);

    int kind_;
    int32_t locked_ = 0;
    int32_t count_ = 0;
    uint32_t owner_ = 0;
    std::mutex lockMutex_;
    std::mutex guardMutex_;
    std::recursive_mutex criticalSection_;
};

// The process-wide lock that every configuration file takes around its
// loads, saves, reads and changes (critical-section kind, so a holder may
// take it again).
qvSyncLock& ConfigFileLock();

// Holds a lock for a scope; results are ignored as the configuration files do.
class qvSyncLockGuard {
public:
    explicit qvSyncLockGuard(qvSyncLock& lock) : lock_(lock) { lock_.Lock(nullptr); }
    ~qvSyncLockGuard() { lock_.Unlock(nullptr); }
    qvSyncLockGuard(const qvSyncLockGuard&) = delete;
    qvSyncLockGuard& operator=(const qvSyncLockGuard&) = delete;

private:
    qvSyncLock& lock_;
};

ZAN_NAMESPACE_END
