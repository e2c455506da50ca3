/*
 * Sets up the cartridge's folders and settings, loads monitor and alert profiles from numbered
 * files, and keeps the lists that the host's calls and the engine's threads share. Init must run
 * first, because it fills in the folder paths that loading, naming and the queues build on. Host
 * calls name a profile by the raw pointer in a record's Handle, which is looked up in known_ under
 * ListsLock before it is used as an object. Whatever adds a monitor profile to a list or drops one
 * therefore has to update known_ under the same exclusive lock. Slow or outward work, such as
 * reading profiles and telling the host of changes, is mostly done with the list unlocked, on
 * shared pointers that keep the objects alive.
 */
#include "cartridge/engine/AlertCartridge.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/alerts/EmailAlert.h"
#include "cartridge/alerts/PagerAlert.h"
#include "cartridge/alerts/SnmpAlert.h"
#include "cartridge/engine/AlertProfile.h"
#include "cartridge/engine/CartridgeStrings.h"
#include "cartridge/engine/EngineClock.h"
#include "cartridge/engine/HostCallbacks.h"
#include "cartridge/engine/IniValues.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/ProtocolTable.h"
#include "cartridge/engine/StatusLogEntries.h"
#include "platform/features/Features.h"
#include "platform/fs/Path.h"
#include "platform/ini/IniDocument.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"
#include "platform/trace/Trace.h"

namespace qvm {
namespace {

std::unique_ptr<AlertCartridge> g_cartridge;

// Numbers read from file names have at most this many digits.
constexpr int kMaxNumberDigits = 8;
// The largest value that kMaxNumberDigits digits can spell, so the two constants must change
// together. One more than this is the sort key of files without a number.
constexpr int kMaxNumber = 99999999;

using qv::text::EndsWithNoCase;

// Deletes the files of folder whose names end with suffix (any case).
void DeleteFilesEndingWith(const std::string& folder, const char* suffix) {
    // The folder text must end with '/', since entry names are appended to it directly. A folder
    // that cannot be opened is passed over silently, and a file that cannot be deleted does not
    // stop the rest.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || !EndsWithNoCase(entry->d_name, suffix)) continue;
        std::string path = folder + entry->d_name;
        if (::unlink(path.c_str()) != 0) qvTrace("qvm_alrt: cannot delete %s", path.c_str());
    }
    ::closedir(dir);
}

// The number of "lertNNNN.<extension>" (any case; four digits or more, as
// profiles numbered past 9999 have), or -1 for another name.
int LertNumber(const char* name, const char* extension) {
    if (::strncasecmp(name, "lert", 4) != 0) return -1;
    long number = 0;
    int i = 4;
    for (; name[i] >= '0' && name[i] <= '9'; ++i) {
        // Eight digits fill indexes 4 to 11, so a ninth digit at index 12 rejects the name. This
        // keeps the number within an int.
        if (i >= 4 + kMaxNumberDigits) return -1;
        number = number * 10 + (name[i] - '0');
    }
    // Stopping before index 8 means fewer than four digits. "lert0012.amp" stops at 8 and gives
    // 12, while "lert012.amp" stops at 7 and gives -1.
    if (i < 8 || name[i] != '.' || ::strcasecmp(name + i + 1, extension) != 0) return -1;
    return static_cast<int>(number);
}
// The names of folder's files ending with "." + extension (any case), in the
// order of their numbers, other names after them by name.
std::vector<std::string> ListNumbered(const std::string& folder, const char* extension) {
    struct Entry {
        int number;
        std::string name;
    };
    std::vector<Entry> entries;
    std::string suffix = std::string(".") + extension;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return {};
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || !EndsWithNoCase(entry->d_name, suffix.c_str())) continue;
        int number = LertNumber(entry->d_name, extension);
        // Names without a number get the key 100000000, above every number LertNumber can return,
        // which puts them last.
        entries.push_back(Entry{number < 0 ? kMaxNumber + 1 : number, entry->d_name});
    }
    ::closedir(dir);
    // Two names can share a number, as lert0012 and lert00012 do. The comparison by name then
    // keeps the load order the same from run to run, whatever order readdir gives.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.number != b.number ? a.number < b.number : a.name < b.name;
    });
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (auto& entry : entries) names.push_back(std::move(entry.name));
    return names;
}

