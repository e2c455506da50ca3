// The Pager Alert page (dialog 16026: wizard page 18, edit sheet page 4):
// the named pager alert profiles as a check list (AlertProfileList.h, rows
// selectable together); a checked profile is in the monitor profile's
// Alert_Pager_List. Back in the add wizard returns to the Email Delivery
// page when the E-Mail Alert page led to it, else to the E-Mail Alert page.
//
// The pager settings a monitor profile holds itself are checked by
// ValidatePagerAlertSettings (PagerSettingsDialogs.h), the page's validator.
#pragma once

#include <cstdint>

#include "cartridge/dialogs/AlertProfileList.h"
#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kPagerAlertDialog = 16026;
inline constexpr uint32_t kPagerAlertHelpContext = 8118;

// The pager kind of the check list (its dialog: Pager Alert Profile).
const AlertProfileKind& PagerProfileKind();

// Sets up a Pager Alert page; its parameter is the profile under edit.
void PagerAlertPageDlgProc(qv::ui::Dialog& page);

void FillPagerProfileList(qv::ui::Dialog& page, const TextList& names);
void SavePagerProfileList(const qv::ui::Dialog& page, TextList* names);

}  // namespace qvm
