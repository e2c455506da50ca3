#include "cartridge/dialogs/PagerAlertPage.h"

#include "cartridge/dialogs/EmailAlertPage.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PagerAlertProfileDialog.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorProfile.h"

namespace qvm {

const AlertProfileKind& PagerProfileKind() {
    static const AlertProfileKind kind{"PAGER", "Pager Profiles", true, &MonitorProfile::AlertPagerList,
                                       &AlertCartridge::PagerProfiles, RunPagerAlertProfileDialog};
    return kind;
}

void FillPagerProfileList(qv::ui::Dialog& page, const TextList& names) {
    FillAlertProfileList(page, PagerProfileKind(), names);
}

void SavePagerProfileList(const qv::ui::Dialog& page, TextList* names) {
    SaveAlertProfileList(page, PagerProfileKind(), names);
}

void PagerAlertPageDlgProc(qv::ui::Dialog& page) {
    AlertProfilePageSpec spec{};
    spec.kind = &PagerProfileKind();
    spec.caption = "Pager Alert";
    spec.subject = "Edit Pager Alert(s) Configuration";
    spec.text = "Specify Pager(s) to alert on device failure or reactivation.";
    spec.helpContext = kPagerAlertHelpContext;
    spec.visited = [] { return &TheSheetState().PagerPageVisited; };
    spec.next = [](const MonitorProfile&) { return static_cast<int>(kWizardSnmpTrapAlert); };
    spec.back = [](const MonitorProfile& profile) {
        return WizardNeedsEmailDelivery(profile) ? static_cast<int>(kWizardEmailDelivery) : static_cast<int>(kWizardEmail);
    };
    SetAlertProfilePage(page, spec);
}

}  // namespace qvm
