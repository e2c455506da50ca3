/*
 * Runs a modal dialog over one alert profile, with the differences between the kinds supplied as
 * function pointers. RunAlertProfileDialog passes the profile's address as the dialog parameter,
 * StartAlertProfileDialog reads it back and makes sure it has an alert configuration, and
 * AlertProfileDialogCommand then handles the buttons. Edits go straight into the caller's profile.
 */
#include "cartridge/dialogs/AlertProfileDialog.h"

#include <memory>

#include "cartridge/alerts/AlertConfig.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/TestAlertStatusDialog.h"
#include "cartridge/engine/AlertProfile.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

// The kind's test alert from a copy of the profile's configuration, once
// the fields pass; the profile's own configuration is not sent.
void TestAlertProfile(Dialog& dialog, const AlertProfileDialogKind& kind, AlertProfile& profile) {
    // Test writes the controls into the profile just as OK does, so a later Cancel leaves those
    // values behind and the caller has to restore them, as EditNamedAlertProfile does by calling
    // Read.
    kind.save(dialog, profile);
    if (!kind.validate(dialog, profile)) return;
    AlertConfig copy(*profile.Alerts);
    // The kinds are all switched off before makeTest turns its own on. In the other order the test
    // would be switched off again.
    copy.SetAudioEnabled(false);
    copy.SetEmailEnabled(false);
    copy.SetPagerEnabled(false);
    copy.SetSnmpEnabled(false);
    kind.makeTest(copy);
    copy.Generate();
    RunTestAlertStatus(&dialog);
    if (kind.afterTest) kind.afterTest(dialog);
}

}  // namespace

void AddAlertProfileNameControls(Dialog& dialog, const char* caption, const char* nameText, size_t nameLimit) {
    if (dialog.caption().empty()) dialog.SetCaption(caption);
    dialog.Add(kAlertProfileNameGroup, ControlKind::Group, "Profile Name");
    dialog.Add(kAlertProfileNameText, ControlKind::Static, nameText);
    dialog.AddEdit(kAlertProfileNameEdit, nameLimit);
    dialog.Add(kAlertProfileTestButton, ControlKind::PushButton, "&Test");
}

void AddAlertProfileDialogButtons(Dialog& dialog) {
    dialog.AddButton(qv::ui::IDOK, "&OK", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "&Cancel", {});
    dialog.AddButton(qv::ui::IDHELP, "&Help", {});
}

AlertProfile* AlertProfileOfDialog(const Dialog& dialog) { return reinterpret_cast<AlertProfile*>(dialog.param()); }

AlertProfile* StartAlertProfileDialog(Dialog& dialog) {
    AlertProfile* profile = AlertProfileOfDialog(dialog);
    if (!profile) {
        dialog.End(0);
        return nullptr;
    }
    // TestAlertProfile dereferences Alerts without a check, so a new profile needs its
    // configuration before any button is handled.
    if (!profile->Alerts) profile->Alerts = std::make_unique<AlertConfig>();
    return profile;
}

bool AlertProfileDialogCommand(Dialog& dialog, const AlertProfileDialogKind& kind, AlertProfile& profile, int id) {
    switch (id) {
        case qv::ui::IDOK:
            kind.save(dialog, profile);
            // After a refusal the dialog stays open. The true returned below means only that the
            // id was handled, not that the fields passed.
            if (kind.validate(dialog, profile)) dialog.End(qv::ui::IDOK);
            return true;
        case qv::ui::IDCANCEL: dialog.End(0); return true;
        case qv::ui::IDHELP: PageHelp(dialog, kind.helpContext); return true;
        case kAlertProfileTestButton: TestAlertProfile(dialog, kind, profile); return true;
        default: return false;
    }
}

bool RefuseAlertProfileField(Dialog& dialog, int control, const char* text) {
    dialog.SetFocus(control);
    dialog.MessageBox(text, kInvalidProfileData, qv::ui::MB_OK);
    return false;
}

int RunAlertProfileDialog(Dialog& owner, AlertProfile& profile, int resource, void (*procedure)(Dialog& dialog)) {
    Dialog dialog(resource, "");
    procedure(dialog);
    const int result = dialog.DoModal(&owner, reinterpret_cast<intptr_t>(&profile));
    // Any result other than IDOK becomes 0, so callers need only compare with IDOK.
    return result == qv::ui::IDOK ? qv::ui::IDOK : 0;
}

}  // namespace qvm
