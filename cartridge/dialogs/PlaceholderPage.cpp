/*
 * Builds the wizard, edit and option sheet pages that show only a subject and a fixed line, and
 * gives them the handlers the sheets rely on. Monitor type pages hand their notifications to the
 * shared MonitorTypePageNotify with routines for saving and checking the timing, while alert pages
 * answer the page codes here and check through the validator of their slot. The outcome travels
 * through the profile's accepted flag, which the code that runs the sheet reads after it closes. A
 * guard shared by a page's handlers keeps one apply from starting inside another.
 */
#include "cartridge/dialogs/PlaceholderPage.h"

#include <memory>

#include "cartridge/dialogs/MonitorTiming.h"
#include "cartridge/dialogs/MonitorTypePage.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/ui/PropertySheet.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

// The subject of each wizard page (its group 9070).
const char* const kSubjects[kWizardPageCount] = {
    "General",         "Disk Space",      "DNS",          "NT EventLog",     "IP Service",   "NT Service",
    "ODBC",            "URL",             "SNMP Get",     "SNMP Trap",       "Windows System", "Netware Server",
    "File",            "Log File",        "NT Performance Data", "Audio Alert", "E-Mail Alert", "Email Delivery",
    "Pager Alert",     "SNMP Trap Alert", "Recovery",
};

// The visited flag and validator slot of an alert page.
bool* VisitedFlag(Dialog& page, int wizardIndex) {
    // The result points into the sheet's own state, so writing through it marks the page for the
    // whole sheet. It is null for an index without a flag, and the caller then marks nothing.
    ProfileSheetState& state = SheetStateOf(page);
    switch (wizardIndex) {
        case kWizardAudio: return &state.AudioPageVisited;
        case kWizardEmail: return &state.EmailPageVisited;
        case kWizardPager: return &state.PagerPageVisited;
        case kWizardSnmpTrapAlert: return &state.SnmpTrapAlertPageVisited;
        case kWizardRecovery: return &state.RecoveryPageVisited;
        default: return nullptr;
    }
}

// When this answers false, the slot is left unwritten and must not be read.
bool SlotOf(int wizardIndex, AlertPageSlot* slot) {
    switch (wizardIndex) {
        case kWizardAudio: *slot = AlertPageSlot::kAudio; return true;
        case kWizardEmail: *slot = AlertPageSlot::kEmail; return true;
        case kWizardPager: *slot = AlertPageSlot::kPager; return true;
        case kWizardSnmpTrapAlert: *slot = AlertPageSlot::kSnmpTrap; return true;
        case kWizardRecovery: *slot = AlertPageSlot::kRecovery; return true;
        default: return false;
    }
}

void AddBody(Dialog& page, int wizardIndex, const char* caption, const char* line) {
    // A caption that is already set wins over this one. The index is used directly in kSubjects,
    // so it must lie from 0 to kWizardPageCount - 1.
    if (page.caption().empty()) page.SetCaption(caption);
    AddPageFrame(page, kSubjects[wizardIndex]);
    page.Add(kPlaceholderLine, ControlKind::Static, line);
}

bool ValidateTypePlaceholder(Dialog& page, MonitorProfile& profile) {
    // The timing is checked only once the type's own validator has passed, so a failure there ends
    // the check before the timing is looked at.
    return ValidateTypePage(page, profile, profile.GetSheetMode()) && ValidateMonitorTiming(page, profile);
}

bool ValidateAlertPlaceholder(Dialog& page, MonitorProfile& profile, int wizardIndex) {
    AlertPageSlot slot;
    // A page without a slot has nothing to check and passes.
    if (!SlotOf(wizardIndex, &slot)) return true;
    return ValidateAlertPage(slot, page, profile, profile.GetSheetMode());
}

}  // namespace

// The numbers are positions in kSubjects, counted from 0: General is 0, so SNMP Trap is 9 and gets
// no timing controls at all.
unsigned TimingControlsOfPage(int wizardIndex) {
    switch (wizardIndex) {
        case 3:   // NT EventLog
        case 13:  // Log File
            return kTimingPoll;
        case 9: return 0;  // SNMP Trap
        case 12: return kTimingPoll | kTimingFail;  // File
        default: return kTimingAll;
    }
}

void TypePageDlgProc(Dialog& page, int wizardIndex) {
    AddBody(page, wizardIndex, "Profile Details", "Its other settings keep their current values.");
    const unsigned timing = TimingControlsOfPage(wizardIndex);
    if (timing) AddMonitorTimingControls(page, timing);
    // Each page has an apply guard of its own.
    auto guard = std::make_shared<bool>(false);
    // The guard is held by shared_ptr because the handlers run after this function has returned;
    // init and notify must see the same flag, and each page built gets a new one.
    page.onInit = [guard](Dialog& self) {
        *guard = false;
        InitPageLook(self);
        // Without a profile the timing controls are left unfilled.
        if (MonitorProfile* profile = PageProfile(self)) FillMonitorTiming(self, *profile->GetSettings());
    };
    page.onNotify = [guard](Dialog& self, int id, int code, intptr_t data) -> intptr_t {
        const MonitorTypeRoutines routines{SaveMonitorTiming, ValidateTypePlaceholder,
                                           static_cast<uint32_t>(self.resource())};
        return MonitorTypePageNotify(self, id, code, data, *guard, routines);
    };
    page.onDestroy = ReleasePageLook;
}

