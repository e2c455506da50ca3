// AlertCartridge, the one main object of the cartridge: made when the library
// is attached to a suite folder and destroyed when it is detached. It finds
// and creates the cartridge's folders, writes the first-run settings, loads
// the IP protocol table, and holds the settings the alert side reads.
//
// Folders and files below the suite folder (created when missing, one level
// at a time; an existing one whose name differs only in case is used):
//   qvm_alrt/               the cartridge's folder
//   qvm_alrt/qvm_alrt.ini   settings; [General] on the first run:
//                           DefaultAlertWave=alarm.wav, AlertRetryCount=3,
//                           GenerateStartupAlerts=1, then the version keys
//   qvm_alrt/rivid.ini      the IP protocol table (read only)
//   qvm_alrt/datfiles/      monitor and alert profiles
//   qvm_alrt/queue/         alert queue files (queued audio alerts of an
//                           earlier run are deleted at start)
//   qvm_alrt/state/         reboot state files
// Paths are kept with '/' separators; folder texts end with '/'.
//
// The monitor profiles ("*.amp" of the data folder, loaded in the order of
// their numbers) are kept in Profiles, guarded by ListsLock: the host's
// changes take it exclusively, the engine's threads share it while they read
// the list. The objects are shared: a run-time record or a poll in progress
// keeps its profile alive after the profile left the list.
//
// One process-wide pointer (TheCartridge) gives every part of the cartridge
// access to it; it is null while the library is not attached.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "cartridge/engine/CartridgeIniFile.h"
#include "cartridge/engine/MonitorStatus.h"
#include "cartridge/engine/Sync.h"
#include "qvm/Cartridge.h"

namespace qv::ui {
class Window;
}

namespace qvm {

class AlertProfile;
class AlertQueue;
class MonitorProfile;

class AlertCartridge {
public:
    static constexpr int kCartridgeNumber = 4;
    static constexpr int kMajorVersion = 1;
    static constexpr int kMinorVersion = 2;

    AlertCartridge();
    ~AlertCartridge();
    AlertCartridge(const AlertCartridge&) = delete;
    AlertCartridge& operator=(const AlertCartridge&) = delete;

    // Sets the cartridge up in the suite folder the suite library names
    // (QVUI_GetLocalDirectory). False when no suite folder is set.
    bool Init();

    const std::string& GetInstallFolder() const { return installFolder_; }
    const std::string& GetCartridgeFolder() const { return cartridgeFolder_; }
    const std::string& GetDatFolder() const { return datFolder_; }
    const std::string& GetQueueFolder() const { return queueFolder_; }
    const std::string& GetStateFolder() const { return stateFolder_; }
    const std::string& GetIniPath() const { return iniPath_; }
    const std::string& GetHelpFile() const { return helpFile_; }
    CartridgeIniFile& IniFile() { return iniFile_; }

    static int GetCartridgeNumber() { return kCartridgeNumber; }
    // The versions written into every profile file.
    static int GetMajorVersion() { return kMajorVersion; }
    static int GetMinorVersion() { return kMinorVersion; }
    // The cartridge's description (string 37).
    static const char* GetDescription();

    // [General] AlertRetryCount (default 3) and GenerateStartupAlerts (default
    // on), read at start and set again by the option pages.
    std::atomic<int> AlertRetryCount{3};
    std::atomic<bool> GenerateStartupAlerts{true};
    // Set when this process runs the monitor.
    std::atomic<bool> IsMonitorProcess{false};

    // Guard the change notification state, and each call of the host's
    // profile-changed callback.
    CritSecLock NotifyStateLock;
    CritSecLock HostNotifyLock;
    // Set while the monitor runs in this process: the host hears of changed
    // profiles only then.
    std::atomic<bool> MonitorRunning{false};
    // Tells the host (callback 14) of every profile whose Changed flag is
    // set, or of every profile with all. A request while a pass runs makes
    // that pass repeat once over the whole list instead of running a second
    // one; callback calls never overlap.
    void NotifyProfilesChanged(bool all);

    // The run-time records of the profiles.
    MonitorStatusList StatusList;

    // Whether a monitor type can run on this machine (the services it needs
    // are there); a type that cannot is loaded disabled.
    static bool CanRunType(int32_t type);

