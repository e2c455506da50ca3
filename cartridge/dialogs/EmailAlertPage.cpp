/*
 * Fits the shared alert profile list page to e-mail. One AlertProfileKind ties together the
 * monitor profile's e-mail list, the cartridge's e-mail profiles and the dialog that edits one;
 * filling, saving and page setup hand it to the shared code.
 */
#include "cartridge/dialogs/EmailAlertPage.h"

#include "cartridge/dialogs/EmailAlertProfileDialog.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorProfile.h"

namespace qvm {

// The object is static because the page spec keeps its address, which must outlive this call.
const AlertProfileKind& EmailProfileKind() {
    static const AlertProfileKind kind{"EMAIL", "Email Profiles", false, &MonitorProfile::AlertEmailList,
                                       &AlertCartridge::EmailProfiles, RunEmailAlertProfileDialog};
    return kind;
}

// Without a cartridge the answer is false, so the wizard goes on to the pager page.
bool WizardNeedsEmailDelivery(const MonitorProfile& profile) {
    AlertCartridge* cartridge = TheCartridge();
    return cartridge && cartridge->EmailSettingsPending && !profile.AlertEmailList.empty();
}

void FillEmailProfileList(qv::ui::Dialog& page, const TextList& names) {
    FillAlertProfileList(page, EmailProfileKind(), names);
}

void SaveEmailProfileList(const qv::ui::Dialog& page, TextList* names) {
    SaveAlertProfileList(page, EmailProfileKind(), names);
}

void EmailAlertPageDlgProc(qv::ui::Dialog& page) {
    AlertProfilePageSpec spec{};
    spec.kind = &EmailProfileKind();
    spec.caption = "E-Mail Alert";
    spec.subject = "E-Mail Alert(s) Configuration";
    spec.text = "Specify E-Mail to send on device failure or reactivation.";
    spec.helpContext = kEmailAlertHelpContext;
    spec.visited = [](qv::ui::Dialog& self) { return &SheetStateOf(self).EmailPageVisited; };
    // The profile comes in as an argument, so the choice follows its e-mail list as it stands at
    // the call.
    spec.next = [](const MonitorProfile& profile) {
        return WizardNeedsEmailDelivery(profile) ? static_cast<int>(kWizardEmailDelivery) : static_cast<int>(kWizardPager);
    };
    spec.back = [](const MonitorProfile&) { return static_cast<int>(kWizardAudio); };
    SetAlertProfilePage(page, spec);
}

}  // namespace qvm
