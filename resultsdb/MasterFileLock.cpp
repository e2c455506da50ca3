/*
 * Takes a non-blocking exclusive flock on the index and drops it again. Acquire opens a descriptor
 * of its own and AcquireOn borrows the caller's; both first release what was held and then go
 * through Lock, which tries again while the path names another file than the descriptor. Release
 * undoes either way.
 */
#include "resultsdb/MasterFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

ZAN_NAMESPACE_BEGIN

namespace {

// Device and inode number together identify a file, so an index renamed over the path shows as a
// mismatch; so does a path that no longer exists.
bool SameFile(int fd, const std::string& path) {
    struct stat open, named;
    if (::fstat(fd, &open) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// A few replacements in a row mean another process keeps rewriting the file:
// answered as busy.
constexpr int kAttempts = 4;

}  // namespace

LockResult MasterFileLock::Acquire(const std::string& path) {
    Release();
    own_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (own_ < 0) return LockResult::Failed;
    LockResult result = Lock(&own_, path);
    if (result != LockResult::Locked) Release();
    return result;
}

LockResult MasterFileLock::AcquireOn(int* fd, const std::string& path) {
    Release();
    return Lock(fd, path);
}

LockResult MasterFileLock::Lock(int* fd, const std::string& path) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        int rc;
        do rc = ::flock(*fd, LOCK_EX | LOCK_NB);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) return errno == EWOULDBLOCK ? LockResult::Busy : LockResult::Failed;
        if (SameFile(*fd, path)) {
            locked_ = *fd;
            return LockResult::Locked;
        }
        // The index was replaced meanwhile: lock the file the path names now.
        ::flock(*fd, LOCK_UN);
        int fresh = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fresh < 0) return LockResult::Failed;
        // dup3 puts the new file under the old number, so *fd itself need not change.
        if (::dup3(fresh, *fd, O_CLOEXEC) < 0) {
            ::close(fresh);
            return LockResult::Failed;
        }
        ::close(fresh);
        ::lseek(*fd, 0, SEEK_SET);
    }
    return LockResult::Busy;
}

void MasterFileLock::Release() {
    if (locked_ >= 0) ::flock(locked_, LOCK_UN);
    locked_ = -1;
    if (own_ >= 0) ::close(own_);
    own_ = -1;
}

ZAN_NAMESPACE_END