    // Puts a new profile at the end of the list (the exports' records may
    // name it from then on).
    void AppendProfile(std::shared_ptr<MonitorProfile> profile);

    // --- Monitor profiles -------------------------------------------------
    mutable std::shared_mutex ListsLock;
    // Every monitor profile in load order, new ones at the end.
    std::vector<std::shared_ptr<MonitorProfile>> Profiles;

    // Fills Profiles from the data folder: every "*.amp" file (any case),
    // listed by full path and taken in the order of their numbers, four
    // digits or more (other names after them, by name). Objects that leave the list live on while
    // something else holds them.
    void LoadMonitorProfiles();
    // The first free name lert0000.amp .. lert9999.amp of the data folder (a
    // name taken in any case is not free), then lert10000.amp and on; false
    // when none is free.
    bool NewProfileFileName(std::string* path) const;
    // The host's enumeration: 1 with the profile after the one returned last
    // (the first when previous is null) written into record, or into a new
    // record the cartridge keeps (HostProfileRecords) when record is null;
    // 5 when the list is empty or exhausted.
    uint32_t FindProfile(const PROFILE* previous, PROFILE* record, PROFILE** out);
    // Removes the record's profile from the list, deletes its file and the
    // scheduler's events of it, and frees the record when the cartridge made
    // it. 1 (also for a record whose profile is unknown: nothing happens).
    uint32_t DeleteProfile(PROFILE* record);
    // The profile behind a record's Handle, or null when the handle is none
    // the cartridge knows (a stale or foreign record).
    std::shared_ptr<MonitorProfile> ProfileOf(const PROFILE* record) const;
    // The listed profile whose file is file (case and separators aside).
    std::shared_ptr<MonitorProfile> FindProfileByFile(const std::string& file) const;
    // Reads a profile file into an object outside the list and fills record
    // from it; the object lives until ReleaseOutsideProfile or the detach.
    void ReadOutsideProfile(const char* file, PROFILE* record);
    // Destroys such an object (the record that names it is the host's);
    // false when the object is not one of them.
    bool ReleaseOutsideProfile(const MonitorProfile* profile);
    size_t HostRecordCount() const;

    // --- The profile sheets (cartridge/dialogs/ProfileOperations.cpp) -------
    // Each runs its sheet modally through parent's Ui (null: the library's
    // own Ui) and answers 1 done or 3 cancelled. A profile file that cannot
    // be written shows a message and the sheet again; no file is ever
    // written over.
    //
    // The add wizard on a new profile (audio alert on); accepted, the
    // profile is written to the next free numbered file, listed, started
    // and returned in a new record (calloc'd, the host's). 3 with a null
    // *out when cancelled or when no profile file can be made ("No free
    // profile file name").
    uint32_t AddProfile(qv::ui::Window* parent, PROFILE** out);
    // The edit sheet on the record's profile (its run-time record claimed
    // meanwhile). Accepted: when host, type or port changed, "Flush History"
    // asks whether to give the profile a new ProfileID (the status log gets
    // an INIT LOGFILE entry for the old one); the file is rewritten and the
    // monitor takes the new settings. Cancelled: the profile is read again
    // from its file. The record is filled again and returned; always 1.
    uint32_t EditProfile(qv::ui::Window* parent, PROFILE* record, PROFILE** out);
    // The edit sheet on a copy of the record's profile ("Copy of ..." with a
    // new ProfileID); accepted, as AddProfile; cancelled, nothing is written
    // and 3 is returned.
    uint32_t CopyProfile(qv::ui::Window* parent, PROFILE* record, PROFILE** out);
    // The option sheet, shown modally through parent's Ui; the caption
    // "Alerting &&\nMonitoring", the name "Alerting and Monitoring", bitmap
    // 109 and its size are written into what is given. Answers null (the
    // sheet is closed when this returns; its pages store their settings).
    void* CreateOptionDialog(qv::ui::Window* parent, void** bitmap, int* rect, char* caption, char* name);
    // Set by AddProfile when the suite's mail settings ([eMail] of
    // quorvane.ini) are missing or still the placeholders; the e-mail alert
    // pages read it.
    bool EmailSettingsPending = false;

