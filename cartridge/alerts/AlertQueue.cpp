#include "cartridge/alerts/AlertQueue.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>

#include "cartridge/alerts/AudioAlert.h"
#include "cartridge/alerts/EmailAlert.h"
#include "cartridge/alerts/PagerAlert.h"
#include "cartridge/alerts/SnmpAlert.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/text/Ascii.h"
#include "platform/trace/Trace.h"

namespace qvm {

std::atomic<bool> ServiceRunning{false};

namespace {

constexpr const char* kRetryKey = "RetryCount";
constexpr uint32_t kNumbers = 10000;
// The most alerts a reload loads.
constexpr size_t kMaxLoaded = 1000;

const AlertKindInfo kKinds[] = {
    {"audio", "aap", "Quorvane!Monitoring&Alerting!Audio!Queue!Access", nullptr, 1000},
    {"email", "eap", "Quorvane!Monitoring&Alerting!Email!Queue!Access", "EmailServer", 1000},
    {"pager", "pap", "Quorvane!Monitoring&Alerting!Pager!Queue!Access", "PagerServer", 2000},
    {"snmp", "sap", "Quorvane!Monitoring&Alerting!SNMP!Queue!Access", "SNMPServer", 1000},
};

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

using qv::text::EqualsNoCase;

// Whether name is "lert*.<ext>" (any case), and its number: the decimal
// value of the digits after "lert", up to the first non-digit.
bool ParseQueueName(std::string_view name, const char* ext, uint32_t* number) {
    const size_t extLength = std::strlen(ext);
    if (name.size() < 4 + 1 + extLength) return false;
    if (!EqualsNoCase(name.substr(0, 4), "lert")) return false;
    if (name[name.size() - extLength - 1] != '.' || !EqualsNoCase(name.substr(name.size() - extLength), ext))
        return false;
    uint64_t value = 0;
    for (size_t i = 4; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(name[i] - '0');
        if (value > 0xFFFFFFF) break;
    }
    *number = static_cast<uint32_t>(value);
    return true;
}

struct FoundFile {
    std::string name;
    uint32_t number;
};

std::vector<FoundFile> ScanKind(const std::string& folder, const char* ext) {
    std::vector<FoundFile> found;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return found;
    while (dirent* entry = ::readdir(dir)) {
        uint32_t number = 0;
        if (ParseQueueName(entry->d_name, ext, &number)) found.push_back({entry->d_name, number});
    }
    ::closedir(dir);
    return found;
}

int64_t WrittenNs(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

uint32_t ReadRetryCount(const std::string& path, const char* section) {
    if (!section) return 0;
    auto value = qv::ini::Read(path, section, kRetryKey);
    if (!value) return 0;
    // A count beyond 32 bits is as spent as the largest one.
    const long n = qv::ini::ParseInt(*value);
    if (n <= 0) return 0;
    return n > long{UINT32_MAX} ? UINT32_MAX : static_cast<uint32_t>(n);
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Moves from to to unless to exists; false with EEXIST when it does.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

std::atomic<uint64_t> g_temporaryCounter{0};

std::string TemporaryPrefix() { return ".lert-"; }

// The temporary name of a queue file being written: no pattern takes it.
std::string TemporaryName(const std::string& folder, const char* ext) {
    return folder + TemporaryPrefix() + std::to_string(::getpid()) + "-" +
           std::to_string(g_temporaryCounter.fetch_add(1)) + "." + ext + ".tmp";
}

std::string NameOf(const std::string& folder, uint32_t number, const char* ext) {
    char name[32];
    std::snprintf(name, sizeof name, "lert%04u.%s", number, ext);
    return folder + name;
}

uint32_t NextNumber(const std::vector<FoundFile>& files) {
    int64_t highest = -1;
    for (const FoundFile& f : files) highest = std::max<int64_t>(highest, f.number);
    const int64_t candidate = highest + 1;
    if (candidate < kNumbers) return static_cast<uint32_t>(candidate);
    std::vector<bool> used(kNumbers, false);
    for (const FoundFile& f : files)
        if (f.number < kNumbers) used[f.number] = true;
    for (uint32_t n = 0; n < kNumbers; ++n)
        if (!used[n]) return n;
    // Every four-digit number is taken: the alert still gets a name.
    return static_cast<uint32_t>(candidate);
}

// Writes the document whole to a new temporary of the folder and flushes it;
// the temporary's path, or "" when it cannot be written. Needs no lock: the
// name is this writer's own.
std::string WriteTemporary(const std::string& folder, const AlertKindInfo& info, const qv::ini::Document& doc) {
    const std::string bytes = doc.Serialize();
    const std::string temporary = TemporaryName(folder, info.extension);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        qvTrace("qvm_alrt: cannot write a queue file in %s: %s", folder.c_str(), std::strerror(errno));
        return {};
    }
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!written) {
        qvTrace("qvm_alrt: cannot write a queue file in %s: %s", folder.c_str(), std::strerror(error));
        ::unlink(temporary.c_str());
        return {};
    }
    return temporary;
}

// Gives a written temporary the next number of the kind, never replacing a
// file (call with the mutex held); false when it cannot (the temporary is
// then deleted). The caller flushes the folder.
//
// *hint is the number after the one this queue took last (-1: unknown): it is
// tried first, so that a storm of alerts does not read the whole folder for
// each one; a taken hint, or one past 9999, falls back to the folder's
// highest number.
bool Publish(const std::string& folder, const AlertKindInfo& info, const std::string& temporary,
             std::atomic<int64_t>* hint, uint32_t* taken = nullptr) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int64_t guessed = hint->load(std::memory_order_relaxed);
        const bool guess = attempt == 0 && guessed >= 0 && guessed < kNumbers;
        const uint32_t number =
            guess ? static_cast<uint32_t>(guessed) : NextNumber(ScanKind(folder, info.extension));
        if (RenameNoReplace(temporary, NameOf(folder, number, info.extension))) {
            hint->store(int64_t{number} + 1, std::memory_order_relaxed);
            if (taken) *taken = number;
            return true;
        }
        if (errno != EEXIST) break;
    }
    qvTrace("qvm_alrt: cannot name a queue file in %s: %s", folder.c_str(), std::strerror(errno));
    ::unlink(temporary.c_str());
    return false;
}

