// The sheet notifications of the two pages that edit alert kinds a monitor
// profile holds itself (Audio Alert, SNMP Trap Alert). Unlike the monitor
// type pages these pages set the profile's Accepted flag themselves: 1 when
// they are applied, 0 when the sheet is cancelled.
//   PSN_SETACTIVE   edit sheet: the page's visited flag; wizard: Back, Next
//   PSN_KILLACTIVE  clears the apply guard
//   PSN_WIZNEXT     save, validate; then the page's next page (or the one
//                   after it when it names none)
//   PSN_WIZBACK     the page's previous page
//   PSN_APPLY and PSN_WIZFINISH  save and, unless the sheet closes for a
//                   type change, validate; Accepted on success
//   PSN_RESET       Accepted cleared
//   UDN_DELTAPOS    steps within the spin's range
#pragma once

#include <cstdint>
#include <functional>

#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

struct AlertKindRoutines {
    std::function<void(qv::ui::Dialog& page, MonitorProfile& profile)> save;
    // Validates what save stored, with the sheet mode.
    std::function<bool(qv::ui::Dialog& page, MonitorProfile& profile, int sheetMode)> validate;
    uint32_t helpContext = 0;
    bool* visited = nullptr;
    // Wizard pages; -1: the next by index, or (back) the type page.
    int nextPage = -1;
    int backPage = -1;
};

intptr_t AlertKindPageNotify(qv::ui::Dialog& page, int id, int code, intptr_t data, bool& applyGuard,
                             const AlertKindRoutines& routines);

}  // namespace qvm
