// The Recovery page, last page of both profile sheets (dialog 151: wizard
// page 20, edit sheet page 6): up to three recovery actions that the
// monitor tries one after another while the device stays down, each chosen
// in a list and set up in its configure dialog, and whether the alert is
// sent again every few minutes while the device is down.
//
// Event-driven monitors (NT Event, SNMP Trap, Log File) run only the first
// action, so the page hides the second and third attempt and the resend row
// for them, and their first attempt opens the short configure dialogs.
//
// Controls: "First Attempt" 9071 with the text 1174, the action list 1053
// and "&Configure..." 1171; "Second Attempt" 1063 with 1175, list 1118 and
// 1029; "Third Attempt" 1064 with 1176, list 1057 and 1206; "&Send alert
// every" 1278 with the edit 1280 (3 characters), the spin 1281 (1..300) and
// the label 1279.
//
// The list of a slot changes the stored kind only when the page is saved
// (Configure, Finish or OK): a changed kind gets a new record with the
// defaults of a new action, an unchanged one keeps its configured record.
#pragma once

#include <cstdint>

#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

inline constexpr int kRecoveryDialog = 151;
inline constexpr int kFirstAttemptGroup = 9071;
inline constexpr int kFirstAttemptText = 1174;
inline constexpr int kFirstActionList = 1053;
inline constexpr int kFirstConfigure = 1171;
inline constexpr int kSecondAttemptGroup = 1063;
inline constexpr int kSecondAttemptText = 1175;
inline constexpr int kSecondActionList = 1118;
inline constexpr int kSecondConfigure = 1029;
inline constexpr int kThirdAttemptGroup = 1064;
inline constexpr int kThirdAttemptText = 1176;
inline constexpr int kThirdActionList = 1057;
inline constexpr int kThirdConfigure = 1206;
inline constexpr int kResendCheck = 1278;
inline constexpr int kResendLabel = 1279;
inline constexpr int kResendEdit = 1280;
inline constexpr int kResendSpin = 1281;
inline constexpr uint32_t kRecoveryHelpContext = 8039;

// Whether a monitor type runs only the first recovery action (one action
// per event): NT Event, SNMP Trap and Log File.
bool IsEventDrivenType(int32_t type);

// Sets up a Recovery page; its parameter is the profile under edit.
void RecoveryPageDlgProc(qv::ui::Dialog& page);

// Fills an action list with "Take no action" (kind 0), "Execute a program"
// (2), "Reboot a computer" (3) and, where a service manager answers,
// "Restart a Windows NT service" (1); then selects the item of kind. A
// slot that already holds a service restart is offered that item too, so
// that a stored action is shown and kept where no manager answers now.
void FillRecoveryActionCombo(qv::ui::Dialog& page, int list, int32_t kind);
// Shows, hides and enables the attempts by the kinds selected now.
void UpdateRecoveryPageControls(qv::ui::Dialog& page, MonitorProfile& profile);
// The controls into the profile (see above for the kinds).
void SaveRecoveryPage(qv::ui::Dialog& page, MonitorProfile& profile);
// Checks the stored resend delay (1..300 when resending) and that each
// service or execute action in use is configured; refuses the first field
// that fails on page 6 (edit sheet) or 20 (wizard).
bool ValidateRecoverySettings(qv::ui::Dialog& window, MonitorProfile& profile, int sheetMode);

}  // namespace qvm
