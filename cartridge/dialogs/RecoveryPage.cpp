/*
 * Lets the user pick up to three recovery actions and a delay for repeated alerts, in the wizard
 * and in the edit sheet. Opening the page fills the controls from the profile, and a changed
 * selection only shows, hides or enables controls. Configure, Finish and Apply first store the
 * page with SaveRecoveryPage, because what follows reads the profile and not the controls.
 * SaveRecoveryPage writes under LockLiveProfile.
 */
#include "cartridge/dialogs/RecoveryPage.h"

#include <memory>

#include "cartridge/alerts/RecoverySettings.h"
#include "cartridge/dialogs/EmailDeliveryPage.h"
#include "cartridge/dialogs/ExecuteProgramDialog.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/RebootComputerDialog.h"
#include "cartridge/dialogs/RestartServiceDialog.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/features/Features.h"
#include "platform/ui/PropertySheet.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kIntroText = 9080;
constexpr unsigned kMaxResendDelay = 300;

// The controls of one attempt. The index in kAttempts is also the slot number in RecoverySettings,
// so the rows must stay in that order.
struct Attempt {
    int list, configure, text, group;
};
constexpr Attempt kAttempts[RecoverySettings::kSlots] = {
    {kFirstActionList, kFirstConfigure, kFirstAttemptText, kFirstAttemptGroup},
    {kSecondActionList, kSecondConfigure, kSecondAttemptText, kSecondAttemptGroup},
    {kThirdActionList, kThirdConfigure, kThirdAttemptText, kThirdAttemptGroup},
};

// FillRecoveryActionCombo finds the entry to select by its text, so these four must differ from
// one another.
constexpr const char* kNoActionText = "Take no action";
constexpr const char* kExecText = "Execute a program";
constexpr const char* kRebootText = "Reboot a computer";
constexpr const char* kServiceText = "Restart a Windows NT service";

void BuildTemplate(Dialog& page) {
    // A caption that was set before is kept.
    if (page.caption().empty()) page.SetCaption("Recovery");
    AddPageFrame(page, "Recovery Options");
    page.Add(kIntroText, ControlKind::Static, "Use this panel to specify a course of action to take when the device goes down.");
    const char* groups[] = {"First Attempt", "Second Attempt", "Third Attempt"};
    const char* texts[] = {"Do this when the device goes down.", "Try this if the first attempt fails to bring device up.",
                           "Try this if the second attempt fails to bring device up."};
    for (int i = 0; i < RecoverySettings::kSlots; ++i) {
        page.Add(kAttempts[i].group, ControlKind::Group, groups[i]);
        page.Add(kAttempts[i].text, ControlKind::Static, texts[i]);
        page.Add(kAttempts[i].list, ControlKind::DropDownList);
        page.Add(kAttempts[i].configure, ControlKind::PushButton, "&Configure...");
    }
    page.Add(kResendCheck, ControlKind::CheckBox, "&Send alert every");
    page.AddEdit(kResendEdit, 3);
    page.AddUpDown(kResendSpin, kResendEdit, 1, static_cast<int>(kMaxResendDelay));
    page.Add(kResendLabel, ControlKind::Static, "min. while monitor is down.");
}

// Answers the kind stored with the selected entry, or -1 for a missing list or no selection. The
// -1 lets SaveRecoveryPage tell an untouched list from a chosen "Take no action".
int32_t SelectedKind(const Dialog& page, int list) {
    const qv::ui::Control* c = page.control(list);
    if (!c || c->items.selected() < 0) return -1;
    return static_cast<int32_t>(c->items.Data(c->items.selected()));
}

// The service preset of a new service profile: restart the monitored
// service on its own system with its own credentials.
void PresetServiceRestart(MonitorProfile& profile) {
    RecoverySettings* recovery = profile.GetRecovery();
    const MonitorSettings& settings = *profile.GetSettings();
    // A first attempt that already has an action is left alone, so opening the page again does not
    // overwrite it.
    if (!recovery || settings.GetType() != kNtService || recovery->Slots[0].Kind != RECOVER_NO_ACTION) return;
    // Held to the end of the function, so another holder of the lock never sees the new action
    // without its service details.
    auto lock = LockLiveProfile();
    // Must come before Service is dereferenced below, as the slot held no action until now.
    recovery->SetAction(0, RECOVER_RESTART_SERVICE);
    RecoverRestartService& service = *recovery->Slots[0].Service;
    // For a service monitor the host path holds the service's name, the host name its description
    // and the host description its system.
    service.RecoverServiceName = settings.GetHostPath();
    service.RecoverServiceDesc = settings.GetHostName();
    service.RecoverServiceServer = settings.GetHostDesc();
    service.RecoverServiceUser = settings.GetUserName();
    service.RecoverServicePassword = settings.GetPassword();
    service.RecoverEffectDelay = 60;
    service.RecoverAttemptCount = 1;
}

