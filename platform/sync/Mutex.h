// Mutexes with the meaning of the system's kernel mutexes: owned by one
// thread at a time, taken again by the owning thread without blocking (each
// Wait needs its Release), waited for with a time-out in milliseconds.
//
// A mutex with a name is shared by every object of that name in every process
// of the machine that uses the same lock folder: besides the in-process lock
// it holds an exclusive flock on the file "<lock folder>/<name>.lock", which
// the kernel releases when the owning process ends, however it ends.
//
// Wait answers the system's wait codes: kWaitObject0 (taken), kWaitTimeout,
// kWaitFailed (the object could not be made). Release answers false when the
// calling thread does not own the mutex.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace qv::sync {

inline constexpr uint32_t kInfinite = 0xFFFFFFFF;
inline constexpr uint32_t kWaitObject0 = 0;
inline constexpr uint32_t kWaitTimeout = 258;
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFF;

// The folder of the lock files of named objects, ending with '/'. A library
// that knows its suite folder sets it (the cartridge uses "<suite>/run/");
// until then it is "<temporary folder>/quorvane-locks-<uid>/". The folder is
// created when the first named object is made.
void SetLockFolder(const std::string& folder);
std::string LockFolder();

// The lock file of a name: characters other than letters, digits and
// ". _ - ! & + = @" are written as %XX, so any name makes one file name.
std::string LockFilePath(const std::string& name);

class Mutex {
public:
    // An unnamed mutex when name is null or empty. A named one that cannot
    // open its lock file answers kWaitFailed to every Wait; error() says why
    // (an errno value), ok() is false.
    explicit Mutex(const char* name = nullptr);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    bool ok() const { return error_ == 0; }
    int error() const { return error_; }
    const std::string& name() const { return name_; }

    // Takes the mutex, waiting at most timeoutMs (kInfinite: no limit).
    uint32_t Wait(uint32_t timeoutMs);
    // Gives back one Wait of the owning thread.
    bool Release();

private:
    // Takes the lock file by polling until the deadline: a wait code.
    uint32_t LockFile(std::chrono::steady_clock::time_point deadline, bool forever);

    std::string name_;
    int fd_ = -1;
    int error_ = 0;
    std::mutex mutex_;
    std::condition_variable released_;
    std::thread::id owner_;
    uint32_t count_ = 0;
};

}  // namespace qv::sync
