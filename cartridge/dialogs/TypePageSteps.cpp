#include "cartridge/dialogs/TypePageSteps.h"

#include <memory>
#include <string>
#include <utility>

#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/ui/PropertySheet.h"

namespace qvm {

using qv::ui::Dialog;

void SetTypePageSteps(Dialog& page, TypePageSteps steps) {
    auto shared = std::make_shared<TypePageSteps>(std::move(steps));
    auto guard = std::make_shared<bool>(false);
    page.onInit = [shared, guard](Dialog& self) {
        *guard = false;
        InitPageLook(self);
        MonitorProfile* profile = PageProfile(self);
        if (profile && shared->fill) shared->fill(self, *profile);
    };
    page.onNotify = [shared, guard](Dialog& self, int id, int code, intptr_t data) -> intptr_t {
        MonitorProfile* profile = PageProfile(self);
        qv::ui::PropertySheet* sheet = self.sheet();
        switch (code) {
            case qv::ui::UDN_DELTAPOS: return SpinStep(self, id, data);
            case qv::ui::PSN_SETACTIVE:
                if (PageSheetMode(self) == kWizardMode) {
                    if (sheet) sheet->SetWizardButtons(qv::ui::PSWIZB_BACK | qv::ui::PSWIZB_NEXT);
                } else {
                    TheSheetState().TypePageVisited = true;
                }
                if (profile && shared->activate) shared->activate(self, *profile);
                return 0;
            case qv::ui::PSN_KILLACTIVE: *guard = false; return 0;
            case qv::ui::PSN_WIZNEXT:
                if (!profile) return 0;
                shared->save(self, *profile);
                if (!ValidateTypePage(self, *profile, profile->GetSheetMode())) return 1;
                if (sheet) sheet->SetCurSel(kWizardAudio);
                return 2;
            case qv::ui::PSN_WIZBACK:
                if (profile && shared->back) shared->back(self, *profile);
                if (sheet) sheet->SetCurSel(kWizardGeneral);
                return 2;
            case qv::ui::PSN_APPLY: {
                if (*guard || !profile) return 0;
                *guard = true;
                shared->save(self, *profile);
                const bool valid = profile->GetReopenSheet() || ValidateTypePage(self, *profile, profile->GetSheetMode());
                *guard = false;
                return valid ? qv::ui::PSNRET_NOERROR : qv::ui::PSNRET_INVALID_NOCHANGEPAGE;
            }
            case qv::ui::PSN_HELP:
                PageHelp(self, shared->help ? shared->help(self) : static_cast<uint32_t>(self.resource()));
                return 1;
            default: return 0;
        }
    };
    page.onDestroy = ReleasePageLook;
}

std::string FieldText(const Dialog& page, int id, size_t room) {
    std::string text = page.Text(id);
    if (text.size() > room) text.resize(room);
    return text;
}

}  // namespace qvm
