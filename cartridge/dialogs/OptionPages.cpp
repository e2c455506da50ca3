/*
 * Three helpers that the option pages build on: one finds the INI path, one refuses a field, and
 * one installs a notification handler that sends spin steps, apply and help on to their functions.
 */
#include "cartridge/dialogs/OptionPages.h"

#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/engine/AlertCartridge.h"
#include "platform/ui/PropertySheet.h"

namespace qvm {

using qv::ui::Dialog;

std::string OptionPageIni(const Dialog& page) {
    // With neither a parameter nor a cartridge the path comes back empty.
    if (const char* ini = reinterpret_cast<const char*>(page.param())) return ini;
    AlertCartridge* cartridge = TheCartridge();
    return cartridge ? cartridge->GetIniPath() : std::string();
}

intptr_t RefuseOption(Dialog& page, int sheetIndex, int control, const std::string& text) {
    RefuseProfileData(page, sheetIndex, control, text);
    return qv::ui::PSNRET_INVALID_NOCHANGEPAGE;
}

void SetOptionPageNotify(Dialog& page, intptr_t (*apply)(Dialog& page), uint32_t helpContext) {
    // Both values are captured by copy, because the handler runs long after this call has
    // returned.
    page.onNotify = [apply, helpContext](Dialog& self, int id, int code, intptr_t data) -> intptr_t {
        switch (code) {
            case qv::ui::UDN_DELTAPOS: return SpinStep(self, id, data);
            case qv::ui::PSN_APPLY: {
                const intptr_t answer = apply(self);
                // RefuseOption's refusal code thus reaches the sheet as message result and as
                // return value.
                self.SetMsgResult(answer);
                return answer;
            }
            case qv::ui::PSN_HELP: PageHelp(self, helpContext); return 1;
            default: return 0;
        }
    };
}

}  // namespace qvm