    // --- Named alert profiles (guarded by ListsLock too) -------------------
    // Type "EMAIL" and "PAGER" exactly; other types are in neither list.
    std::vector<std::shared_ptr<AlertProfile>> EmailProfiles;
    std::vector<std::shared_ptr<AlertProfile>> PagerProfiles;

    // Fills both lists from the "*.rap" files of the data folder, in the
    // order of their numbers.
    void LoadAlertProfiles();
    // The first free name lert0000.rap .. lert9999.rap; false when all are
    // taken.
    bool NewAlertProfileFileName(std::string* path) const;
    // Puts a new alert profile into the list of its type.
    void AddAlertProfile(std::shared_ptr<AlertProfile> profile);
    // Removes a named alert profile: its file name leaves the lists of every
    // monitor profile that names it (each changed profile is written), its
    // file is deleted and it leaves its list. The lists are changed in place:
    // the monitor profiles, their records and the host's records stay the
    // same objects. False for a profile in neither list.
    bool RemoveAlertProfile(AlertProfile* profile);

    // --- Alert queues (cartridge/alerts/AlertQueue.h) -----------------------
    // Made by the first service start in the queue folder, in the order
    // e-mail, audio, pager, SNMP, and kept until the cartridge goes; null
    // before.
    void CreateAlertQueues();
    AlertQueue* GetAudioQueue() const { return audioQueue_.get(); }
    AlertQueue* GetEmailQueue() const { return emailQueue_.get(); }
    AlertQueue* GetPagerQueue() const { return pagerQueue_.get(); }
    AlertQueue* GetSnmpQueue() const { return snmpQueue_.get(); }

    // --- Alert windows (cartridge/dialogs/) ---------------------------------
    // Makes the Alert Errors and status list windows, modeless and hidden,
    // on the user-interface thread (once; later calls keep them), and clears
    // the test status window. DestroyAlertWindows destroys whichever exist;
    // the cartridge's destruction does it too.
    void CreateAlertWindows();
    void DestroyAlertWindows();

private:
    std::unique_ptr<AlertQueue> emailQueue_;
    std::unique_ptr<AlertQueue> audioQueue_;
    std::unique_ptr<AlertQueue> pagerQueue_;
    std::unique_ptr<AlertQueue> snmpQueue_;

    // One notification pass over the profiles.
    void NotifyPass(bool all);
    bool notifyRunning_ = false;
    bool notifyPending_ = false;

    void Index(const MonitorProfile* profile) { known_.insert(profile); }

    size_t findCursor_ = static_cast<size_t>(-1);
    // Records made by FindProfile, newest first; freed with their profile or
    // when the library is detached.
    std::list<std::unique_ptr<PROFILE>> hostRecords_;
    // Profiles read for records outside the list (QVM_GetData code 6).
    std::vector<std::shared_ptr<MonitorProfile>> outside_;
    // Every profile object a record may name.
    std::unordered_set<const MonitorProfile*> known_;

    std::string installFolder_;
    std::string cartridgeFolder_;
    std::string datFolder_;
    std::string queueFolder_;
    std::string stateFolder_;
    std::string iniPath_;
    std::string helpFile_;
    CartridgeIniFile iniFile_;
};

// The attached cartridge, or null.
AlertCartridge* TheCartridge();
// Installs (or, with null, destroys) the process-wide cartridge.
void SetTheCartridge(std::unique_ptr<AlertCartridge> cartridge);

// Takes the first free numbered name "lertNNNN.<extension>" of folder by
// creating it (empty) exclusively, so that no existing file is ever written
// over, also when another process takes names at the same time. False when
// all 10000 are taken; with pastLimit (monitor profiles) the numbers go on
// past 9999 (lert10000 and up).
bool ClaimNumberedFile(const std::string& folder, const char* extension, std::string* path, bool pastLimit = false);

// The folder "name" below parent (which ends with '/'): an existing entry
// whose name differs only in case is used, otherwise the folder is created.
// The path returned ends with '/'. A failure to create it is not reported.
std::string EnsureFolder(const std::string& parent, const std::string& name);

}  // namespace qvm
