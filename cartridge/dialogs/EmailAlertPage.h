// The E-Mail Alert page (dialog 31032: wizard page 16, edit sheet page 3):
// the named e-mail alert profiles as a check list (AlertProfileList.h); a
// checked profile is in the monitor profile's Alert_Email_List. The add
// wizard goes on to the Email Delivery page (17) while the suite has no
// mail settings and at least one profile is checked, else to the Pager
// Alert page (18).
#pragma once

#include <cstdint>

#include "cartridge/dialogs/AlertProfileList.h"
#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kEmailAlertDialog = 31032;
inline constexpr uint32_t kEmailAlertHelpContext = 8117;

// The e-mail kind of the check list (its dialog: E-Mail Alert Profile).
const AlertProfileKind& EmailProfileKind();

// Sets up an E-Mail Alert page; its parameter is the profile under edit.
void EmailAlertPageDlgProc(qv::ui::Dialog& page);

void FillEmailProfileList(qv::ui::Dialog& page, const TextList& names);
void SaveEmailProfileList(const qv::ui::Dialog& page, TextList* names);

// Whether the wizard shows the Email Delivery page for the profile: the
// suite's mail settings are missing and the profile lists an e-mail alert
// profile.
bool WizardNeedsEmailDelivery(const MonitorProfile& profile);

}  // namespace qvm