// The first "lertNNNN.<extension>" of folder that no file takes (in any
// case): 0000 to 9999, and with pastLimit 10000 and on; "" when none is
// free.
std::string FirstFreeName(const std::string& folder, const char* extension, bool pastLimit) {
    // Indexed by file number. It starts with the four-digit range and grows only when pastLimit is
    // set and a higher number turns up.
    std::vector<bool> taken(10000, false);
    DIR* dir = ::opendir(folder.c_str());
    if (dir) {
        while (dirent* entry = ::readdir(dir)) {
            int number = LertNumber(entry->d_name, extension);
            // Without pastLimit the higher numbers can never be handed out, so they need no place
            // in the table.
            if (number < 0 || (number >= 10000 && !pastLimit)) continue;
            if (static_cast<size_t>(number) >= taken.size()) taken.resize(static_cast<size_t>(number) + 1, false);
            taken[static_cast<size_t>(number)] = true;
        }
        ::closedir(dir);
    }
    const int last = pastLimit ? kMaxNumber : 9999;
    for (int n = 0; n <= last; ++n) {
        // A number beyond the table was not seen in the folder and is therefore free. With 0, 1
        // and 3 taken the result is lert0002; with 0 to 9999 all taken and pastLimit set, n
        // reaches 10000, past the table's end, and gives lert10000.
        if (static_cast<size_t>(n) < taken.size() && taken[static_cast<size_t>(n)]) continue;
        char name[32];
        std::snprintf(name, sizeof name, "lert%04d.%s", n, extension);
        return folder + name;
    }
    return {};
}

}  // namespace

bool ClaimNumberedFile(const std::string& folder, const char* extension, std::string* path, bool pastLimit) {
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    // Another process may take the name found free before it is created.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The folder is scanned again on each attempt, so a name lost to another process shows up
        // as taken and the next free one is tried.
        std::string name = FirstFreeName(base, extension, pastLimit);
        if (name.empty()) return false;
        // O_EXCL makes the check and the creation one step: the call fails with EEXIST when the
        // name already exists. Without it, two processes could both take the same file.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            if (path) *path = name;
            return true;
        }
        // Only a lost race is worth another attempt. Errors such as a missing folder or no
        // permission would recur, so they end the search at once.
        if (errno != EEXIST) return false;
    }
    return false;
}

std::string EnsureFolder(const std::string& parent, const std::string& name) {
    std::string path = qv::fs::ResolvePath(parent + name);
    struct stat st;
    // mkdir makes a single level, so the parent has to exist already; Init creates the cartridge's
    // folder before the ones inside it.
    if (::stat(path.c_str(), &st) != 0) ::mkdir(path.c_str(), 0755);
    if (path.back() != '/') path += '/';
    return path;
}

AlertCartridge::AlertCartridge() = default;

