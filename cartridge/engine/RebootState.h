// The state files of a recovery reboot. Before this computer reboots for a
// recovery action, every profile's engine state goes into a small file of
// the state folder "qvm_alrt/state", "lert%04.4d.msf" (lert0000, lert0001,
// ...; past lert9999 the numbers go on with more digits, so every profile
// gets its file), six lines each ended by a line feed:
//
//   [MonitorState]
//   ProfileID=%Lu
//   LastState=%Lu
//   LastPollState=%Lu
//   LastRecoveryAction=%Lu            (3 for a stage outside 0 to 2)
//   LastRecoveryActionAttempt=%Lu
//
// and [General] RecoveryReboot=1 goes into qvm_alrt.ini. The next monitor run
// reads every "*.msf" file of the folder (by its full path: the current
// folder is never changed) when RecoveryReboot was above 0, and deletes each
// one after reading it; without that flag the files are neither read nor
// deleted. A reboot that is refused deletes the files it wrote, writes
// RecoveryReboot=0 again and logs the refusal in a RECOVERY entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cartridge/engine/MonitorStatus.h"

namespace qvm {

// The state folder of the cartridge ("<suite>/qvm_alrt/state/").
std::string StateFolder();

// The first free name in folder, from lert0000.msf on; false only when
// the folder cannot be read.
bool NewStateFileName(const std::string& folder, std::string* path);

// Writes the state of every record, rewrites each profile, then reboots this
// computer. profileId names the profile whose action asked (for the entry of
// a refusal; 0: none). False when the reboot was refused (the files and the
// flag are undone).
bool SaveStateAndReboot(uint32_t profileId = 0);

// Reads and deletes the state files of folder (files that are not INI files
// read as the defaults). The records are in the order found.
std::vector<MonitorStateRecord> TakeStateFiles(const std::string& folder);

}  // namespace qvm
