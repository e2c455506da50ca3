// What the E-Mail and the Pager Alert Profile dialogs share. Each edits one
// named alert profile in place (the dialog's parameter) and has the same
// frame: "Profile Name" 1152 with its text 1153, the name 1276 and "&Test"
// 1011 on top, OK, Cancel and Help below. OK stores the controls into the
// profile and ends the dialog once they pass the kind's check; Test stores
// and checks them the same way, then sends the kind's test alert from a copy
// of the profile's alert configuration with every other kind turned off, and
// follows it in the Test Alert Status dialog.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cartridge/dialogs/AlertProfileList.h"
#include "platform/ui/Dialog.h"

namespace qvm {

class AlertConfig;
class AlertProfile;

inline constexpr int kAlertProfileNameGroup = 1152;
inline constexpr int kAlertProfileNameText = 1153;

// What tells the two dialogs apart.
struct AlertProfileDialogKind {
    uint32_t helpContext;
    // The controls into the profile.
    void (*save)(qv::ui::Dialog& dialog, AlertProfile& profile);
    // The profile's fields as saved: false after a refusal was shown.
    bool (*validate)(qv::ui::Dialog& dialog, const AlertProfile& profile);
    // Turns the copy into the kind's test alert: the kind on, its message.
    void (*makeTest)(AlertConfig& copy);
    // Called after the Test Alert Status dialog closed (may be null).
    void (*afterTest)(qv::ui::Dialog& dialog);
};

// The template's name part: the caption (unless the dialog has one), the
// group, its text, the name edit taking nameLimit characters, and Test.
void AddAlertProfileNameControls(qv::ui::Dialog& dialog, const char* caption, const char* nameText,
                                 size_t nameLimit);
// The template's OK (default), Cancel and Help.
void AddAlertProfileDialogButtons(qv::ui::Dialog& dialog);

// The profile the dialog edits.
AlertProfile* AlertProfileOfDialog(const qv::ui::Dialog& dialog);
// The dialog's start: its profile, given an alert configuration when it has
// none; without a profile the dialog ends with 0 and the answer is null.
AlertProfile* StartAlertProfileDialog(qv::ui::Dialog& dialog);

// OK, Cancel, Help and Test on the dialog's profile: true when id was one
// of them.
bool AlertProfileDialogCommand(qv::ui::Dialog& dialog, const AlertProfileDialogKind& kind, AlertProfile& profile,
                               int id);

// A field refused: focuses it, shows text titled "Invalid Profile Data"
// with OK, answers false.
bool RefuseAlertProfileField(qv::ui::Dialog& dialog, int control, const char* text);

// Runs the dialog that procedure sets up modally over profile, owned by
// owner: IDOK or 0.
int RunAlertProfileDialog(qv::ui::Dialog& owner, AlertProfile& profile, int resource,
                          void (*procedure)(qv::ui::Dialog& dialog));

}  // namespace qvm