void AlertCartridge::CreateAlertQueues() {
    // The e-mail queue stands for all four, as they are made together below. Later calls change
    // nothing.
    if (emailQueue_) return;
    AlertQueue::Options options;
    // The callbacks read the atomics each time they are called, so a setting changed later takes
    // effect without making the queues again. They hold this, so the queues must not outlive the
    // cartridge.
    options.retryLimit = [this] { return AlertRetryCount.load(); };
    options.alertsDisabled = [this] { return StatusList.DisableAlertModule.load(); };
    // A queue that cannot lock its folder says so in the Alert Errors window.
    options.error = [](const std::string& text) {
        StatusNotice notice;
        notice.Set(StatusNotice::kError, WM_ALERT_EMAIL_STATUS, "");
        QVUI_BufCopy(notice.text, text.c_str(), sizeof notice.text);
        SendAlertNotice(AlertWindow::kAlertErrors, notice);
    };
    // An alert given up after its last attempt is written to the status log.
    options.givenUp = [](QueuedAlert& alert, uint32_t attempts) {
        const char* type = nullptr;
        const char* word = nullptr;
        std::string profile;
        if (const EmailAlert* mail = alert.As<EmailAlert>()) {
            type = "EMAIL";
            word = "Email";
            profile = mail->ProfileName;
        } else if (const PagerAlert* pager = alert.As<PagerAlert>()) {
            type = "PAGER";
            word = "Pager";
            profile = pager->ProfileName;
        } else if (const SnmpAlert* trap = alert.As<SnmpAlert>()) {
            type = "SNMP";
            word = "SNMP trap";
            profile = trap->ProfileName;
        } else {
            // Any other kind of alert, audio included, is given up without a status log entry.
            return;
        }
        const std::string text = std::string(word) + " alert given up after " + std::to_string(attempts) +
                                 (attempts == 1 ? " attempt" : " attempts");
        const std::string path = StatusLogPath();
        // With no log path the write is not tried, and the text goes to the trace instead, as it
        // does when the write fails.
        if (path.empty() || !AlertErrorEntry(type, profile, text).Write(path))
            qvTrace("qvm_alrt: cannot write to the status log: %s", text.c_str());
    };
    emailQueue_ = std::make_unique<AlertQueue>(AlertKind::kEmail, queueFolder_, options);
    audioQueue_ = std::make_unique<AlertQueue>(AlertKind::kAudio, queueFolder_, options);
    pagerQueue_ = std::make_unique<AlertQueue>(AlertKind::kPager, queueFolder_, options);
    snmpQueue_ = std::make_unique<AlertQueue>(AlertKind::kSnmp, queueFolder_, options);
}

AlertCartridge::~AlertCartridge() {
    // The queue workers end before what they read goes.
    emailQueue_.reset();
    audioQueue_.reset();
    pagerQueue_.reset();
    snmpQueue_.reset();
    DestroyAlertWindows();
    // The lock is a local of the destructor's body, so it is released before the members,
    // ListsLock among them, are destroyed. Profiles still held elsewhere live on after the lists
    // are cleared.
    std::unique_lock lock(ListsLock);
    hostRecords_.clear();
    outside_.clear();
    Profiles.clear();
    EmailProfiles.clear();
    PagerProfiles.clear();
    known_.clear();
}

const char* AlertCartridge::GetDescription() { return CartridgeString(kStrDescription); }

bool AlertCartridge::Init() {
    char folder[QVUI_MAX_PATH];
    QVUI_GetLocalDirectory(nullptr, folder);
    if (!folder[0]) return false;
    installFolder_ = folder;

    cartridgeFolder_ = EnsureFolder(installFolder_, "qvm_alrt");
    iniPath_ = qv::fs::ResolvePath(cartridgeFolder_ + "qvm_alrt.ini");
    // The defaults are written only when the file is missing, so settings the user has changed
    // survive a restart.
    if (!qv::fs::Exists(iniPath_)) {
        qv::ini::Update(iniPath_, [](qv::ini::Document& doc) {
            SetText(doc, "General", "DefaultAlertWave", "alarm.wav");
            SetUInt(doc, "General", "AlertRetryCount", 3);
            SetUInt(doc, "General", "GenerateStartupAlerts", 1);
            return true;
        });
    }
    iniFile_.Open(iniPath_);

    LoadProtocolTable(qv::fs::ResolvePath(cartridgeFolder_ + "rivid.ini"));

    // Both loaders below read datFolder_, so it has to be set before they run.
    datFolder_ = EnsureFolder(cartridgeFolder_, "datfiles");
    LoadAlertProfiles();
    LoadMonitorProfiles();
    {
        std::unique_lock lock(ListsLock);
        for (const auto& profile : Profiles) {
            MonitorSettings* settings = profile->GetSettings();
            settings->ResetBaseline = true;
            // Kept in the list, but not polled; stored when next written.
            if (!settings->Disabled && !CanRunType(settings->MonitorType)) settings->Disabled = true;
        }
    }

    queueFolder_ = EnsureFolder(cartridgeFolder_, "queue");
    stateFolder_ = EnsureFolder(cartridgeFolder_, "state");
    helpFile_ = installFolder_ + "help/english/qvm_alrt.hlp";

    DeleteFilesEndingWith(queueFolder_, ".aap");

    qv::ini::Document ini;
    qv::ini::LoadFile(iniPath_, &ini);
    // The fallbacks here match the first-run values, so a key removed from the file behaves as on
    // a new installation. Any nonzero GenerateStartupAlerts counts as on.
    AlertRetryCount = GetInt(ini, "General", "AlertRetryCount", 3);
    GenerateStartupAlerts = GetInt(ini, "General", "GenerateStartupAlerts", 1) != 0;
    IsMonitorProcess = false;
    return true;
}

