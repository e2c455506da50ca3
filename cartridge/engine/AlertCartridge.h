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
// One process-wide pointer (TheCartridge) gives every part of the cartridge
// access to it; it is null while the library is not attached.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "cartridge/engine/CartridgeIniFile.h"
#include "cartridge/engine/Sync.h"

namespace qvm {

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

private:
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

// The folder "name" below parent (which ends with '/'): an existing entry
// whose name differs only in case is used, otherwise the folder is created.
// The path returned ends with '/'. A failure to create it is not reported.
std::string EnsureFolder(const std::string& parent, const std::string& name);

}  // namespace qvm