void InitRecoveryPage(Dialog& page) {
    InitPageLook(page);
    page.SetBold(kSecondAttemptGroup);
    page.SetBold(kThirdAttemptGroup);
    MonitorProfile* profile = PageProfile(page);
    if (!profile) return;
    // The preset comes before the lists are filled, so the first list already shows it.
    if (profile->GetSheetMode() == kWizardMode) PresetServiceRestart(*profile);
    RecoverySettings* recovery = profile->GetRecovery();
    for (int i = 0; i < RecoverySettings::kSlots; ++i)
        FillRecoveryActionCombo(page, kAttempts[i].list, recovery ? recovery->Slots[i].Kind : RECOVER_NO_ACTION);
    page.SetCheck(kResendCheck, profile->Relert ? 1 : 0);
    page.SetUnsigned(kResendEdit, static_cast<unsigned>(profile->RelertDelay));
    // Runs last because it reads the selections and the check box filled above.
    UpdateRecoveryPageControls(page, *profile);
}

void Configure(Dialog& page, int slot) {
    MonitorProfile* profile = PageProfile(page);
    if (!profile || !profile->GetRecovery()) return;
    // Saving first makes the stored kind match the list, so the dialog opened below belongs to the
    // action now selected.
    SaveRecoveryPage(page, *profile);
    RecoverySettings::Slot& stored = profile->GetRecovery()->Slots[slot];
    // Event-driven types show only the first attempt, and its program and service dialogs take the
    // short form. The reboot dialog has one form for all types.
    const bool shortForm = slot == 0 && IsEventDrivenType(profile->GetSettings()->GetType());
    switch (stored.Kind) {
        case RECOVER_RESTART_SERVICE: RunRestartServiceDialog(page, *stored.Service, shortForm); break;
        case RECOVER_EXEC_APPLICATION: RunExecuteProgramDialog(page, *stored.Exec, shortForm); break;
        case RECOVER_REBOOT: RunRebootComputerDialog(page, *stored.Reboot); break;
        default: break;
    }
}

// The suite's mail settings that the wizard's Email Delivery page
// collected, written at Finish while the suite has none. A failure is
// reported; the profile is added all the same.
void WritePendingMailSettings(Dialog& page) {
    AlertCartridge* cartridge = TheCartridge();
    // Settings nobody confirmed on the Email Delivery page are not written.
    if (!cartridge || !cartridge->EmailSettingsPending || !ThePendingEmailDelivery().Collected) return;
    if (WritePendingEmailDelivery(cartridge->GetInstallFolder())) {
        // Cleared only after a successful write, so settings that could not be written stay
        // pending.
        cartridge->EmailSettingsPending = false;
        return;
    }
    page.MessageBox("The e-mail delivery settings could not be written to " + cartridge->GetInstallFolder() +
                        "quorvane.ini.",
                    "Alert Cartridge", qv::ui::MB_OK | qv::ui::MB_ICONERROR);
}

