/*
 * Answers the sheet's notifications for a page whose own parts come in as AlertKindRoutines. Next,
 * Finish and Apply store the controls in the profile first and validate afterwards, so a refused
 * value is already in the profile when the user is sent back to it. The return value steers the
 * sheet: -1 refuses Next, and 2 goes with a page selected here.
 */
#include "cartridge/dialogs/AlertKindPage.h"

#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/ui/PropertySheet.h"

namespace qvm {

intptr_t AlertKindPageNotify(qv::ui::Dialog& page, int id, int code, intptr_t data, bool& applyGuard,
                             const AlertKindRoutines& routines) {
    MonitorProfile* profile = PageProfile(page);
    qv::ui::PropertySheet* sheet = page.sheet();
    switch (code) {
        case qv::ui::UDN_DELTAPOS: return SpinStep(page, id, data);
        case qv::ui::PSN_SETACTIVE:
            if (PageSheetMode(page) == kWizardMode) {
                if (sheet) sheet->SetWizardButtons(qv::ui::PSWIZB_BACK | qv::ui::PSWIZB_NEXT);
            } else if (routines.visited) {
                *routines.visited = true;
            }
            return 0;
        case qv::ui::PSN_KILLACTIVE: applyGuard = false; return 0;
        case qv::ui::PSN_WIZNEXT:
            if (!profile) return 0;
            routines.save(page, *profile);
            // A refusal has selected this page already.
            if (!routines.validate(page, *profile, profile->GetSheetMode())) return -1;
            if (routines.nextPage < 0) return 0;
            if (sheet) sheet->SetCurSel(routines.nextPage);
            return 2;
        case qv::ui::PSN_WIZBACK: {
            if (!sheet) return 0;
            // An explicit back page wins. With -1 the monitor type of the profile's settings picks
            // the page, and without a profile it is the general page.
            const int back = routines.backPage >= 0 ? routines.backPage
                             : profile          ? GetWizardPage(profile->GetSettings()->GetType())
                                                : kWizardGeneral;
            sheet->SetCurSel(back);
            return 2;
        }
        case qv::ui::PSN_WIZFINISH:
        case qv::ui::PSN_APPLY: {
            // An apply that arrives while save or validate of an earlier one is still running
            // finds the guard set and answers 0 without saving again. The guard is the caller's
            // variable, so it lasts from one notification to the next.
            if (applyGuard || !profile) return 0;
            applyGuard = true;
            routines.save(page, *profile);
            // When the sheet is to be reopened, validate is not called at all, so incomplete
            // fields do not hold it open.
            if (!profile->GetReopenSheet() && !routines.validate(page, *profile, profile->GetSheetMode())) {
                applyGuard = false;
                return qv::ui::PSNRET_INVALID_NOCHANGEPAGE;
            }
            profile->SetAccepted(true);
            applyGuard = false;
            return qv::ui::PSNRET_NOERROR;
        }
        case qv::ui::PSN_RESET:
            if (profile) profile->SetAccepted(false);
            return 0;
        case qv::ui::PSN_HELP: PageHelp(page, routines.helpContext); return 1;
        default: return 0;
    }
}

}  // namespace qvm
