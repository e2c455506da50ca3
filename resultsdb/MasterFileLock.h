// The exclusive lock on a period index (master.dat) that whoever changes it
// holds: an incremental update for its whole length, and the extension,
// repair or deletion of the index. It is a flock on the file, so it holds
// between processes (two "quorvane update" at once) and between two opens in
// one process alike; it goes with the descriptor that holds it, and the
// system drops it when a process ends.
//
// Nobody waits for it: a lock that another holds is answered Busy at once,
// and the caller fails (or skips its change) with a message of its own.
//
// Because master.dat is rewritten through a new file and a rename, a
// descriptor opened before a rename would lock a file that is no longer the
// index; taking the lock therefore checks that the locked file is still the
// one the path names, and moves to the new one when it is not.
#pragma once

#include <string>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

enum class LockResult { Locked, Busy, Failed };

class MasterFileLock {
public:
    MasterFileLock() = default;
    ~MasterFileLock() { Release(); }
    MasterFileLock(const MasterFileLock&) = delete;
    MasterFileLock& operator=(const MasterFileLock&) = delete;

    // Opens the file at path for reading and writing and locks it. Failed
    // when it cannot be opened (errno holds the reason).
    LockResult Acquire(const std::string& path);
    // Locks the file that *fd (opened for reading and writing on path) is
    // open on. When path names another file by then, *fd is replaced by a
    // descriptor of that file (its position at 0) and the lock is taken on
    // it. The descriptor stays the caller's, and must stay open until
    // Release.
    LockResult AcquireOn(int* fd, const std::string& path);
    // Drops the lock (and closes the descriptor Acquire opened).
    void Release();

    bool held() const { return locked_ >= 0; }

private:
    LockResult Lock(int* fd, const std::string& path);

    int own_ = -1;
    int locked_ = -1;
};

ZAN_NAMESPACE_END