// Handles the sheet's notifications. guard is true while a Finish or Apply is being carried out,
// and each way out of that case sets it back to false.
intptr_t RecoveryNotify(Dialog& page, const std::shared_ptr<bool>& guard, int id, int code, intptr_t data) {
    MonitorProfile* profile = PageProfile(page);
    qv::ui::PropertySheet* sheet = page.sheet();
    switch (code) {
        case qv::ui::UDN_DELTAPOS: return id == kResendSpin ? SpinStep(page, id, data) : 1;
        case qv::ui::PSN_SETACTIVE:
            if (PageSheetMode(page) == kWizardMode) {
                if (sheet) sheet->SetWizardButtons(qv::ui::PSWIZB_BACK | qv::ui::PSWIZB_FINISH);
            } else {
                SheetStateOf(page).RecoveryPageVisited = true;
            }
            return 0;
        case qv::ui::PSN_KILLACTIVE: *guard = false; return 0;
        case qv::ui::PSN_WIZBACK:
            if (sheet) sheet->SetCurSel(kWizardSnmpTrapAlert);
            return 2;
        case qv::ui::PSN_WIZNEXT: return 0;
        case qv::ui::PSN_WIZFINISH:
        case qv::ui::PSN_APPLY: {
            // A second Finish or Apply that arrives during the first, for example while a message
            // box is open, ends here without saving or validating again.
            if (*guard || !profile) return 0;
            *guard = true;
            // Validation looks at the profile, so the controls must be stored first. Values that
            // are then refused stay in the profile, but it is not marked accepted.
            SaveRecoveryPage(page, *profile);
            if (!profile->GetReopenSheet() && !ValidateRecoverySettings(page, *profile, profile->GetSheetMode())) {
                *guard = false;
                // Apply and Finish report a refusal differently: Apply needs a PSNRET code, while
                // for Finish a nonzero answer keeps the wizard open.
                return code == qv::ui::PSN_APPLY ? qv::ui::PSNRET_INVALID_NOCHANGEPAGE : 1;
            }
            // Placed after validation, so a refused Finish writes no mail settings.
            if (profile->GetSheetMode() == kWizardMode) WritePendingMailSettings(page);
            profile->SetAccepted(true);
            *guard = false;
            return 0;
        }
        case qv::ui::PSN_RESET: return 0;
        case qv::ui::PSN_HELP: PageHelp(page, kRecoveryHelpContext); return 1;
        default: return 0;
    }
}

// The validator of the page, also run for the edit sheet when the page was
// not visited.
const bool g_registered = [] {
    // Runs during static initialization, so the validator is registered without a page having been
    // built.
    SetAlertValidator(AlertPageSlot::kRecovery, ValidateRecoverySettings);
    return true;
}();

}  // namespace

// For these types the page hides the second and third attempts and the resend row.
bool IsEventDrivenType(int32_t type) { return type == kNtEvent || type == kSnmpTrap || type == kLogFile; }

void FillRecoveryActionCombo(Dialog& page, int list, int32_t kind) {
    qv::ui::ItemList* items = page.itemList(list);
    if (!items) return;
    // Emptied first, so filling the list again does not double its entries.
    items->Clear();
    items->Add(kNoActionText, RECOVER_NO_ACTION);
    items->Add(kExecText, RECOVER_EXEC_APPLICATION);
    items->Add(kRebootText, RECOVER_REBOOT);
    // A stored service action is listed even where no service manager is available; otherwise its
    // text could not be found and selected below.
    if (kind == RECOVER_RESTART_SERVICE || qv::features::ServiceManagerAvailable())
        items->Add(kServiceText, RECOVER_RESTART_SERVICE);
    const char* text = kind == RECOVER_RESTART_SERVICE    ? kServiceText
                       : kind == RECOVER_EXEC_APPLICATION ? kExecText
                       : kind == RECOVER_REBOOT           ? kRebootText
                                                          : kNoActionText;
    items->Select(items->Find(text));
}

void UpdateRecoveryPageControls(Dialog& page, MonitorProfile& profile) {
    const int32_t k1 = SelectedKind(page, kFirstActionList);
    const int32_t k2 = SelectedKind(page, kSecondActionList);
    const int32_t k3 = SelectedKind(page, kThirdActionList);
    // Configure needs an action to configure; both -1 and "Take no action" leave it disabled.
    page.Enable(kFirstConfigure, k1 > 0);
    const int later[] = {kSecondActionList, kSecondAttemptText, kSecondAttemptGroup, kSecondConfigure,
                         kThirdActionList,  kThirdAttemptText,  kThirdAttemptGroup,  kThirdConfigure,
                         kResendCheck,      kResendLabel,       kResendEdit,         kResendSpin};
    const bool eventDriven = IsEventDrivenType(profile.GetSettings()->GetType());
    for (int id : later) page.Show(id, !eventDriven);
    // The controls handled below are hidden for these types, so their enabled state does not
    // matter.
    if (eventDriven) return;
    const bool resend = page.Check(kResendCheck) == 1;
    page.Enable(kResendEdit, resend);
    page.Enable(kResendSpin, resend);
    // Each attempt depends on the ones before it. With a program first, no action second and a
    // reboot third, the second list is enabled but its Configure button is not, and the third
    // attempt is disabled although its reboot stays selected.
    for (int id : {kSecondActionList, kSecondAttemptText, kSecondAttemptGroup}) page.Enable(id, k1 > 0);
    page.Enable(kSecondConfigure, k1 > 0 && k2 > 0);
    for (int id : {kThirdActionList, kThirdAttemptText, kThirdAttemptGroup}) page.Enable(id, k1 > 0 && k2 > 0);
    page.Enable(kThirdConfigure, k1 > 0 && k2 > 0 && k3 > 0);
}