bool AlertCartridge::CanRunType(int32_t type) {
    switch (type) {
        case kNtEvent: return qv::features::EventLogAvailable();
        case kNtService: return qv::features::ServiceManagerAvailable();
        case kNtPerfMon: return qv::features::PerfDataAvailable();
        case kOdbc: return qv::features::OdbcAvailable();
        case kSnmpGet:
        case kSnmpTrap: return qv::features::SnmpAvailable();
        // Types not named above need no optional service, so Init does not disable them on this
        // account.
        default: return true;
    }
}

void AlertCartridge::LoadMonitorProfiles() {
    // Read outside the lock: only the list's replacement needs it.
    std::vector<std::shared_ptr<MonitorProfile>> loaded;
    for (const std::string& name : ListNumbered(datFolder_, "amp"))
        loaded.push_back(std::make_shared<MonitorProfile>(datFolder_ + name));
    std::unique_lock lock(ListsLock);
    // Only the listed profiles leave known_. Objects in outside_ stay known, so records that name
    // them keep working across a reload.
    for (const auto& profile : Profiles) known_.erase(profile.get());
    Profiles = std::move(loaded);
    for (const auto& profile : Profiles) Index(profile.get());
    // The largest size_t value means that no enumeration is under way. FindProfile then answers 5
    // until it is called with a null previous.
    findCursor_ = static_cast<size_t>(-1);
}

void AlertCartridge::AppendProfile(std::shared_ptr<MonitorProfile> profile) {
    std::unique_lock lock(ListsLock);
    // Must come before the push_back, which moves the pointer out and leaves profile empty.
    Index(profile.get());
    Profiles.push_back(std::move(profile));
}

bool AlertCartridge::NewProfileFileName(std::string* path) const {
    // Only looks for a name and creates nothing, so another process can still take it;
    // ClaimNumberedFile is what reserves one. On failure path receives an empty string.
    std::string name = FirstFreeName(datFolder_, "amp", true);
    if (path) *path = name;
    return !name.empty();
}

uint32_t AlertCartridge::FindProfile(const PROFILE* previous, PROFILE* record, PROFILE** out) {
    std::unique_lock lock(ListsLock);
    if (out) *out = nullptr;
    if (Profiles.empty()) return 5;
    if (previous) {
        // previous only says "go on"; the position is findCursor_, which all callers share. With
        // three profiles the calls return indexes 0, 1 and 2, then 5. The cursor stays at 2, so
        // further calls also answer 5 until a null previous starts again.
        if (findCursor_ >= Profiles.size() || findCursor_ + 1 == Profiles.size()) return 5;
        ++findCursor_;
    } else {
        findCursor_ = 0;
    }
    if (!record) {
        // The cartridge owns this record, and the host gets only a pointer to it. It stays valid
        // until DeleteProfile is called with it or the cartridge is destroyed.
        hostRecords_.push_front(std::make_unique<PROFILE>());
        record = hostRecords_.front().get();
        std::memset(record, 0, sizeof *record);
    }
    MonitorProfile& profile = *Profiles[findCursor_];
    profile.FillHostRecord(record);
    profile.SetHostRecord(record);
    profile.GetAlertConfig()->SetProfileName(profile.Description.c_str());
    if (out) *out = record;
    return 1;
}

void AlertCartridge::NotifyProfilesChanged(bool all) {
    {
        std::lock_guard<CritSecLock> state(NotifyStateLock);
        // A pass is running, perhaps on another thread, so the request is only noted and this call
        // returns without waiting. Several requests during one pass merge into one repeat. With
        // the monitor stopped, the request is dropped.
        if (notifyRunning_) {
            notifyPending_ = MonitorRunning.load();
            return;
        }
        notifyRunning_ = true;
        notifyPending_ = false;
    }
    for (;;) {
        NotifyPass(all);
        // Testing for a pending request and clearing notifyRunning_ happen under one hold of the
        // lock. A new request thus either is seen here or finds no pass running and starts its
        // own; none falls in between. The guard ends with each turn of the loop, so the lock is
        // free during NotifyPass.
        std::lock_guard<CritSecLock> state(NotifyStateLock);
        if (notifyPending_ && MonitorRunning) {
            notifyPending_ = false;
            all = true;  // the repeat goes over the whole list
            continue;
        }
        notifyPending_ = false;
        notifyRunning_ = false;
        return;
    }
}