template <typename A>
std::unique_ptr<QueuedAlert> LoadAs(const std::string& file) {
    return std::make_unique<QueuedAlertOf<A>>(file);
}

}  // namespace

bool WriteAlert(AudioAlert& alert, qv::ini::Document& doc) { return alert.Write(doc); }
bool WriteAlert(EmailAlert& alert, qv::ini::Document& doc) { return alert.Write(doc); }
bool WriteAlert(PagerAlert& alert, qv::ini::Document& doc) { return alert.Write(doc); }
bool WriteAlert(SnmpAlert& alert, qv::ini::Document& doc) { return alert.Write(doc); }

const AlertKindInfo& KindInfo(AlertKind kind) { return kKinds[static_cast<int>(kind)]; }

namespace {

// The files of one kind in folder (ending with '/'), in delivery order.
std::vector<QueueFileInfo> ListKindFiles(const std::string& folder, AlertKind kind) {
    const AlertKindInfo& info = KindInfo(kind);
    std::vector<QueueFileInfo> files;
    for (const FoundFile& f : ScanKind(folder, info.extension)) {
        QueueFileInfo file;
        file.kind = kind;
        file.path = folder + f.name;
        file.number = f.number;
        file.writtenNs = WrittenNs(file.path);
        file.retryCount = ReadRetryCount(file.path, info.retrySection);
        switch (kind) {
            case AlertKind::kAudio: file.valid = AudioAlert::IsValidFile(file.path); break;
            case AlertKind::kEmail: file.valid = EmailAlert::IsValidFile(file.path); break;
            case AlertKind::kPager: file.valid = PagerAlert::IsValidFile(file.path); break;
            case AlertKind::kSnmp: file.valid = SnmpAlert::IsValidFile(file.path); break;
        }
        files.push_back(std::move(file));
    }
    std::sort(files.begin(), files.end(), [](const QueueFileInfo& a, const QueueFileInfo& b) {
        return a.writtenNs != b.writtenNs ? a.writtenNs < b.writtenNs : a.number < b.number;
    });
    return files;
}

}  // namespace

