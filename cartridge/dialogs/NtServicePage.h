// The NT Service page (dialog 31006): the monitor type page of service
// profiles. It chooses the system (this machine or another one, through
// "Select a System") and one service of that system's service manager, with
// the Monitor Timing controls.
//
// Controls: group 9070 "NT Service Monitor"; "System Name:" 1194 with the
// text 1027 (HostDesc, "Local System" when empty); "Se&lect System" 1197;
// "Select NT Service" 1187 with the sorted drop-down list 1118, whose row
// text is a service's display name (its description, else its unit name)
// -> HostName, and whose row stands for the unit name -> HostPath. The login
// of "Select a System" goes to UserName and Password; it is never shown or
// traced (another system is reached as platform/services reaches it).
//
// The list is read again at every fill; when the manager cannot be asked it
// holds the single disabled row "Unable to access NT Service Database", and
// the reason is shown in a warning box only right after the user confirmed
// "Select a System".
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

inline constexpr int kNtServicePageDialog = 31006;
inline constexpr int kServiceSystemLabel = 1194;
inline constexpr int kServiceListLabel = 1187;
inline constexpr int kNtServiceList = 1118;
inline constexpr uint32_t kNtServicePageHelpContext = 8023;
inline constexpr const char* kNoServiceDatabase = "Unable to access NT Service Database";
inline constexpr const char* kInvalidServiceSelection = "Invalid Service Selection";

// Sets up the page (template and handlers); its parameter is the profile.
void NtServicePageDlgProc(qv::ui::Dialog& page);

// Fills list 1118 with the services of the profile's system and selects the
// last row of unit `name` (a service or unit name), else the first. The
// listed units are kept with the page; with no page nothing happens; with
// no profile the list is emptied.
void FillServiceList(qv::ui::Dialog* page, const std::string& name, MonitorProfile* profile);
// The unit name of the selected row ("" for none or the unavailable row).
std::string SelectedServiceUnit(qv::ui::Dialog& page);

// HostName := the selected row's text and HostPath := its unit (both empty
// for the unavailable row or no selection); then the timing controls.
void SaveNtServicePage(qv::ui::Dialog& page, MonitorProfile& profile);
// An empty HostName fails with "Select an NT Service." titled "Invalid
// Service Selection" (focus 1118); then the timing.
bool ValidateNtServicePage(qv::ui::Dialog& window, MonitorProfile& profile);

// The refusal of a field with the title "Invalid Service Selection", as
// RefuseProfileData refuses one with its own title.
bool RefuseServiceSelection(qv::ui::Dialog& window, int sheetPage, int control, const std::string& text);

// Whether the next failure to read the service list is shown (set when the
// user confirmed "Select a System", cleared once shown and on activation),
// kept with the page.
bool& ShowServiceListError(qv::ui::Dialog& page);

}  // namespace qvm
