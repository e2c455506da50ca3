/*
 * Wires a page's init, notify and destroy handlers around the steps its caller supplies. Opening
 * prepares the look and fills the controls when there is a profile; notifications go to
 * MonitorTypePageNotify with the page's routines and guard.
 */
#include "cartridge/dialogs/TypePageSteps.h"

#include <memory>
#include <string>
#include <utility>

#include "cartridge/dialogs/MonitorTypePage.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/ui/PropertySheet.h"

namespace qvm {

using qv::ui::Dialog;

void SetTypePageSteps(Dialog& page, TypePageSteps steps) {
    // The handlers run after this call has returned, so they share ownership of the steps and the
    // guard.
    auto shared = std::make_shared<TypePageSteps>(std::move(steps));
    auto guard = std::make_shared<bool>(false);
    page.onInit = [shared, guard](Dialog& self) {
        *guard = false;
        InitPageLook(self);
        MonitorProfile* profile = PageProfile(self);
        if (profile && shared->fill) shared->fill(self, *profile);
    };
    page.onNotify = [shared, guard](Dialog& self, int id, int code, intptr_t data) -> intptr_t {
        // Built for each notification, so the help step is asked afresh; without one, the dialog's
        // resource number is used.
        const MonitorTypeRoutines routines{
            shared->save,
            [](Dialog& w, MonitorProfile& p) { return ValidateTypePage(w, p, p.GetSheetMode()); },
            shared->help ? shared->help(self) : static_cast<uint32_t>(self.resource()), shared->activate,
            shared->back};
        return MonitorTypePageNotify(self, id, code, data, *guard, routines);
    };
    page.onDestroy = ReleasePageLook;
}

std::string FieldText(const Dialog& page, int id, size_t room) {
    std::string text = page.Text(id);
    if (text.size() > room) text.resize(room);
    return text;
}

}  // namespace qvm
