// The cartridge's lock wrappers: SyncMutex, a mutex (named or not) on the
// kernel-object base SyncHandle, and CritSecLock, a lock within the process.
//
// A named SyncMutex is shared by every process that attached the cartridge to
// the same suite folder (platform/sync: a lock file under "<suite>/run/"); the
// alert queues guard their folders with one each. The wait codes are the
// system's: 0 acquired, 258 timed out, 0xFFFFFFFF failed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/sync/Mutex.h"

namespace qvm {

// Whether a handle is neither 0 nor -1.
bool IsValidHandle(const void* handle);

class SyncHandle {
public:
    // The system's code for an invalid handle, kept until a creation succeeds.
    static constexpr int kInvalidHandleError = 6;

    virtual ~SyncHandle();
    SyncHandle(const SyncHandle&) = delete;
    SyncHandle& operator=(const SyncHandle&) = delete;

    // The handle; null until created.
    virtual void* GetHandle() const;
    virtual int GetLastError() const;
    // Waits at most timeoutMs (qv::sync::kInfinite: no limit) for the object:
    // 0 when acquired, 258 on time-out, 0xFFFFFFFF when there is no object.
    uint32_t Wait(uint32_t timeoutMs);
    // Closes the object; the handle is null afterwards.
    void Close();

protected:
    SyncHandle() = default;
    std::unique_ptr<qv::sync::Mutex> object_;
    int lastError_ = kInvalidHandleError;
};

class SyncMutex : public SyncHandle {
public:
    // Makes the mutex (unnamed for a null or empty name). With initialOwner
    // the calling thread takes it when it is free. A failure is only recorded
    // in GetLastError (an errno value); Wait then answers 0xFFFFFFFF.
    explicit SyncMutex(bool initialOwner = false, const char* name = nullptr, const void* security = nullptr);
    ~SyncMutex() override;
    // Gives the mutex back; false when the calling thread does not hold it.
    bool Release();
};

// A lock within the process, taken again by the thread that holds it.
class CritSecLock {
public:
    CritSecLock() = default;
    virtual ~CritSecLock() = default;
    CritSecLock(const CritSecLock&) = delete;
    CritSecLock& operator=(const CritSecLock&) = delete;
    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }
    // For std::lock_guard.
    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex mutex_;
};

}  // namespace qvm
