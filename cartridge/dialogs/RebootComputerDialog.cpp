/*
 * Edits the settings for rebooting a computer in a modal dialog that works on a private copy of
 * the caller's record. The copy is loaded when the dialog opens, changed by the Select System
 * dialog and by OK, and written back only once OK has passed its checks. Cancel therefore leaves
 * the record as it was. The record is reached through the dialog's parameter, so it must live
 * until the modal run ends.
 */
#include "cartridge/dialogs/RebootComputerDialog.h"

#include <memory>

#include "cartridge/alerts/RecoverySettings.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/RecoveryActionFields.h"
#include "cartridge/dialogs/SelectSystemDialog.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kSystemLabel = 9087;
// Used both as the edit field's limit and to cut the text on OK, so the two cannot drift apart.
constexpr size_t kWarningRoom = 255;

void BuildTemplate(Dialog& dialog) {
    dialog.SetCaption("Configure Reboot Computer");
    dialog.Add(kSubjectGroup, ControlKind::Group, "Reboot a Computer");
    dialog.Add(kSystemLabel, ControlKind::Static, "System Name:");
    dialog.Add(kSystemNameText, ControlKind::Static);
    dialog.Add(kSelectSystemButton, ControlKind::PushButton, "Se&lect System");
    dialog.Add(kRebootWarningCheck, ControlKind::CheckBox, "&Display Warning before Rebooting Computer");
    dialog.AddEdit(kRebootWarningEdit, kWarningRoom);
    dialog.Add(kRebootForLabel, ControlKind::Static, "for");
    dialog.AddEdit(kRebootTimerEdit, 4);
    // The range holds for the arrows. A typed number is checked against the same 1 to 300 on OK,
    // so both places have to change together.
    dialog.AddUpDown(kRebootTimerSpin, kRebootTimerEdit, 1, 300);
    dialog.Add(kRebootSecLabel, ControlKind::Static, "sec.");
    AddDialogButtons(dialog);
}

// Focus is set before the box, so the user is back in the wrong field when it closes. The callers
// then return without End, which keeps the dialog open.
bool Refuse(Dialog& dialog, int control, const char* text) {
    dialog.SetFocus(control);
    dialog.MessageBox(text, "Invalid Data", qv::ui::MB_OK);
    return false;
}

}  // namespace

// Runs when the dialog opens and at each click on the check box, so the warning fields follow it
// from the start. The Select System button does not depend on it.
void UpdateRebootWarningControls(Dialog& dialog) {
    const bool warn = dialog.Check(kRebootWarningCheck) == 1;
    for (int id : {kRebootWarningEdit, kRebootTimerEdit, kRebootTimerSpin, kRebootForLabel, kRebootSecLabel})
        dialog.Enable(id, warn);
    dialog.Show(kSelectSystemButton, true);
    dialog.Enable(kSelectSystemButton, true);
}

void RebootComputerDlgProc(Dialog& dialog) {
    BuildTemplate(dialog);
    // Shared by the handlers below, which keep it alive after this function has returned.
    auto copy = std::make_shared<RecoverReboot>();
    dialog.onInit = [copy](Dialog& self) {
        // Without a record the copy keeps its default values, and the dialog still opens.
        if (auto* record = reinterpret_cast<RecoverReboot*>(self.param())) *copy = *record;
        self.SetBold(kSubjectGroup);
        self.SetText(kSystemNameText, SystemNameText(copy->RecoverRebootServer));
        self.SetCheck(kRebootWarningCheck, copy->RecoverEnableWarning ? 1 : 0);
        self.SetText(kRebootWarningEdit, copy->RecoverRebootWarning);
        self.SetUnsigned(kRebootTimerEdit, static_cast<unsigned>(copy->RecoverRebootWarningTimer));
        UpdateRebootWarningControls(self);
    };
    dialog.onCommand = [copy](Dialog& self, int id, int) {
        switch (id) {
            case kRebootWarningCheck: UpdateRebootWarningControls(self); break;
            case kSelectSystemButton: {
                // A separate record takes the choice, so cancelling the inner dialog leaves the
                // chosen system, user and password unchanged.
                SelectSystemRecord system{copy->RecoverRebootServer, copy->RecoverRebootUser, copy->RecoverRebootPassword};
                if (RunSelectSystemDialog(self, system) == qv::ui::IDOK) {
                    copy->RecoverRebootServer = system.SystemName;
                    copy->RecoverRebootUser = system.UserName;
                    copy->RecoverRebootPassword = system.Password;
                }
                self.SetText(kSystemNameText, SystemNameText(copy->RecoverRebootServer));
                break;
            }
            case qv::ui::IDOK: {
                // Text and timer are checked whether or not the warning is switched on, so both
                // always hold usable values when stored.
                const std::string warning = self.Text(kRebootWarningEdit).substr(0, kWarningRoom);
                if (warning.empty()) {
                    Refuse(self, kRebootWarningEdit, "You must enter a valid Warning Message.");
                    return;
                }
                unsigned timer = 0;
                // A text that is no number fails the first test. Of the numbers, 0 and 301 are
                // refused while 1 and 300 pass.
                if (!self.GetUnsigned(kRebootTimerEdit, &timer) || timer < 1 || timer > 300) {
                    Refuse(self, kRebootTimerEdit, "You must enter a valid Warning Timer (1 - 300).");
                    return;
                }
                copy->RecoverEnableWarning = self.Check(kRebootWarningCheck) == 1;
                copy->RecoverRebootWarning = warning;
                copy->RecoverRebootWarningTimer = static_cast<int32_t>(timer);
                // The record may belong to a live profile that other threads read, so the whole
                // copy is assigned under the lock. The lock is released before the dialog ends.
                if (auto* record = reinterpret_cast<RecoverReboot*>(self.param())) {
                    auto lock = LockLiveProfile();
                    *record = *copy;
                }
                self.End(qv::ui::IDOK);
                break;
            }
            case qv::ui::IDCANCEL: self.End(qv::ui::IDCANCEL); break;
            case qv::ui::IDHELP: DialogHelp(self, kRebootComputerHelpContext); break;
            default: break;
        }
    };
    dialog.onNotify = [](Dialog& self, int id, int code, intptr_t data) -> intptr_t {
        // Only the arrows of the timer need an answer. Other notifications return 0.
        return code == qv::ui::UDN_DELTAPOS ? SpinStep(self, id, data) : 0;
    };
}

// Blocks until the dialog closes and returns its result. The record has changed only if that is
// IDOK.
int RunRebootComputerDialog(Dialog& owner, RecoverReboot& record) {
    Dialog dialog(kRebootComputerDialog, "");
    RebootComputerDlgProc(dialog);
    return dialog.DoModal(&owner, reinterpret_cast<intptr_t>(&record));
}

}  // namespace qvm
