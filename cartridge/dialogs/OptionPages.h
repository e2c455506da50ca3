// What the General and the Auto Report pages of the option sheet share:
// the cartridge INI they edit, the refusal of a field, and their
// notifications.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

// The INI the page edits: the path that is its parameter (a const char*),
// else the cartridge's INI.
std::string OptionPageIni(const qv::ui::Dialog& page);

// A field refused on the option sheet's page sheetIndex (see
// RefuseProfileData): answers PSNRET_INVALID_NOCHANGEPAGE.
intptr_t RefuseOption(qv::ui::Dialog& page, int sheetIndex, int control, const std::string& text);

// The page's notifications: a spin's step, PSN_APPLY through apply (whose
// answer is also the page's message result), PSN_HELP with the page's help
// context; 0 for any other.
void SetOptionPageNotify(qv::ui::Dialog& page, intptr_t (*apply)(qv::ui::Dialog& page), uint32_t helpContext);

}  // namespace qvm
