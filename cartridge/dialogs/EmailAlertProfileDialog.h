// The E-Mail Alert Profile dialog (dialog 31033), opened by the E-Mail Alert
// page's Add and Edit on a named e-mail alert profile, which it edits in
// place: the profile's name, the recipients and the subject of its mail,
// the message template (Customize Message), and Test, which mails a fixed
// test message through the e-mail queue and follows it in the Test Alert
// Status dialog.
//
// Controls: "Profile Name" 1152 with the text 1153, the name 1276 and
// "&Test" 1011; "E-Mail Settings" 9071 with the text 9072, "&Send to" 1016
// with the example 1017, "S&ubject:" 1068 (labels 9073, 9074) and "C&ustomize Message" 1286;
// OK, Cancel, Help. The three edits take 80 characters.
//
// An empty address is proposed from the suite's mail settings ([eMail]
// From of quorvane.ini), an empty subject from their Subject, where the
// reports' subject "Quorvane Reports" (or none) becomes "Quorvane Alert".
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "cartridge/dialogs/AlertProfileList.h"
#include "platform/ui/Dialog.h"

namespace qvm {

class AlertProfile;

inline constexpr int kEmailAlertProfileDialog = 31033;
inline constexpr int kEmailSendToEdit = 1016;
inline constexpr int kEmailSubjectEdit = 1068;
inline constexpr int kAlertProfileCustomizeButton = 1286;
inline constexpr uint32_t kEmailAlertProfileHelpContext = 8036;
// Proposed when neither the profile nor the suite names a sender.
inline constexpr const char* kDefaultAlertAddress = "quorvane@localhost";

// Sets up the dialog; its parameter is the AlertProfile.
void EmailAlertProfileDlgProc(qv::ui::Dialog& dialog);
// Runs it modally over profile, owned by owner: IDOK or 0.
int RunEmailAlertProfileDialog(qv::ui::Dialog& owner, AlertProfile& profile);

// The controls into the profile: e-mail on, Description (255 characters),
// Type "EMAIL", the address, the subject ("Quorvane Alert" when empty).
void SaveEmailAlertProfileDialog(qv::ui::Dialog& dialog, AlertProfile& profile);
// A name and an address are needed; a failure shows its message titled
// "Invalid Profile Data", focuses the field and answers false.
bool ValidateEmailAlertProfile(qv::ui::Dialog& dialog, const AlertProfile& profile);

// The text of a test e-mail alert sent at `when` (local time).
std::string EmailTestMessage(std::time_t when);

}  // namespace qvm