std::vector<QueueFileInfo> ListQueueFiles(const std::string& folderIn) {
    const std::string folder = WithSlash(folderIn);
    std::vector<QueueFileInfo> all;
    for (AlertKind kind : {AlertKind::kAudio, AlertKind::kEmail, AlertKind::kPager, AlertKind::kSnmp}) {
        std::vector<QueueFileInfo> files = ListKindFiles(folder, kind);
        all.insert(all.end(), files.begin(), files.end());
    }
    return all;
}

AlertQueue::AlertQueue(AlertKind kind, std::string folder, Options options)
    : kind_(kind),
      info_(KindInfo(kind)),
      folder_(WithSlash(std::move(folder))),
      options_(std::move(options)),
      mutex_(options_.mutexName.empty() ? info_.mutexName : options_.mutexName.c_str()) {
    if (options_.pauseMs < 0) options_.pauseMs = info_.pauseMs;
    if (!options_.retryLimit) options_.retryLimit = [] { return 3; };
    if (!options_.alertsDisabled) options_.alertsDisabled = [] { return false; };
    if (!options_.clockMs)
        options_.clockMs = [] {
            using namespace std::chrono;
            return static_cast<int64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
        };
}

AlertQueue::~AlertQueue() { StopThread(); }

bool AlertQueue::Enqueue(const AudioAlert& alert) {
    if (kind_ != AlertKind::kAudio) return false;
    qv::ini::Document doc;
    return alert.Write(doc) && EnqueueDocument(doc);
}

bool AlertQueue::Enqueue(const EmailAlert& alert) {
    if (kind_ != AlertKind::kEmail) return false;
    qv::ini::Document doc;
    return alert.Write(doc) && EnqueueDocument(doc);
}

bool AlertQueue::Enqueue(const PagerAlert& alert) {
    if (kind_ != AlertKind::kPager) return false;
    PagerAlert copy(alert);  // the writer strips line breaks from the object
    qv::ini::Document doc;
    return copy.Write(doc) && EnqueueDocument(doc);
}

bool AlertQueue::Enqueue(const SnmpAlert& alert) {
    if (kind_ != AlertKind::kSnmp) return false;
    qv::ini::Document doc;
    return alert.Write(doc) && EnqueueDocument(doc);
}

bool AlertQueue::EnqueueDocument(const qv::ini::Document& doc) {
    if (!ServiceRunning.load(std::memory_order_acquire)) return false;
    // The file is named without replacing anything, so it is written also
    // when the mutex cannot be had: an accepted alert is never dropped.
    // The slow part, writing and flushing, runs outside the mutex; only the
    // naming is serialised.
    const std::string temporary = WriteTemporary(folder_, info_, doc);
    if (temporary.empty()) return false;
    const int locked = Lock();
    const bool written = Publish(folder_, info_, temporary, &nextHint_);
    if (locked == 1) Unlock();
    if (written) SyncFolder(folder_);
    return written;
}

template <typename A>
static std::unique_ptr<QueuedAlert> TestCopy(const A& alert) {
    auto copy = std::make_unique<QueuedAlertOf<A>>(alert);
    copy->alert().TestMode = true;
    return copy;
}

bool AlertQueue::SetTestAlert(const AudioAlert& alert) {
    return kind_ == AlertKind::kAudio && SetTest(TestCopy(alert));
}
bool AlertQueue::SetTestAlert(const EmailAlert& alert) {
    return kind_ == AlertKind::kEmail && SetTest(TestCopy(alert));
}
bool AlertQueue::SetTestAlert(const PagerAlert& alert) {
    return kind_ == AlertKind::kPager && SetTest(TestCopy(alert));
}
bool AlertQueue::SetTestAlert(const SnmpAlert& alert) {
    return kind_ == AlertKind::kSnmp && SetTest(TestCopy(alert));
}

bool AlertQueue::SetTest(std::unique_ptr<QueuedAlert> alert) {
    if (testPending_.load(std::memory_order_acquire)) return false;
    testAlert_ = std::move(alert);
    testPending_.store(true, std::memory_order_release);
    Wake();
    return true;
}

void AlertQueue::Clear() {
    clearRequest_.store(true, std::memory_order_release);
    const int locked = Lock();
    for (const FoundFile& f : ScanKind(folder_, info_.extension)) ::unlink((folder_ + f.name).c_str());
    SyncFolder(folder_);
    if (locked == 1) Unlock();
    Wake();
}