void AlertPageDlgProc(Dialog& page, int wizardIndex) {
    AddBody(page, wizardIndex, kSubjects[wizardIndex], "Its settings keep their current values.");
    auto guard = std::make_shared<bool>(false);
    page.onInit = [guard](Dialog& self) {
        *guard = false;
        InitPageLook(self);
    };
    page.onNotify = [guard, wizardIndex](Dialog& self, int id, int code, intptr_t data) -> intptr_t {
        MonitorProfile* profile = PageProfile(self);
        qv::ui::PropertySheet* sheet = self.sheet();
        // Recovery is the last wizard page: it offers Finish in place of Next, and a Finish counts
        // as acceptance only there.
        const bool last = wizardIndex == kWizardRecovery;
        switch (code) {
            case qv::ui::UDN_DELTAPOS: return SpinStep(self, id, data);
            case qv::ui::PSN_SETACTIVE:
                // In the wizard, activation only sets the buttons; the visited flag is set when
                // the page is shown in a sheet of another mode.
                if (PageSheetMode(self) == kWizardMode) {
                    if (sheet)
                        sheet->SetWizardButtons(qv::ui::PSWIZB_BACK | (last ? qv::ui::PSWIZB_FINISH : qv::ui::PSWIZB_NEXT));
                } else if (bool* visited = VisitedFlag(self, wizardIndex)) {
                    *visited = true;
                }
                return 0;
            case qv::ui::PSN_KILLACTIVE: *guard = false; return 0;
            case qv::ui::PSN_WIZNEXT:
                // Answering 1 keeps the wizard on this page; 0 lets it move on.
                if (profile && !ValidateAlertPlaceholder(self, *profile, wizardIndex)) return 1;
                return 0;
            case qv::ui::PSN_WIZBACK:
                // The type pages lie side by side before Audio and only one belongs to the
                // profile, so Back jumps to the page of its type instead of the neighbouring one.
                // The 2 marks that the page was already chosen here.
                if (wizardIndex == kWizardAudio && profile && sheet) {
                    sheet->SetCurSel(GetWizardPage(profile->GetSettings()->GetType()));
                    return 2;
                }
                return 0;
            case qv::ui::PSN_WIZFINISH:
            case qv::ui::PSN_APPLY: {
                // The validator may show a message box, and a second apply arriving meanwhile is
                // answered with 0 instead of being checked again.
                if (*guard || !profile) return 0;
                *guard = true;
                // A sheet that is about to be shown again, as after a type change, is let through
                // unchecked, because the user will still see the new pages.
                const bool valid = profile->GetReopenSheet() || ValidateAlertPlaceholder(self, *profile, wizardIndex);
                if (valid && (code == qv::ui::PSN_APPLY || last)) profile->SetAccepted(true);
                *guard = false;
                if (valid) return 0;
                // Apply and Finish expect different refusals, though both keep the sheet open.
                return code == qv::ui::PSN_APPLY ? qv::ui::PSNRET_INVALID_NOCHANGEPAGE : 1;
            }
            case qv::ui::PSN_RESET:
                // Cancel clears the flag, so the caller discards the edits even if an earlier
                // apply had set it.
                if (profile) profile->SetAccepted(false);
                return 0;
            case qv::ui::PSN_HELP: PageHelp(self, static_cast<uint32_t>(self.resource())); return 1;
            default: return 0;
        }
    };
    page.onDestroy = ReleasePageLook;
}

void OptionPageDlgProc(Dialog& page) {
    page.Add(kPageBand, ControlKind::Picture);
    page.Add(kPlaceholderLine, ControlKind::Static, "Its settings keep their current values.");
    page.onInit = InitPageLook;
    // Only help is answered; each other code gets 0, so this page never holds up the option sheet.
    page.onNotify = [](Dialog& self, int, int code, intptr_t) -> intptr_t {
        if (code == qv::ui::PSN_HELP) {
            PageHelp(self, static_cast<uint32_t>(self.resource()));
            return 1;
        }
        return 0;
    };
    page.onDestroy = ReleasePageLook;
}

int RunPlaceholderDialog(Dialog& owner, int resource, const std::string& caption) {
    Dialog dialog(resource, caption);
    dialog.Add(kPlaceholderLine, ControlKind::Static, "Its settings keep their current values.");
    dialog.AddButton(qv::ui::IDOK, "OK", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "Cancel", {});
    // The dialog can live on the stack because DoModal returns only after it has closed. The
    // owner's parameter is passed on, so the dialog works with the same one.
    return dialog.DoModal(&owner, owner.param());
}

}  // namespace qvm
