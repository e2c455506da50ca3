// The pages of the two network-server monitor types: Windows System
// (dialog 31023, type 8, wizard page 10) and Netware Server (dialog 31017,
// type 9, wizard page 11), page 1 of the edit sheet for their type. One
// design with different constants: the computer's name ("S&elect
// Server..." browses the page's network in Select a Computer), and an
// optional login test (PortID 1) with a user name and password, kept when
// the test is switched off.
//
// Controls: "&System Name" 1205 with the edit 1097 (80 characters);
// "S&elect Server..." 1029; the example label; "&Verify Successful &Login
// (optional)" 1243; "&User Name" 1149 with 1025 (40 characters); "Pa&ssword"
// 1073 with the password edit 1008 (30 characters); the Monitor Timing
// controls.
#pragma once

#include <cstdint>

#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

inline constexpr int kWindowsSystemDialog = 31023;
inline constexpr int kNetwareServerDialog = 31017;
inline constexpr int kWindowsSystemWizardPage = 10;
inline constexpr int kNetwareServerWizardPage = 11;
inline constexpr int kServerNameLabel = 1205;
inline constexpr int kServerNameEdit = 1097;
inline constexpr int kSelectServerButton = 1029;
inline constexpr int kLoginTestCheck = 1243;
inline constexpr int kLoginUserLabel = 1149;
inline constexpr int kLoginUserEdit = 1025;
inline constexpr int kLoginPasswordLabel = 1073;
inline constexpr int kLoginPasswordEdit = 1008;

// Set up a page; its parameter is the profile under edit.
void WindowsSystemPageDlgProc(qv::ui::Dialog& page);
void NetwareServerPageDlgProc(qv::ui::Dialog& page);
// The page of the dialog's resource (31023 or 31017).
void NetworkServerPageDlgProc(qv::ui::Dialog& page);

// The controls into the profile: name, user name and password (also while
// the login test is off), PortID 1 or 0, the timing.
void SaveWindowsSystemPage(qv::ui::Dialog& page, MonitorProfile& profile);
void SaveNetwareServerPage(qv::ui::Dialog& page, MonitorProfile& profile);
// The stored name must be given and pass IsValidMachineName, then the
// timing is checked.
bool ValidateWindowsSystemPage(qv::ui::Dialog& window, MonitorProfile& profile);
bool ValidateNetwareServerPage(qv::ui::Dialog& window, MonitorProfile& profile);

}  // namespace qvm