std::unique_ptr<QueuedAlert> AlertQueue::Load(const std::string& file) const {
    switch (kind_) {
        case AlertKind::kAudio: return LoadAs<AudioAlert>(file);
        case AlertKind::kEmail: return LoadAs<EmailAlert>(file);
        case AlertKind::kPager: return LoadAs<PagerAlert>(file);
        case AlertKind::kSnmp: return LoadAs<SnmpAlert>(file);
    }
    return nullptr;
}

void AlertQueue::Reload() {
    pending_.clear();
    size_t skipped = 0;
    std::vector<std::string> refused;
    const int64_t now = options_.clockMs();
    std::map<uint32_t, int64_t> waiting;
    for (const QueueFileInfo& file : ListKindFiles(folder_, kind_)) {
        // A retry copy waits until it is due.
        if (auto due = retryDue_.find(file.number); due != retryDue_.end() && due->second > now) {
            waiting.insert(*due);
            continue;
        }
        if (!file.valid) {
            ++skipped;
            refused.push_back(file.path);
            if (std::find(reported_.begin(), reported_.end(), file.path) == reported_.end())
                qvTrace("qvm_alrt: queue file %s is not a complete %s alert; it is kept and skipped",
                        file.path.c_str(), info_.word);
            continue;
        }
        // The oldest ones only: the rest wait for the next reload, so a
        // storm's backlog is not held in memory all at once.
        if (pending_.size() >= kMaxLoaded) continue;
        std::unique_ptr<QueuedAlert> alert = Load(file.path);
        alert->File = file.path;
        alert->Number = file.number;
        alert->WrittenNs = file.writtenNs;
        alert->RetryCount = file.retryCount;
        pending_.push_back(std::move(alert));
    }
    reported_ = std::move(refused);
    retryDue_ = std::move(waiting);
    skipped_.store(skipped, std::memory_order_release);
    pendingCount_.store(pending_.size(), std::memory_order_release);
}

std::string AlertQueue::NewFileName() const {
    return NameOf(folder_, NextNumber(ScanKind(folder_, info_.extension)), info_.extension);
}

void AlertQueue::DeleteTemporaries() {
    const std::string suffix = std::string(".") + info_.extension + ".tmp";
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.substr(0, TemporaryPrefix().size()) == TemporaryPrefix() && name.size() > suffix.size() &&
            name.substr(name.size() - suffix.size()) == suffix)
            names.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) ::unlink((folder_ + name).c_str());
}

void AlertQueue::StartThread(Deliverer deliver) {
    if (thread_.joinable() || !deliver) return;
    deliver_ = std::move(deliver);
    stop_.store(false, std::memory_order_release);
    lockFailed_ = false;
    ended_.store(false, std::memory_order_release);
    const int locked = Lock();
    // Writers hold the mutex from their temporary to its rename: what is
    // left now was left by a writer that died.
    if (locked == 1) DeleteTemporaries();
    Reload();
    if (locked == 1) Unlock();
    thread_ = std::thread([this] {
        Run();
        ended_.store(true, std::memory_order_release);
    });
}

void AlertQueue::StopThread() {
    {
        std::lock_guard<std::mutex> lock(waitLock_);
        stop_.store(true, std::memory_order_release);
        wake_.notify_all();
    }
    if (!thread_.joinable()) return;
    // A delivery may be sending a notice to a window of this thread: the
    // wait pumps it.
    qv::eventloop::EventLoop& loop = qv::eventloop::TheEventLoop();
    if (loop.OnLoopThread()) loop.PumpUntil([this] { return ended_.load(std::memory_order_acquire); }, -1);
    thread_.join();
}

void AlertQueue::Wake() {
    std::lock_guard<std::mutex> lock(waitLock_);
    woken_ = true;
    wake_.notify_all();
}

bool AlertQueue::Stopping() const {
    return stop_.load(std::memory_order_acquire) || !ServiceRunning.load(std::memory_order_acquire);
}

void AlertQueue::Pause(int ms) {
    std::unique_lock<std::mutex> lock(waitLock_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms),
                   [&] { return woken_ || stop_.load(std::memory_order_acquire); });
    woken_ = false;
}

