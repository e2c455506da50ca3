#include "cartridge/dialogs/ModemSettingsDialog.h"

#include "cartridge/alerts/PagerAlert.h"

namespace qvm {

void ModemSettingsDlgProc(qv::ui::Dialog&) {}
int RunModemSettingsDialog(qv::ui::Dialog&, PagerAlert&) { return 0; }

}  // namespace qvm
