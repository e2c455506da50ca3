/*
 * Implements the lock kinds over standard mutexes, choosing the branch by kind_ at each operation.
 * For the mutex kinds, lockMutex_ is what threads wait on, while guardMutex_ protects the owner
 * and count that tell the holder from other threads. A refused call returns its result code and
 * leaves the out error at the -2 set on entry.
 */
#include "foundation/qvSyncLock.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

ZAN_NAMESPACE_BEGIN

namespace {

uint32_t CurrentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

void Begin(int* error) {
    if (error) *error = -2;
}

int Succeed(int* error) {
    if (error) *error = 0;
    return qvSyncLock::kDone;
}

}  // namespace

const char* qvSyncObject::GetErrorText() const { return std::strerror(lastError); }

qvSyncLock::qvSyncLock(int kind) : kind_(kind) { Create(kind, nullptr); }

qvSyncLock::~qvSyncLock() {
    // A mutex-kind lock still held by this thread is released with it.
    if (IsMutexKind() && locked_ && owner_ == CurrentThreadId()) lockMutex_.unlock();
}

// Unlock picks its branch by kind_, so the kind may change only while nobody holds the lock.
int qvSyncLock::Create(int kind, int* error) {
    Begin(error);
    // The standard mutexes cannot fail to construct; the kind is all there is.
    kind_ = kind;
    lastError = 0;
    return Succeed(error);
}

// Answers false when the lock is free or another thread's, and the caller must then go for
// lockMutex_. For a holder of kind 2 with count_ 1, it raises the count to 2 without touching
// lockMutex_.
bool qvSyncLock::TakeAgainLocked(int* result) {
    if (count_ == 0 || owner_ != CurrentThreadId()) return false;
    if (kind_ == kReentrantMutex) {
        ++count_;
        *result = kDone;
    } else {
        *result = kLockHeldByCaller;
    }
    return true;
}

int qvSyncLock::Lock(int* error) {
    Begin(error);
    if (kind_ == kCriticalSection) {
        criticalSection_.lock();
        return Succeed(error);
    }
    if (!IsMutexKind()) return Succeed(error);
    {
        // The guard must be released before the wait below: Unlock needs it too, so a waiter
        // keeping it would block the holder forever.
        std::lock_guard<std::mutex> guard(guardMutex_);
        int result;
        if (TakeAgainLocked(&result)) {
            if (result == kDone) return Succeed(error);
            return result;
        }
    }
    lockMutex_.lock();  // waits without time limit; the guard is not held here
    std::lock_guard<std::mutex> guard(guardMutex_);
    owner_ = CurrentThreadId();
    count_ = 1;
    locked_ = 1;
    return Succeed(error);
}

int qvSyncLock::TryLock(int* error) {
    Begin(error);
    if (kind_ == kCriticalSection) {
        if (!criticalSection_.try_lock()) return kBusy;
        return Succeed(error);
    }
    if (!IsMutexKind()) return Succeed(error);
    // The guard can be kept throughout because try_lock does not wait.
    std::lock_guard<std::mutex> guard(guardMutex_);
    int result;
    if (TakeAgainLocked(&result)) {
        if (result == kDone) return Succeed(error);
        return result;
    }
    if (!lockMutex_.try_lock()) return kBusy;
    owner_ = CurrentThreadId();
    count_ = 1;
    locked_ = 1;
    return Succeed(error);
}

int qvSyncLock::Unlock(int* error) {
    Begin(error);
    if (kind_ == kCriticalSection) {
        criticalSection_.unlock();
        return Succeed(error);
    }
    if (!IsMutexKind()) return Succeed(error);
    std::lock_guard<std::mutex> guard(guardMutex_);
    if (count_ == 0) return kNotHeld;
    if (owner_ != CurrentThreadId()) return kHeldByOther;
    // After three Locks only the third Unlock reaches 0 and frees lockMutex_.
    if (--count_ == 0) {
        owner_ = 0;
        locked_ = 0;
        lockMutex_.unlock();
    }
    return Succeed(error);
}

qvSyncLock& ConfigFileLock() {
    static qvSyncLock lock(qvSyncLock::kCriticalSection);
    return lock;
}

ZAN_NAMESPACE_END