int AlertQueue::Lock() {
    for (;;) {
        const uint32_t result = mutex_.Wait(static_cast<uint32_t>(std::max(options_.mutexStepMs, 1)));
        if (result == qv::sync::kWaitObject0) return 1;
        if (result == qv::sync::kWaitFailed) return -1;
        if (Stopping()) return 0;
    }
}

void AlertQueue::Run() {
    while (!Stopping()) {
        const bool test = testPending_.load(std::memory_order_acquire);
        const bool clear = clearRequest_.load(std::memory_order_acquire);
        if (options_.alertsDisabled() && !test && !clear) {
            Pause(options_.disabledMs);
            continue;
        }
        if (clear) {
            pending_.clear();
            retryDue_.clear();
            pendingCount_.store(0, std::memory_order_release);
            clearRequest_.store(false, std::memory_order_release);
            continue;
        }
        if (test) {
            deliver_(*testAlert_);
            testAlert_.reset();
            testPending_.store(false, std::memory_order_release);
            continue;
        }
        if (!pending_.empty()) {
            DeliverFirst();
            if (lockFailed_) break;
            Pause(options_.pauseMs);
            continue;
        }
        Pause(options_.idleMs);
        if (Stopping()) break;
        const int locked = Lock();
        if (locked < 0) {
            lockFailed_ = true;
        } else if (locked == 1) {
            Reload();
            Unlock();
        }
        if (lockFailed_) break;
    }
    if (lockFailed_ && !Stopping()) {
        const std::string text = std::string("The ") + info_.word + " alert queue cannot lock its folder (" +
                                 std::strerror(mutex_.error()) + "); its alerts wait in " + folder_;
        qvTrace("qvm_alrt: %s", text.c_str());
        if (options_.error) options_.error(text);
    }
}

int64_t AlertQueue::RetryDelayMs(uint32_t failed) const {
    const std::vector<int>& delays = options_.retryDelaysMs;
    if (delays.empty() || failed == 0) return 0;
    const size_t index = std::min<size_t>(failed - 1, delays.size() - 1);
    return std::max(delays[index], 0);
}

void AlertQueue::DeliverFirst() {
    std::unique_ptr<QueuedAlert> alert = std::move(pending_.front());
    pending_.erase(pending_.begin());
    pendingCount_.store(pending_.size(), std::memory_order_release);
    // A retry's wait counts from the start of the attempt that failed.
    const int64_t started = options_.clockMs();
    const bool delivered = deliver_(*alert);
    // The count of a file may be anything up to the largest: it saturates
    // there instead of wrapping to a fresh alert's 0.
    const uint32_t attempts = alert->RetryCount == UINT32_MAX ? UINT32_MAX : alert->RetryCount + 1;
    // Without the mutex (it cannot be made) the step is still safe: files
    // are named without replacing; the worker ends after it.
    const int locked = Lock();
    if (locked < 0) lockFailed_ = true;
    bool keep = false;
    // A cleared queue gets no retry copy: the clear request is read under the
    // mutex that the clear takes before it deletes.
    const bool cleared = clearRequest_.load(std::memory_order_acquire);
    const bool retry = !delivered && info_.retrySection && int64_t{attempts} < int64_t{options_.retryLimit()};
    if (retry && !cleared) {
        qv::ini::Document doc;
        if (alert->WriteTo(doc)) {
            doc.Set(info_.retrySection, kRetryKey, std::to_string(attempts));
            const std::string temporary = WriteTemporary(folder_, info_, doc);
            uint32_t number = 0;
            keep = temporary.empty() || !Publish(folder_, info_, temporary, &nextHint_, &number);
            // The copy is on disk before its original goes.
            if (!keep) {
                SyncFolder(folder_);
                retryDue_[number] = started + RetryDelayMs(attempts);
            }
        } else {
            keep = true;
        }
    } else if (!delivered && info_.retrySection && !cleared && options_.givenUp) {
        options_.givenUp(*alert, attempts);
    }
    // Without its retry copy the old file stays, to be tried again.
    if (!keep && !alert->File.empty()) {
        ::unlink(alert->File.c_str());
        SyncFolder(folder_);
    }
    if (locked == 1) Unlock();
}

}  // namespace qvm