void SaveRecoveryPage(Dialog& page, MonitorProfile& profile) {
    unsigned delay = 0;
    // An unreadable delay is stored as 0, which ValidateRecoverySettings refuses while the resend
    // box is checked and ignores otherwise.
    if (!page.GetUnsigned(kResendEdit, &delay)) delay = 0;
    // Covers the writes to the resend values and all slots, so another holder of the lock sees the
    // page's values together.
    auto lock = LockLiveProfile();
    profile.Relert = page.Check(kResendCheck) == 1;
    profile.RelertDelay = static_cast<int32_t>(delay);
    RecoverySettings* recovery = profile.GetRecovery();
    if (!recovery) return;
    for (int i = 0; i < RecoverySettings::kSlots; ++i) {
        const int32_t kind = SelectedKind(page, kAttempts[i].list);
        // A list without a selection keeps the stored action.
        if (kind >= 0 && kind != recovery->Slots[i].Kind) recovery->SetAction(i, kind);
    }
}

bool ValidateRecoverySettings(Dialog& window, MonitorProfile& profile, int sheetMode) {
    // The page has its own number in each sheet, and a refusal needs the one that fits the sheet
    // in use.
    const int sheetPage = sheetMode == kEditMode ? static_cast<int>(kEditRecovery) : static_cast<int>(kWizardRecovery);
    // The delay counts only while resending is on: 0 or 301 is refused then, but passes when it is
    // off.
    if (profile.Relert && (profile.RelertDelay < 1 || profile.RelertDelay > static_cast<int32_t>(kMaxResendDelay)))
        return RefuseProfileData(window, sheetPage, kResendEdit, "You must choose a valid resend alert delay.");
    const RecoverySettings* recovery = profile.GetRecovery();
    if (!recovery) return true;
    // With a program, no action and a reboot, slot 0 is checked, slot 1 needs nothing and the loop
    // ends at slot 2. An incomplete action behind a gap therefore does not block the sheet.
    for (int i = 0; i < RecoverySettings::kSlots; ++i) {
        // A later attempt counts only while every earlier one acts.
        if (i > 0 && recovery->Slots[i - 1].Kind == RECOVER_NO_ACTION) break;
        const RecoverySettings::Slot& slot = recovery->Slots[i];
        if (slot.Kind == RECOVER_RESTART_SERVICE && (!slot.Service || slot.Service->RecoverServiceName.empty()))
            return RefuseProfileData(window, sheetPage, kAttempts[i].configure,
                                     "You must correctly configure the service recovery settings.");
        if (slot.Kind == RECOVER_EXEC_APPLICATION && (!slot.Exec || slot.Exec->RecoverExecCmd.empty()))
            return RefuseProfileData(window, sheetPage, kAttempts[i].configure,
                                     "You must correctly configure the execute recovery settings.");
    }
    return true;
}

void RecoveryPageDlgProc(Dialog& page) {
    (void)g_registered;
    BuildTemplate(page);
    // Two handlers hold a copy of this pointer, because the flag must outlive this function and be
    // the same one for both.
    auto guard = std::make_shared<bool>(false);
    page.onInit = [guard](Dialog& self) {
        *guard = false;
        InitRecoveryPage(self);
    };
    page.onCommand = [](Dialog& self, int id, int) {
        MonitorProfile* profile = PageProfile(self);
        switch (id) {
            case kFirstActionList:
            case kSecondActionList:
            case kThirdActionList:
            case kResendCheck:
                // The notification code is not looked at: the update works from the current state
                // of the controls, so an extra call changes nothing.
                if (profile) UpdateRecoveryPageControls(self, *profile);
                break;
            case kFirstConfigure: Configure(self, 0); break;
            case kSecondConfigure: Configure(self, 1); break;
            case kThirdConfigure: Configure(self, 2); break;
            default: break;
        }
    };
    page.onNotify = [guard](Dialog& self, int id, int code, intptr_t data) { return RecoveryNotify(self, guard, id, code, data); };
    page.onDestroy = ReleasePageLook;
}

}  // namespace qvm
