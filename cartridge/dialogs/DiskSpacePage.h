// The Disk Space page (dialog 17001), monitor type 0: the volume to watch,
// the free space below which it is down, the login for a share, with the
// Monitor Timing controls.
//
// Controls: group 9070 "Disk Space Monitor"; "Logical &Drive" with the combo
// box with edit 1118 (80 characters; the list offers this machine's mount
// points, MountPoints.h) -> HostName; "&Free Space" with the edit 1021 (5
// digits) and the spin 1123 (1 to 100000), "Megabytes" -> PortID (default
// 50); group "Login for UNC Devices (optional)" with "&Username" 1149 and
// the edit 1099 -> UserName, "&Password" 1073 and the password edit 1008 ->
// Password (stored enciphered).
#pragma once

#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

inline constexpr int kDiskSpaceDialog = 17001;
inline constexpr int kDriveCombo = 1118;
inline constexpr int kFreeSpaceEdit = 1021;
inline constexpr int kFreeSpaceSpin = 1123;
inline constexpr int kShareUserEdit = 1099;
inline constexpr int kSharePasswordEdit = 1008;
inline constexpr int kDefaultFreeSpace = 50;
inline constexpr int kMaxFreeSpace = 100000;

void DiskSpacePageDlgProc(qv::ui::Dialog& page);

// A drive entry as it is stored: a share path (starting with two
// backslashes) ends with a backslash, any other path with "/"; an empty
// entry stays empty.
std::string WithTrailingSeparator(std::string drive);

// HostName from 1118 with its trailing separator, UserName, Password,
// PortID from 1021 (0 for an empty or non-numeric text), the timing.
void SaveDiskSpacePage(qv::ui::Dialog& page, MonitorProfile& profile);
// Checks an empty drive ("You must enter a valid drive letter or UNC path."
// on 1118), a free space outside 1 to 100000 ("You must enter a valid free
// space (1 - 100000 MB)." on 1021), then the timing.
bool ValidateDiskSpacePage(qv::ui::Dialog& window, MonitorProfile& profile);

}  // namespace qvm