void AlertCartridge::NotifyPass(bool all) {
    // Read once, so every profile told in this pass carries the same NotifiedTick.
    const uint64_t tick = TheClock().TickMs();
    // Only the profiles to be told are held (a pass usually finds a few of
    // many); the host is called with the list unlocked.
    std::vector<std::shared_ptr<MonitorProfile>> profiles;
    {
        std::shared_lock lock(ListsLock);
        if (all) {
            profiles = Profiles;
        } else {
            for (const auto& profile : Profiles)
                if (profile->Changed.load(std::memory_order_relaxed)) profiles.push_back(profile);
        }
    }
    for (const auto& profile : profiles) {
        // When the monitor stops in the middle of a pass, the remaining profiles keep their
        // Changed flags for a later one.
        if (!MonitorRunning) break;
        // The flag is tested again because it was first read before the list was unlocked.
        if (!profile->Changed && !all) continue;
        {
            std::lock_guard<CritSecLock> call(HostNotifyLock);
            TheHostCallbacks().ProfileChanged(profile.get());
        }
        profile->Changed = false;
        profile->NotifiedTick = tick;
    }
}

uint32_t AlertCartridge::DeleteProfile(PROFILE* record) {
    std::shared_ptr<MonitorProfile> profile;
    {
        std::unique_lock lock(ListsLock);
        // The handle is compared as a plain address and not followed, so one left from a deleted
        // profile is simply not found.
        if (!record || !known_.count(static_cast<const MonitorProfile*>(record->Handle))) return 1;
        auto it = std::find_if(Profiles.begin(), Profiles.end(),
                               [&](const auto& p) { return p.get() == record->Handle; });
        // A profile read by ReadOutsideProfile is known but not listed. It is skipped here, so
        // neither its object nor its file is touched.
        if (it != Profiles.end()) {
            profile = *it;
            Profiles.erase(it);
            known_.erase(profile.get());
            // Erasing shifts the later indexes, so an enumeration under way ends and the host has
            // to start again from the first profile.
            findCursor_ = static_cast<size_t>(-1);
        }
        // Frees the record if FindProfile made it, after which the caller's pointer is no longer
        // valid. A record of the host's own matches nothing and is left alone.
        hostRecords_.remove_if([&](const auto& kept) { return kept.get() == record; });
    }
    // The local shared pointer keeps the object alive for this work, which is done after the list
    // is unlocked so that readers do not wait for the disk.
    if (profile) {
        profile->DeleteFile();
        StatusList.Remove(profile.get());
    }
    return 1;
}

std::shared_ptr<MonitorProfile> AlertCartridge::ProfileOf(const PROFILE* record) const {
    if (!record) return nullptr;
    std::shared_lock lock(ListsLock);
    auto* profile = static_cast<const MonitorProfile*>(record->Handle);
    if (!known_.count(profile)) return nullptr;
    // An object in known_ still has an owner, because entries are removed under the exclusive lock
    // before the lists let go of it. The shared pointer returned then keeps it alive once the lock
    // is released.
    return const_cast<MonitorProfile*>(profile)->shared_from_this();
}

std::shared_ptr<MonitorProfile> AlertCartridge::FindProfileByFile(const std::string& file) const {
    std::shared_lock lock(ListsLock);
    for (const auto& profile : Profiles)
        if (QVUI_stricmpf(profile->FileName.c_str(), file.c_str()) == 0) return profile;
    return nullptr;
}

void AlertCartridge::ReadOutsideProfile(const char* file, PROFILE* record) {
    auto profile = std::make_shared<MonitorProfile>(file ? file : "");
    profile->FillHostRecord(record);
    std::unique_lock lock(ListsLock);
    // Being in outside_ but not in Profiles keeps the object out of enumeration and change
    // notification, while Index lets ProfileOf accept a record that names it.
    outside_.push_back(profile);
    Index(profile.get());
}

