/*
 * Takes a mutex in two stages: first ownership among the threads using the object, kept in owner_
 * and count_ under mutex_, then, for a named one, an flock on its lock file. Only the thread that
 * won the first stage tries the second, and it gives ownership back if that fails. The lock folder
 * is process-wide and is read when a named mutex is constructed, so changing it later does not
 * move existing objects.
 */
#include "platform/sync/Mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/fs/Path.h"

namespace qv::sync {
namespace {

std::mutex g_folderMutex;
std::string g_lockFolder;

std::string DefaultLockFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    if (base.back() != '/') base += '/';
    return base + "quorvane-locks-" + std::to_string(::getuid()) + "/";
}

// Creates each level in turn: for "/a/b" first "/a", then "/a/b". A level that exists counts as
// success, even if it is a plain file; the level below it then fails.
bool MakeFolders(const std::string& folder) {
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos < folder.size() && folder[pos] != '/') continue;
        std::string part = folder.substr(0, pos);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool Plain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || c == '!' || c == '&' || c == '+' || c == '=' || c == '@';
}

}  // namespace

void SetLockFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_lockFolder = fs::ToSlashes(folder);
    if (!g_lockFolder.empty() && g_lockFolder.back() != '/') g_lockFolder += '/';
}

std::string LockFolder() {
    std::lock_guard<std::mutex> lock(g_folderMutex);
    return g_lockFolder.empty() ? DefaultLockFolder() : g_lockFolder;
}

// '%' is itself written as %25, so two different names cannot end up as one file.
std::string LockFilePath(const std::string& name) {
    std::string file;
    for (char c : name) {
        if (Plain(c)) {
            file += c;
        } else {
            char code[4];
            // Without the cast a negative char would be widened to eight hex digits and cut by the
            // buffer.
            std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
            file += code;
        }
    }
    // "." and ".." are not file names of their own.
    if (file.find_first_not_of('.') == std::string::npos) file = "%2E" + file.substr(1);
    return LockFolder() + file + ".lock";
}

Mutex::Mutex(const char* name) {
    if (!name || !*name) return;
    name_ = name;
    std::string path = LockFilePath(name_);
    if (!MakeFolders(fs::FolderOf(path))) {
        error_ = errno ? errno : EIO;
        return;
    }
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // flock needs no write access, so a read-only descriptor locks just as well.
    if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // made by another user
    if (fd_ < 0) error_ = errno ? errno : EIO;
}

Mutex::~Mutex() {
    if (fd_ >= 0) ::close(fd_);  // releases a lock still held
}

// flock has no time-out, so this tries without blocking and sleeps in between. The pause doubles
// from 200 microseconds to 12.8 milliseconds and is cut to the time left. The lock is tried before
// the deadline is checked, so a time-out of 0 still gets one attempt.
uint32_t Mutex::LockFile(std::chrono::steady_clock::time_point deadline, bool forever) {
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return kWaitObject0;
        if (errno != EWOULDBLOCK && errno != EINTR) return kWaitFailed;
        auto now = std::chrono::steady_clock::now();
        if (!forever && now >= deadline) return kWaitTimeout;
        auto sleep = forever ? pause : std::min<std::chrono::steady_clock::duration>(pause, deadline - now);
        std::this_thread::sleep_for(sleep);
        if (pause < std::chrono::milliseconds(10)) pause *= 2;
    }
}

uint32_t Mutex::Wait(uint32_t timeoutMs) {
    if (!ok()) return kWaitFailed;
    bool forever = timeoutMs == kInfinite;
    // One deadline covers both stages; time spent waiting for other threads is not granted again
    // for the file.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    const auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mutex_);
    // The owner already holds the file lock, so taking it again only counts.
    if (owner_ == me) {
        ++count_;
        return kWaitObject0;
    }
    auto free = [&] { return owner_ == std::thread::id(); };
    if (forever) {
        released_.wait(lock, free);
    } else if (!released_.wait_until(lock, deadline, free)) {
        return kWaitTimeout;
    }
    owner_ = me;
    count_ = 1;
    if (fd_ < 0) return kWaitObject0;
    // Other threads of this process now wait on the in-process lock; poll the
    // file lock without holding it so Release by nobody is needed on failure.
    lock.unlock();
    uint32_t result = LockFile(deadline, forever);
    lock.lock();
    if (result == kWaitObject0) return result;
    // The file was not obtained: ownership is undone and another waiting thread gets its turn.
    owner_ = std::thread::id();
    count_ = 0;
    released_.notify_one();
    return result;
}

bool Mutex::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (owner_ != std::this_thread::get_id() || count_ == 0) return false;
    if (--count_ > 0) return true;
    // Done while mutex_ is held: the next owner uses the same descriptor, and a later unlock could
    // drop its lock.
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
    owner_ = std::thread::id();
    released_.notify_one();
    return true;
}

}  // namespace qv::sync
