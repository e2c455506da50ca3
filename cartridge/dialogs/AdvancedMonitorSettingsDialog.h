// The Advanced Monitor Settings dialog (dialog 31034), opened by the General
// page's "&Advanced" on the profile under edit: the other profiles that
// must be up before this one is polled (its dependencies, a checked list of
// the cartridge's profiles by description), its week schedule (Edit
// Schedule), its Disabled flag, and "&Flush Log File", which gives the
// profile a new ProfileID so that its reports start afresh.
//
// Controls: "Monitor Dependency" 9070 with the text 9080 and the list view
// 1275 (one column "Monitor Profiles", a check box per row; its pop-up menu
// has "Select &All" 40001, "Select &None" 40002 and "&Invert All" 40003);
// "Advanced Scheduling" 9071 with the text 9081 and "Edit &Schedule" 1171;
// "Profile Settings" 1063 with "Disable &Profile" 1017 and "&Flush Log
// File" 1153; the notes 1150 (monitoring off) and 1151 (on); OK, Cancel,
// Help 9.
//
// OK stores the dependencies and the Disabled flag. A choice of
// dependencies that would make profiles wait for each other (this profile
// depending, through the other profiles' lists, on itself) is refused with
// the ring it closes; the dialog also names such a ring, read from the
// files, when it opens. The schedule changes when Edit Schedule ends with
// OK and the ProfileID when a flush is confirmed: Cancel keeps both.
#pragma once

#include <string>
#include <vector>

#include "cartridge/engine/IniLists.h"
#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

inline constexpr int kAdvancedSettingsDialog = 31034;
inline constexpr int kDependencyList = 1275;
inline constexpr int kEditScheduleButton = 1171;
inline constexpr int kDisableProfileCheck = 1017;
inline constexpr int kFlushLogButton = 1153;
inline constexpr int kMonitoringOffText = 1150;
inline constexpr int kMonitoringOnText = 1151;
inline constexpr int kSelectAllCommand = 40001;
inline constexpr int kSelectNoneCommand = 40002;
inline constexpr int kInvertAllCommand = 40003;
// The list view's right click (NM_RCLICK): opens its pop-up menu.
inline constexpr int kListRightClick = -5;
inline constexpr uint32_t kAdvancedHelpContext = 8119;

// Sets up the dialog; its parameter is the MonitorProfile.
void AdvancedMonitorSettingsDlgProc(qv::ui::Dialog& dialog);
// Runs it modally over the owner's profile (the owner's parameter): IDOK or
// 0.
int RunAdvancedMonitorSettings(qv::ui::Dialog& owner);

// Fills list view 1275 with every profile of the cartridge but the one
// whose file is ownFile, sorted by description, checked when its file
// stands in dependencies.
void FillDependencyList(qv::ui::Dialog& dialog, const TextList& dependencies, const std::string& ownFile);
// The file names of the checked rows, in row order.
void SaveDependencyList(qv::ui::Dialog& dialog, TextList* dependencies);

// The profiles' descriptions around a ring of dependencies that leads from
// the profile of ownFile, through dependencies and the other profiles'
// lists, back to it ("A -> B -> A"); empty when there is none.
std::string DependencyRing(const std::string& ownFile, const std::string& ownDescription, const TextList& dependencies);

}  // namespace qvm
