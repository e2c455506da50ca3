/*
 * Handles the property sheet and spin notifications of a monitor type page, calling the caller's
 * routines for the work that differs from page to page. The caller also owns the apply guard,
 * which has to live as long as the page because it carries state from one notification to the
 * next.
 */
#include "cartridge/dialogs/MonitorTypePage.h"

#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/ui/PropertySheet.h"

namespace qvm {

intptr_t MonitorTypePageNotify(qv::ui::Dialog& page, int id, int code, intptr_t data, bool& applyGuard,
                               const MonitorTypeRoutines& routines) {
    MonitorProfile* profile = PageProfile(page);
    qv::ui::PropertySheet* sheet = page.sheet();
    switch (code) {
        case qv::ui::UDN_DELTAPOS: return SpinStep(page, id, data);
        case qv::ui::PSN_SETACTIVE:
            if (PageSheetMode(page) == kWizardMode) {
                if (sheet) sheet->SetWizardButtons(qv::ui::PSWIZB_BACK | qv::ui::PSWIZB_NEXT);
            } else {
                SheetStateOf(page).TypePageVisited = true;
            }
            if (profile && routines.activate) routines.activate(page, *profile);
            return 0;
        case qv::ui::PSN_KILLACTIVE: applyGuard = false; return 0;
        case qv::ui::PSN_WIZNEXT:
            if (!profile) return 0;
            routines.save(page, *profile);
            // The save has already happened, so a refused Next stays on the page with the typed
            // values in the profile.
            if (!routines.validate(page, *profile)) return 1;
            if (sheet) sheet->SetCurSel(kWizardAudio);
            return 2;
        case qv::ui::PSN_WIZBACK:
            if (profile && routines.back) routines.back(page, *profile);
            if (sheet) sheet->SetCurSel(kWizardGeneral);
            return 2;
        case qv::ui::PSN_APPLY: {
            if (applyGuard || !profile) return 0;
            // A PSN_APPLY that arrives while save or validate is running returns at once. The
            // guard is cleared before the result is returned, so OK can be pressed again after a
            // refusal.
            applyGuard = true;
            routines.save(page, *profile);
            const bool valid = profile->GetReopenSheet() || routines.validate(page, *profile);
            applyGuard = false;
            return valid ? qv::ui::PSNRET_NOERROR : qv::ui::PSNRET_INVALID_NOCHANGEPAGE;
        }
        case qv::ui::PSN_HELP: PageHelp(page, routines.helpContext); return 1;
        default: return 0;
    }
}

}  // namespace qvm
