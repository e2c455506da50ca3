// "Configure Reboot Computer" (dialog 167): the system a reboot action
// reboots ("Se&lect System" chooses it, with the user name and password),
// and the warning shown before: "&Display Warning before Rebooting
// Computer" (1210), its text (1211) and its seconds (1033, spin 1230,
// 1..300). OK refuses an empty text and seconds out of range whether or
// not the warning is shown.
//
// The dialog works on a copy of the action's record and assigns it to the
// record only on OK.
#pragma once

#include <cstdint>

#include "platform/ui/Dialog.h"

namespace qvm {

struct RecoverReboot;

inline constexpr int kRebootComputerDialog = 167;
inline constexpr int kRebootWarningCheck = 1210;
inline constexpr int kRebootWarningEdit = 1211;
inline constexpr int kRebootForLabel = 1212;
inline constexpr int kRebootSecLabel = 1213;
inline constexpr int kRebootTimerEdit = 1033;
inline constexpr int kRebootTimerSpin = 1230;
inline constexpr uint32_t kRebootComputerHelpContext = 8041;

// Sets up the dialog; its parameter is the action's RecoverReboot.
void RebootComputerDlgProc(qv::ui::Dialog& dialog);
int RunRebootComputerDialog(qv::ui::Dialog& owner, RecoverReboot& record);
// Enables the warning's text, seconds and labels while 1210 is checked.
void UpdateRebootWarningControls(qv::ui::Dialog& dialog);

}  // namespace qvm
