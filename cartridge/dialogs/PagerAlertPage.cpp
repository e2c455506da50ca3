/*
 * Describes the Pager Alert page to the shared alert profile list code and registers the validator
 * for its slot. The page procedure fills in a spec with the pager kind, the texts, the visited
 * flag and the wizard's next and back pages, and SetAlertProfilePage does the rest. The list
 * functions pass the same kind on to the shared fill and save.
 */
#include "cartridge/dialogs/PagerAlertPage.h"

#include "cartridge/dialogs/EmailAlertPage.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/PagerAlertProfileDialog.h"
#include "cartridge/dialogs/PagerSettingsDialogs.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorProfile.h"

namespace qvm {

namespace {

// The whole-profile check covers the pager settings the profile holds
// itself, whether or not the page was visited.
bool ValidateStoredPager(qv::ui::Dialog& window, MonitorProfile& profile, int sheetMode) {
    const AlertConfig* config = profile.GetAlertConfig();
    // A profile without an alert configuration has no pager settings to refuse, so it passes.
    return !config || ValidatePagerAlertSettings(window, *config, sheetMode);
}

// The initialiser runs for its side effect: the validator is registered without the page being
// opened.
const bool g_registered = [] {
    SetAlertValidator(AlertPageSlot::kPager, ValidateStoredPager);
    return true;
}();

}  // namespace

const AlertProfileKind& PagerProfileKind() {
    // Static, so the address put in spec.kind stays valid after the page procedure returns.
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
    (void)g_registered;
    AlertProfilePageSpec spec{};
    spec.kind = &PagerProfileKind();
    spec.caption = "Pager Alert";
    spec.subject = "Edit Pager Alert(s) Configuration";
    spec.text = "Specify Pager(s) to alert on device failure or reactivation.";
    spec.helpContext = kPagerAlertHelpContext;
    spec.visited = [](qv::ui::Dialog& self) { return &SheetStateOf(self).PagerPageVisited; };
    spec.next = [](const MonitorProfile&) { return static_cast<int>(kWizardSnmpTrapAlert); };
    spec.back = [](const MonitorProfile& profile) {
        return WizardNeedsEmailDelivery(profile) ? static_cast<int>(kWizardEmailDelivery) : static_cast<int>(kWizardEmail);
    };
    SetAlertProfilePage(page, spec);
}

}  // namespace qvm