bool AlertCartridge::ReleaseOutsideProfile(const MonitorProfile* profile) {
    std::unique_lock lock(ListsLock);
    auto it = std::find_if(outside_.begin(), outside_.end(), [&](const auto& p) { return p.get() == profile; });
    if (it == outside_.end()) return false;
    // Goes before the erase below, which may destroy the object and would leave a dead address in
    // known_. The pointer passed in is only compared, so an unknown one just gives false.
    known_.erase(profile);
    outside_.erase(it);
    return true;
}

void AlertCartridge::LoadAlertProfiles() {
    std::vector<std::shared_ptr<AlertProfile>> email, pager;
    for (const std::string& name : ListNumbered(datFolder_, "rap")) {
        auto profile = std::make_shared<AlertProfile>(datFolder_ + name);
        // The comparison is exact, so a file whose type is "email" lands in neither list. The file
        // itself stays in the folder.
        if (profile->Type == "EMAIL") {
            email.push_back(std::move(profile));
        } else if (profile->Type == "PAGER") {
            pager.push_back(std::move(profile));
        }
    }
    std::unique_lock lock(ListsLock);
    EmailProfiles = std::move(email);
    PagerProfiles = std::move(pager);
}

bool AlertCartridge::NewAlertProfileFileName(std::string* path) const {
    std::string name = FirstFreeName(datFolder_, "rap", false);
    if (path) *path = name;
    return !name.empty();
}

void AlertCartridge::AddAlertProfile(std::shared_ptr<AlertProfile> profile) {
    if (!profile) return;
    std::unique_lock lock(ListsLock);
    if (profile->Type == "EMAIL") EmailProfiles.push_back(std::move(profile));
    else if (profile->Type == "PAGER") PagerProfiles.push_back(std::move(profile));
}

bool AlertCartridge::RemoveAlertProfile(AlertProfile* profile) {
    if (!profile) return false;
    std::vector<std::shared_ptr<MonitorProfile>> changed;
    {
        std::unique_lock lock(ListsLock);
        // The type is read before the profile is looked up, so the caller must pass a live object.
        // Anything but "PAGER" is searched for in the e-mail list.
        bool pager = profile->Type == "PAGER";
        auto& kept = pager ? PagerProfiles : EmailProfiles;
        auto it = std::find_if(kept.begin(), kept.end(), [&](const auto& p) { return p.get() == profile; });
        if (it == kept.end()) return false;
        // The list may hold the last reference, and the file name is still needed below, so the
        // object is kept until the end of the block.
        std::shared_ptr<AlertProfile> held = *it;
        kept.erase(it);
        for (const auto& monitor : Profiles) {
            TextList& list = pager ? monitor->AlertPagerList : monitor->AlertEmailList;
            // Takes out every occurrence, not just the first: removing A from A, B, A leaves B. A
            // monitor profile that does not name the file is not written again.
            auto end = std::remove(list.begin(), list.end(), held->FileName);
            if (end == list.end()) continue;
            list.erase(end, list.end());
            changed.push_back(monitor);
        }
        // The monitor profiles are written before the alert profile's file is deleted, so a stop
        // in between leaves an unused file rather than references to a missing one. A failed write
        // is traced and the removal goes on.
        for (const auto& monitor : changed)
            if (!monitor->Write()) qvTrace("qvm_alrt: cannot write %s", monitor->FileName.c_str());
        held->DeleteFile();
    }
    return true;
}

size_t AlertCartridge::HostRecordCount() const {
    std::shared_lock lock(ListsLock);
    return hostRecords_.size();
}

AlertCartridge* TheCartridge() { return g_cartridge.get(); }

// unique_ptr stores the new pointer before it deletes the old object. While the old cartridge's
// destructor runs, TheCartridge() already returns the new value, which is null on a detach, so
// code called from there must not count on it. Pointers obtained earlier end with the old object.
void SetTheCartridge(std::unique_ptr<AlertCartridge> cartridge) { g_cartridge = std::move(cartridge); }

}  // namespace qvm
